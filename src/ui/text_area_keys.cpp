/*
 * Watches key events across the application and turns Tab in a focused text edit into a focus
 * move.
 */
#include "ui/text_area_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>

void TextAreaKeys::install()
{
    // The static makes this happen once. The application object must already exist, as it owns the
    // filter.
    static TextAreaKeys *filter = [] {
        auto *keys = new TextAreaKeys(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(keys);
        return keys;
    }();
    Q_UNUSED(filter);
}

bool TextAreaKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const bool forward = key->key() == Qt::Key_Tab && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Shift+Tab can arrive as Backtab or as Tab with Shift, so both count; Ctrl+Tab is neither and
    // passes through.
    const bool backward = key->key() == Qt::Key_Backtab
                          || (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ShiftModifier);
    if (!forward && !backward)
        return false;
    auto *item = qobject_cast<QQuickItem *>(watched);
    // Matching by class name with inherits() covers derived types too.
    if (!item || !item->hasActiveFocus() || !item->inherits("QQuickTextEdit"))
        return false;
    // The release belongs to the press that moved the focus away.
    if (event->type() == QEvent::KeyPress) {
        QQuickItem *next = item->nextItemInFocusChain(forward);
        if (next && next != item)
            next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    key->accept();
    // Ends delivery, so the text edit never sees the key and types no tab.
    return true;
}

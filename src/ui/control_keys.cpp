#include "ui/control_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>

namespace {

// Enter or Return on a focused button, sent on as Space.
bool pressButton(QQuickItem *item, QKeyEvent *key)
{
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !item->inherits("QQuickAbstractButton"))
        return false;
    QKeyEvent space(key->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
    QCoreApplication::sendEvent(item, &space);
    key->setAccepted(space.isAccepted());
    return space.isAccepted();
}

// Tab or Shift+Tab in a focused text box: the focus moves on (its press does;
// the release then goes to the item the focus moved to).
bool leaveTextBox(QQuickItem *item, QKeyEvent *key)
{
    const bool forward = key->key() == Qt::Key_Tab && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    const bool backward = key->key() == Qt::Key_Backtab
                          || (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ShiftModifier);
    if ((!forward && !backward) || !item->inherits("QQuickTextEdit"))
        return false;
    if (key->type() == QEvent::KeyPress) {
        QQuickItem *next = item->nextItemInFocusChain(forward);
        if (next && next != item)
            next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    key->accept();
    return true;
}

} // namespace

void ControlKeys::install()
{
    static ControlKeys *filter = [] {
        auto *keys = new ControlKeys(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(keys);
        return keys;
    }();
    Q_UNUSED(filter);
}

bool ControlKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto *item = qobject_cast<QQuickItem *>(watched);
    if (!item || !item->hasActiveFocus())
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    return pressButton(item, key) || leaveTextBox(item, key);
}

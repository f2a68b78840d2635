/*
 * Filters the application's key events and replaces a plain Enter or Return on a focused button
 * with a Space event of the same type, so press and release stay paired.
 */
#include "ui/button_keys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>

void ButtonKeys::install()
{
    static ButtonKeys *filter = [] {
        auto *keys = new ButtonKeys(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(keys);
        return keys;
    }();
    Q_UNUSED(filter);
}

bool ButtonKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // The keypad modifier is let through for the keypad's Enter; with Ctrl or Shift the key passes
    // on.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto *item = qobject_cast<QQuickItem *>(watched);
    if (!item || !item->hasActiveFocus() || !item->inherits("QQuickAbstractButton"))
        return false;
    QKeyEvent space(event->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
    // This event meets the filter again and passes, being Space.
    QCoreApplication::sendEvent(item, &space);
    key->setAccepted(space.isAccepted());
    return space.isAccepted();
}

/*
 * Follows the application's focus object and asks it whether it accepts text input, announcing
 * only real changes of the answer. The first update runs in the constructor, so an existing focus
 * is noticed.
 */
#include "keyboard_done.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodQueryEvent>
#include <QQuickItem>

namespace {

bool takesText(QObject *object)
{
    if (!object)
        return false;
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(object, &query);
    // An object that does not answer the query leaves the value invalid, which reads as false.
    return query.value(Qt::ImEnabled).toBool();
}

} // namespace

KeyboardDone::KeyboardDone(QObject *parent)
    : QObject(parent)
{
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::focusObjectChanged, this, &KeyboardDone::update);
    update();
}

void KeyboardDone::update()
{
    const bool typing = qGuiApp && takesText(QGuiApplication::focusObject());
    if (typing == m_typing)
        return;
    m_typing = typing;
    emit typingChanged();
}

void KeyboardDone::finish()
{
    if (auto *item = qobject_cast<QQuickItem *>(QGuiApplication::focusObject()))
        item->setFocus(false);
    QGuiApplication::inputMethod()->hide();
    update();
}

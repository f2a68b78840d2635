#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Whether the member is typing into a text control of the application, and
// the way to stop: the "Done" above the keyboard of the diary's safety stage.
class KeyboardDone : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The control that has the keyboard focus takes text input.
    Q_PROPERTY(bool typing READ typing NOTIFY typingChanged)

public:
    explicit KeyboardDone(QObject *parent = nullptr);

    bool typing() const { return m_typing; }
    // Takes the focus from the text control and hides the on-screen keyboard.
    Q_INVOKABLE void finish();

signals:
    void typingChanged();

private:
    void update();

    bool m_typing = false;
};

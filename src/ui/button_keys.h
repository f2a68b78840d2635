#pragma once

#include <QObject>

// Keyboard presses of buttons. Qt Quick buttons take Space; people also press
// Enter or Return on a focused button. Once installed, Enter and Return on a
// focused button (any AbstractButton: text, primary, bar and row buttons,
// switches, tabs) act exactly as Space does: pressed, released, clicked, and
// toggled where the button is checkable. Other items see Enter unchanged.
class ButtonKeys : public QObject {
    Q_OBJECT
public:
    // Installs the filter on the application once; later calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

#pragma once

#include <QObject>

// The keys people press on the controls of the screens, taken as they expect
// them. Once installed:
// - Enter and Return on a focused button (any AbstractButton: text, primary,
//   bar and row buttons, switches, tabs) act exactly as Space does: pressed,
//   released, clicked, and toggled where the button is checkable (Qt Quick
//   buttons take Space alone).
// - Tab and Shift+Tab (Backtab) in a focused multi-line text box (any
//   TextEdit or TextArea) move the keyboard focus to the next or previous
//   item of the focus chain, as from every one-line field, rather than type a
//   tab character: no note of the screens holds one.
// Other keys and items see their events unchanged.
class ControlKeys : public QObject {
    Q_OBJECT
public:
    // Installs the filter on the application once; later calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

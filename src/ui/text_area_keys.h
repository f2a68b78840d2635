#pragma once

#include <QObject>

// Tab in a multi-line text box. Qt Quick's text boxes type a tab character
// for Tab; once installed, Tab and Shift+Tab (Backtab) in a focused text box
// (any TextEdit or TextArea) move the keyboard focus to the next or previous
// item of the focus chain instead, as they do from every one-line field. No
// note of the screens holds a tab character. Other keys and items are left
// alone.
class TextAreaKeys : public QObject {
    Q_OBJECT
public:
    // Installs the filter on the application once; later calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};

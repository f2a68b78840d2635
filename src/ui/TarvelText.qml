import QtQuick
import QtQuick.Templates as T
import Pellard.Ui

// Text in one of the two Akatab faces at `size` points, scaled with the
// user's text size; wraps by default. Built on the controls' template, not
// the styled Label, so the sign-in screen's first frame needs no controls
// style (see SignInView.qml).
T.Label {
    property real size: Theme.bodySize
    property bool semiBold: false
    // The factor `size` is scaled by: the user's text size (the window's bars
    // give Theme.barTextScale).
    property real textScale: Theme.textScale

    font.family: semiBold ? Theme.semiBoldFamily : Theme.regularFamily
    font.weight: semiBold ? Theme.semiBoldWeight : Theme.regularWeight
    font.pixelSize: Math.round(size * textScale)
    color: Theme.textColor
    linkColor: palette.link
    wrapMode: Text.Wrap
}

import QtQuick
import QtQuick.Controls
import Pellard.Ui

// Text in one of the two Akatab faces at `size` points, scaled with the
// user's text size; wraps by default.
Label {
    property real size: Theme.bodySize
    property bool semiBold: false

    font.family: semiBold ? Theme.semiBoldFamily : Theme.regularFamily
    font.weight: semiBold ? Theme.semiBoldWeight : Theme.regularWeight
    font.pixelSize: Math.round(size * Theme.textScale)
    color: Theme.textColor
    wrapMode: Text.Wrap
}

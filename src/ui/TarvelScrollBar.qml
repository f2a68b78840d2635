import QtQuick
import QtQuick.Templates as T
import Pellard.Ui

// The scroll bar of every view that scrolls (`ScrollBar.vertical:
// TarvelScrollBar {}`): drawn for good while the view holds more than it
// shows, so that what lies past its edge is seen to be there before anyone
// scrolls, and hidden at once when everything is in sight (left to fade, it
// would stay a moment over a page with nothing to scroll). Built on the
// templates alone, with a painted handle: the first screen uses it too.
T.ScrollBar {
    id: bar

    // Whether the view holds more than it shows along the bar.
    readonly property bool needed: size < 1.0

    policy: needed ? T.ScrollBar.AlwaysOn : T.ScrollBar.AsNeeded
    visible: needed
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 2
    // The handle never gets shorter than it is wide.
    minimumSize: orientation === Qt.Horizontal ? height / width : width / height

    contentItem: PaintedRectangle {
        implicitWidth: 6
        implicitHeight: 6
        radius: Math.min(width, height) / 2
        color: bar.pressed || bar.hovered ? Theme.textColor : Theme.mutedColor
        opacity: 0.75
    }
}

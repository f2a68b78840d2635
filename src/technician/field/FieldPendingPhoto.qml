import QtQuick
import QtQuick.Controls
import Pellard.Ui
import Pellard.TechnicianField

// A pending diary photograph as an 88-point square: its thumbnail (made in
// C++, off the main thread, at most 192 pixels on its longest side) filling and
// cropped to the square; a spinner until it is made (and for good when the
// image does not decode).
Rectangle {
    id: pending

    property string image

    implicitWidth: 88
    implicitHeight: 88
    radius: 4
    clip: true
    color: Theme.canvasColor
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("Pending diary photograph")

    PendingThumbnail {
        id: made
        image: pending.image
    }
    Image {
        id: thumbnail
        objectName: "pendingThumbnail"
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        source: made.source
    }
    BusyIndicator {
        anchors.centerIn: parent
        running: thumbnail.status !== Image.Ready
        visible: running
        Accessible.name: qsTr("Photograph")
    }
}

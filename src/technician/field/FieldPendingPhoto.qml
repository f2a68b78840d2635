import QtQuick
import QtQuick.Controls
import Pellard.Ui

// A pending diary photograph as an 88-point square thumbnail, decoded off the
// main thread at thumbnail size; a spinner until it is ready (and for good
// when the image does not decode).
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

    Image {
        id: thumbnail
        anchors.fill: parent
        asynchronous: true
        fillMode: Image.PreserveAspectCrop
        sourceSize.width: 192
        sourceSize.height: 192
        source: pending.image === "" ? "" : "data:image/jpeg;base64," + pending.image
    }
    BusyIndicator {
        anchors.centerIn: parent
        running: thumbnail.status !== Image.Ready
        visible: running
        Accessible.name: qsTr("Photograph")
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Photos

// The camera in a sheet: the viewfinder and "Take photo". The picture taken
// goes out through captured() as taken; taking one or cancelling closes the
// sheet.
TarvelSheet {
    id: sheet

    signal captured(var picture)

    objectName: "cameraSheet"
    title: qsTr("Camera")
    closeText: qsTr("Cancel")
    onOpened: camera.start()
    onClosed: camera.cancel()

    CameraCapture {
        id: camera
        onCaptured: picture => sheet.captured(picture)
        onDismissed: sheet.close()
    }

    Rectangle {
        color: Theme.inkColor
        Layout.fillWidth: true
        Layout.preferredHeight: 360
        Layout.margins: Theme.spacingLarge

        PhotoFrame {
            objectName: "cameraViewfinder"
            anchors.fill: parent
            image: camera.frame
        }
    }
    ErrorMessage {
        message: camera.error
        Layout.leftMargin: Theme.spacingLarge
        Layout.rightMargin: Theme.spacingLarge
    }
    TarvelPrimaryButton {
        objectName: "takePhoto"
        text: camera.capturing ? qsTr("Taking photo…") : qsTr("Take photo")
        enabled: camera.active && !camera.capturing
        onClicked: camera.takePicture()
        Layout.fillWidth: true
        Layout.margins: Theme.spacingLarge
    }
}

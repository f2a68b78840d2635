pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Pellard.Ui

// The mark of a record saved on this device that the server has not yet
// confirmed, with the link to the Sync Centre.
ColumnLayout {
    id: marker

    signal checkSyncCentre()

    objectName: "pendingMarker"
    spacing: 2

    TarvelLabel {
        text: qsTr("Saved on this device · awaiting server confirmation")
        symbol: "arrow.triangle.2.circlepath"
        size: Theme.captionSize
        color: Theme.mutedColor
        Layout.fillWidth: true
    }
    TarvelTextButton {
        objectName: "checkSyncCentre"
        text: qsTr("Check Sync Centre")
        size: Theme.captionSize
        semiBold: true
        onClicked: marker.checkSyncCentre()
    }
}

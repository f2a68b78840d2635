pragma ComponentBehavior: Bound

import QtQuick
import Pellard.Ui
import Pellard.Workspace

// The menu of registers and tools. Stands in until the registers arrive.
TarvelScreen {
    id: screen

    property Workspace workspace

    objectName: "WorkspaceMenu"
    title: qsTr("Workspace")
    trailingItems: [
        TarvelBarButton {
            objectName: "workspaceAccount"
            text: qsTr("Account")
            symbol: "person.crop.circle"
            onClicked: screen.navigation.open(Destination.AccountSettings)
        }
    ]

    TarvelEmpty {
        anchors.fill: parent
        title: qsTr("Workspace")
        message: qsTr("This section is not available in this version.")
        symbol: "line.3.horizontal"
    }
}

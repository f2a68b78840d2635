import QtQuick
import Pellard.Ui
import Pellard.Workspace

// The menu of registers and tools. Stands in until the registers arrive.
TarvelScreen {
    property Workspace workspace

    objectName: "WorkspaceMenu"
    title: qsTr("Workspace")

    TarvelEmpty {
        anchors.fill: parent
        title: qsTr("Workspace")
        message: qsTr("This section is not available in this version.")
        symbol: "line.3.horizontal"
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import Pellard.Ui
import Pellard.Workspace

// The register of one module. Stands in until the registers arrive.
TarvelScreen {
    property Workspace workspace
    // The module shown and its initial status filter ("" for none).
    property string entity
    property string status

    objectName: "RegisterView"
    title: qsTr("Sites")

    TarvelEmpty {
        anchors.fill: parent
        title: qsTr("Sites")
        message: qsTr("This section is not available in this version.")
        symbol: "map"
    }
}

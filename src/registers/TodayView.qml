pragma ComponentBehavior: Bound

import QtQuick
import Pellard.Ui
import Pellard.Workspace

// The company home screen. Stands in until the registers arrive.
TarvelScreen {
    property Workspace workspace

    objectName: "TodayView"
    title: qsTr("Today")

    TarvelEmpty {
        anchors.fill: parent
        title: qsTr("Today")
        message: qsTr("This section is not available in this version.")
        symbol: "house.fill"
    }
}

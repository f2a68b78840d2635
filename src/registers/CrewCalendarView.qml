pragma ComponentBehavior: Bound

import QtQuick
import Pellard.Ui
import Pellard.Workspace

// The calendar of planned crew visits. Stands in until the registers arrive.
TarvelScreen {
    property Workspace workspace

    objectName: "CrewCalendarView"
    title: qsTr("Calendar")

    TarvelEmpty {
        anchors.fill: parent
        title: qsTr("Calendar")
        message: qsTr("This section is not available in this version.")
        symbol: "calendar"
    }
}

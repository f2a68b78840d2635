pragma ComponentBehavior: Bound

import QtQuick
import Pellard.Ui

// The screen of a destination that is not built yet: its name as the title
// and a plain note.
TarvelScreen {
    id: screen
    objectName: "placeholderScreen"

    TarvelEmpty {
        anchors.fill: parent
        title: screen.title
        message: qsTr("This screen is not available in this version.")
        symbol: "wrench"
    }
}

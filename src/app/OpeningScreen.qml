import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// The screen while the application opens a saved sign-in.
TarvelScreen {
    objectName: "opening"
    ColumnLayout {
        anchors.centerIn: parent
        spacing: Theme.spacing
        BusyIndicator {
            running: true
            Layout.alignment: Qt.AlignHCenter
        }
        TarvelText {
            text: qsTr("Opening Pellard Tarvel…")
            color: Theme.mutedColor
            Layout.alignment: Qt.AlignHCenter
        }
    }
}

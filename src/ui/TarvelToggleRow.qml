import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A switch with its label: the label wraps on the leading side, the switch
// sits on the trailing side; the whole row is at least one tap high.
RowLayout {
    id: row

    property string label
    property alias checked: toggle.checked

    // The member flipped the switch.
    signal toggled(bool checked)

    spacing: Theme.spacing
    Layout.fillWidth: true
    Layout.minimumHeight: Theme.minimumTapSize

    TarvelText {
        text: row.label
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        Accessible.ignored: true
    }
    TarvelSwitch {
        id: toggle
        Accessible.name: row.label
        Layout.alignment: Qt.AlignVCenter
        onToggled: row.toggled(checked)
    }
}

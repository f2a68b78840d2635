import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A row of a text and a switch; `toggled(on)` follows the user's change, the
// owner stores it and `checked` follows the owner's state. The text wraps
// beside the switch, which stays on the trailing side.
Item {
    id: row

    property string text
    property bool checked

    signal toggled(bool on)

    Layout.fillWidth: true
    implicitWidth: label.implicitWidth + Theme.spacing + control.implicitWidth
    implicitHeight: Math.max(Theme.minimumTapSize, label.implicitHeight, control.implicitHeight)

    TarvelText {
        id: label
        text: row.text
        width: Math.max(0, row.width - control.width - Theme.spacing)
        anchors.verticalCenter: parent.verticalCenter
    }
    TarvelSwitch {
        id: control
        objectName: row.objectName === "" ? "" : row.objectName + "Switch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        checked: row.checked
        Accessible.name: row.text
        onToggled: row.toggled(checked)
    }
}

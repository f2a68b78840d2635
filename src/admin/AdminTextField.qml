import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A labelled one-line field of the administration forms: the label in the
// muted colour above a text field with a hairline under it. `edited(text)`
// follows every change the user makes; the owner stores it.
ColumnLayout {
    id: group

    property string label
    property alias text: field.text
    property alias placeholderText: field.placeholderText
    property alias echoMode: field.echoMode
    property alias readOnly: field.readOnly
    property alias inputMethodHints: field.inputMethodHints
    property alias field: field

    signal edited(string text)

    spacing: 4
    Layout.fillWidth: true

    TarvelText {
        text: group.label
        size: 13
        color: Theme.mutedColor
        // One line: a label that wraps while the form is still being sized
        // leaves its layout with a stale height.
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        visible: group.label !== ""
        Layout.fillWidth: true
    }
    TextField {
        id: field
        Layout.fillWidth: true
        topPadding: 10
        bottomPadding: 10
        leftPadding: 0
        rightPadding: 0
        font: Theme.bodyFont
        color: readOnly ? Theme.mutedColor : Theme.textColor
        placeholderTextColor: Theme.mutedColor
        selectByMouse: true
        Accessible.name: group.label !== "" ? group.label : placeholderText
        onTextEdited: group.edited(text)
        background: Rectangle {
            color: "transparent"
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 0.5
                color: Theme.dividerColor
            }
        }
    }
}

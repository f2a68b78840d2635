import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A labelled text field of the diary that grows over several lines. `edited`
// carries every change the member types.
ColumnLayout {
    id: note

    property string label
    property string text
    property real minimumHeight: 0
    property string accessibleName: label

    signal edited(string text)

    spacing: Theme.spacingTight
    Layout.fillWidth: true

    TarvelText {
        objectName: note.objectName === "" ? "" : note.objectName + "Label"
        text: note.label
        size: Theme.subheadlineSize
        color: Theme.mutedColor
        visible: text !== ""
        Layout.fillWidth: true
        Accessible.ignored: true
    }
    TextArea {
        objectName: note.objectName === "" ? "" : note.objectName + "Input"
        text: note.text
        wrapMode: TextEdit.Wrap
        font.family: Theme.regularFamily
        font.pixelSize: Math.round(Theme.bodySize * Theme.textScale)
        color: Theme.textColor
        Layout.fillWidth: true
        Layout.minimumHeight: Math.max(note.minimumHeight, Theme.minimumTapSize)
        Accessible.name: note.accessibleName
        onTextChanged: if (activeFocus) note.edited(text)
        background: Rectangle {
            color: Theme.fieldColor
            border.color: Theme.controlBorderColor
            radius: Theme.controlRadius
        }
    }
}

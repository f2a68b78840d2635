import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A labelled text field of the diary that grows over several lines. `edited`
// carries every change the member types. While `inError` (the owner shows the
// message) its label and frame are in the danger colour.
ColumnLayout {
    id: note

    property string label
    property string text
    property real minimumHeight: 0
    property string accessibleName: label
    property bool inError: false

    signal edited(string text)

    spacing: Theme.spacingTight
    Layout.fillWidth: true

    FieldLabel {
        objectName: note.objectName === "" ? "fieldLabel" : note.objectName + "Label"
        text: note.label
        inError: note.inError
        Layout.fillWidth: true
    }
    TextArea {
        id: area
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
        background: FieldFrame {
            owner: area
            inError: note.inError
            color: Theme.fieldColor
        }
    }
}

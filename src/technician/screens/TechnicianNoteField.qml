import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A labelled text field of a technician form that grows over several lines.
// `edited` carries every change the worker types, spaces included.
ColumnLayout {
    id: note

    property string label
    property string text

    signal edited(string text)

    spacing: Theme.spacingTight
    Layout.fillWidth: true

    TarvelText {
        text: note.label
        size: Theme.subheadlineSize
        color: Theme.mutedColor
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
        Layout.minimumHeight: 2 * Theme.minimumTapSize
        Accessible.name: note.label
        onTextChanged: if (activeFocus) note.edited(text)
        background: Rectangle {
            color: Theme.fieldColor
            border.color: Theme.controlBorderColor
            radius: Theme.controlRadius
        }
    }
}

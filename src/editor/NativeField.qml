pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Editor

// The control of one schema field: a menu of records or options, a date or
// time picker, or a labelled text entry, then the field's message from the
// last save; while there is one, the control is drawn in error. Every change
// goes to the editor as text; a typed date or time that does not read is told
// to the editor, which then counts the field as unreadable.
Column {
    id: field

    required property RecordEditor editor
    required property string key
    required property string label
    required property string control
    required property string text
    required property string entryLabel
    required property var choices
    required property string error
    required property bool locked
    readonly property bool inError: error !== ""
    // Where the field is scrolled into sight when a save refused it first.
    property ScrollIntoView revealIn: null

    objectName: "field_" + key
    spacing: Theme.spacingTight
    enabled: !locked
    // The section gives the width; the controls' own widths never feed back.
    Layout.fillWidth: true
    Layout.preferredWidth: 1

    Repeater {
        model: field.control === "lookup" || field.control === "select" ? 1 : 0
        delegate: TarvelChoiceMenu {
            objectName: "menu_" + field.key
            title: field.label
            selection: field.text
            choices: field.choices
            inError: field.inError
            width: field.width
            onChosen: id => field.editor.setText(field.key, id)
        }
    }
    Repeater {
        model: field.control === "date" ? 1 : 0
        delegate: TarvelDatePicker {
            id: datePicker
            objectName: "date_" + field.key
            label: field.label
            value: field.text
            inError: field.inError || datePicker.error !== ""
            width: field.width
            onEdited: value => field.editor.setText(field.key, value)
            onErrorChanged: field.editor.setUnreadable(field.key, datePicker.error !== "")
        }
    }
    Repeater {
        model: field.control === "time" ? 1 : 0
        delegate: TarvelTimePicker {
            id: timePicker
            objectName: "time_" + field.key
            label: field.label
            value: field.text
            inError: field.inError || timePicker.error !== ""
            width: field.width
            onEdited: value => field.editor.setText(field.key, value)
            onErrorChanged: field.editor.setUnreadable(field.key, timePicker.error !== "")
        }
    }
    Repeater {
        model: field.control === "text" || field.control === "number" ? 1 : 0
        delegate: TarvelTextField {
            objectName: "entry_" + field.key
            label: field.entryLabel
            text: field.text
            inError: field.inError
            inputMethodHints: field.control === "number" ? Qt.ImhFormattedNumbersOnly | Qt.ImhNoPredictiveText : Qt.ImhNone
            width: field.width
            onEdited: text => field.editor.setText(field.key, text)
        }
    }
    Repeater {
        model: field.control === "textarea" ? 1 : 0
        delegate: Column {
            spacing: Theme.spacingTight
            width: field.width

            FieldLabel {
                width: parent.width
                text: field.entryLabel
                inError: field.inError
            }
            TextArea {
                id: area
                objectName: "entry_" + field.key
                readonly property real lineHeight: lines.lineSpacing
                width: parent.width
                text: field.text
                placeholderText: field.label
                placeholderTextColor: Theme.mutedColor
                wrapMode: TextEdit.Wrap
                font: Theme.bodyFont
                color: Theme.textColor
                height: Math.min(Math.max(implicitHeight, 3 * lineHeight + topPadding + bottomPadding),
                                 8 * lineHeight + topPadding + bottomPadding)
                Accessible.name: field.label
                // Unframed while it cannot be edited: text, not an input.
                background: FieldFrame {
                    owner: area
                    inError: field.inError
                    framed: area.enabled
                }
                onTextChanged: {
                    if (activeFocus)
                        field.editor.setText(field.key, text)
                }

                FontMetrics {
                    id: lines
                    font: area.font
                }
            }
        }
    }
    Connections {
        target: field.editor
        function onFieldsRefused(key: string) {
            if (key === field.key && field.revealIn)
                field.revealIn.reveal(field)
        }
    }
    ErrorMessage {
        objectName: "fieldError_" + field.key
        message: field.error
        visible: field.error !== ""
        width: field.width
    }
}

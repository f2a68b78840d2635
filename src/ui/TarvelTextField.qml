import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A text field with its label above and its error line below: the label in
// the muted colour (none when empty), the field in the body font, the error
// shown only while `error` is not empty. A field in error (`inError`, while
// it shows an error unless its owner says otherwise) has its label and frame
// in the danger colour; an owner that shows the field's message itself sets
// `inError` alone. Give the field's objectName to the
// component: it reads and writes `text` like a TextField. A column rather
// than a layout, so wrapped label and error lines settle at any width.
// Until the column is given a width its rows keep their natural width: a
// column leaves rows of no width out, and would report no height to the
// layout placing it.
Column {
    id: field

    property string label
    property alias text: input.text
    property alias placeholderText: input.placeholderText
    property alias echoMode: input.echoMode
    property alias inputMethodHints: input.inputMethodHints
    property alias readOnly: input.readOnly
    property alias validator: input.validator
    property string error
    property bool inError: error !== ""
    // Where each new error is scrolled into sight, with the whole field.
    property ScrollIntoView revealIn: null
    readonly property alias input: input

    // The member typed (not emitted for changes made by bindings).
    signal edited(string text)
    // Return was pressed, or the field lost focus.
    signal editingFinished(string text)
    signal accepted()

    spacing: Theme.spacingTight
    Layout.preferredWidth: input.implicitWidth
    Layout.fillWidth: true

    FieldLabel {
        width: field.width > 0 ? field.width : implicitWidth
        text: field.label
        inError: field.inError
    }
    TarvelInput {
        id: input
        inError: field.inError
        Accessible.name: field.label !== "" ? field.label : placeholderText
        Accessible.description: field.error
        width: field.width > 0 ? field.width : implicitWidth
        onTextEdited: field.edited(text)
        onEditingFinished: field.editingFinished(text)
        onAccepted: field.accepted()
    }
    ErrorMessage {
        width: field.width > 0 ? field.width : implicitWidth
        message: field.error
        revealIn: field.revealIn
        revealed: field
    }
}

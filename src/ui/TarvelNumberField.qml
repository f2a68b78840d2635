import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A number field: the typed text is read when editing finishes; a number
// within the limits becomes `value` (undefined for an empty field), anything
// else shows the error line and keeps the value.
TarvelTextField {
    id: field

    property alias value: number.value
    property alias decimals: number.decimals
    property alias minimum: number.minimum
    property alias maximum: number.maximum

    // The member changed the value (undefined when cleared).
    signal valueEdited(var value)

    text: number.text
    error: number.error
    inputMethodHints: Qt.ImhFormattedNumbersOnly
    onEditingFinished: typed => number.commit(typed)

    NumberFieldModel {
        id: number
        onValueChanged: field.text = text
        onEdited: value => field.valueEdited(value)
    }
}

import QtQuick
import Pellard.Ui

// A number of a diary row: the typed text is stored when editing ends and the
// field then shows the stored value again (what the row's rule made of the
// text: 0 for a quantity that is not a number, hours as typed).
TarvelTextField {
    id: field

    property string value

    signal committed(string text)

    text: value
    inputMethodHints: Qt.ImhFormattedNumbersOnly
    onEditingFinished: typed => {
        field.committed(typed)
        field.text = Qt.binding(() => field.value)
    }
}

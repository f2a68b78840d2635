import QtQuick
import Pellard.Ui

// The label above a field: in the muted colour, or in the danger colour while
// the field is in error. Not shown while empty; accessibility reads the
// field's own name instead.
TarvelText {
    property bool inError: false

    objectName: "fieldLabel"
    size: Theme.subheadlineSize
    color: inError ? Theme.dangerColor : Theme.mutedColor
    visible: text !== ""
    Accessible.ignored: true
}

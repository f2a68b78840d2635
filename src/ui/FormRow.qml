import QtQuick
import QtQuick.Layouts
import Pellard.Ui

// A form row: the label above its control, as every field of a form has it
// (TarvelTextField's look). The control goes inside as the row's child; it
// takes the row's width with Layout.fillWidth, else its own. A column rather
// than a layout, so a wrapped label settles at any width; until the column is
// given a width its rows keep their natural width.
Column {
    id: row

    property string label
    default property alias control: holder.data

    spacing: Theme.spacingTight
    Layout.preferredWidth: holder.implicitWidth
    Layout.fillWidth: true

    FieldLabel {
        width: row.width > 0 ? row.width : implicitWidth
        text: row.label
    }
    RowLayout {
        id: holder
        width: row.width > 0 ? row.width : implicitWidth
        spacing: Theme.spacingSmall
    }
}

import QtQuick
import QtQuick.Layouts
import Pellard.Ui

// A form row: the label on the leading side and the control beside it, or the
// control under the label at accessibility text sizes. The control goes
// inside as the row's child. Rows that give the same `labelShare` keep one
// label column: their controls start at the same x whatever their labels.
GridLayout {
    id: row

    property string label
    // The share of the row's width that the label column takes beside the
    // control (longer labels wrap in it); 0 for the label's own width.
    property real labelShare: 0
    default property alias control: holder.data
    readonly property bool stacked: Theme.accessibilityText
    readonly property real parentWidth: row.parent ? row.parent.width : row.width

    columns: stacked ? 1 : 2
    columnSpacing: Theme.spacingLarge
    rowSpacing: Theme.spacingTight
    Layout.fillWidth: true

    TarvelText {
        text: row.label
        size: Theme.subheadlineSize
        color: Theme.mutedColor
        Layout.alignment: Qt.AlignLeft | Qt.AlignVCenter
        Layout.fillWidth: row.stacked
        // Limits read from the parent, whose width is settled before the row
        // lays itself out: wrapped text then settles in one pass.
        Layout.maximumWidth: row.parentWidth * (row.stacked ? 1 : row.labelShare > 0 ? row.labelShare : 0.4)
        Layout.preferredWidth: row.stacked || row.labelShare <= 0 ? -1 : row.parentWidth * row.labelShare
        Accessible.ignored: true
    }
    RowLayout {
        id: holder
        spacing: Theme.spacingSmall
        Layout.fillWidth: true
    }
}

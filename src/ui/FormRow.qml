import QtQuick
import QtQuick.Layouts
import Pellard.Ui

// A form row: the label on the leading side and the control beside it, or the
// control under the label at accessibility text sizes. The control goes
// inside as the row's child.
GridLayout {
    id: row

    property string label
    default property alias control: holder.data
    readonly property bool stacked: Theme.accessibilityText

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
        Layout.maximumWidth: (row.parent ? row.parent.width : row.width) * (row.stacked ? 1 : 0.4)
        Accessible.ignored: true
    }
    RowLayout {
        id: holder
        spacing: Theme.spacingSmall
        Layout.fillWidth: true
    }
}

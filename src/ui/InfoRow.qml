import QtQuick
import QtQuick.Layouts
import Pellard.Ui

// A read-only row: the title on the leading side in the muted colour, the
// value on the trailing side; at accessibility text sizes the value goes
// under the title. Read by accessibility as one element.
GridLayout {
    id: row

    property string title
    property string value
    readonly property bool stacked: Theme.accessibilityText

    columns: stacked ? 1 : 2
    columnSpacing: Theme.spacingLarge
    rowSpacing: Theme.spacingTight
    Layout.fillWidth: true
    Layout.topMargin: 3
    Layout.bottomMargin: 3
    Accessible.role: Accessible.StaticText
    Accessible.name: title + ", " + value

    TarvelText {
        text: row.title
        size: Theme.subheadlineSize
        color: Theme.mutedColor
        Layout.alignment: Qt.AlignLeft | Qt.AlignTop
        Layout.fillWidth: row.stacked
        // At most half the width the row is given. Read from the parent, whose
        // width is settled before the row lays itself out: a limit taken from
        // the row's own width arrives too late and squeezes short titles.
        Layout.maximumWidth: row.stacked ? -1 : (row.parent ? row.parent.width : row.width) / 2
        Accessible.ignored: true
    }
    TarvelText {
        text: row.value
        size: Theme.subheadlineSize
        horizontalAlignment: row.stacked ? Text.AlignLeft : Text.AlignRight
        Layout.alignment: Qt.AlignTop
        Layout.fillWidth: true
        Accessible.ignored: true
    }
}

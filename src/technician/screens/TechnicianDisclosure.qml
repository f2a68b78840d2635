import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A collapsible group: its title with a chevron; the content shows while open.
ColumnLayout {
    id: group

    property string title
    property bool open: false
    default property alias content: body.data

    spacing: Theme.spacingSmall
    Layout.fillWidth: true

    AbstractButton {
        id: header
        text: group.title
        Layout.fillWidth: true
        implicitHeight: Math.max(Theme.minimumTapSize, implicitContentHeight)
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.checked: group.open
        onClicked: group.open = !group.open
        contentItem: RowLayout {
            spacing: Theme.spacingSmall
            TarvelText { text: header.text; color: Theme.accentTint; Layout.fillWidth: true }
            TarvelIcon {
                symbol: group.open ? "chevron.down" : "chevron.right"
                color: Theme.mutedColor
                size: Math.round(Theme.captionSize * Theme.textScale)
            }
        }
        background: Item { FocusRing {} }
    }
    ColumnLayout {
        id: body
        visible: group.open
        spacing: Theme.spacingSmall
        Layout.fillWidth: true
    }
}

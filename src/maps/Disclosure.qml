import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A collapsible group: its heading with a chevron, then its content while
// expanded. Groups start collapsed.
ColumnLayout {
    id: group

    property string title
    property bool expanded: false
    default property alias content: body.data

    spacing: Theme.spacingSmall
    Layout.fillWidth: true

    AbstractButton {
        id: heading
        objectName: group.objectName + "Heading"
        implicitHeight: Math.max(Theme.minimumTapSize, implicitContentHeight)
        Layout.fillWidth: true
        Accessible.role: Accessible.Button
        Accessible.name: group.title
        onClicked: group.expanded = !group.expanded

        contentItem: RowLayout {
            spacing: Theme.spacingSmall
            TarvelText {
                text: group.title
                semiBold: true
                Layout.fillWidth: true
            }
            TarvelIcon {
                symbol: group.expanded ? "chevron.down" : "chevron.right"
                color: Theme.mutedColor
            }
        }
        background: Item { FocusRing {} }
    }
    ColumnLayout {
        id: body
        visible: group.expanded
        spacing: Theme.spacingSmall
        Layout.fillWidth: true
    }
}

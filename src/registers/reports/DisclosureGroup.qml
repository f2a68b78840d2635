pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A titled row that opens to show its content below it; closed at first.
// The content keeps the group's width while closed, so opening it does not
// lay its rows out a second time.
Column {
    id: group

    property string text
    property bool expanded: false
    default property alias content: body.data

    spacing: Theme.spacingTight
    Layout.fillWidth: true

    AbstractButton {
        id: header
        objectName: "disclosure"
        width: group.width
        checkable: true
        checked: group.expanded
        onToggled: group.expanded = checked
        // The title wraps within the row's width; the row grows with it.
        implicitHeight: Math.max(Theme.minimumTapSize, label.implicitHeight + 2 * Theme.spacingTight)
        Accessible.role: Accessible.Button
        Accessible.name: group.text
        contentItem: Item {}
        background: Item { FocusRing {} }

        TarvelText {
            id: label
            anchors.left: parent.left
            anchors.right: chevron.left
            anchors.rightMargin: Theme.spacingSmall
            anchors.verticalCenter: parent.verticalCenter
            text: group.text
            Accessible.ignored: true
        }
        TarvelIcon {
            id: chevron
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            symbol: "chevron.right"
            rotation: group.expanded ? 90 : 0
            color: Theme.mutedColor
        }
    }
    Item {
        width: group.width
        height: body.implicitHeight
        visible: group.expanded

        ColumnLayout {
            id: body
            x: Theme.spacingLarge
            width: parent.width - Theme.spacingLarge
            spacing: Theme.spacingTight
        }
    }
}

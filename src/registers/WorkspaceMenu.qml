pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.Registers

// Every register and tool the member's role allows, under a search field.
TarvelScreen {
    id: screen

    property Workspace workspace
    property Navigation navigation

    objectName: "WorkspaceMenu"
    title: qsTr("Workspace")
    trailingItems: [
        TarvelBarButton {
            objectName: "workspaceAccount"
            text: qsTr("Account")
            symbol: "person.crop.circle"
            onClicked: screen.navigation.open(Destination.AccountSettings)
        }
    ]

    // Opens what a menu entry leads to.
    function openEntry(kind, target) {
        if (kind === "register")
            navigation.openRegister(target, "")
        else if (kind === "calendar")
            navigation.open(Destination.CrewCalendar)
        else
            navigation.openTool(target, workspace.selectedProject)
    }

    WorkspaceMenuController {
        id: menu
        workspace: screen.workspace
    }

    ListView {
        id: list
        objectName: "workspaceMenuList"
        anchors.fill: parent
        model: menu.rows
        clip: true
        ScrollBar.vertical: ScrollBar {}
        onMovementStarted: search.dropFocus()

        header: ColumnLayout {
            width: list.width
            spacing: Theme.spacingSmall

            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                Layout.margins: Theme.spacingLarge
                Layout.bottomMargin: 0

                TarvelText {
                    objectName: "companyName"
                    text: menu.companyName
                    size: 22
                    semiBold: true
                    Layout.fillWidth: true
                }
                TarvelText {
                    objectName: "memberLine"
                    text: menu.memberLine
                    size: 13
                    color: Theme.mutedColor
                    Layout.fillWidth: true
                }
            }
            SearchField {
                id: search
                fieldName: "workspaceSearch"
                label: qsTr("Search workspace")
                placeholderText: qsTr("Search")
                clearLabel: qsTr("Clear workspace search")
                clearDropsFocus: true
                implicitHeight: Math.max(48, implicitHeight)
                Layout.leftMargin: Theme.spacingLarge
                Layout.rightMargin: Theme.spacingLarge
                onTextChanged: menu.search = text
            }
        }
        footer: TarvelEmpty {
            objectName: "noMatchingTools"
            width: list.width
            visible: menu.showsEmpty
            height: visible ? implicitHeight : 0
            title: qsTr("No matching tools")
            message: qsTr("Try a register name such as diaries or materials.")
            symbol: "magnifyingglass"
        }
        delegate: Item {
            id: entry

            required property bool heading
            required property string title
            required property string kind
            required property string target

            width: list.width
            implicitHeight: heading ? headingText.implicitHeight + Theme.spacing : link.implicitHeight

            TarvelSectionHeader {
                id: headingText
                visible: entry.heading
                text: entry.title
                width: parent.width
                anchors.bottom: parent.bottom
            }
            AbstractButton {
                id: link
                objectName: "menu:" + entry.target
                visible: !entry.heading
                width: parent.width
                implicitHeight: Math.max(Theme.minimumTapSize, label.implicitHeight + 10)
                leftPadding: Theme.spacingLarge
                rightPadding: Theme.spacingLarge
                Accessible.role: Accessible.Button
                Accessible.name: entry.title
                onClicked: screen.openEntry(entry.kind, entry.target)

                contentItem: TarvelText {
                    id: label
                    text: entry.title
                    color: entry.kind === "tool" ? Theme.accentTint : Theme.textColor
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    color: link.down ? Theme.dividerColor : Theme.cardColor
                }
            }
        }
    }
}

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

    required property Workspace workspace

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
    function openEntry(destination: int, target: string, arguments: var) {
        if (destination === Destination.Register)
            navigation.openRegister(target)
        else if (destination === Destination.Report)
            navigation.openReport(arguments.report)
        else
            navigation.open(destination, arguments)
    }

    WorkspaceMenuController {
        id: menu
        workspace: screen.workspace
    }

    Flickable {
        id: list
        objectName: "workspaceMenuList"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + Theme.spacingLarge
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: TarvelScrollBar {}
        onMovementStarted: search.dropFocus()

        ColumnLayout {
            id: column
            width: list.width
            spacing: 0

            // Columns of rows, not layouts inside the list's layout: wrapped
            // lines in nested layouts have them place each other again
            // without end at the large text sizes.
            Column {
                id: heading
                spacing: 4
                padding: Theme.spacingLarge
                bottomPadding: Theme.spacingSmall
                Layout.fillWidth: true

                TarvelText {
                    objectName: "companyName"
                    text: menu.companyName
                    size: Theme.title2Size
                    semiBold: true
                    width: heading.width - heading.leftPadding - heading.rightPadding
                }
                TarvelText {
                    objectName: "memberLine"
                    text: menu.memberLine
                    size: Theme.footnoteSize
                    color: Theme.mutedColor
                    width: heading.width - heading.leftPadding - heading.rightPadding
                }
            }
            SearchField {
                id: search
                fieldName: "workspaceSearch"
                label: qsTr("Search workspace")
                placeholderText: qsTr("Search")
                clearLabel: qsTr("Clear workspace search")
                clearDropsFocus: true
                Layout.leftMargin: Theme.spacingLarge
                Layout.rightMargin: Theme.spacingLarge
                Layout.minimumHeight: 48
                onTextChanged: menu.search = text
            }

            Repeater {
                model: menu.rows
                Column {
                    id: entry

                    required property bool heading
                    required property string title
                    required property string target
                    required property int destination
                    required property var arguments

                    spacing: 0
                    Layout.fillWidth: true

                    TarvelSectionHeader {
                        visible: entry.heading
                        text: entry.heading ? entry.title : ""
                        topPadding: Theme.spacing
                        wrapMode: Text.NoWrap
                        elide: Text.ElideRight
                        width: entry.width
                    }
                    AbstractButton {
                        id: link
                        objectName: "menu:" + entry.target
                        visible: !entry.heading
                        implicitHeight: Math.max(Theme.minimumTapSize, link.contentItem.implicitHeight + 10)
                        leftPadding: Theme.spacingLarge
                        rightPadding: Theme.spacingLarge
                        width: entry.width
                        Accessible.role: Accessible.Button
                        Accessible.name: entry.title
                        onClicked: screen.openEntry(entry.destination, entry.target, entry.arguments)

                        contentItem: TarvelText {
                            text: entry.title
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle {
                            color: link.down ? Theme.dividerColor : Theme.cardColor
                            FocusRing {}
                        }
                    }
                }
            }

            TarvelEmpty {
                objectName: "noMatchingTools"
                visible: menu.showsEmpty
                title: qsTr("No matching tools")
                message: qsTr("Try a register name such as diaries or materials.")
                symbol: "magnifyingglass"
                Layout.fillHeight: false
            }
        }
    }
}

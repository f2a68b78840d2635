pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.Registers

// The register of one module: the confirmed records of the chosen site (all
// sites in the Sites register), narrowed by a status chip and a search,
// newest first. A row opens the record; "Add" opens the editor on a new
// record when the member may write the module.
TarvelScreen {
    id: screen

    required property Workspace workspace
    // The module shown and its initial status filter ("" for none).
    property string entity
    property string status

    objectName: "RegisterView"
    title: controller.available ? controller.title : ""
    trailingItems: [
        TarvelBarButton {
            objectName: "weeklyReport"
            text: qsTr("Weekly report")
            visible: controller.available && controller.showsWeeklyReport
            onClicked: screen.navigation.openReport("weekly")
        },
        TarvelBarButton {
            objectName: "addRecord"
            text: qsTr("Add")
            symbol: "plus"
            visible: controller.available && controller.canAdd
            onClicked: screen.navigation.presentEditor(controller.addDestination())
        }
    ]
    Component.onCompleted: controller.status = screen.status

    function chooseStatus(value) {
        controller.status = value
        search.dropFocus()
    }

    RegisterViewController {
        id: controller
        workspace: screen.workspace
        entity: screen.entity
    }

    TarvelEmpty {
        objectName: "registerUnavailable"
        anchors.fill: parent
        visible: !controller.available
        title: qsTr("Register unavailable")
        message: qsTr("This release has no matching record definition.")
        symbol: "exclamationmark.circle"
    }

    // The filters and the count stay pinned above the list while, with the
    // window's bars, they take at most a third of the window; past that (a
    // small window, the largest text) they head the list and scroll with it.
    PinnedShare {
        id: pinning
        page: screen.Window.height > 0 ? screen.Window.height : screen.height
        parts: heading.implicitHeight + Math.max(0, screen.Window.height - screen.contentItem.height)
    }

    // Anchored, not laid out: the slots change height as the heading moves.
    Item {
        anchors.fill: parent
        visible: controller.available

        Column {
            id: pinnedTop
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right

            Item {
                id: pinnedSlot
                width: pinnedTop.width
                height: pinning.pinned ? heading.implicitHeight : 0
            }
            BusyIndicator {
                objectName: "refreshIndicator"
                running: refresher.running
                visible: running
                anchors.horizontalCenter: parent.horizontalCenter
            }
        }

        HeadedList {
            id: list
            objectName: "registerList"
            anchors.top: pinnedTop.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            model: controller.records
            clip: true
            boundsBehavior: Flickable.DragOverBounds
            ScrollBar.vertical: TarvelScrollBar {}
            onDragEnded: if (verticalOvershoot < -Theme.minimumTapSize * 1.5) refresher.run()

            // The heading when it scrolls, and the empty state: with no
            // records the list holds only these and scrolls them.
            above: Item {
                width: list.width
                height: listSlot.height + (empty.visible ? empty.implicitHeight : 0)

                Item {
                    id: listSlot
                    width: parent.width
                    height: pinning.pinned ? 0 : heading.implicitHeight
                }
                TarvelEmpty {
                    id: empty
                    objectName: "registerEmpty"
                    y: listSlot.height
                    width: parent.width
                    height: implicitHeight
                    visible: controller.records.count === 0
                    title: controller.emptyTitle
                    message: qsTr("Records appear here after they are confirmed by your company server.")
                    symbol: controller.symbol
                }
            }

            delegate: RecordLink {
                required property string recordId
                objectName: "record:" + recordId
                width: list.width
                workspace: screen.workspace
                entity: screen.entity
                onClicked: screen.navigation.openRecord(screen.entity, recordId)
            }
        }
    }

    // The filters (site, status chips and search) and the count of records.
    Column {
        id: heading
        parent: pinning.pinned ? pinnedSlot : listSlot
        width: list.width

        Rectangle {
            color: Theme.surfaceColor
            width: heading.width
            height: filters.implicitHeight + 2 * Theme.spacing

            ColumnLayout {
                id: filters
                spacing: 10
                anchors {
                    left: parent.left
                    right: parent.right
                    top: parent.top
                    margins: Theme.spacing
                    leftMargin: Theme.spacingLarge
                    rightMargin: Theme.spacingLarge
                }

                ProjectScopePicker {
                    workspace: screen.workspace
                    visible: controller.showsSitePicker
                }
                Flickable {
                    objectName: "statusChips"
                    visible: controller.statuses.length > 0
                    contentWidth: chips.implicitWidth
                    implicitHeight: chips.implicitHeight
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    Layout.fillWidth: true

                    Row {
                        id: chips
                        spacing: 6

                        StatusChip {
                            title: qsTr("All")
                            value: ""
                            current: controller.status
                            onChosen: chosenValue => screen.chooseStatus(chosenValue)
                        }
                        Repeater {
                            model: controller.statuses
                            StatusChip {
                                required property string modelData
                                title: modelData
                                value: modelData
                                current: controller.status
                                onChosen: chosenValue => screen.chooseStatus(chosenValue)
                            }
                        }
                    }
                }
                SearchField {
                    id: search
                    fieldName: "registerSearch"
                    label: controller.searchLabel
                    placeholderText: controller.searchLabel
                    onTextChanged: controller.search = text
                }
            }
        }
        TarvelText {
            objectName: "registerCount"
            width: heading.width
            text: controller.headerText
            size: Theme.captionSize
            semiBold: true
            color: Theme.mutedColor
            topPadding: Theme.spacing
            bottomPadding: Theme.spacingTight
            leftPadding: Theme.spacingLarge
            rightPadding: Theme.spacingLarge
        }
    }

    ForceRefresh {
        id: refresher
        workspace: screen.workspace
    }

    // A status chip: tapping it filters by its value and puts the keyboard away.
    component StatusChip: AbstractButton {
        id: chip

        property string title
        property string value
        property string current
        readonly property bool selected: value === current
        signal chosen(string chosenValue)

        objectName: "chip:" + title
        implicitWidth: chip.contentItem.implicitWidth + 24
        implicitHeight: Math.max(Theme.minimumTapSize, chip.contentItem.implicitHeight)
        Accessible.role: Accessible.Button
        Accessible.name: title
        Accessible.checked: selected
        onClicked: chosen(value)

        contentItem: TarvelText {
            text: chip.title
            size: Theme.footnoteSize
            semiBold: chip.selected
            wrapMode: Text.NoWrap
            color: chip.selected ? Theme.onInkColor : Theme.mutedColor
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        // The selection fades the brand fill in; a change of style shows at once.
        background: Rectangle {
            radius: Theme.controlRadius
            color: Theme.canvasColor

            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: Theme.brandColor
                opacity: chip.selected ? 1 : 0
                Behavior on opacity {
                    enabled: !Theme.reduceMotion
                    NumberAnimation { duration: 160; easing.type: Easing.InOutQuad }
                }
            }
            FocusRing {}
        }
    }
}

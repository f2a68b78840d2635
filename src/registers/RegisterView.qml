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

    ColumnLayout {
        anchors.fill: parent
        visible: controller.available
        spacing: 0

        // The filters: site, status chips and search.
        Rectangle {
            color: Theme.surfaceColor
            implicitHeight: filters.implicitHeight + 2 * Theme.spacing
            Layout.fillWidth: true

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

        BusyIndicator {
            objectName: "refreshIndicator"
            running: refresher.running
            visible: running
            Layout.alignment: Qt.AlignHCenter
        }
        TarvelText {
            objectName: "registerCount"
            text: controller.headerText
            size: Theme.captionSize
            semiBold: true
            color: Theme.mutedColor
            topPadding: Theme.spacing
            bottomPadding: Theme.spacingTight
            leftPadding: Theme.spacingLarge
            rightPadding: Theme.spacingLarge
            Layout.fillWidth: true
        }
        TarvelEmpty {
            objectName: "registerEmpty"
            visible: controller.records.count === 0
            title: controller.emptyTitle
            message: qsTr("Records appear here after they are confirmed by your company server.")
            symbol: controller.symbol
            Layout.fillHeight: false
        }

        ListView {
            id: list
            objectName: "registerList"
            model: controller.records
            clip: true
            boundsBehavior: Flickable.DragOverBounds
            Layout.fillWidth: true
            Layout.fillHeight: true
            ScrollBar.vertical: ScrollBar {}
            onDragEnded: if (verticalOvershoot < -Theme.minimumTapSize * 1.5) refresher.run()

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

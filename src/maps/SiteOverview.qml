pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.Registers
import Pellard.Maps

// The page of one site, shown by the record page of a site in place of its
// generic sections: header with directions, site plan card, work actions,
// open alerts, notes, due work, the site's records, work totals, details and,
// for administrators and managers, costs and audit history.
ColumnLayout {
    id: overview

    property Workspace workspace
    property string siteId
    property Navigation navigation
    readonly property SiteOverviewController model: controller

    // "Add photo" or "Photo evidence": the record page shows the site's photos.
    signal photosRequested()

    objectName: "siteOverviewPage"
    spacing: Theme.spacingLarge
    Layout.fillWidth: true

    SiteOverviewController {
        id: controller
        workspace: overview.workspace
        siteId: overview.siteId
    }

    // A short text sits in the middle of the tap's height, as a text button's.
    component ActionButton: AbstractButton {
        id: action
        property string symbol
        topPadding: Math.max(0, (Theme.minimumTapSize - implicitContentHeight) / 2)
        bottomPadding: topPadding
        implicitHeight: Math.max(Theme.minimumTapSize, implicitContentHeight)
        Layout.fillWidth: true
        Accessible.role: Accessible.Button
        Accessible.name: text
        contentItem: TarvelLabel {
            text: action.text
            symbol: action.symbol
            color: Theme.accentTint
        }
        background: Item { FocusRing {} }
    }

    // One module's site records with its count and "Add " button.
    component ModuleGroup: Disclosure {
        id: group
        required property SiteModuleGroup modelData
        objectName: "group:" + modelData.module
        title: modelData.heading

        ActionButton {
            visible: group.modelData.canAdd
            text: group.modelData.addLabel
            symbol: "plus"
            onClicked: if (overview.navigation) overview.navigation.presentNewRecord(group.modelData.module, overview.siteId)
        }
        TarvelText {
            visible: group.modelData.records.count === 0
            text: qsTr("No records yet.")
            color: Theme.mutedColor
            Layout.fillWidth: true
        }
        // A group's rows are made while it is open and dropped when it
        // closes, so a collapsed group of thousands of records costs nothing.
        Repeater {
            model: group.expanded && overview.width > 0 ? group.modelData.records : null
            delegate: RecordLink {
                required property string rowId
                objectName: "siteRecord:" + rowId
                workspace: overview.workspace
                entity: group.modelData.module
                leftPadding: 0
                rightPadding: 0
                Layout.fillWidth: true
                onClicked: if (overview.navigation) overview.navigation.openRecord(group.modelData.module, rowId)
            }
        }
    }

    // 1. Header.
    ColumnLayout {
        objectName: "siteHeader"
        spacing: 8
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 4

        TarvelText {
            objectName: "siteTitle"
            text: controller.title
            semiBold: true
            size: Theme.title2Size
            Layout.fillWidth: true
            Accessible.role: Accessible.Heading
        }
        StatusLabel {
            text: controller.status
        }
        TarvelText {
            visible: controller.pending
            text: qsTr("Saved on this device · awaiting server confirmation")
            size: Theme.footnoteSize
            Layout.fillWidth: true
        }
        TarvelTextButton {
            objectName: "siteCheckSyncCentre"
            visible: controller.pending
            text: qsTr("Check Sync Centre")
            onClicked: if (overview.navigation) overview.navigation.open(Destination.SyncCentre)
        }
        TarvelText {
            objectName: "siteAddress"
            visible: controller.address !== ""
            text: controller.address
            size: Theme.subheadlineSize
            color: Theme.mutedColor
            Layout.fillWidth: true
        }
        TarvelTextButton {
            objectName: "siteDirections"
            visible: controller.directionsShown
            text: qsTr("Directions")
            semiBold: true
            size: Theme.subheadlineSize
            Layout.minimumHeight: Theme.minimumTapSize
            onClicked: controller.openDirections()
        }
        TarvelText {
            visible: controller.demo
            text: qsTr("Fictitious demonstration site")
            semiBold: true
            size: Theme.captionSize
            color: Theme.accentTint
            Layout.fillWidth: true
        }
    }

    // 2. Site plan card.
    TarvelSection {
        SiteMapShortcut {
            workspace: overview.workspace
            project: overview.siteId
            navigation: overview.navigation
        }
    }

    // 3. Work at this site.
    TarvelSection {
        objectName: "siteWork"
        title: qsTr("Work at this site")

        ActionButton {
            objectName: "siteRecordVisit"
            visible: controller.canWrite
            text: qsTr("Record visit")
            symbol: "square.and.pencil"
            onClicked: if (overview.navigation) overview.navigation.presentNewRecord("diaries", overview.siteId)
        }
        ActionButton {
            objectName: "siteAddPhoto"
            visible: controller.canWrite
            text: qsTr("Add photo")
            symbol: "camera"
            onClicked: overview.photosRequested()
        }
        ActionButton {
            objectName: "siteReportIssue"
            visible: controller.canWrite
            text: qsTr("Report issue")
            symbol: "exclamationmark.triangle"
            onClicked: if (overview.navigation) overview.navigation.presentNewRecord("defects", overview.siteId)
        }
        TarvelTextButton {
            objectName: "sitePhotoEvidence"
            visible: !controller.canWrite
            text: qsTr("Photo evidence")
            Layout.minimumHeight: Theme.minimumTapSize
            onClicked: overview.photosRequested()
        }
        TarvelTextButton {
            objectName: "siteForToday"
            text: controller.todayButton
            Layout.minimumHeight: Theme.minimumTapSize
            onClicked: controller.useForToday()
        }
    }

    // 4. Open alerts.
    TarvelSection {
        objectName: "siteAlerts"
        visible: controller.alerts.count > 0
        title: controller.alertsHeading

        Repeater {
            model: controller.alerts
            delegate: ColumnLayout {
                id: alertRow
                required property string title
                required property string message
                spacing: 4
                Layout.fillWidth: true
                TarvelText {
                    text: alertRow.title
                    semiBold: true
                    Layout.fillWidth: true
                }
                TarvelText {
                    text: alertRow.message
                    Layout.fillWidth: true
                }
            }
        }
        TarvelText {
            visible: controller.alertsMayBeStale
            text: qsTr("Saved alerts may be out of date. Check current conditions on site.")
            color: Theme.mutedColor
            Layout.fillWidth: true
        }
    }

    // 5. Notes and scope.
    TarvelSection {
        objectName: "siteNotes"
        visible: controller.description !== "" || controller.scope !== ""
        title: qsTr("Site notes & scope")
        TarvelText {
            visible: controller.description !== ""
            text: controller.description
            Layout.fillWidth: true
        }
        TarvelText {
            visible: controller.scope !== ""
            text: controller.scope
            Layout.fillWidth: true
        }
    }

    // 6. Due work.
    TarvelSection {
        objectName: "siteDueWork"
        title: controller.dueHeading
        TarvelText {
            visible: controller.dueTasks.count === 0
            text: qsTr("No outstanding tasks due.")
            color: Theme.mutedColor
            Layout.fillWidth: true
        }
        // Rows are made once the page has its width, so that their titles
        // wrap to it from the start.
        Repeater {
            model: overview.width > 0 ? controller.dueTasks : null
            delegate: RecordLink {
                required property string rowId
                required property int index
                objectName: "dueTask:" + rowId
                workspace: overview.workspace
                entity: "tasks"
                // The card's edge closes the last row: no divider under it.
                divider: index < controller.dueTasks.count - 1
                leftPadding: 0
                rightPadding: 0
                Layout.fillWidth: true
                onClicked: if (overview.navigation) overview.navigation.openRecord("tasks", rowId)
            }
        }
    }

    // 7. Work records and totals.
    TarvelSection {
        objectName: "siteWorkRecords"
        title: qsTr("Work records")
        Repeater {
            model: controller.workGroups
            delegate: ModuleGroup {}
        }
        Disclosure {
            objectName: "workTotals"
            title: qsTr("Work totals")
            DetailRow { title: qsTr("Task completion"); value: controller.completion }
            DetailRow { title: qsTr("Recorded labour · h"); value: controller.recordedHours }
            DetailRow {
                visible: controller.estimatedShown
                title: qsTr("Estimated labour · h")
                value: controller.estimatedHours
            }
            TarvelText {
                text: qsTr("Task completion and site status are separate. Maintenance sites can remain active.")
                size: Theme.captionSize
                color: Theme.mutedColor
                Layout.fillWidth: true
            }
        }
    }

    // 8. Resources.
    TarvelSection {
        objectName: "siteResources"
        title: qsTr("Resources")
        Repeater {
            model: controller.resourceGroups
            delegate: ModuleGroup {}
        }
    }

    // 9. Details, costs and audit history.
    TarvelSection {
        Disclosure {
            objectName: "siteDetails"
            title: qsTr("Site details")
            Repeater {
                model: controller.details
                delegate: DetailRow {
                    required property var model
                    title: model.title
                    value: model.value
                }
            }
        }
        Disclosure {
            objectName: "siteCosts"
            visible: controller.costsShown
            title: qsTr("Costs & budget")
            TarvelText {
                visible: !controller.budgetConfigured
                text: qsTr("Budget not configured")
                color: Theme.mutedColor
                Layout.fillWidth: true
            }
            Repeater {
                model: controller.costs
                delegate: DetailRow {
                    required property var model
                    title: model.title
                    value: model.value
                }
            }
        }
        Disclosure {
            objectName: "siteAudit"
            visible: controller.costsShown
            title: qsTr("Audit history")
            Repeater {
                model: controller.audit
                delegate: ColumnLayout {
                    id: auditRow
                    required property string title
                    required property string value
                    spacing: 4
                    Layout.fillWidth: true
                    TarvelText {
                        text: auditRow.title
                        Layout.fillWidth: true
                    }
                    TarvelText {
                        text: auditRow.value
                        size: Theme.captionSize
                        color: Theme.mutedColor
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }
}

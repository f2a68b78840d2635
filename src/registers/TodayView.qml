pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.Registers

// The member's home: who and which day, the working site and its site work,
// the role's shortcuts, the work that waits and the state of the device.
TarvelScreen {
    id: screen

    required property Workspace workspace
    // The document of the working site's plans card (preview, plan count, the
    // one plan opened directly), given by the window that holds the maps
    // screens; made with the workspace, the navigation and the site's id in
    // `project`. Without it a link to the site's plans stands in.
    property string sitePlanCard

    objectName: "TodayView"
    title: qsTr("Pellard Tarvel")
    trailingItems: [
        TarvelBarButton {
            objectName: "openSyncCentre"
            text: qsTr("Sync Centre")
            symbol: "arrow.triangle.2.circlepath"
            Accessible.description: today.syncCentreValue
            onClicked: screen.navigation.open(Destination.SyncCentre)
        }
    ]

    TodayViewController {
        id: today
        workspace: screen.workspace
    }

    RefreshPage {
        anchors.fill: parent
        workspace: screen.workspace

        // Header
        ColumnLayout {
            spacing: 6
            Layout.fillWidth: true
            Layout.topMargin: Theme.spacingSmall
            Layout.bottomMargin: Theme.spacingSmall

            TarvelText {
                text: qsTr("Today")
                size: Theme.displaySize
                semiBold: true
                Layout.fillWidth: true
                Accessible.role: Accessible.Heading
            }
            TarvelText {
                objectName: "todayDate"
                text: today.dateLine
                size: Theme.calloutSize
                color: Theme.mutedColor
                Layout.fillWidth: true
            }
            TarvelText {
                objectName: "roleLine"
                text: today.roleLine
                size: Theme.footnoteSize
                color: Theme.mutedColor
                Layout.fillWidth: true
            }
        }

        // The company's first sync: its sites and work are on their way, so
        // nothing is empty yet.
        TarvelSection {
            objectName: "firstSyncLoading"
            visible: today.loadingFirstSync

            RowLayout {
                spacing: Theme.spacingSmall
                Layout.fillWidth: true
                BusyIndicator {
                    running: today.loadingFirstSync
                    Layout.preferredWidth: Theme.minimumTapSize
                    Layout.preferredHeight: Theme.minimumTapSize
                }
                TarvelText {
                    text: qsTr("Loading company data…")
                    color: Theme.mutedColor
                    Layout.fillWidth: true
                }
            }
        }

        TarvelSection {
            title: qsTr("Working site")
            visible: !today.loadingFirstSync

            ProjectScopePicker {
                workspace: screen.workspace
            }
            TarvelText {
                text: today.workingSiteAddress
                size: Theme.calloutSize
                color: Theme.mutedColor
                visible: today.hasWorkingSite && text !== ""
                Layout.fillWidth: true
            }
            Loader {
                active: today.hasWorkingSite && screen.sitePlanCard !== ""
                visible: active
                source: screen.sitePlanCard
                Layout.fillWidth: true
                onLoaded: {
                    item["workspace"] = screen.workspace
                    item["navigation"] = Qt.binding(() => screen.navigation)
                    item["project"] = Qt.binding(() => today.workingSiteID)
                }
            }
            NavigationLink {
                objectName: "siteMapShortcut"
                visible: today.hasWorkingSite && screen.sitePlanCard === ""
                text: qsTr("Site maps & handover")
                symbol: "map"
                onClicked: screen.navigation.open(Destination.SiteMaps, { project: today.workingSiteID })
            }
            // Made only while shown, so its label never lays out in no room.
            Repeater {
                model: today.hasWorkingSite && today.canWrite ? 1 : 0
                TarvelPrimaryButton {
                    objectName: "recordSiteWork"
                    text: qsTr("Record site work")
                    symbol: "square.and.pencil"
                    onClicked: screen.navigation.presentEditor(today.siteWorkDestination("diaries"))
                }
            }
            NavigationLink {
                objectName: "reportIssue"
                visible: today.hasWorkingSite && today.canWrite
                text: qsTr("Report an issue")
                symbol: "exclamationmark.triangle"
                onClicked: screen.navigation.presentEditor(today.siteWorkDestination("defects"))
            }
            TarvelText {
                objectName: "chooseSite"
                visible: !today.hasWorkingSite
                text: qsTr("Choose a site to record work.")
                size: Theme.calloutSize
                color: Theme.mutedColor
                Layout.fillWidth: true
            }
            NavigationLink {
                objectName: "createFirstSite"
                visible: today.showsCreateFirstSite
                text: qsTr("Create your first site")
                onClicked: screen.navigation.presentEditor(today.siteWorkDestination("projects"))
            }
            NavigationLink {
                objectName: "openDiaries"
                text: qsTr("Site diaries")
                symbol: "book.closed"
                onClicked: screen.navigation.openRegister("diaries")
            }
        }

        TarvelSection {
            objectName: "companyTools"
            visible: !today.loadingFirstSync && today.roleSection === "companyTools"
            title: qsTr("Company tools")

            NavigationLink {
                text: qsTr("People & access")
                onClicked: screen.navigation.open(Destination.PeopleAccess)
            }
            NavigationLink {
                text: qsTr("Crew calendar")
                onClicked: screen.navigation.open(Destination.CrewCalendar)
            }
        }
        TarvelSection {
            objectName: "supervision"
            visible: !today.loadingFirstSync && today.roleSection === "supervision"
            title: qsTr("Supervision")

            NavigationLink {
                text: qsTr("Crew calendar")
                onClicked: screen.navigation.open(Destination.CrewCalendar)
            }
            NavigationLink {
                text: qsTr("Quality inspections")
                onClicked: screen.navigation.openRegister("inspections")
            }
            NavigationLink {
                text: qsTr("Site attendance & safety")
                onClicked: screen.navigation.open(Destination.SiteSafety)
            }
        }

        TarvelSection {
            title: qsTr("Workload")
            visible: !today.loadingFirstSync

            SummaryRow {
                objectName: "summary_tasks_"
                title: qsTr("Due tasks")
                count: today.dueTasks.matchCount
                onClicked: screen.navigation.openRegister("tasks")
            }
            SummaryRow {
                objectName: "summary_assignments_"
                title: qsTr("Crew shifts")
                count: today.todayAssignments.matchCount
                onClicked: screen.navigation.openRegister("assignments")
            }
            SummaryRow {
                objectName: "summary_diaries_Draft"
                title: qsTr("Draft diaries")
                count: today.draftDiaries.matchCount
                onClicked: screen.navigation.openRegisterWithStatus("diaries", "Draft")
            }
        }

        TarvelSection {
            title: qsTr("Due work")
            visible: !today.loadingFirstSync

            TarvelText {
                text: qsTr("No tasks due.")
                color: Theme.mutedColor
                visible: today.dueTasks.count === 0
                Layout.fillWidth: true
            }
            Repeater {
                model: today.dueTasks
                RecordLink {
                    required property string recordId
                    workspace: screen.workspace
                    entity: "tasks"
                    leftPadding: 0
                    rightPadding: 0
                    Layout.fillWidth: true
                    onClicked: screen.navigation.openRecord("tasks", recordId)
                }
            }
            NavigationLink {
                text: qsTr("All tasks")
                onClicked: screen.navigation.openRegister("tasks")
            }
        }

        TarvelSection {
            title: qsTr("Crew scheduled today")
            visible: !today.loadingFirstSync

            TarvelText {
                text: qsTr("No crew scheduled today.")
                color: Theme.mutedColor
                visible: today.todayAssignments.count === 0
                Layout.fillWidth: true
            }
            Repeater {
                model: today.todayAssignments
                RecordLink {
                    required property string recordId
                    workspace: screen.workspace
                    entity: "assignments"
                    leftPadding: 0
                    rightPadding: 0
                    Layout.fillWidth: true
                    onClicked: screen.navigation.openRecord("assignments", recordId)
                }
            }
            NavigationLink {
                text: qsTr("Crew calendar")
                onClicked: screen.navigation.open(Destination.CrewCalendar)
            }
        }

        TarvelSection {
            title: qsTr("Unfinished site diaries")
            visible: !today.loadingFirstSync

            TarvelText {
                text: qsTr("No unfinished diaries.")
                color: Theme.mutedColor
                visible: today.draftDiaries.count === 0
                Layout.fillWidth: true
            }
            Repeater {
                model: today.draftDiaries
                RecordLink {
                    required property string recordId
                    workspace: screen.workspace
                    entity: "diaries"
                    leftPadding: 0
                    rightPadding: 0
                    Layout.fillWidth: true
                    // A draft is continued in the editor while the member may write.
                    onClicked: today.canWrite ? screen.navigation.presentEditor(today.draftDestination(record))
                                              : screen.navigation.openRecord("diaries", recordId)
                }
            }
            NavigationLink {
                objectName: "allDrafts"
                visible: today.allDraftsText !== ""
                text: today.allDraftsText
                onClicked: screen.navigation.openRegisterWithStatus("diaries", "Draft")
            }
        }

        TarvelSection {
            title: qsTr("Device & sync")

            TarvelLabel {
                objectName: "syncLine"
                text: today.syncLine
                symbol: "arrow.triangle.2.circlepath"
                size: Theme.calloutSize
                color: Theme.mutedColor
                Layout.fillWidth: true
            }
            NavigationLink {
                objectName: "downloadOfflineSite"
                visible: today.showsDownload
                enabled: !today.downloading
                text: today.downloadText
                symbol: "arrow.down.circle"
                onClicked: today.downloadSite()
            }
            TarvelText {
                objectName: "workspaceMessage"
                text: today.message
                size: Theme.footnoteSize
                color: Theme.mutedColor
                visible: text !== ""
                Layout.fillWidth: true
            }
            TarvelText {
                objectName: "lastSync"
                text: today.lastSyncText
                size: Theme.captionSize
                color: Theme.mutedColor
                visible: text !== ""
                Layout.fillWidth: true
            }
        }
    }

    // A workload row: the title and its count, one accessible element.
    component SummaryRow: AbstractButton {
        id: summary

        property string title
        property int count

        implicitHeight: Math.max(Theme.minimumTapSize, summary.contentItem.implicitHeight)
        Layout.fillWidth: true
        Accessible.role: Accessible.Button
        Accessible.name: title + ": " + count

        contentItem: RowLayout {
            spacing: Theme.spacing

            TarvelText {
                text: summary.title
                Layout.fillWidth: true
                Accessible.ignored: true
            }
            TarvelText {
                objectName: "count"
                text: summary.count.toLocaleString(Qt.locale(), "f", 0)
                size: Theme.headlineSize
                semiBold: true
                wrapMode: Text.NoWrap
                Accessible.ignored: true
            }
        }
        background: Item { FocusRing {} }
    }
}

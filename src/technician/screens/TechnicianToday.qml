pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.TechnicianStore
import Pellard.TechnicianScreens

// The worker's day: the working site, today's planned visits, the work due
// today by site with its start action, and an unscheduled visit.
TarvelScreen {
    id: screen

    required property TechnicianWorkspace workspace
    readonly property TechnicianTodayController model: controller

    objectName: "technicianToday"
    title: qsTr("Today")

    TechnicianTodayController {
        id: controller
        workspace: screen.workspace
    }

    TechnicianScroll {
        pull: controller.pull

        ErrorMessage { objectName: "todayError"; message: controller.error }
        ErrorMessage { objectName: "workspaceError"; message: controller.workspaceError }

        TarvelSection {
            title: qsTr("Working site")
            TechnicianSiteChoice { workspace: screen.workspace }
            TechnicianMapShortcut {
                visible: controller.selectedSite !== ""
                workspace: screen.workspace
                project: controller.selectedSite
                navigation: screen.navigation
            }
            TechnicianLink {
                objectName: "allSites"
                text: qsTr("All sites")
                onClicked: screen.navigation.open(Destination.TechnicianSites)
            }
        }

        TarvelSection {
            objectName: "visitsSection"
            title: controller.visitsTitle
            TechnicianCaption {
                visible: controller.visits.count === 0
                text: qsTr("No visits planned for today. You can still record an unscheduled visit.")
            }
            Repeater {
                model: controller.visits
                delegate: AbstractButton {
                    id: visitRow
                    required property string key
                    required property string startTime
                    required property string finishTime
                    required property string siteName
                    required property string taskLine
                    required property string spokenName
                    required property var visit
                    objectName: "technicianVisit-" + key
                    Layout.fillWidth: true
                    implicitHeight: Math.max(Theme.minimumTapSize, implicitContentHeight)
                    Accessible.role: Accessible.Link
                    Accessible.name: spokenName
                    onClicked: screen.navigation.open(Destination.TechnicianVisit, { visit: visitRow.visit })
                    contentItem: RowLayout {
                        spacing: Theme.spacing
                        ColumnLayout {
                            spacing: 2
                            Layout.alignment: Qt.AlignTop
                            Layout.preferredWidth: Math.round(56 * Theme.textScale)
                            TarvelText { text: visitRow.startTime; semiBold: true; size: Theme.barTitleSize }
                            TarvelText { text: visitRow.finishTime; size: Theme.captionSize; color: Theme.mutedColor }
                        }
                        ColumnLayout {
                            spacing: 2
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop
                            TarvelText { text: visitRow.siteName; semiBold: true; size: Theme.headlineSize; Layout.fillWidth: true }
                            TarvelText { text: visitRow.taskLine; size: Theme.calloutSize; color: Theme.mutedColor; Layout.fillWidth: true }
                        }
                        TarvelIcon {
                            symbol: "chevron.right"
                            color: Theme.mutedColor
                            size: Math.round(Theme.captionSize * Theme.textScale)
                        }
                    }
                    background: Item { FocusRing {} }
                }
            }
            TechnicianCaption {
                objectName: "crewRecordNote"
                visible: controller.scheduleNoteShown
                text: qsTr("Ask your manager to link your crew record to see planned visits.")
            }
        }

        Repeater {
            model: controller.work
            delegate: TarvelSection {
                id: taskRow
                required property int index
                required property string key
                required property string name
                required property string dueLine
                required property string notes
                required property bool canStart
                required property string section
                required property bool firstInSection
                objectName: "task-" + key
                title: firstInSection ? section : ""

                TarvelText { text: taskRow.name; semiBold: true; Layout.fillWidth: true }
                TechnicianCaption { text: taskRow.dueLine }
                TarvelText { text: taskRow.notes; size: Theme.calloutSize; visible: text !== ""; Layout.fillWidth: true }
                TechnicianButton {
                    objectName: "start-" + taskRow.key
                    visible: taskRow.canStart
                    text: qsTr("Start ") + taskRow.name
                    enabled: controller.startEnabled
                    onClicked: controller.startTask(taskRow.index)
                }
            }
        }

        TarvelSection {
            visible: controller.work.count === 0
            title: qsTr("Work for today")
            TechnicianCaption { text: qsTr("No assigned tasks due today.") }
        }

        TarvelSection {
            title: qsTr("Unscheduled visit")
            TechnicianSiteChoice { workspace: screen.workspace }
            TechnicianLink {
                objectName: "recordUnscheduledVisit"
                text: qsTr("Record visit")
                enabled: controller.selectedSite !== ""
                onClicked: screen.navigation.open(Destination.TechnicianDiaryEditor, { source: {}, quick: true })
            }
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.TechnicianStore
import Pellard.TechnicianScreens

// One assigned site: its header and plan card, the work done there, its
// alerts, notes and scope, due work, work records and supervisor. Shown, it
// makes the site the working site.
TarvelScreen {
    id: screen

    required property TechnicianWorkspace workspace
    property string project
    readonly property TechnicianSiteOverviewController model: controller

    objectName: "technicianSiteOverview"
    title: qsTr("Site")

    StackView.onActivated: controller.appear()
    Component.onCompleted: if (!StackView.view) controller.appear()

    TechnicianSiteOverviewController {
        id: controller
        workspace: screen.workspace
        project: screen.project
    }

    TechnicianScroll {
        TarvelText {
            objectName: "outsideAccess"
            visible: !controller.inAccess
            text: qsTr("This site is outside your current assigned access.")
            Layout.fillWidth: true
        }

        TarvelSection {
            visible: controller.inAccess
            TarvelText { objectName: "siteTitle"; text: controller.title; semiBold: true; size: Theme.titleSize; Layout.fillWidth: true }
            StatusLabel { text: controller.status }
            TarvelText {
                visible: text !== ""
                text: controller.address
                size: Theme.calloutSize
                color: Theme.mutedColor
                Layout.fillWidth: true
            }
            TarvelTextButton {
                objectName: "directions"
                visible: controller.hasDirections
                text: qsTr("Directions")
                onClicked: Qt.openUrlExternally(controller.directions)
            }
            TarvelText {
                visible: controller.demo
                text: qsTr("Fictitious demonstration site")
                size: Theme.captionSize
                color: Theme.accentTint
                Layout.fillWidth: true
            }
        }

        TarvelSection {
            visible: controller.inAccess
            TechnicianMapShortcut {
                workspace: screen.workspace
                project: screen.project
                navigation: screen.navigation
            }
        }

        TarvelSection {
            visible: controller.inAccess
            title: qsTr("Work at this site")
            TechnicianLink {
                objectName: "siteRecordVisit"
                text: qsTr("Record visit")
                onClicked: screen.navigation.open(Destination.TechnicianDiaryEditor,
                                                  { source: controller.newDiary(), quick: true })
            }
            TechnicianLink {
                objectName: "siteAddPhoto"
                text: qsTr("Add photo")
                onClicked: screen.navigation.open(Destination.TechnicianPhotos, { project: screen.project })
            }
            TechnicianLink {
                objectName: "siteReportIssue"
                text: qsTr("Report issue")
                onClicked: screen.navigation.open(Destination.TechnicianIssues, { site: screen.project })
            }
            TechnicianLink {
                objectName: "siteSafety"
                text: qsTr("Safety, documents & site checks")
                enabled: controller.safetyEnabled
                onClicked: screen.navigation.open(Destination.TechnicianSite)
            }
        }

        TarvelSection {
            objectName: "alertsSection"
            visible: controller.inAccess && controller.alerts.count > 0
            title: controller.alertsTitle
            Repeater {
                model: controller.alerts
                delegate: ColumnLayout {
                    id: alertRow
                    required property string title
                    required property string message
                    spacing: 4
                    Layout.fillWidth: true
                    TarvelText { text: alertRow.title; semiBold: true; Layout.fillWidth: true }
                    TarvelText { text: alertRow.message; Layout.fillWidth: true }
                }
            }
        }

        TarvelSection {
            visible: controller.inAccess && controller.notes.length > 0
            title: qsTr("Site notes & scope")
            Repeater {
                model: controller.notes
                delegate: TarvelText {
                    required property string modelData
                    text: modelData
                    Layout.fillWidth: true
                }
            }
        }

        TarvelSection {
            objectName: "dueSection"
            visible: controller.inAccess
            title: controller.dueTitle
            TechnicianCaption {
                visible: controller.dueTasks.count === 0
                text: qsTr("No assigned tasks due.")
            }
            Repeater {
                model: controller.dueTasks
                delegate: TechnicianTaskRow {}
            }
        }

        TarvelSection {
            visible: controller.inAccess
            title: qsTr("Work records")
            TechnicianDisclosure {
                objectName: "allTasksGroup"
                title: qsTr("All assigned tasks")
                Repeater {
                    model: controller.siteTasks
                    delegate: TechnicianTaskRow {}
                }
            }
            TechnicianDisclosure {
                objectName: "diariesGroup"
                title: qsTr("Site diaries")
                Repeater {
                    model: controller.siteDiaries
                    delegate: TechnicianLink {
                        id: diaryRow
                        required property string label
                        required property bool editable
                        required property var diary
                        text: label
                        onClicked: {
                            if (diaryRow.editable)
                                screen.navigation.open(Destination.TechnicianDiaryEditor, { source: diaryRow.diary, quick: true })
                            else
                                screen.navigation.open(Destination.TechnicianDiaryRead, { record: diaryRow.diary })
                        }
                    }
                }
            }
        }

        TarvelSection {
            visible: controller.inAccess && controller.supervisor !== ""
            TechnicianDisclosure {
                title: qsTr("Site details")
                InfoRow { title: qsTr("Site supervisor"); value: controller.supervisor }
            }
        }
    }
}

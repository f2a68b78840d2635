pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.TechnicianStore
import Pellard.TechnicianScreens

// A planned visit: its times and lines, recording it in a new diary, its
// site's plan, and the links to its site. Shown, it makes the visit's site
// the working site.
TarvelScreen {
    id: screen

    required property TechnicianWorkspace workspace
    property var visit: ({})
    readonly property TechnicianVisitController model: controller

    objectName: "technicianVisitPage"
    title: qsTr("Visit")

    StackView.onActivated: controller.appear()
    Component.onCompleted: if (!StackView.view) controller.appear()

    TechnicianVisitController {
        id: controller
        workspace: screen.workspace
        visit: screen.visit
    }

    TechnicianScroll {
        TarvelSection {
            TarvelText {
                objectName: "visitSite"
                text: controller.siteName
                semiBold: true
                size: Theme.titleSize
                Layout.fillWidth: true
            }
            TarvelText { objectName: "visitTimes"; text: controller.timeSpan; Layout.fillWidth: true }
            Repeater {
                model: controller.lines
                delegate: TarvelText {
                    required property string modelData
                    text: modelData
                    Layout.fillWidth: true
                }
            }
        }
        TarvelSection {
            TechnicianLink {
                objectName: "recordVisit"
                text: qsTr("Record visit")
                onClicked: screen.navigation.open(Destination.TechnicianDiaryEditor,
                                                  { source: controller.newDiary(), quick: true })
            }
        }
        TarvelSection {
            TechnicianMapShortcut {
                workspace: screen.workspace
                project: controller.siteID
                navigation: screen.navigation
            }
        }
        TarvelSection {
            TechnicianLink {
                objectName: "openSite"
                text: qsTr("Open site")
                onClicked: screen.navigation.open(Destination.TechnicianSiteOverview, { project: controller.siteID })
            }
            TechnicianLink {
                objectName: "safetyAndDocuments"
                text: qsTr("Safety and documents")
                enabled: controller.siteLinksEnabled
                onClicked: screen.navigation.open(Destination.FieldSafety)
            }
            TechnicianLink {
                objectName: "siteSignIn"
                text: qsTr("Site sign-in and checks")
                enabled: controller.siteLinksEnabled
                onClicked: screen.navigation.open(Destination.TechnicianSite)
            }
        }
    }
}

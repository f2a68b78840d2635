pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Pellard.Ui
import Pellard.TechnicianStore
import Pellard.TechnicianScreens

// The More tab: links to the technician's other screens, the saved offline
// work in place, and signing out of the worker account.
TarvelScreen {
    id: screen

    required property TechnicianWorkspace workspace
    readonly property TechnicianMoreController model: controller

    objectName: "technicianMore"
    title: qsTr("More")

    TechnicianMoreController {
        id: controller
        workspace: screen.workspace
    }

    TechnicianScroll {
        TarvelSection {
            TechnicianLink {
                objectName: "moreSites"
                text: qsTr("Sites & maps")
                onClicked: screen.navigation.open(Destination.TechnicianSites)
            }
            TechnicianLink {
                objectName: "moreCalendar"
                text: qsTr("Calendar")
                onClicked: screen.navigation.open(Destination.TechnicianCalendar)
            }
            TechnicianLink {
                objectName: "moreSite"
                text: qsTr("Site sign-in and checks")
                onClicked: screen.navigation.open(Destination.TechnicianSite)
            }
            TechnicianLink {
                objectName: "moreTimesheets"
                text: qsTr("Your timesheets")
                onClicked: screen.navigation.open(Destination.TechnicianTimesheets)
            }
            TechnicianLink {
                objectName: "moreIssues"
                text: qsTr("Report an issue")
                onClicked: screen.navigation.open(Destination.TechnicianIssues, { project: "" })
            }
            TechnicianLink {
                objectName: "morePhotos"
                text: qsTr("Your photos")
                onClicked: screen.navigation.open(Destination.TechnicianPhotos)
            }
        }
        TechnicianOfflineWork {
            workspace: screen.workspace
            Layout.fillWidth: true
        }
        TarvelSection {
            // Signing out is no screen's main action: a plain text button in
            // the danger colour, as the company account's own sign-out.
            TarvelTextButton {
                objectName: "signOutWorker"
                text: qsTr("Sign out of worker account")
                color: Theme.dangerColor
                onClicked: controller.signOut()
            }
        }
    }
}

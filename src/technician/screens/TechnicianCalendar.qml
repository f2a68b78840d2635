pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Pellard.Ui
import Pellard.TechnicianStore
import Pellard.TechnicianScreens

// The worker's calendar: a day chosen on the month page (today at first) and
// the visits planned for it. Read-only; pulling down reloads the profile.
TarvelScreen {
    id: screen

    required property TechnicianWorkspace workspace
    readonly property TechnicianCalendarController model: controller

    objectName: "technicianCalendar"
    title: qsTr("Your calendar")

    TechnicianCalendarController {
        id: controller
        workspace: screen.workspace
    }

    TechnicianScroll {
        pull: controller.pull

        TarvelSection {
            TechnicianCalendarMonth {
                objectName: "technicianCalendarDate"
                calendar: controller
            }
        }
        TarvelSection {
            objectName: "calendarVisits"
            title: controller.sectionTitle

            TarvelText {
                objectName: "noCalendarVisits"
                visible: controller.visits.count === 0
                text: qsTr("No visits planned for this date.")
                color: Theme.mutedColor
                Layout.fillWidth: true
            }
            Repeater {
                model: controller.visits
                delegate: TechnicianShiftRow {
                    required property string key
                    required siteName
                    required timeLine
                    required address
                    required notes
                    required accessibleName
                    objectName: "shift-" + key
                }
            }
            TechnicianCaption {
                objectName: "crewLinkNote"
                visible: controller.linkNoteShown
                text: qsTr("Ask your manager to link your account to your crew record.")
            }
            TechnicianCaption {
                objectName: "plannedNotTimesheets"
                text: qsTr("These are planned visits, not recorded timesheets.")
            }
        }
    }
}

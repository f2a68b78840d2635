pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.Registers

// The planned crew visits of one day at the chosen site, earliest start
// first; "Add visit" plans a new one on that day.
TarvelScreen {
    id: screen

    required property Workspace workspace

    objectName: "CrewCalendarView"
    title: qsTr("Crew calendar")
    trailingItems: [
        TarvelBarButton {
            objectName: "calendarAddVisit"
            text: qsTr("Add visit")
            symbol: "plus"
            visible: calendar.canAddVisit
            onClicked: screen.navigation.presentEditor(calendar.addVisitDestination())
        }
    ]

    CrewCalendarViewController {
        id: calendar
        workspace: screen.workspace
    }

    RefreshPage {
        anchors.fill: parent
        workspace: screen.workspace

        TarvelSection {
            visible: calendar.showsSitePicker
            ProjectScopePicker {
                workspace: screen.workspace
            }
        }
        // On a card, as the site picker above it.
        TarvelSection {
            TarvelDatePicker {
                objectName: "crewCalendarDate"
                label: qsTr("Choose date")
                value: calendar.dayKey
                onEdited: value => calendar.dayKey = value
                Layout.fillWidth: true
            }
        }
        TarvelSection {
            objectName: "plannedVisits"
            title: calendar.sectionTitle

            TarvelText {
                objectName: "noVisits"
                text: qsTr("No crew visits planned for this date.")
                color: Theme.mutedColor
                visible: calendar.visits.count === 0
                Layout.fillWidth: true
            }
            Repeater {
                model: calendar.visits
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
            TarvelText {
                text: qsTr("Planned visits do not create timesheets or actual hours.")
                size: Theme.footnoteSize
                color: Theme.mutedColor
                Layout.fillWidth: true
            }
        }
    }
}

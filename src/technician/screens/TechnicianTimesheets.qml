pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.TechnicianStore
import Pellard.TechnicianScreens

// The worker's timesheet for one day at one site, sent for supervisor
// approval (or kept on the device while offline), and the timesheets the
// server holds for them.
TarvelScreen {
    id: screen

    required property TechnicianWorkspace workspace
    readonly property TechnicianTimesheetsController model: controller

    objectName: "technicianTimesheets"
    title: qsTr("Your timesheets")

    TechnicianTimesheetsController {
        id: controller
        workspace: screen.workspace
    }

    TechnicianScroll {
        id: scroller
        pull: controller.pull
        // Scrolling puts the keyboard away.
        onMovementStarted: scroller.forceActiveFocus()

        TarvelSection {
            TarvelText {
                text: qsTr("Submit your time for supervisor approval. This does not replace site sign-in.")
                Layout.fillWidth: true
            }
            TarvelText {
                objectName: "timesheetNotLinked"
                visible: !controller.linked
                text: qsTr("Ask your manager to link your worker account to your crew record.")
                color: Theme.mutedColor
                Layout.fillWidth: true
            }
            ColumnLayout {
                visible: controller.linked
                spacing: Theme.spacing
                Layout.fillWidth: true

                TarvelChoiceMenu {
                    objectName: "timesheetSite"
                    title: qsTr("Site")
                    choices: controller.siteChoices
                    selection: controller.site
                    onChosen: id => controller.site = id
                    Layout.fillWidth: true
                }
                TarvelChoiceMenu {
                    objectName: "timesheetTask"
                    title: qsTr("Task")
                    choices: controller.taskChoices
                    selection: controller.task
                    onChosen: id => controller.task = id
                    Layout.fillWidth: true
                }
                TarvelDatePicker {
                    objectName: "timesheetDate"
                    label: qsTr("Work date")
                    value: controller.day
                    onEdited: value => controller.day = value
                }
                TarvelTimePicker {
                    objectName: "timesheetStart"
                    label: qsTr("Start time")
                    value: controller.start
                    onEdited: value => controller.start = value
                }
                TarvelTimePicker {
                    objectName: "timesheetFinish"
                    label: qsTr("Finish time")
                    value: controller.finish
                    onEdited: value => controller.finish = value
                }
                RowLayout {
                    spacing: Theme.spacing
                    Layout.fillWidth: true
                    TarvelText {
                        objectName: "timesheetBreak"
                        text: controller.breakLabel
                        Layout.fillWidth: true
                    }
                    TarvelStepper {
                        objectName: "timesheetBreakStepper"
                        from: 0
                        to: 720
                        stepSize: 5
                        value: controller.breakMinutes
                        onValueModified: controller.breakMinutes = value
                        Accessible.name: controller.breakLabel
                    }
                }
                TechnicianNoteField {
                    objectName: "timesheetNotes"
                    label: qsTr("Notes")
                    text: controller.notes
                    onEdited: text => controller.notes = text
                }
                TechnicianButton {
                    objectName: "submitTimesheet"
                    text: controller.submitLabel
                    enabled: controller.submitEnabled
                    onClicked: controller.submit()
                }
            }
            ErrorMessage { message: controller.error }
        }
        TarvelSection {
            title: qsTr("Submitted timesheets")
            TarvelText {
                objectName: "noTimesheets"
                visible: controller.timesheets.count === 0
                text: qsTr("No submitted timesheets.")
                color: Theme.mutedColor
                Layout.fillWidth: true
            }
            Repeater {
                model: controller.timesheets
                delegate: ColumnLayout {
                    id: sheet
                    required property string title
                    required property string line
                    spacing: 4
                    Layout.fillWidth: true
                    TarvelText { text: sheet.title; semiBold: true; Layout.fillWidth: true }
                    TechnicianCaption { text: sheet.line }
                }
            }
        }
    }
}

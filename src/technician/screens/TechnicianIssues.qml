pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Pellard.Ui
import Pellard.TechnicianStore
import Pellard.TechnicianScreens

// The worker's report of a site issue for follow-up (sent, or kept on the
// device while offline) and the issues they have reported.
TarvelScreen {
    id: screen

    required property TechnicianWorkspace workspace
    // The site chosen in advance; empty leaves the site to choose.
    property string project
    readonly property TechnicianIssuesController model: controller

    objectName: "technicianIssues"
    title: qsTr("Report an issue")

    TechnicianIssuesController {
        id: controller
        workspace: screen.workspace
        site: screen.project
    }

    TechnicianScroll {
        id: scroller
        pull: controller.pull
        // Scrolling puts the keyboard away.
        onMovementStarted: scroller.forceActiveFocus()

        TarvelSection {
            title: qsTr("Report an issue")
            TechnicianCaption {
                text: qsTr("For immediate danger, follow your site emergency procedure. This report does not send an emergency alert.")
            }
            TarvelChoiceMenu {
                objectName: "workerIssueSite"
                title: qsTr("Site")
                choices: controller.siteChoices
                selection: controller.site
                onChosen: id => controller.site = id
                Layout.fillWidth: true
            }
            TarvelTextField {
                objectName: "workerIssueName"
                label: qsTr("Issue description")
                text: controller.name
                onEdited: text => controller.name = text
                Layout.fillWidth: true
            }
            TarvelChoiceMenu {
                objectName: "workerIssueCategory"
                title: qsTr("Category")
                choices: controller.categoryChoices
                selection: controller.category
                onChosen: id => controller.category = id
                Layout.fillWidth: true
            }
            TarvelChoiceMenu {
                objectName: "workerIssuePriority"
                title: qsTr("Priority")
                choices: controller.priorityChoices
                selection: controller.priority
                onChosen: id => controller.priority = id
                Layout.fillWidth: true
            }
            TarvelDatePicker {
                objectName: "workerIssueDue"
                label: qsTr("Review date")
                value: controller.due
                onEdited: value => controller.due = value
            }
            TechnicianNoteField {
                objectName: "workerIssueDetails"
                label: qsTr("Details and action needed")
                text: controller.details
                onEdited: text => controller.details = text
            }
            TechnicianButton {
                objectName: "submitIssue"
                text: controller.submitLabel
                enabled: controller.submitEnabled
                onClicked: controller.submit()
            }
            ErrorMessage { message: controller.error }
        }
        TarvelSection {
            title: qsTr("Your reported issues")
            TarvelText {
                objectName: "noIssues"
                visible: controller.issues.count === 0
                text: qsTr("No issues reported.")
                color: Theme.mutedColor
                Layout.fillWidth: true
            }
            Repeater {
                model: controller.issues
                delegate: ColumnLayout {
                    id: issue
                    required property string title
                    required property string line
                    required property string action
                    spacing: 4
                    Layout.fillWidth: true
                    TarvelText { text: issue.title; semiBold: true; Layout.fillWidth: true }
                    TechnicianCaption { text: issue.line }
                    TarvelText { text: issue.action; visible: text !== ""; Layout.fillWidth: true }
                }
            }
        }
    }
}

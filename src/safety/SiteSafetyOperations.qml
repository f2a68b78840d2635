pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.Registers
import Pellard.Safety

// "Site attendance & safety": who is signed in on the selected site, its
// evacuation roll call and its in-app alerts. Opened with a `project`, the
// screen first chooses that site.
TarvelScreen {
    id: screen

    property Workspace workspace
    // A site to choose on opening ("" keeps the current choice).
    property string project
    readonly property SiteSafetyOperationsController model: controller

    objectName: "siteSafetyOperations"
    title: qsTr("Site attendance & safety")

    SiteSafetyOperationsController {
        id: controller
        workspace: screen.workspace
    }

    Component.onCompleted: if (screen.project !== "" && screen.workspace) screen.workspace.selectSite(screen.project)

    component Explanation: TarvelText {
        size: Theme.footnoteSize
        color: Theme.mutedColor
        Layout.fillWidth: true
    }
    component Action: TarvelTextButton {
        horizontalAlignment: Text.AlignLeft
        Layout.fillWidth: true
    }
    component Heading: TarvelText {
        semiBold: true
        Layout.fillWidth: true
    }

    RefreshPage {
        anchors.fill: parent
        workspace: screen.workspace

        TarvelSection {
            ProjectScopePicker {
                workspace: screen.workspace
                Layout.fillWidth: true
            }
        }

        TarvelSection {
            visible: !controller.siteChosen
            TarvelText {
                objectName: "chooseSite"
                text: qsTr("Choose a site to see its sign-ins and safety actions.")
                Layout.fillWidth: true
            }
        }

        TarvelSection {
            visible: controller.siteChosen && !controller.online
            TarvelText {
                objectName: "offlineNotice"
                text: qsTr("Connection unavailable. This information may be out of date; changes require a connection.")
                Layout.fillWidth: true
            }
        }

        TarvelSection {
            visible: controller.siteChosen && controller.error !== ""
            ErrorMessage {
                message: controller.error
            }
        }

        // People signed in
        TarvelSection {
            objectName: "peopleSignedIn"
            visible: controller.siteChosen
            title: qsTr("People signed in")

            Explanation {
                text: qsTr("Confirm who is on site in person. Sign-ins do not create timesheets or verify inductions.")
            }
            TarvelText {
                objectName: "noSignIns"
                visible: controller.signIns.count === 0
                text: qsTr("No current sign-ins recorded.")
                Layout.fillWidth: true
            }
            Repeater {
                model: controller.signIns

                delegate: ColumnLayout {
                    id: signIn
                    required property string rowId
                    required property string name
                    required property string organisation
                    required property string signOutLabel

                    objectName: "signIn_" + signIn.rowId
                    spacing: 6
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4

                    Heading {
                        text: signIn.name
                    }
                    TarvelText {
                        text: signIn.organisation
                        color: Theme.mutedColor
                        Layout.fillWidth: true
                    }
                    Action {
                        objectName: "signOut_" + signIn.rowId
                        visible: !controller.readOnly
                        text: signIn.signOutLabel
                        enabled: controller.canWrite
                        onClicked: controller.signOut(signIn.rowId)
                    }
                }
            }
            TarvelTextField {
                objectName: "personName"
                visible: !controller.readOnly
                label: qsTr("Person name")
                placeholderText: qsTr("Person name")
                text: controller.person
                onEdited: text => controller.person = text
            }
            TarvelTextField {
                objectName: "personOrganisation"
                visible: !controller.readOnly
                label: qsTr("Business or organisation")
                placeholderText: qsTr("Business or organisation")
                text: controller.organisation
                onEdited: text => controller.organisation = text
            }
            Action {
                objectName: "recordSignIn"
                visible: !controller.readOnly
                text: qsTr("Record sign-in")
                enabled: controller.canRecordSignIn
                onClicked: controller.recordSignIn()
            }
        }

        // Evacuation roll call
        TarvelSection {
            objectName: "evacuationRollCall"
            visible: controller.siteChosen
            title: qsTr("Evacuation roll call")

            Explanation {
                text: qsTr("Check the site in person and add anyone missing. This tool does not contact emergency services.")
            }
            Heading {
                objectName: "rollCallHeading"
                visible: controller.rollCallOpen
                text: controller.rollCallHeading
            }
            TarvelText {
                objectName: "noRollCallPeople"
                visible: controller.rollCallOpen && controller.people.count === 0
                text: qsTr("No people were recorded. Check the site and add anyone missing.")
                Layout.fillWidth: true
            }
            Repeater {
                model: controller.rollCallOpen ? controller.people : null

                delegate: ColumnLayout {
                    id: person
                    required property string rowId
                    required property string heading
                    required property string state
                    required property var marks

                    objectName: "rollCallPerson_" + person.rowId
                    spacing: 6
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    Layout.bottomMargin: 6

                    Heading {
                        text: person.heading
                        size: Theme.subheadlineSize
                    }
                    TarvelText {
                        text: person.state
                        Layout.fillWidth: true
                    }
                    Repeater {
                        model: controller.readOnly ? [] : person.marks

                        delegate: Action {
                            required property var modelData
                            required property int index
                            objectName: "mark_" + person.rowId + "_" + index
                            text: modelData.label
                            enabled: modelData.enabled
                            onClicked: controller.markPerson(person.rowId, modelData.state)
                        }
                    }
                }
            }
            ColumnLayout {
                visible: controller.rollCallOpen && !controller.readOnly
                spacing: Theme.spacingSmall
                Layout.fillWidth: true

                TarvelTextField {
                    objectName: "missingPerson"
                    label: qsTr("Missing person")
                    placeholderText: qsTr("Missing person")
                    text: controller.person
                    onEdited: text => controller.person = text
                }
                TarvelTextField {
                    objectName: "missingOrganisation"
                    label: qsTr("Business or organisation")
                    placeholderText: qsTr("Business or organisation")
                    text: controller.organisation
                    onEdited: text => controller.organisation = text
                }
                Action {
                    objectName: "addMissingPerson"
                    text: qsTr("Add missing person")
                    enabled: controller.canAddPerson
                    onClicked: controller.addMissingPerson()
                }
                SafetyTextField {
                    title: qsTr("Outcome and unresolved people")
                    identifier: "rollCallOutcome"
                    text: controller.outcome
                    onEdited: text => controller.outcome = text
                }
                Action {
                    id: closeRollCall
                    objectName: "closeRollCall"
                    text: qsTr("Close roll call")
                    enabled: controller.canCloseRollCall
                    onClicked: confirmClose.open()
                }
            }
            TarvelText {
                objectName: "noRollCall"
                visible: !controller.rollCallOpen && controller.readOnly
                text: qsTr("No open roll call.")
                Layout.fillWidth: true
            }
            ColumnLayout {
                visible: !controller.rollCallOpen && !controller.readOnly
                spacing: Theme.spacingSmall
                Layout.fillWidth: true

                TarvelTextField {
                    objectName: "rollCallReason"
                    label: qsTr("Reason or drill")
                    placeholderText: qsTr("Reason or drill")
                    text: controller.reason
                    onEdited: text => controller.reason = text
                }
                Action {
                    objectName: "startRollCall"
                    text: qsTr("Start roll call")
                    enabled: controller.canStartRollCall
                    onClicked: controller.startRollCall()
                }
            }
        }

        // Site alerts
        TarvelSection {
            objectName: "siteAlerts"
            visible: controller.siteChosen
            title: qsTr("Site alerts")

            Explanation {
                text: qsTr("Alerts appear in the worker app. They do not send SMS or push notifications.")
            }
            TarvelText {
                objectName: "noAlerts"
                visible: controller.alerts.count === 0
                text: qsTr("No active alerts.")
                Layout.fillWidth: true
            }
            Repeater {
                model: controller.alerts

                delegate: ColumnLayout {
                    id: alert
                    required property string rowId
                    required property string title
                    required property string message
                    required property string closeLabel

                    objectName: "alert_" + alert.rowId
                    spacing: 6
                    Layout.fillWidth: true
                    Layout.topMargin: 5
                    Layout.bottomMargin: 5

                    Heading {
                        text: alert.title
                    }
                    TarvelText {
                        text: alert.message
                        Layout.fillWidth: true
                    }
                    Action {
                        objectName: "closeAlert_" + alert.rowId
                        visible: !controller.readOnly
                        text: alert.closeLabel
                        enabled: controller.canWrite
                        onClicked: controller.closeAlert(alert.rowId)
                    }
                }
            }
            TarvelTextField {
                objectName: "alertTitle"
                visible: !controller.readOnly
                label: qsTr("Alert title")
                placeholderText: qsTr("Alert title")
                text: controller.title
                onEdited: text => controller.title = text
            }
            SafetyTextField {
                visible: !controller.readOnly
                title: qsTr("Message")
                identifier: "alertMessage"
                text: controller.message
                onEdited: text => controller.message = text
            }
            Action {
                objectName: "publishAlert"
                visible: !controller.readOnly
                text: qsTr("Publish in-app alert")
                enabled: controller.canPublishAlert
                onClicked: controller.publishAlert()
            }
        }
    }

    TarvelDialog {
        id: confirmClose
        objectName: "confirmCloseRollCall"
        title: qsTr("Close this roll call? Unconfirmed people remain in its history.")

        DialogAnswer {
            objectName: "confirmCloseRollCallAction"
            text: qsTr("Close roll call")
            color: Theme.dangerColor
            onClicked: {
                confirmClose.close()
                controller.closeRollCall()
            }
        }
        DialogAnswer {
            text: qsTr("Cancel")
            onClicked: confirmClose.close()
        }
    }
}

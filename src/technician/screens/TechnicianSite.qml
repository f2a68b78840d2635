pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.TechnicianStore
import Pellard.TechnicianScreens

// The worker's page for the working site: the site picker, sign-in and
// sign-out, alerts to mark read, the site's checks, inductions and briefings
// to confirm, current documents and permits, and the other safety records;
// files open in a full-window preview.
TarvelScreen {
    id: screen

    required property TechnicianWorkspace workspace
    readonly property TechnicianSiteController model: controller

    objectName: "technicianSite"
    title: qsTr("Site")

    TechnicianSiteController {
        id: controller
        workspace: screen.workspace
        onPdfChanged: controller.previewing ? viewer.open() : viewer.close()
    }

    // An open button of a file: it stays usable while busy and offline.
    component OpenButton: TarvelTextButton {
        required property TechnicianSiteController page
        required property string fileID
        required property string fileName
        required property string openLabel
        objectName: "openFile-" + fileID
        text: openLabel
        horizontalAlignment: Text.AlignLeft
        Layout.fillWidth: true
        onClicked: page.openFile(fileID, fileName)
    }

    TechnicianScroll {
        objectName: "siteScroll"
        pull: controller.pull

        TarvelSection {
            // Alone when no site is chosen: its width is the column's.
            Layout.preferredWidth: parent ? parent.width : 0
            TarvelChoiceMenu {
                objectName: "siteChoice"
                title: qsTr("Site")
                choices: controller.siteChoices
                selection: controller.selectedSite
                onChosen: id => controller.choose(id)
                Layout.fillWidth: true
            }
            ErrorMessage { message: controller.error }
            ErrorMessage { message: controller.workspaceError }
        }

        TarvelSection {
            objectName: "yourSiteSection"
            visible: controller.hasDetail
            title: qsTr("Your site")
            TarvelText {
                objectName: "presenceText"
                text: controller.presenceText
                Layout.fillWidth: true
            }
            TechnicianButton {
                objectName: "siteAttendance"
                text: controller.attendanceLabel
                enabled: controller.commandsEnabled
                onClicked: controller.toggleAttendance()
            }
            TechnicianCaption {
                text: qsTr("Sign-in does not create a timesheet or verify your induction.")
            }
        }

        TarvelSection {
            objectName: "siteAlertsSection"
            visible: controller.hasDetail && controller.alerts.count > 0
            title: qsTr("Site alerts")
            Repeater {
                model: controller.alerts
                delegate: ColumnLayout {
                    id: alert
                    // Laid out again as the section widens, so wrapped lines settle.
                    Layout.preferredWidth: parent ? parent.width : 0
                    required property string alertID
                    required property string title
                    required property string message
                    required property bool read
                    spacing: 6
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                    TarvelText { text: alert.title; semiBold: true; size: Theme.bodySize; Layout.fillWidth: true }
                    TarvelText { text: alert.message; Layout.fillWidth: true }
                    TechnicianCaption {
                        objectName: "alertRead-" + alert.alertID
                        visible: alert.read
                        text: qsTr("Marked as read")
                    }
                    TechnicianButton {
                        objectName: "markAlert-" + alert.alertID
                        visible: !alert.read
                        text: qsTr("I have read this alert")
                        enabled: controller.commandsEnabled
                        onClicked: controller.markAlertRead(alert.alertID)
                    }
                }
            }
        }

        TarvelSection {
            objectName: "siteChecksSection"
            visible: controller.hasDetail
            title: qsTr("Your site checks")
            TarvelText {
                visible: controller.checks.count === 0
                text: qsTr("No checks configured for this site.")
                Layout.fillWidth: true
            }
            Repeater {
                model: controller.checks
                delegate: TarvelText {
                    required property string line
                    text: line
                    Layout.fillWidth: true
                }
            }
            TechnicianCaption {
                objectName: "checksNote"
                text: controller.checksNote
            }
        }

        TarvelSection {
            objectName: "trainingSection"
            visible: controller.hasDetail
            title: qsTr("Inductions and briefings")
            TarvelText {
                visible: controller.training.count === 0
                text: qsTr("No published inductions or briefings.")
                Layout.fillWidth: true
            }
            Repeater {
                model: controller.training
                delegate: ColumnLayout {
                    id: induction
                    // Laid out again as the section widens, so wrapped lines settle.
                    Layout.preferredWidth: parent ? parent.width : 0
                    required property string itemID
                    required property string title
                    required property string caption
                    required property string details
                    required property bool reviewDue
                    required property bool newerVersion
                    required property string fileID
                    required property string fileName
                    required property string openLabel
                    required property bool confirmed
                    required property string statement
                    required property bool ticked
                    required property string confirmLabel
                    required property bool confirmEnabled
                    spacing: 8
                    Layout.fillWidth: true
                    Layout.topMargin: 6
                    Layout.bottomMargin: 6
                    TarvelText { text: induction.title; semiBold: true; size: Theme.bodySize; Layout.fillWidth: true }
                    TechnicianCaption { text: induction.caption }
                    TarvelText { text: induction.details; Layout.fillWidth: true }
                    TarvelText {
                        visible: induction.reviewDue
                        text: qsTr("Review date has passed. Check with your supervisor.")
                        color: Theme.mutedColor
                        Layout.fillWidth: true
                    }
                    TarvelText {
                        objectName: "newerVersion-" + induction.itemID
                        visible: induction.newerVersion
                        text: qsTr("A newer version needs your confirmation.")
                        color: Theme.mutedColor
                        Layout.fillWidth: true
                    }
                    OpenButton {
                        page: controller
                        visible: induction.fileID !== ""
                        fileID: induction.fileID
                        fileName: induction.fileName
                        openLabel: induction.openLabel
                    }
                    TechnicianCaption {
                        objectName: "confirmed-" + induction.itemID
                        visible: induction.confirmed
                        text: qsTr("Confirmed")
                    }
                    TarvelToggleRow {
                        objectName: "confirmSwitch-" + induction.itemID
                        visible: !induction.confirmed
                        label: induction.statement
                        checked: induction.ticked
                        onToggled: checked => controller.setConfirmation(induction.itemID, checked)
                    }
                    TechnicianButton {
                        objectName: "confirmVersion-" + induction.itemID
                        visible: !induction.confirmed
                        text: induction.confirmLabel
                        enabled: induction.confirmEnabled
                        onClicked: controller.confirmVersion(induction.itemID)
                    }
                }
            }
        }

        TarvelSection {
            objectName: "documentsSection"
            visible: controller.hasDetail
            title: qsTr("Current documents and permits")
            TarvelText {
                visible: controller.documents.count === 0
                text: qsTr("No published documents or issued permits.")
                Layout.fillWidth: true
            }
            Repeater {
                model: controller.documents
                delegate: ColumnLayout {
                    id: document
                    // Laid out again as the section widens, so wrapped lines settle.
                    Layout.preferredWidth: parent ? parent.width : 0
                    required property string title
                    required property string caption
                    required property bool reviewDue
                    required property string details
                    required property string fileID
                    required property string fileName
                    required property string openLabel
                    spacing: 4
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                    TarvelText { text: document.title; semiBold: true; size: Theme.subheadlineSize; Layout.fillWidth: true }
                    TechnicianCaption { text: document.caption }
                    TarvelText {
                        visible: document.reviewDue
                        text: qsTr("The review date has arrived. Check with your supervisor.")
                        color: Theme.mutedColor
                        Layout.fillWidth: true
                    }
                    TarvelText { visible: text !== ""; text: document.details; Layout.fillWidth: true }
                    OpenButton {
                        page: controller
                        visible: document.fileID !== ""
                        fileID: document.fileID
                        fileName: document.fileName
                        openLabel: document.openLabel
                    }
                }
            }
        }

        TarvelSection {
            objectName: "otherSafetySection"
            visible: controller.hasDetail
            title: qsTr("Other site safety information")
            TarvelText {
                visible: controller.otherSafety.count === 0
                text: qsTr("No other safety records available.")
                Layout.fillWidth: true
            }
            Repeater {
                model: controller.otherSafety
                delegate: ColumnLayout {
                    id: record
                    // Laid out again as the section widens, so wrapped lines settle.
                    Layout.preferredWidth: parent ? parent.width : 0
                    required property string name
                    required property string caption
                    required property bool unpublished
                    required property string details
                    required property var files
                    spacing: 4
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                    TarvelText { text: record.name; semiBold: true; size: Theme.subheadlineSize; Layout.fillWidth: true }
                    TechnicianCaption { text: record.caption }
                    TechnicianCaption {
                        visible: record.unpublished
                        text: qsTr("No current version is published. Check with your supervisor.")
                    }
                    TarvelText { visible: text !== ""; text: record.details; Layout.fillWidth: true }
                    Repeater {
                        model: record.files
                        delegate: OpenButton {
                            page: controller
                            required property var modelData
                            fileID: modelData.fileID
                            fileName: modelData.fileName
                            openLabel: modelData.openLabel
                        }
                    }
                }
            }
        }
    }

    Popup {
        id: viewer
        parent: Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        modal: true
        Overlay.modal: TarvelBackdrop {}
        padding: 0
        closePolicy: Popup.CloseOnEscape
        onClosed: controller.closePreview()

        contentItem: ColumnLayout {
            spacing: 0

            TarvelBar {
                title: controller.pdf.name
                Layout.fillWidth: true
                leadingItems: [
                    TarvelBarButton {
                        objectName: "closeSitePDF"
                        text: qsTr("Close")
                        onClicked: viewer.close()
                    }
                ]
            }
            PDFScreen {
                pdfData: controller.pdf.data
            }
        }
    }
}

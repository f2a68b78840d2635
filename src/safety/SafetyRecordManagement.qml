pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.Safety

// The PDFs, publications, document versions and permits of one safety
// record, as a section of its record page.
TarvelSection {
    id: management

    property Workspace workspace
    // The safety record, a JSON object.
    property var record: ({})
    readonly property SafetyRecordManagementController model: controller

    objectName: "safetyRecordManagement"
    title: qsTr("Safety documents and publication")

    SafetyRecordManagementController {
        id: controller
        workspace: management.workspace
        // QJsonObject, which the engine converts but Qt 6.4's qmltypes do not declare.
        record: management.record // qmllint disable type
        onPdfChanged: previewing ? viewer.open() : viewer.close()
    }

    TarvelFileDialog {
        id: importer
        kind: FileChooserFolder.Documents
        title: qsTr("Attach PDF")
        nameFilters: [qsTr("PDF documents (*.pdf *.PDF)")]
        onAccepted: controller.importPDF(selectedFile)
    }

    component Footnote: TarvelText {
        size: Theme.footnoteSize
        color: Theme.mutedColor
        Layout.fillWidth: true
    }
    component Action: TarvelTextButton {
        horizontalAlignment: Text.AlignLeft
        Layout.fillWidth: true
    }
    component Heading: TarvelText {
        size: Theme.subheadlineSize
        semiBold: true
        Layout.fillWidth: true
    }
    component NoteField: SafetyTextField {
        identifier: "permitNote"
        text: controller.note
        onEdited: text => controller.note = text
    }

    TarvelText {
        objectName: "safetyOfflineNotice"
        visible: !controller.online
        text: qsTr("Connection required to upload or publish. The saved information may be out of date.")
        Layout.fillWidth: true
    }
    ErrorMessage {
        message: controller.error
    }
    Footnote {
        objectName: "safetyMessage"
        visible: controller.message !== ""
        text: controller.message
    }
    TarvelText {
        objectName: "noSafetyFiles"
        visible: controller.files.count === 0
        text: qsTr("No PDFs attached.")
        Layout.fillWidth: true
    }
    Repeater {
        model: controller.files

        delegate: Action {
            required property string rowId
            required property string openLabel
            objectName: "openSafetyFile_" + rowId
            text: openLabel
            enabled: controller.canAct
            onClicked: controller.openFile(rowId)
        }
    }
    Action {
        objectName: "attachSafetyPDF"
        visible: controller.canWrite
        text: qsTr("Attach PDF")
        enabled: controller.canAct
        onClicked: importer.open()
    }
    // Why the file chosen was refused, under "Attach PDF".
    ErrorMessage {
        objectName: "safetyFileError"
        message: controller.fileError
    }
    TarvelChoiceMenu {
        objectName: "safetyFilePicker"
        visible: controller.kind !== ""
        title: qsTr("PDF for this version")
        choices: controller.fileChoices
        selection: controller.selectedFile
        onChosen: id => controller.selectedFile = id
    }

    // Publications of inductions and briefings.
    ColumnLayout {
        objectName: "safetyPublications"
        visible: controller.kind === "publication"
        spacing: Theme.spacingSmall
        Layout.fillWidth: true

        Footnote {
            text: qsTr("Publishing keeps this exact version and records each worker confirmation. Editing the source requires another publication.")
        }
        Action {
            objectName: "publishBriefing"
            visible: controller.canWrite
            text: qsTr("Publish induction or briefing")
            enabled: controller.canPublishBriefing
            onClicked: controller.publishBriefing()
        }
        TarvelText {
            visible: controller.publications.count === 0
            text: qsTr("No versions published.")
            Layout.fillWidth: true
        }
        Repeater {
            model: controller.publications

            delegate: ColumnLayout {
                id: publication
                required property string rowId
                required property string heading
                required property string review
                required property string details
                required property string confirmationCount
                required property var confirmations

                objectName: "publication_" + publication.rowId
                spacing: 4
                Layout.fillWidth: true
                Layout.topMargin: 6
                Layout.bottomMargin: 6

                Heading {
                    text: publication.heading
                }
                TarvelText {
                    text: publication.review
                    Layout.fillWidth: true
                }
                TarvelText {
                    text: publication.details
                    Layout.fillWidth: true
                }
                Footnote {
                    text: publication.confirmationCount
                }
                Repeater {
                    model: publication.confirmations

                    delegate: TarvelText {
                        required property string modelData
                        text: modelData
                        size: Theme.footnoteSize
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }

    // Versions of safety data sheets and insurance documents.
    ColumnLayout {
        objectName: "safetyDocumentVersions"
        visible: controller.kind === "document"
        spacing: Theme.spacingSmall
        Layout.fillWidth: true

        Footnote {
            text: qsTr("Publish a current safety data sheet or insurance PDF for workers. The selected file and version are retained.")
        }
        Action {
            objectName: "publishDocument"
            visible: controller.canWrite
            text: qsTr("Publish document version")
            enabled: controller.canPublishDocument
            onClicked: controller.publishDocument()
        }
        TarvelText {
            visible: controller.documentVersions.count === 0
            text: qsTr("No versions published.")
            Layout.fillWidth: true
        }
        Repeater {
            model: controller.documentVersions

            delegate: TarvelText {
                required property string rowId
                required property string line
                objectName: "documentVersion_" + rowId
                text: line
                Layout.fillWidth: true
            }
        }
    }

    // Permits issued and closed.
    ColumnLayout {
        objectName: "safetyPermits"
        visible: controller.kind === "permit"
        spacing: Theme.spacingSmall
        Layout.fillWidth: true

        Heading {
            objectName: "openPermit"
            visible: controller.permitOpen
            text: controller.permitHeading
        }
        TarvelText {
            visible: controller.permitOpen
            text: controller.permitReview
            Layout.fillWidth: true
        }
        NoteField {
            visible: controller.canWrite
            title: controller.permitOpen ? qsTr("Close-out note") : qsTr("Issue note")
        }
        Action {
            objectName: "closePermit"
            visible: controller.permitOpen && controller.canWrite
            text: qsTr("Close permit")
            enabled: controller.canChangePermit
            onClicked: controller.closePermit()
        }
        Action {
            objectName: "issuePermit"
            visible: !controller.permitOpen && controller.canWrite
            text: qsTr("Issue permit")
            enabled: controller.canChangePermit
            onClicked: controller.issuePermit()
        }
        Repeater {
            model: controller.closedPermits

            delegate: TarvelText {
                required property string rowId
                required property string line
                objectName: "closedPermit_" + rowId
                text: line
                Layout.fillWidth: true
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
                        objectName: "closeSafetyPDF"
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

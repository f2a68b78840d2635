pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.Safety
import Pellard.TechnicianField

// The form on which a company manager publishes a PDF into the technician
// document library, or withdraws a library document.
TarvelScreen {
    id: screen

    property Workspace workspace
    // The field-work data, a JSON object.
    property var field: ({})
    readonly property FieldDocumentPublisher model: publisher

    objectName: "FieldDocumentPublisher"
    title: qsTr("Publish document")

    FieldDocumentPublisher {
        id: publisher
        workspace: screen.workspace
        // QJsonObject, which the engine converts but Qt 6.4's qmltypes do not declare.
        field: screen.field // qmllint disable type
    }

    TarvelFileDialog {
        id: importer
        kind: FileChooserFolder.Documents
        title: qsTr("Choose PDF")
        nameFilters: [qsTr("PDF documents (*.pdf *.PDF)")]
        onAccepted: publisher.choosePDF(selectedFile)
    }

    TarvelDialog {
        id: confirmWithdraw
        objectName: "confirmWithdrawDocument"
        title: qsTr("Withdraw this document from the technician library? Retained versions and SWMS history remain.")

        DialogAnswer {
            objectName: "withdrawDocument"
            text: qsTr("Withdraw document")
            color: Theme.dangerColor
            onClicked: {
                confirmWithdraw.close()
                publisher.withdraw()
            }
        }
        DialogAnswer {
            text: qsTr("Cancel")
            onClicked: confirmWithdraw.close()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Flickable {
            id: scroller
            objectName: "publisherForm"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: column.implicitHeight + 2 * Theme.spacingLarge
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: TarvelScrollBar {}

            ScrollIntoView {
                id: reach
                view: scroller
            }

            Column {
                id: column
                objectName: "publisherColumn"
                x: Theme.spacingLarge
                y: Theme.spacingLarge
                width: Math.max(0, scroller.width - 2 * Theme.spacingLarge)
                spacing: Theme.spacing

                TarvelSection {
                    objectName: "publisherSection"
                    title: qsTr("Publish a PDF")
                    width: column.width

                    TarvelChoiceMenu {
                        objectName: "publisherDocument"
                        title: qsTr("Document")
                        choices: publisher.documentChoices
                        selection: publisher.document
                        onChosen: id => publisher.document = id
                        Layout.fillWidth: true
                    }
                    TarvelTextField {
                        objectName: "publisherTitle"
                        label: qsTr("Document title")
                        text: publisher.title
                        onEdited: text => publisher.title = text
                        Layout.fillWidth: true
                    }
                    TarvelChoiceMenu {
                        objectName: "publisherAccess"
                        title: qsTr("Access")
                        enabled: publisher.document === ""
                        choices: publisher.siteChoices
                        selection: publisher.site
                        onChosen: id => publisher.site = id
                        Layout.fillWidth: true
                    }
                    TarvelChoiceMenu {
                        objectName: "publisherCategory"
                        title: qsTr("Category")
                        choices: publisher.categoryChoices
                        selection: publisher.category
                        onChosen: id => publisher.category = id
                        Layout.fillWidth: true
                    }
                    TarvelDatePicker {
                        objectName: "publisherReview"
                        label: qsTr("Review date")
                        value: publisher.review
                        onEdited: value => publisher.review = value
                        Layout.fillWidth: true
                    }
                    SafetyTextField {
                        identifier: "publisherNotes"
                        title: qsTr("Document notes")
                        text: publisher.notes
                        onEdited: text => publisher.notes = text
                        Layout.fillWidth: true
                    }
                    TarvelTextButton {
                        objectName: "choosePDF"
                        text: publisher.filename !== "" ? publisher.filename : qsTr("Choose PDF")
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        onClicked: importer.open()
                    }
                    // Why the file chosen was refused, under its button and
                    // scrolled into sight with it.
                    ErrorMessage {
                        objectName: "publisherFileError"
                        message: publisher.fileError
                        revealIn: reach
                    }
                    TarvelPrimaryButton {
                        objectName: "publishPDF"
                        text: qsTr("Publish PDF")
                        busy: publisher.busy
                        enabled: publisher.canPublish
                        Layout.fillWidth: true
                        onClicked: publisher.publish()
                    }
                    TarvelTextButton {
                        objectName: "withdrawPDF"
                        visible: publisher.document !== ""
                        enabled: !publisher.busy
                        text: qsTr("Withdraw this PDF")
                        color: Theme.dangerColor
                        horizontalAlignment: Text.AlignLeft
                        Layout.fillWidth: true
                        onClicked: confirmWithdraw.open()
                    }
                    TarvelText {
                        objectName: "publisherMessage"
                        visible: publisher.outcome !== ""
                        text: publisher.outcome
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }
}

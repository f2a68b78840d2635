pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.Registers
import Pellard.TechnicianStore
import Pellard.TechnicianScreens
import Pellard.TechnicianField

// The safety page of field work: the site's SWMS with their versions and
// acknowledgements, and the document library. Field workers (manager false)
// read the technician workspace, download documents and confirm what they
// have read; company managers read the company's field-work data, with each
// library document's history and the link to the publisher.
TarvelScreen {
    id: screen

    property TechnicianWorkspace technician
    property Workspace workspace
    property bool manager: false
    readonly property FieldSafetyController model: controller

    objectName: "fieldSafety"
    title: qsTr("Safety")

    StackView.onActivated: controller.load()
    Component.onCompleted: if (!StackView.view) controller.load()

    FieldSafetyController {
        id: controller
        manager: screen.manager
        technician: screen.technician
        workspace: screen.workspace
    }

    Connections {
        target: controller
        function onPreviewChanged() {
            if (controller.previewing)
                viewer.open()
            else
                viewer.close()
        }
    }

    function openEditor(target: var) {
        if (screen.navigation)
            screen.navigation.open(Destination.SwmsEditor, target)
    }

    // One "I have read …" switch with the button that sends the confirmation.
    component Confirmation: Column {
        id: confirmation
        property string label
        property bool checked
        property string buttonLabel
        property bool buttonEnabled
        property string identifier
        signal toggled(bool on)
        signal confirmed()

        spacing: Theme.spacingSmall

        TarvelToggleRow {
            objectName: "read-" + confirmation.identifier
            width: confirmation.width
            label: confirmation.label
            checked: confirmation.checked
            onToggled: on => confirmation.toggled(on)
        }
        TechnicianButton {
            objectName: "confirm-" + confirmation.identifier
            width: confirmation.width
            text: confirmation.buttonLabel
            enabled: confirmation.buttonEnabled
            onClicked: confirmation.confirmed()
        }
    }

    TechnicianScroll {
        pull: controller.pull

        TarvelSection {
            // The chooser of the mode: the working site, or the company's site.
            Repeater {
                model: screen.manager ? 0 : 1
                delegate: TechnicianSiteChoice {
                    workspace: screen.technician
                    Layout.fillWidth: true
                }
            }
            Repeater {
                model: screen.manager ? 1 : 0
                delegate: ProjectScopePicker {
                    workspace: screen.workspace
                }
            }
        }

        TarvelSection {
            visible: controller.error !== ""
            ErrorMessage {
                message: controller.error
                Layout.fillWidth: true
            }
        }

        TarvelSection {
            objectName: "siteSWMS"
            title: qsTr("Site SWMS")

            TechnicianButton {
                objectName: "completeSWMS"
                text: qsTr("Complete site SWMS")
                enabled: controller.completeEnabled
                onClicked: screen.openEditor(controller.newSWMS())
            }
            TechnicianButton {
                objectName: "downloadDocuments"
                visible: !screen.manager
                text: qsTr("Download site documents")
                enabled: controller.downloadEnabled
                onClicked: controller.downloadDocuments()
            }
            Repeater {
                model: controller.drafts
                delegate: TechnicianLink {
                    id: draft
                    required property int index
                    required property string key
                    required property string label
                    objectName: "swmsDraft-" + key
                    text: label
                    onClicked: screen.openEditor(controller.continueDraft(draft.index))
                }
            }
            Repeater {
                model: controller.swms
                delegate: Column {
                    id: item
                    required property int index
                    required property string key
                    required property string heading
                    required property string line
                    required property bool editable
                    required property string editLabel
                    required property bool hasVersion
                    required property string readLabel
                    required property string currentKey
                    required property string sourceKey
                    required property bool confirmShown
                    required property bool acknowledged
                    required property string confirmId
                    required property bool confirmed
                    required property bool confirmEnabled
                    required property string confirmLabel
                    required property RowModel history

                    objectName: "swms-" + key
                    spacing: 8
                    topPadding: 4
                    bottomPadding: 4
                    Layout.fillWidth: true

                    TarvelText {
                        objectName: "swmsHeading"
                        text: item.heading
                        semiBold: true
                        size: Theme.bodySize
                        width: item.width
                    }
                    TechnicianCaption {
                        text: item.line
                        width: item.width
                    }
                    TarvelTextButton {
                        objectName: "editSWMS"
                        visible: item.editable
                        text: item.editLabel
                        horizontalAlignment: Text.AlignLeft
                        width: item.width
                        onClicked: screen.openEditor(controller.editSWMS(item.index))
                    }
                    Column {
                        id: versionBlock
                        visible: item.hasVersion
                        width: item.width
                        spacing: 8

                        TarvelTextButton {
                            objectName: "readSWMS"
                            text: item.readLabel
                            horizontalAlignment: Text.AlignLeft
                            width: versionBlock.width
                            onClicked: controller.openFile(item.currentKey, qsTr("Completed SWMS"))
                        }
                        TarvelTextButton {
                            objectName: "readSource"
                            text: qsTr("Read retained source document")
                            horizontalAlignment: Text.AlignLeft
                            width: versionBlock.width
                            onClicked: controller.openFile(item.sourceKey, qsTr("Source SWMS"))
                        }
                        TarvelText {
                            objectName: "swmsConfirmed"
                            visible: item.confirmShown && item.acknowledged
                            text: qsTr("You have confirmed this version.")
                            size: Theme.footnoteSize
                            width: versionBlock.width
                        }
                        Confirmation {
                            visible: item.confirmShown && !item.acknowledged
                            width: versionBlock.width
                            identifier: item.confirmId
                            label: qsTr("I have read this completed version and the recorded hazards and controls.")
                            checked: item.confirmed
                            buttonLabel: item.confirmLabel
                            buttonEnabled: item.confirmEnabled
                            onToggled: on => controller.setConfirmed(item.confirmId, on)
                            onConfirmed: controller.acknowledgeSWMS(item.index)
                        }
                        TechnicianDisclosure {
                            objectName: "swmsHistory"
                            width: versionBlock.width
                            title: qsTr("Version and acknowledgement history")

                            Repeater {
                                model: item.history
                                delegate: ColumnLayout {
                                    id: version
                                    required property string label
                                    required property string fileKey
                                    required property string title
                                    required property var confirmations
                                    spacing: 4
                                    Layout.fillWidth: true

                                    TarvelTextButton {
                                        text: version.label
                                        horizontalAlignment: Text.AlignLeft
                                        Layout.fillWidth: true
                                        onClicked: controller.openFile(version.fileKey, version.title)
                                    }
                                    Repeater {
                                        model: version.confirmations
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
                    }
                }
            }
        }

        TarvelSection {
            objectName: "documentLibrary"
            title: qsTr("Document library")

            TarvelText {
                objectName: "noDocuments"
                visible: controller.documents.count === 0
                text: qsTr("No documents published for this selection.")
                color: Theme.mutedColor
                Layout.fillWidth: true
            }
            Repeater {
                model: controller.documents
                delegate: Column {
                    id: document
                    required property int index
                    required property string key
                    required property string title
                    required property string line
                    required property bool reviewDue
                    required property string details
                    required property bool confirmShown
                    required property string confirmId
                    required property bool confirmed
                    required property bool confirmEnabled
                    required property string confirmLabel
                    required property bool library
                    required property RowModel history
                    required property bool hasFile
                    required property string openLabel
                    required property string fileKey

                    objectName: "document-" + key
                    spacing: 4
                    topPadding: 4
                    bottomPadding: 4
                    Layout.fillWidth: true

                    TarvelText {
                        text: document.title
                        semiBold: true
                        size: Theme.bodySize
                        width: document.width
                    }
                    TechnicianCaption {
                        objectName: "documentLine"
                        text: document.line
                        width: document.width
                    }
                    TarvelText {
                        objectName: "reviewDue"
                        visible: document.reviewDue
                        text: qsTr("Review date reached. Check the current document with your supervisor.")
                        size: Theme.footnoteSize
                        width: document.width
                    }
                    TarvelText {
                        visible: document.details !== ""
                        text: document.details
                        width: document.width
                    }
                    Confirmation {
                        visible: document.confirmShown
                        width: document.width
                        identifier: document.confirmId
                        label: qsTr("I have read this published SWMS version.")
                        checked: document.confirmed
                        buttonLabel: document.confirmLabel
                        buttonEnabled: document.confirmEnabled
                        onToggled: on => controller.setConfirmed(document.confirmId, on)
                        onConfirmed: controller.acknowledgePublication(document.index)
                    }
                    TechnicianDisclosure {
                        objectName: "documentHistory"
                        visible: document.library
                        width: document.width
                        title: qsTr("Document version history")

                        Repeater {
                            model: document.history
                            delegate: TarvelTextButton {
                                id: entry
                                required property string key
                                required property string label
                                required property string fileKey
                                required property string title
                                objectName: "documentVersion-" + key
                                text: label
                                horizontalAlignment: Text.AlignLeft
                                Layout.fillWidth: true
                                onClicked: controller.openFile(entry.fileKey, entry.title)
                            }
                        }
                    }
                    TarvelTextButton {
                        objectName: "openDocument"
                        visible: document.hasFile
                        text: document.openLabel
                        horizontalAlignment: Text.AlignLeft
                        width: document.width
                        onClicked: controller.openFile(document.fileKey, document.title)
                    }
                }
            }
            TechnicianLink {
                objectName: "publishDocument"
                visible: controller.publishShown
                text: qsTr("Publish a company or site PDF")
                onClicked: if (screen.navigation)
                    screen.navigation.open(Destination.FieldDocumentPublisher, controller.publisherArguments())
            }
        }

        TarvelSection {
            visible: !screen.manager
            title: qsTr("Other site safety")
            TechnicianLink {
                objectName: "siteChecks"
                text: qsTr("Inductions, briefings and site checks")
                onClicked: if (screen.navigation)
                    screen.navigation.open(Destination.TechnicianSite)
            }
        }
    }

    Popup {
        id: viewer
        objectName: "fieldSafetyPDF"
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
                title: controller.preview.name
                Layout.fillWidth: true
                leadingItems: [
                    TarvelBarButton {
                        objectName: "closePDF"
                        text: qsTr("Close")
                        onClicked: viewer.close()
                    }
                ]
            }
            PDFScreen {
                pdfData: controller.preview.data
            }
        }
    }
}

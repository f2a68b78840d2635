pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Registers
import Pellard.Safety

// The safety review of a diary being written: linked SWMS versions, JSA
// steps, a JSA PDF and the day's safety notes. The host owns the review:
//
//   DiarySafetyEditor {
//       review: host.review
//       project: host.projectId
//       options: host.safetyOptions
//       supported: host.safetySupported
//       reader: host.safetyReader
//       onEdited: review => host.review = review
//   }
ColumnLayout {
    id: editor

    // The review, a JSON object.
    property var review: ({})
    property string project
    // The "diary_safety_options" rows, a JSON array.
    property var options: []
    property bool supported: false
    property DiarySafetyReader reader
    readonly property DiarySafetyEditorController controller: editorController

    // The editor changed the review; the host keeps it.
    signal edited(var review)

    spacing: Theme.spacingLarge
    Layout.fillWidth: true

    DiarySafetyEditorController {
        id: editorController
        // QJsonObject and QJsonArray, which the engine converts but Qt 6.4's qmltypes do not declare.
        review: editor.review // qmllint disable type
        options: editor.options // qmllint disable type
        project: editor.project
        supported: editor.supported
        reader: editor.reader
        onEdited: review => editor.edited(review)
    }

    TarvelFileDialog {
        id: chooser
        kind: FileChooserFolder.Documents
        title: qsTr("Choose JSA PDF")
        nameFilters: [qsTr("PDF documents (*.pdf *.PDF)")]
        onAccepted: editorController.attachFile(selectedFile)
    }

    component Footnote: TarvelText {
        size: Theme.footnoteSize
        color: Theme.mutedColor
        Layout.fillWidth: true
    }

    // The server does not take diary safety yet: a notice, nothing to edit.
    TarvelSection {
        objectName: "diarySafetyWaiting"
        visible: !editorController.supported
        title: qsTr("Site safety")

        TarvelText {
            text: qsTr("Diary safety is waiting for the workspace update. You can continue using the existing safety notes.")
            Layout.fillWidth: true
        }
        TarvelText {
            visible: editorController.hasContent
            text: qsTr("Your saved JSA is retained on this device.")
            Layout.fillWidth: true
        }
    }

    TarvelSection {
        objectName: "siteSWMS"
        visible: editorController.supported
        title: qsTr("Site SWMS")

        TarvelText {
            text: qsTr("Choose the versions used for this visit. Linking a SWMS does not acknowledge it for the crew.")
            size: Theme.calloutSize
            color: Theme.mutedColor
            Layout.fillWidth: true
        }
        TarvelText {
            objectName: "noSWMS"
            visible: editorController.versions.count === 0
            text: qsTr("No published SWMS available for this site. Add and publish it in Safety, then refresh the diary.")
            Layout.fillWidth: true
        }
        Repeater {
            model: editorController.versions

            delegate: Column {
                id: version
                required property string ref
                required property string label
                required property bool historical
                required property string reviewDate
                required property string acknowledgements
                required property string readLabel
                required property string filename
                required property bool linked

                spacing: 8
                topPadding: 4
                bottomPadding: 4
                Layout.fillWidth: true

                TarvelToggleRow {
                    objectName: "diarySWMS-" + version.ref
                    width: version.width
                    label: version.label
                    checked: version.linked
                    onToggled: checked => editorController.setLinked(version.ref, checked)
                }
                TarvelText {
                    visible: version.historical
                    width: version.width
                    text: qsTr("Historical version retained with this diary")
                    size: Theme.footnoteSize
                }
                TarvelText {
                    visible: version.reviewDate !== ""
                    width: version.width
                    text: version.reviewDate
                    size: Theme.footnoteSize
                }
                TarvelText {
                    width: version.width
                    text: version.acknowledgements
                    size: Theme.footnoteSize
                    color: Theme.mutedColor
                }
                DiarySafetyDocumentButton {
                    width: version.width
                    reader: editor.reader
                    label: version.readLabel
                    filename: version.filename
                    queryName: "ref"
                    queryValue: version.ref
                }
            }
        }
        TarvelText {
            text: qsTr("Document links need a connection.")
            size: Theme.captionSize
            color: Theme.mutedColor
            Layout.fillWidth: true
        }
    }

    TarvelSection {
        objectName: "jobSafetyAnalysis"
        visible: editorController.supported
        title: qsTr("Job safety analysis · JSA")

        TarvelText {
            text: qsTr("Record this visit’s hazards and controls. Fill in the steps, attach your JSA PDF, or use both.")
            size: Theme.calloutSize
            color: Theme.mutedColor
            Layout.fillWidth: true
        }
        TarvelTextButton {
            objectName: "addJSAStep"
            text: qsTr("Add JSA step")
            enabled: editorController.canAddStep
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            onClicked: editorController.addStep()
        }
    }

    Repeater {
        model: editorController.supported ? editorController.steps : null

        delegate: TarvelSection {
            id: step
            required property string heading
            required property string removeLabel
            required property int position
            required property var model

            objectName: "jsaStepSection" + position
            title: step.heading

            SafetyTextField {
                title: qsTr("Work step")
                identifier: "jsaStep" + step.position
                text: step.model.step
                onEdited: text => editorController.setStepField(step.position, "step", text)
            }
            SafetyTextField {
                title: qsTr("Hazards")
                identifier: "jsaHazards" + step.position
                text: step.model.hazards
                onEdited: text => editorController.setStepField(step.position, "hazards", text)
            }
            SafetyTextField {
                title: qsTr("Controls")
                identifier: "jsaControls" + step.position
                text: step.model.controls
                onEdited: text => editorController.setStepField(step.position, "controls", text)
            }
            SafetyTextField {
                title: qsTr("Responsible person")
                identifier: "jsaResponsible" + step.position
                text: step.model.responsible
                onEdited: text => editorController.setStepField(step.position, "responsible", text)
            }
            TarvelTextButton {
                objectName: "removeJSAStep" + step.position
                text: step.removeLabel
                color: Theme.dangerColor
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                onClicked: editorController.removeStep(step.position)
            }
        }
    }

    TarvelSection {
        objectName: "jsaAttachment"
        visible: editorController.supported
        title: qsTr("JSA attachment")

        TarvelText {
            visible: editorController.hasAttachment
            text: editorController.attachmentFilename
            size: Theme.subheadlineSize
            semiBold: true
            Layout.fillWidth: true
        }
        DiarySafetyDocumentButton {
            objectName: "readAttachedJSA"
            visible: editorController.hasAttachment
            reader: editor.reader
            label: qsTr("Read attached JSA")
            filename: editorController.attachmentFilename
            queryName: "attachment"
            queryValue: editorController.attachmentId
            localData: editorController.attachmentData
        }
        Footnote {
            visible: editorController.hasAttachment && editorController.attachmentPending
            text: qsTr("Saves with this diary when the server confirms.")
        }
        TarvelTextButton {
            objectName: "removeJSAAttachment"
            visible: editorController.hasAttachment
            text: qsTr("Remove JSA attachment")
            color: Theme.dangerColor
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            onClicked: editorController.removeAttachment()
        }
        TarvelTextButton {
            objectName: "attachJSAPDF"
            text: editorController.attachLabel
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            onClicked: chooser.open()
        }
        Footnote {
            text: qsTr("One PDF, up to 1 MB. New attachments stay with the encrypted device draft.")
        }
        ErrorMessage {
            message: editorController.error
        }
    }

    TarvelSection {
        objectName: "dailySafetyNotes"
        visible: editorController.supported
        title: qsTr("Daily safety notes")

        SafetyTextField {
            title: qsTr("JSA prepared / reviewed by")
            identifier: "jsaPreparedBy"
            text: editorController.preparedBy
            onEdited: text => editorController.setNote("prepared_by", text)
        }
        SafetyTextField {
            title: qsTr("Changed conditions / additional hazards")
            identifier: "jsaChanges"
            text: editorController.changes
            onEdited: text => editorController.setNote("changes", text)
        }
        SafetyTextField {
            title: qsTr("Pre-start / briefing notes")
            identifier: "jsaBriefing"
            text: editorController.briefing
            onEdited: text => editorController.setNote("briefing", text)
        }
        Footnote {
            text: qsTr("These notes do not sign for anyone. Individual SWMS acknowledgements remain in Safety.")
        }
    }
}

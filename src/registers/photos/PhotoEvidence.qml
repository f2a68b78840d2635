pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Photos
import Pellard.Workspace

// The photographs of one record and, for a member who may record site work,
// one new captioned photograph from the picture library or the camera. The
// selection is protected as an encrypted device draft until the workspace has
// queued it; a draft left behind is offered back here.
TarvelSection {
    id: section

    property Workspace workspace
    property string entity
    property var record: ({})
    // Whether the section is shown: the device draft is looked for on the
    // first time it is.
    property bool active: true
    readonly property PhotoEvidenceController controller: evidence

    objectName: "photoEvidence"
    title: evidence.title

    Component.onCompleted: if (active) evidence.appear()
    onActiveChanged: if (active) evidence.appear()

    PhotoEvidenceController {
        id: evidence
        workspace: section.workspace
        entity: section.entity
        record: section.record // qmllint disable type
        onShowRestoreChanged: showRestore ? restorePrompt.open() : restorePrompt.close()
    }
    Connections {
        target: section.workspace
        function onUserChanged() { if (section.active) evidence.appear() }
    }

    Repeater {
        model: evidence.photos

        delegate: ProtectedPhoto {
            required property string recordId
            required property var record

            workspace: section.workspace
            photoId: recordId
            caption: record.caption === undefined || record.caption === null ? "" : String(record.caption)
            company: evidence.company
            Layout.fillWidth: true
        }
    }

    ColumnLayout {
        objectName: "photoCaptureControls"
        visible: evidence.canWrite
        spacing: Theme.spacing
        Layout.fillWidth: true

        Flow {
            spacing: Theme.spacingLarge
            Layout.fillWidth: true

            TarvelTextButton {
                objectName: "photoLibrary"
                text: qsTr("Photo library")
                enabled: !evidence.busy && !evidence.preparing
                onClicked: libraryChooser.open()
            }
            TarvelTextButton {
                objectName: "photoCamera"
                text: qsTr("Camera")
                enabled: evidence.cameraAvailable && !evidence.busy && !evidence.preparing
                onClicked: cameraSheet.open()
            }
        }
        TarvelText {
            objectName: "cameraUnavailable"
            visible: !evidence.cameraAvailable
            text: evidence.cameraUnavailableText
            size: Theme.footnoteSize
            color: Theme.mutedColor
            Layout.fillWidth: true
        }
        RowLayout {
            objectName: "photoProgress"
            visible: evidence.busy || evidence.preparing
            spacing: Theme.spacing
            Layout.fillWidth: true

            BusyIndicator {
                running: parent.visible
                Layout.preferredWidth: Theme.minimumTapSize
                Layout.preferredHeight: Theme.minimumTapSize
            }
            TarvelText {
                text: evidence.busy ? evidence.progressText : qsTr("Preparing photograph…")
                color: Theme.mutedColor
                Layout.fillWidth: true
            }
        }
        ColumnLayout {
            objectName: "photoSelection"
            visible: evidence.hasPhoto
            spacing: Theme.spacing
            Layout.fillWidth: true

            PhotoFrame {
                id: preview
                objectName: "photoPreview"
                image: evidence.preview
                // Fitted within the width and 200 high.
                readonly property real fit: Math.min(1, 200 / Math.max(1, implicitHeight), section.width / Math.max(1, implicitWidth))
                Layout.preferredWidth: implicitWidth * fit
                Layout.preferredHeight: implicitHeight * fit
            }
            TarvelTextField {
                objectName: "photoCaption"
                placeholderText: qsTr("Photo caption")
                text: evidence.caption
                enabled: !evidence.busy
                onEdited: value => evidence.caption = value
                Layout.fillWidth: true
            }
            TarvelPrimaryButton {
                objectName: "savePhoto"
                text: evidence.busy ? qsTr("Saving photo…") : qsTr("Save photo & upload")
                enabled: evidence.canSave
                onClicked: evidence.upload()
            }
            TarvelTextButton {
                objectName: "discardPhoto"
                text: qsTr("Discard selected photo")
                color: Theme.dangerColor
                enabled: !evidence.busy
                onClicked: evidence.discardSelection()
            }
        }
        ErrorMessage {
            message: evidence.error
        }
        TarvelText {
            objectName: "photoNote"
            text: qsTr("Images are resized and converted to JPEG on this device. Location metadata is removed.")
            size: Theme.captionSize
            color: Theme.mutedColor
            Layout.fillWidth: true
        }
    }

    TarvelFileDialog {
        id: libraryChooser
        kind: FileChooserFolder.Photos
        title: qsTr("Photo library")
        nameFilters: [qsTr("Images (*.jpg *.jpeg *.png *.heic *.heif *.webp *.bmp *.gif *.tif *.tiff *.JPG *.JPEG *.PNG)")]
        onAccepted: evidence.choosePhotoFile(selectedFile)
    }
    CameraSheet {
        id: cameraSheet
        onCaptured: picture => evidence.useCapturedPhoto(picture)
    }
    TarvelDialog {
        id: restorePrompt
        objectName: "restorePhotoPrompt"
        title: qsTr("Restore unconfirmed photograph?")
        message: qsTr("The encrypted selection has not been confirmed by the server. Retry Upload photo to confirm it.")
        onClosed: evidence.showRestore = false

        DialogAnswer {
            objectName: "restorePhotoDraft"
            text: qsTr("Restore")
            semiBold: true
            onClicked: evidence.restoreDraft()
        }
        DialogAnswer {
            objectName: "discardPhotoDraft"
            text: qsTr("Discard draft")
            color: Theme.dangerColor
            onClicked: evidence.discardDraft()
        }
    }
}

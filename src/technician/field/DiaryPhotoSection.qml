pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Photos
import Pellard.TechnicianField

// "Photographs": up to six new photographs of the visit, each prepared on the
// device, with its caption.
TarvelSection {
    id: section

    required property TechnicianDiaryController diary
    // Where the sentence of a refused photograph, beside the controls that
    // chose it, is scrolled into sight.
    property ScrollIntoView revealIn: null

    objectName: "photoSection"
    title: qsTr("Photographs")

    CameraCapture {
        id: cameraProbe
    }
    CameraSheet {
        id: cameraSheet
        onCaptured: picture => section.diary.photoQueue.addCameraPicture(picture)
    }
    TarvelFileDialog {
        id: photoChooser
        kind: FileChooserFolder.Photos
        title: qsTr("Choose diary photographs")
        fileMode: FileDialog.OpenFiles
        nameFilters: [qsTr("Images (*.jpg *.jpeg *.png *.heic *.webp *.JPG *.JPEG *.PNG)")]
        onAccepted: section.diary.photoQueue.addPhotoFiles(selectedFiles)
    }

    RowLayout {
        spacing: 16
        enabled: section.diary.photoQueue.canAddPhotos
        Layout.fillWidth: true

        TarvelTextButton {
            objectName: "diaryCamera"
            text: qsTr("Camera")
            visible: cameraProbe.available
            onClicked: cameraSheet.open()
        }
        TarvelTextButton {
            objectName: "chooseDiaryPhotographs"
            text: qsTr("Choose diary photographs")
            onClicked: photoChooser.open()
        }
        Item { Layout.fillWidth: true }
    }
    // Why the last photographs chosen or taken were not all added.
    ErrorMessage {
        objectName: "photoRunError"
        message: section.diary.photoQueue.photoError
        revealIn: section.revealIn
    }
    RowLayout {
        objectName: "photoProgress"
        visible: section.diary.photoQueue.photoPreparing
        spacing: Theme.spacingSmall
        Layout.fillWidth: true

        BusyIndicator {
            running: section.diary.photoQueue.photoPreparing
            implicitWidth: Theme.minimumTapSize
            implicitHeight: Theme.minimumTapSize
        }
        TarvelText {
            text: section.diary.photoQueue.photoProgress
            size: Theme.footnoteSize
            Layout.fillWidth: true
        }
    }

    Repeater {
        model: section.diary.photoQueue.photoRows
        delegate: RowLayout {
            id: photoRow
            required property int index
            required property string image
            required property string caption
            required property int number
            required property string error
            spacing: 12
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.bottomMargin: 4

            FieldPendingPhoto {
                image: photoRow.image
                Layout.alignment: Qt.AlignTop
            }
            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop

                DiaryNoteField {
                    objectName: "photoCaption-" + photoRow.index
                    label: qsTr("Photo caption %1").arg(photoRow.number)
                    text: photoRow.caption
                    inError: photoRow.error !== ""
                    onEdited: text => section.diary.photoQueue.setCaption(photoRow.index, text)
                }
                ErrorMessage {
                    objectName: "photoError-" + photoRow.index
                    message: photoRow.error
                }
                TarvelTextButton {
                    objectName: "removePhoto-" + photoRow.index
                    text: qsTr("Remove pending photo %1").arg(photoRow.number)
                    color: Theme.dangerColor
                    onClicked: section.diary.photoQueue.removePhoto(photoRow.index)
                }
            }
        }
    }
}

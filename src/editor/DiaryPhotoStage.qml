pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Photos
import Pellard.Workspace
import Pellard.Editor

// The diary's "Photos & notes" stage: the photographs already saved, the
// buttons that add new ones (camera, picture library), one row per new
// photograph with its caption, upload state and remove button; then the site
// notes with the previous visit's notes and the diary's long-text fields.
ColumnLayout {
    id: stage

    required property RecordEditor editor
    // Where a caption or note refused by a save is scrolled into sight.
    property ScrollIntoView revealIn: null
    readonly property DiaryPhotoQueue photos: stage.editor.photos
    readonly property DiaryReview review: stage.editor.review
    readonly property Workspace workspace: stage.editor.workspace

    spacing: Theme.spacingLarge
    Layout.fillWidth: true

    // The lists are made only while the stage is shown: a hidden section is
    // sized by its content, and rows sized by the section would chase it.
    TarvelSection {
        objectName: "photoEvidence"
        title: qsTr("Photo evidence")

        Repeater {
            model: stage.visible ? stage.photos.saved : null
            delegate: ColumnLayout {
                id: savedPhoto

                required property string recordId
                required property string caption

                spacing: Theme.spacingTight
                Layout.fillWidth: true

                ProtectedPhoto {
                    workspace: stage.workspace
                    photoId: savedPhoto.recordId
                    caption: savedPhoto.caption
                    company: stage.photos.company
                    Layout.fillWidth: true
                }
                TarvelText {
                    text: qsTr("Saved to server")
                    size: Theme.captionSize
                    Layout.fillWidth: true
                }
            }
        }

        GridLayout {
            columns: Theme.accessibilityText ? 1 : 2
            columnSpacing: Theme.spacingLarge
            rowSpacing: Theme.spacingSmall
            Layout.fillWidth: true

            TarvelTextButton {
                objectName: "diaryCamera"
                text: qsTr("Camera")
                visible: stage.photos.cameraAvailable
                enabled: stage.photos.canAdd
                onClicked: cameraSheet.open()
            }
            TarvelTextButton {
                objectName: "chooseDiaryPhotographs"
                text: qsTr("Choose photographs")
                enabled: stage.photos.canAdd
                onClicked: chooser.open()
            }
        }
        RowLayout {
            objectName: "diaryPhotoProgress"
            visible: stage.photos.selecting
            spacing: Theme.spacingSmall
            Layout.fillWidth: true

            BusyIndicator {
                running: stage.photos.selecting
                implicitWidth: Theme.minimumTapSize
                implicitHeight: Theme.minimumTapSize
            }
            TarvelText {
                text: qsTr("Preparing photographs…")
                size: Theme.footnoteSize
                color: Theme.mutedColor
                Layout.fillWidth: true
            }
        }
        TarvelText {
            objectName: "diaryPhotoNote"
            text: qsTr("Up to six photos. Location data is removed and photos are resized before secure storage on this device.")
            size: Theme.captionSize
            color: Theme.mutedColor
            Layout.fillWidth: true
        }

        Repeater {
            model: stage.visible ? stage.photos.rows : null
            delegate: ColumnLayout {
                id: row

                required property int index
                required property int number
                required property var image
                required property bool hasImage
                required property string caption
                required property string captionError
                required property string state
                required property string pictureLabel
                required property string removeLabel

                objectName: "diaryPhoto" + row.index
                spacing: Theme.spacingSmall
                Layout.fillWidth: true
                Layout.topMargin: Theme.spacingSmall

                PhotoFrame {
                    visible: row.hasImage
                    image: row.image
                    Accessible.role: Accessible.Graphic
                    Accessible.name: row.pictureLabel
                    // Fitted within the width and 160 high, at the leading edge.
                    readonly property real fit: Math.min(1, 160 / Math.max(1, implicitHeight), stage.width / Math.max(1, implicitWidth))
                    Layout.preferredWidth: implicitWidth * fit
                    Layout.preferredHeight: implicitHeight * fit
                }
                TarvelTextField {
                    id: caption
                    objectName: "photoCaption" + row.index
                    label: qsTr("Photo caption")
                    text: row.caption
                    error: row.captionError
                    Layout.fillWidth: true
                    onEdited: text => stage.photos.setCaption(row.index, text)
                }
                // A save refused for want of captions shows the first caption missing.
                Connections {
                    target: stage.photos
                    function onCaptionsRefused(first: int) {
                        if (first === row.index && stage.revealIn)
                            stage.revealIn.reveal(caption)
                    }
                }
                TarvelText {
                    objectName: "photoState" + row.index
                    text: row.state
                    size: Theme.captionSize
                    Layout.fillWidth: true
                }
                TarvelTextButton {
                    objectName: "removePhoto" + row.index
                    text: row.removeLabel
                    color: Theme.dangerColor
                    onClicked: stage.photos.removePhotoRow(row.index)
                }
            }
        }
    }

    TarvelSection {
        objectName: "diaryNotes"
        title: qsTr("Site conditions & notes")
        visible: stage.review.showsPreviousVisit || stage.editor.noteFields.count > 0

        ColumnLayout {
            objectName: "previousVisit"
            visible: stage.review.showsPreviousVisit
            spacing: Theme.spacingSmall
            Layout.fillWidth: true

            TarvelText {
                text: stage.review.previousVisitTitle
                size: Theme.subheadlineSize
                semiBold: true
                Layout.fillWidth: true
            }
            TarvelText {
                objectName: "previousTomorrow"
                text: stage.review.previousTomorrow
                textFormat: Text.PlainText
                Layout.fillWidth: true
            }
            TarvelText {
                objectName: "previousProblems"
                text: stage.review.previousProblems
                textFormat: Text.PlainText
                Layout.fillWidth: true
            }
            TarvelTextButton {
                objectName: "carryForwardNotes"
                text: qsTr("Carry forward next-visit notes")
                onClicked: stage.review.carryForwardNotes()
            }
        }
        Repeater {
            model: stage.visible ? stage.editor.noteFields : null
            delegate: NativeField {
                editor: stage.editor
                revealIn: stage.revealIn
            }
        }
    }

    CameraSheet {
        id: cameraSheet
        onCaptured: picture => stage.photos.addCameraPhoto(picture)
    }
    TarvelFileDialog {
        id: chooser
        kind: FileChooserFolder.Photos
        title: qsTr("Choose photographs")
        fileMode: FileDialog.OpenFiles
        nameFilters: [qsTr("Images (*.jpg *.jpeg *.png *.heic *.heif *.webp *.bmp *.gif *.tif *.tiff *.JPG *.JPEG *.PNG)")]
        onAccepted: stage.photos.importLibraryPhotos(selectedFiles)
    }
}

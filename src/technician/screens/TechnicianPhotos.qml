pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Photos
import Pellard.TechnicianStore
import Pellard.TechnicianScreens

// "Your photos": a captioned photograph for one of the worker's reported
// issues or assigned tasks (uploaded, or kept on the device while offline),
// and the photographs already uploaded. From a site's overview, `project`
// limits both to that site.
TarvelScreen {
    id: screen

    required property TechnicianWorkspace workspace
    // The site the screen is limited to; empty for all of the worker's sites.
    property string project
    readonly property TechnicianPhotosController model: controller

    objectName: "technicianPhotos"
    title: qsTr("Your photos")

    TechnicianPhotosController {
        id: controller
        workspace: screen.workspace
        project: screen.project
    }

    TechnicianScroll {
        id: scroller
        pull: controller.pull
        // Scrolling puts the keyboard away.
        onMovementStarted: scroller.forceActiveFocus()

        TarvelSection {
            title: qsTr("Add a photo")
            TechnicianCaption {
                text: qsTr("Attach a photo to one of your reported issues or assigned tasks. Download your work first to save photos offline.")
            }
            TarvelChoiceMenu {
                objectName: "photoTarget"
                title: qsTr("Related issue or task")
                choices: controller.targetChoices
                selection: controller.selection
                onChosen: id => controller.selection = id
                Layout.fillWidth: true
            }
            Flow {
                spacing: Theme.spacingLarge
                Layout.fillWidth: true

                AbstractButton {
                    id: choosePhotograph
                    objectName: "choosePhotograph"
                    text: qsTr("Choose photograph")
                    enabled: !controller.busy
                    padding: 0
                    implicitWidth: implicitContentWidth
                    implicitHeight: Math.max(Theme.minimumTapSize, implicitContentHeight)
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    onClicked: libraryChooser.open()

                    contentItem: RowLayout {
                        spacing: Theme.spacingSmall
                        opacity: choosePhotograph.down ? 0.6 : 1

                        TarvelIcon {
                            symbol: "photo"
                            color: choosePhotograph.enabled ? Theme.accentTint : Theme.mutedColor
                            size: Math.round(Theme.bodySize * Theme.textScale)
                        }
                        TarvelText {
                            text: choosePhotograph.text
                            color: choosePhotograph.enabled ? Theme.accentTint : Theme.mutedColor
                        }
                    }
                    background: Item { FocusRing {} }
                }
                TarvelTextButton {
                    objectName: "photoCamera"
                    text: qsTr("Camera")
                    visible: controller.cameraAvailable
                    enabled: !controller.busy
                    onClicked: cameraSheet.open()
                }
            }
            RowLayout {
                objectName: "photoPreparing"
                visible: controller.preparing
                spacing: Theme.spacingSmall
                Layout.fillWidth: true

                BusyIndicator {
                    running: parent.visible
                    Layout.preferredWidth: Theme.minimumTapSize
                    Layout.preferredHeight: Theme.minimumTapSize
                }
                TechnicianCaption {
                    text: qsTr("Preparing photograph…")
                }
            }
            PhotoFrame {
                objectName: "photoPreview"
                visible: hasImage
                image: controller.preview
                Accessible.role: Accessible.Graphic
                Accessible.name: qsTr("Chosen photograph")
                // Fitted within the width and 180 high.
                readonly property real fit: Math.min(1, 180 / Math.max(1, implicitHeight), scroller.width / Math.max(1, implicitWidth))
                Layout.preferredWidth: implicitWidth * fit
                Layout.preferredHeight: implicitHeight * fit
            }
            TarvelTextField {
                objectName: "photoCaption"
                label: qsTr("Photo caption")
                text: controller.caption
                onEdited: text => controller.caption = text
                Layout.fillWidth: true
            }
            TechnicianButton {
                objectName: "uploadPhoto"
                text: controller.uploadLabel
                enabled: controller.uploadEnabled
                onClicked: controller.upload()
            }
            ErrorMessage { message: controller.error }
        }
        TarvelSection {
            title: qsTr("Uploaded photos")
            TarvelText {
                objectName: "noPhotos"
                visible: controller.photos.count === 0
                text: qsTr("No uploaded photos.")
                color: Theme.mutedColor
                Layout.fillWidth: true
            }
            Repeater {
                model: controller.photos
                delegate: WorkerProtectedPhoto {
                    required property string key
                    required property string title
                    objectName: "photo-" + key
                    workspace: screen.workspace
                    photoId: key
                    caption: title
                    Layout.fillWidth: true
                }
            }
        }
    }

    TarvelFileDialog {
        id: libraryChooser
        kind: FileChooserFolder.Photos
        title: qsTr("Choose photograph")
        nameFilters: [qsTr("Images (*.jpg *.jpeg *.png *.heic *.heif *.webp *.bmp *.gif *.tif *.tiff *.JPG *.JPEG *.PNG)")]
        onAccepted: controller.choosePhotoFile(selectedFile)
    }
    CameraSheet {
        id: cameraSheet
        onCaptured: picture => controller.useCameraPicture(picture)
    }
}

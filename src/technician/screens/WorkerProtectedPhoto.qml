import QtQuick
import QtQuick.Controls
import Pellard.Ui
import Pellard.Photos
import Pellard.TechnicianStore
import Pellard.TechnicianScreens

// One uploaded photograph: its caption, then the picture fetched on the
// worker's session (fitted, at most 200 high), its error, or a spinner. A
// column whose rows take its width: a wrapped caption in a layout nested in
// the screen's layout is placed before its height is known.
Column {
    id: root

    property TechnicianWorkspace workspace
    property string photoId
    property string caption
    readonly property WorkerProtectedPhotoController controller: photo

    spacing: 6

    WorkerProtectedPhotoController {
        id: photo
        workspace: root.workspace
        photoId: root.photoId
    }

    TarvelText {
        objectName: "workerPhotoCaption"
        width: root.width
        text: root.caption
        visible: text !== ""
    }
    PhotoFrame {
        objectName: "workerPhotoImage"
        visible: photo.hasImage
        image: photo.image
        Accessible.role: Accessible.Graphic
        Accessible.name: root.caption
        // Fitted within the width and 200 high, aligned to the leading edge.
        readonly property real fit: Math.min(1, 200 / Math.max(1, implicitHeight), root.width / Math.max(1, implicitWidth))
        width: implicitWidth * fit
        height: implicitHeight * fit
    }
    TechnicianCaption {
        objectName: "workerPhotoError"
        width: root.width
        visible: !photo.hasImage && photo.error !== ""
        text: photo.error
    }
    Row {
        objectName: "workerPhotoLoading"
        visible: !photo.hasImage && photo.error === ""
        spacing: Theme.spacingSmall

        BusyIndicator {
            id: spinner
            running: parent.visible
            Accessible.name: qsTr("Loading photo…")
            width: Theme.minimumTapSize
            height: Theme.minimumTapSize
        }
        TarvelText {
            text: qsTr("Loading photo…")
            color: Theme.mutedColor
            width: root.width - spinner.width - Theme.spacingSmall
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}

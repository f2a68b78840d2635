import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Photos
import Pellard.TechnicianStore
import Pellard.TechnicianScreens

// One uploaded photograph: its caption, then the picture fetched on the
// worker's session (fitted, at most 200 high), its error, or a spinner.
ColumnLayout {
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
        text: root.caption
        visible: text !== ""
        Layout.fillWidth: true
    }
    PhotoFrame {
        objectName: "workerPhotoImage"
        visible: photo.hasImage
        image: photo.image
        Accessible.role: Accessible.Graphic
        Accessible.name: root.caption
        // Fitted within the width and 200 high, aligned to the leading edge.
        readonly property real fit: Math.min(1, 200 / Math.max(1, implicitHeight), root.width / Math.max(1, implicitWidth))
        Layout.preferredWidth: implicitWidth * fit
        Layout.preferredHeight: implicitHeight * fit
    }
    TechnicianCaption {
        objectName: "workerPhotoError"
        visible: !photo.hasImage && photo.error !== ""
        text: photo.error
    }
    RowLayout {
        objectName: "workerPhotoLoading"
        visible: !photo.hasImage && photo.error === ""
        spacing: Theme.spacingSmall
        Layout.fillWidth: true

        BusyIndicator {
            running: parent.visible
            Accessible.name: qsTr("Loading photo…")
            Layout.preferredWidth: Theme.minimumTapSize
            Layout.preferredHeight: Theme.minimumTapSize
        }
        TarvelText {
            text: qsTr("Loading photo…")
            color: Theme.mutedColor
            Layout.fillWidth: true
        }
    }
}

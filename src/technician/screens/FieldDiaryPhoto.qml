import QtQuick
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Photos
import Pellard.TechnicianStore
import Pellard.TechnicianScreens

// One server photograph of a diary: its caption, the picture once opened
// (fitted, at most 220 high), the last failure, and "Open photo".
ColumnLayout {
    id: root

    property TechnicianWorkspace workspace
    property string photoId
    property string caption
    readonly property FieldDiaryPhotoController controller: photo

    spacing: Theme.spacingSmall
    Layout.fillWidth: true

    FieldDiaryPhotoController {
        id: photo
        workspace: root.workspace
        photoId: root.photoId
    }

    TarvelText {
        objectName: "photoCaption"
        text: root.caption
        Layout.fillWidth: true
    }
    PhotoFrame {
        objectName: "photoImage"
        visible: photo.hasImage
        image: photo.image
        Accessible.role: Accessible.Graphic
        Accessible.name: root.caption
        // Fitted within the width and 220 high, aligned to the leading edge.
        readonly property real fit: Math.min(1, 220 / Math.max(1, implicitHeight), root.width / Math.max(1, implicitWidth))
        Layout.preferredWidth: implicitWidth * fit
        Layout.preferredHeight: implicitHeight * fit
    }
    TarvelText {
        objectName: "photoError"
        visible: photo.error !== ""
        text: photo.error
        color: Theme.dangerColor
        Layout.fillWidth: true
    }
    TarvelTextButton {
        objectName: "openPhoto"
        text: qsTr("Open photo")
        horizontalAlignment: Text.AlignLeft
        Layout.fillWidth: true
        onClicked: photo.open()
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Photos
import Pellard.Workspace

// One stored photograph with its caption: the picture (fitted, at most 260
// high; a tap opens it full size), its error, or "Loading photograph…".
ColumnLayout {
    id: root

    property Workspace workspace
    property string photoId
    property string caption
    property string company
    readonly property ProtectedPhotoController controller: photo

    objectName: "protectedPhoto"
    spacing: Theme.spacing

    ProtectedPhotoController {
        id: photo
        workspace: root.workspace
        photoId: root.photoId
        company: root.company
        onExpandedChanged: expanded ? sheet.open() : sheet.close()
    }

    // The picture is a button: a tap, or Space or Enter on it, opens it full size.
    AbstractButton {
        objectName: "protectedPhotoOpen"
        visible: photo.hasImage
        padding: 0
        Accessible.role: Accessible.Button
        Accessible.name: root.caption
        // Fitted within the width and 260 high, aligned to the leading edge.
        readonly property real fit: Math.min(1, 260 / Math.max(1, implicitContentHeight),
                                             root.width / Math.max(1, implicitContentWidth))
        Layout.preferredWidth: implicitContentWidth * fit
        Layout.preferredHeight: implicitContentHeight * fit
        onClicked: photo.expanded = true

        contentItem: PhotoFrame {
            objectName: "protectedPhotoImage"
            image: photo.image
        }
        background: Item { FocusRing {} }
    }
    ErrorMessage {
        visible: !photo.hasImage && photo.error !== ""
        message: photo.error
    }
    RowLayout {
        objectName: "protectedPhotoLoading"
        visible: !photo.hasImage && photo.error === ""
        spacing: Theme.spacing

        BusyIndicator {
            running: parent.visible
            Layout.preferredWidth: Theme.minimumTapSize
            Layout.preferredHeight: Theme.minimumTapSize
        }
        TarvelText {
            text: qsTr("Loading photograph…")
            color: Theme.mutedColor
            Layout.fillWidth: true
        }
    }
    TarvelText {
        objectName: "protectedPhotoCaption"
        text: root.caption
        size: Theme.footnoteSize
        color: Theme.mutedColor
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    TarvelSheet {
        id: sheet
        objectName: "protectedPhotoSheet"
        title: root.caption
        onClosed: photo.expanded = false

        Flickable {
            id: scroller
            clip: true
            contentWidth: Math.max(width, full.width)
            contentHeight: Math.max(height, full.height)
            Layout.fillWidth: true
            Layout.preferredHeight: 520
            ScrollBar.horizontal: TarvelScrollBar {}
            ScrollBar.vertical: TarvelScrollBar {}

            PhotoFrame {
                id: full
                visible: photo.hasImage
                image: photo.image
                x: Math.max(0, (scroller.width - width) / 2)
                y: Math.max(0, (scroller.height - height) / 2)
                width: Math.max(350, Math.min(1400, implicitWidth))
                height: implicitWidth > 0 ? width * implicitHeight / implicitWidth : 0
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A modal sheet over the window: centred on a dimmed backdrop over the whole
// window, with its own edge, the theme's bar with the title, a closing
// button on the leading side and optional bar buttons on the trailing side,
// then the content in a column, cut at the sheet's edge. Closing it emits closed(); the screen that
// opened it decides what that means.
Popup {
    id: sheet

    property string title
    property string closeText: qsTr("Close")
    // Whether the sheet may be closed now (its button and Escape).
    property bool closeEnabled: true
    property alias trailingItems: sheetBar.trailingItems
    default property alias content: body.data

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 2 * Theme.spacingExtraLarge : 640, 720)
    height: Math.min(parent ? parent.height - 2 * Theme.spacingExtraLarge : 480, implicitHeight)
    modal: true
    padding: 0
    closePolicy: closeEnabled ? Popup.CloseOnEscape : Popup.NoAutoClose

    background: Rectangle {
        color: Theme.canvasColor
        radius: Theme.cardRadius
        border.width: 1
        border.color: Theme.dividerColor
    }
    Overlay.modal: TarvelBackdrop {}

    contentItem: ColumnLayout {
        spacing: 0
        clip: true

        TarvelBar {
            id: sheetBar
            title: sheet.title
            Layout.fillWidth: true
            leadingItems: [
                TarvelBarButton {
                    objectName: "sheetClose"
                    text: sheet.closeText
                    enabled: sheet.closeEnabled
                    onClicked: sheet.close()
                }
            ]
        }
        ColumnLayout {
            id: body
            spacing: Theme.spacing
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}

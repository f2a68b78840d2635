import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A question over the window: its title (always shown), an optional message
// and the answers given as content (text buttons, one per line).
Popup {
    id: dialog

    property string title
    property string message
    default property alias answers: answerColumn.data

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 2 * Theme.spacingExtraLarge : 400, 440)
    modal: true
    Overlay.modal: TarvelBackdrop {}
    padding: Theme.spacingLarge
    closePolicy: Popup.NoAutoClose

    background: Rectangle {
        color: Theme.elevatedColor
        radius: Theme.cardRadius
        border.color: Theme.dividerColor
    }

    contentHeight: content.implicitHeight

    ColumnLayout {
        id: content
        width: parent.width
        spacing: Theme.spacing

        TarvelText {
            text: dialog.title
            semiBold: true
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Accessible.role: Accessible.Heading
        }
        TarvelText {
            text: dialog.message
            visible: text !== ""
            size: Theme.footnoteSize
            color: Theme.mutedColor
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        ColumnLayout {
            id: answerColumn
            spacing: Theme.spacingSmall
            Layout.fillWidth: true
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Admin

// A confirmation over the window: the title, an optional message, one
// destructive button per entry of `actions` ({text, name, enabled}) and
// "Cancel". Any choice closes it; `chosen(name)` names the action taken.
Popup {
    id: dialog

    property string title
    property string message
    property var actions: []

    signal chosen(string name)

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 2 * Theme.spacingExtraLarge : 420, 460)
    height: Math.min(parent ? parent.height - 2 * Theme.spacingExtraLarge : 600, implicitHeight)
    modal: true
    Overlay.modal: TarvelBackdrop {}
    padding: Theme.spacingLarge
    closePolicy: Popup.CloseOnEscape

    background: Rectangle {
        color: Theme.elevatedColor
        radius: Theme.cardRadius
        border.color: Theme.dividerColor
    }

    // Taller than the window (a small window, the largest text), it scrolls.
    Flickable {
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: choices.implicitHeight
        implicitHeight: contentHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: choices
            width: parent.width
            spacing: Theme.spacingSmall

            TarvelText {
                objectName: "confirmationTitle"
                text: dialog.title
                semiBold: true
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            AdminCaption {
                visible: dialog.message !== ""
                text: dialog.message
                horizontalAlignment: Text.AlignHCenter
            }
            Repeater {
                model: dialog.actions
                delegate: TarvelTextButton {
                    required property var modelData
                    objectName: "confirm:" + modelData.name
                    text: modelData.text
                    color: Theme.dangerColor
                    enabled: modelData.enabled === undefined || modelData.enabled
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                    onClicked: {
                        dialog.close()
                        dialog.chosen(modelData.name)
                    }
                }
            }
            TarvelTextButton {
                objectName: "confirmCancel"
                text: qsTr("Cancel")
                semiBold: true
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                onClicked: dialog.close()
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A question over the window: its title, an optional message, and the
// answers given as content (text buttons, one per line, across the dialog).
// It takes the width the window allows, up to a width that grows with the
// text size, and the height it needs. In a window too short for all of it
// the title and message scroll while the answers stay whole below them, so
// every answer is in sight without scrolling.
Popup {
    id: dialog

    property string title
    property string message
    default property alias answers: answerColumn.data

    // The widest the dialog grows: wider with a larger text, so that a
    // large text does not wrap into a narrow column.
    readonly property real widest: 440 * Math.max(1, Theme.textScale)

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: parent ? Math.min(parent.width - 2 * Theme.spacingLarge, widest) : widest
    height: parent ? Math.min(parent.height - 2 * Theme.spacingLarge, implicitHeight) : implicitHeight
    modal: true
    Overlay.modal: TarvelBackdrop {}
    padding: Theme.spacingLarge
    closePolicy: Popup.CloseOnEscape

    background: Rectangle {
        color: Theme.elevatedColor
        radius: Theme.cardRadius
        border.color: Theme.dividerColor
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacing

        Flickable {
            id: question
            objectName: "dialogQuestion"
            clip: true
            contentWidth: width
            contentHeight: texts.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: contentHeight
            ScrollBar.vertical: TarvelScrollBar {}

            Column {
                id: texts
                width: question.width
                spacing: Theme.spacing

                TarvelText {
                    objectName: "dialogTitle"
                    width: texts.width
                    text: dialog.title
                    semiBold: true
                    horizontalAlignment: Text.AlignHCenter
                    Accessible.role: Accessible.Heading
                }
                TarvelText {
                    objectName: "dialogMessage"
                    width: texts.width
                    text: dialog.message
                    visible: text !== ""
                    size: Theme.footnoteSize
                    color: Theme.mutedColor
                    horizontalAlignment: Text.AlignHCenter
                }
            }
        }
        ColumnLayout {
            id: answerColumn
            spacing: Theme.spacingSmall
            Layout.fillWidth: true
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A screen's second action beside its main one: SemiBold text in the tint on
// the card's fill inside a tinted frame, as high as the main button; muted
// while disabled, dimmed while pressed, a thicker frame while focused.
Button {
    id: button

    leftPadding: 14
    rightPadding: 14
    topPadding: 12
    bottomPadding: 12
    implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)
    Layout.fillWidth: true
    Accessible.name: text

    contentItem: TarvelText {
        text: button.text
        size: Theme.bodySize
        semiBold: true
        color: button.enabled ? Theme.accentTint : Theme.mutedColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }
    background: Rectangle {
        radius: Theme.controlRadius
        color: Theme.cardColor
        border.width: button.visualFocus ? 3 : 1
        border.color: button.enabled ? Theme.accentTint : Theme.dividerColor
        opacity: button.down ? 0.7 : 1
    }
}

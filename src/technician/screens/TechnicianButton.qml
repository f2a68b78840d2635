import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// An action of a technician screen: its text, wrapped and centred, white on
// the brand colour, at least a tap high; faded while pressed, grey with muted
// text while disabled.
AbstractButton {
    id: button

    Layout.fillWidth: true
    implicitHeight: Math.max(Theme.minimumTapSize, implicitContentHeight + topPadding + bottomPadding)
    padding: Theme.spacingSmall
    Accessible.role: Accessible.Button
    Accessible.name: text

    contentItem: TarvelText {
        text: button.text
        semiBold: true
        color: button.enabled ? Theme.onInkColor : Theme.disabledTextColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 8
        color: button.enabled ? Theme.brandColor : Theme.disabledFillColor
        opacity: button.down ? 0.8 : 1
        FocusRing {}
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// An action of a technician screen: its text, wrapped and centred, white on
// the accent tint, at least a tap high; faded while disabled or pressed.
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
        color: Theme.onInkColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 8
        color: Theme.brandColor
        opacity: !button.enabled ? 0.4 : button.down ? 0.8 : 1
        FocusRing {}
    }
}

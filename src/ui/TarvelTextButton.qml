import QtQuick
import QtQuick.Controls
import Pellard.Ui

// A plain text button: the text at `size` points in `color` (the tint by
// default, muted while disabled), faded while pressed, at least as high as a tap.
AbstractButton {
    id: button

    property real size: Theme.bodySize
    property bool semiBold: false
    property color color: Theme.accentTint
    property alias horizontalAlignment: label.horizontalAlignment

    implicitWidth: label.implicitWidth
    implicitHeight: Math.max(Theme.minimumTapSize, label.implicitHeight)
    Accessible.role: Accessible.Button
    Accessible.name: text

    contentItem: TarvelText {
        id: label
        text: button.text
        size: button.size
        semiBold: button.semiBold
        color: button.enabled ? button.color : Theme.mutedColor
        opacity: button.down ? 0.6 : 1
        verticalAlignment: Text.AlignVCenter
    }
    background: Item {}
}

import QtQuick
import QtQuick.Templates as T
import Pellard.Ui

// A plain text button: the text at `size` points in `color` (the tint by
// default, muted while disabled), faded while pressed, at least as high as a tap.
// An optional `symbol` leads the text, centred on its first line, 10 apart.
// Reached with Tab, pressed with Space, Enter or Return; a ring marks the
// keyboard focus.
T.AbstractButton {
    id: button

    property real size: Theme.bodySize
    property bool semiBold: false
    property color color: Theme.accentTint
    property alias horizontalAlignment: label.horizontalAlignment
    // The factor the text grows by with the user's text size (TarvelText's).
    property alias textScale: label.textScale
    property string symbol

    leftPadding: symbol !== "" ? icon.width + 10 : 0
    implicitWidth: leftPadding + label.implicitWidth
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
    TarvelIcon {
        id: icon
        symbol: button.symbol
        visible: button.symbol !== ""
        color: label.color
        opacity: label.opacity
        size: Math.round(button.size * button.textScale)
        x: 0
        y: button.topPadding + Math.max(0, (button.availableHeight - label.contentHeight) / 2)
           + Math.max(0, (metrics.height - height) / 2)
    }
    FontMetrics {
        id: metrics
        font: label.font
    }
    background: Item {
        FocusRing {}
    }
}

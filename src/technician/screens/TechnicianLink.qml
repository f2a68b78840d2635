import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A row that opens another page: its text in the accent tint and a chevron;
// muted while disabled.
AbstractButton {
    id: link

    Layout.fillWidth: true
    implicitHeight: Math.max(Theme.minimumTapSize, implicitContentHeight)
    Accessible.role: Accessible.Link
    Accessible.name: text

    contentItem: RowLayout {
        spacing: Theme.spacingSmall
        TarvelText {
            text: link.text
            color: link.enabled ? Theme.accentTint : Theme.mutedColor
            opacity: link.down ? 0.6 : 1
            Layout.fillWidth: true
        }
        TarvelIcon {
            symbol: "chevron.right"
            color: Theme.mutedColor
            size: Math.round(Theme.captionSize * Theme.textScale)
        }
    }
    background: Item { FocusRing {} }
}

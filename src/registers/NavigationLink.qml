pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A plain link row of a section: an optional symbol and the text in the
// accent colour, wrapping as needed, at least as high as a tap; a short text
// sits in the middle of the tap's height, as a text button's does.
AbstractButton {
    id: link

    property string symbol

    topPadding: Math.max(0, (Theme.minimumTapSize - link.contentItem.implicitHeight) / 2)
    bottomPadding: topPadding
    implicitHeight: Math.max(Theme.minimumTapSize, link.contentItem.implicitHeight)
    Layout.fillWidth: true
    Accessible.role: Accessible.Button
    Accessible.name: text

    contentItem: TarvelLabel {
        text: link.text
        symbol: link.symbol
        color: link.enabled ? Theme.accentTint : Theme.mutedColor
        opacity: link.down ? 0.6 : 1
    }
    background: Item { FocusRing {} }
}

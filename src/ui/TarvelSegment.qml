import QtQuick
import QtQuick.Controls
import Pellard.Ui

// One choice of a row of segments (tabs over a form): the text in the label
// colour, the chosen one SemiBold in the tint over a tinted bar, a divider
// line under the others; at least as high as a tap, a tinted frame while it
// has the keyboard's focus.
TabButton {
    id: segment

    implicitHeight: Math.max(Theme.minimumTapSize, label.implicitHeight + topPadding + bottomPadding)
    font: Theme.bodyFont
    Accessible.name: text

    contentItem: TarvelText {
        id: label
        text: segment.text
        size: Theme.bodySize
        semiBold: segment.checked
        color: segment.checked ? Theme.accentTint : Theme.textColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        opacity: segment.down ? 0.6 : 1
        Accessible.ignored: true
    }
    background: Item {
        FocusRing {}
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: segment.checked ? 3 : 1
            color: segment.checked ? Theme.accentTint : Theme.dividerColor
        }
    }
}

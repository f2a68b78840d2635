import QtQuick
import QtQuick.Controls
import Pellard.Ui

// A themed slider: a thin track in the divider colour, filled in the tint up
// to a round handle on the card's fill, edged like a field so it shows on a
// card in either appearance; a tinted ring while it has focus.
Slider {
    id: slider

    implicitHeight: Theme.minimumTapSize

    background: Rectangle {
        x: slider.leftPadding
        y: slider.topPadding + (slider.availableHeight - height) / 2
        width: slider.availableWidth
        height: 4
        radius: 2
        color: Theme.dividerColor

        Rectangle {
            width: slider.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: Theme.accentTint
        }
    }
    handle: Rectangle {
        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
        y: slider.topPadding + (slider.availableHeight - height) / 2
        implicitWidth: 24
        implicitHeight: 24
        radius: 12
        color: Theme.cardColor
        border.width: slider.visualFocus ? 3 : 1
        border.color: slider.visualFocus ? Theme.accentTint : Theme.controlBorderColor
        opacity: slider.pressed ? 0.8 : 1
    }
}

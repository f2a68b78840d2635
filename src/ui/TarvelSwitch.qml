import QtQuick
import QtQuick.Controls
import Pellard.Ui

// The app's switch. The track takes the brand colour when on and the divider
// colour when off, with the knob moving across, so the state reads at a glance
// in the light and dark appearances alike (the plain style's track shades are
// nearly equal under the app's palette).
Switch {
    id: control

    indicator: Rectangle {
        implicitWidth: Math.round(Theme.minimumTapSize * 1.1)
        implicitHeight: Math.round(Theme.minimumTapSize * 0.55)
        x: control.text ? (control.mirrored ? control.width - width - control.rightPadding : control.leftPadding)
                        : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? Theme.brandColor : Theme.dividerColor
        border.color: control.visualFocus ? Theme.textColor : (control.checked ? Theme.brandColor : Theme.mutedColor)
        border.width: control.visualFocus ? 2 : 1
        opacity: control.enabled ? 1 : 0.5

        Rectangle {
            readonly property int inset: 3
            width: parent.height - 2 * inset
            height: width
            radius: width / 2
            x: control.checked ? parent.width - width - inset : inset
            y: inset
            color: Theme.onInkColor
            border.color: Theme.mutedColor
            border.width: control.checked ? 0 : 1
        }
    }
}

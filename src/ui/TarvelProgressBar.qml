import QtQuick
import QtQuick.Controls
import Pellard.Ui

// A themed progress bar: a thin rounded track in the divider colour filled
// in the tint; without a known amount the fill slides along the track.
ProgressBar {
    id: bar

    implicitHeight: 6
    implicitWidth: 200

    background: Rectangle {
        radius: height / 2
        color: Theme.dividerColor
    }
    contentItem: Item {
        clip: true

        Rectangle {
            id: fill
            radius: height / 2
            height: parent.height
            width: bar.indeterminate ? parent.width / 3 : parent.width * bar.visualPosition
            color: Theme.accentTint

            XAnimator on x {
                running: bar.indeterminate && bar.visible
                from: -fill.width
                to: bar.width
                duration: 1200
                loops: Animation.Infinite
            }
        }
    }
}

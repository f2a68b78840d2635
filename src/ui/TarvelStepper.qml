import QtQuick
import QtQuick.Controls
import Pellard.Ui

// A themed stepper: a minus and a plus button in the tint on the card's
// fill, with an optional `caption` (the unit or part it steps, "Hour")
// between them. It never shows the value itself: the field or label beside
// it already does. The arrow keys step it too; focus shows a tinted frame.
SpinBox {
    id: stepper

    property string caption

    editable: false
    spacing: Theme.spacingTight
    padding: 0
    leftPadding: down.indicator.width + spacing
    rightPadding: up.indicator.width + spacing
    implicitWidth: leftPadding + rightPadding + (caption !== "" ? captionText.implicitWidth : 0)
    implicitHeight: Math.max(Theme.minimumTapSize, captionText.implicitHeight)
    font: Theme.bodyFont

    contentItem: TarvelText {
        id: captionText
        text: stepper.caption
        size: Theme.subheadlineSize
        color: Theme.mutedColor
        wrapMode: Text.NoWrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }
    down.indicator: StepButton {
        x: 0
        y: (stepper.height - height) / 2
        symbol: "minus"
        pressed: stepper.down.pressed
        active: stepper.value > stepper.from && stepper.enabled
    }
    up.indicator: StepButton {
        x: stepper.width - width
        y: (stepper.height - height) / 2
        symbol: "plus"
        pressed: stepper.up.pressed
        active: stepper.value < stepper.to && stepper.enabled
    }
    background: Item {
        FocusRing {}
    }

    component StepButton: Rectangle {
        property string symbol
        property bool pressed
        property bool active

        implicitWidth: Theme.minimumTapSize
        implicitHeight: Theme.minimumTapSize
        radius: Theme.controlRadius
        color: Theme.cardColor
        border.color: Theme.dividerColor
        opacity: pressed ? 0.6 : 1

        TarvelIcon {
            anchors.centerIn: parent
            symbol: parent.symbol
            color: parent.active ? Theme.accentTint : Theme.mutedColor
        }
    }
}

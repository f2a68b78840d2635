import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A button of a navigation bar: SemiBold 16 in the label colour, its optional
// symbol in the accent tint.
ToolButton {
    id: button

    property string symbol

    implicitHeight: Math.max(Theme.minimumTapSize, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: Theme.spacingSmall
    rightPadding: Theme.spacingSmall
    Accessible.name: text

    contentItem: RowLayout {
        spacing: Theme.spacingTight

        TarvelIcon {
            symbol: button.symbol
            color: button.enabled ? Theme.accentTint : Theme.mutedColor
            visible: button.symbol !== ""
            Layout.alignment: Qt.AlignVCenter
        }
        TarvelText {
            text: button.text
            size: Theme.bodySize
            semiBold: true
            wrapMode: Text.NoWrap
            color: button.enabled ? Theme.textColor : Theme.mutedColor
            visible: text !== ""
            Layout.alignment: Qt.AlignVCenter
            Accessible.ignored: true
        }
    }
    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: Theme.controlRadius
            color: Theme.dividerColor
            opacity: button.down ? 0.6 : 0
        }
        FocusRing {}
    }
}

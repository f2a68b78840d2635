import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Pellard.Ui

// A screen's main action: white SemiBold 17 on the brand colour, full width,
// at least 48 high. Pressed, the fill dims to 0.8 and the button shrinks to
// 0.985, easing out over 0.12 s; with reduce motion it only dims, at once.
// An optional `symbol` follows the text; while `busy` a spinner takes its place.
// Disabled, it turns grey with muted text, unlike any enabled button.
T.Button {
    id: button

    property string symbol
    property bool busy: false
    readonly property real pressedScale: down && !Theme.reduceMotion ? 0.985 : 1

    leftPadding: 14
    rightPadding: 14
    topPadding: 12
    bottomPadding: 12
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(48, implicitContentHeight + topPadding + bottomPadding)
    Layout.fillWidth: true
    scale: pressedScale

    Behavior on scale {
        enabled: !Theme.reduceMotion
        NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
    }

    // The text and the symbol centred as one row. Not a layout: a label
    // that wraps would change the row's height while a layout places it,
    // and the layout would place it again, without end.
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight

        Row {
            id: row
            anchors.centerIn: parent
            spacing: Theme.spacingSmall

            TarvelText {
                id: label
                text: button.text
                size: Theme.headlineSize
                semiBold: true
                color: button.enabled ? Theme.onInkColor : Theme.disabledTextColor
                horizontalAlignment: Text.AlignHCenter
                anchors.verticalCenter: parent.verticalCenter
                // The natural width, which wrapping does not change: measured
                // by an unwrapped copy laid out as the label is (the font's
                // advance can fall a pixel short), within the room beside the
                // symbol. A text that fits is kept on one line.
                readonly property real natural: Math.ceil(naturalLine.implicitWidth) + leftPadding + rightPadding
                readonly property real room: Math.max(0, button.availableWidth
                                                         - (trailing.visible ? trailing.width + row.spacing : 0))
                wrapMode: natural > room ? Text.Wrap : Text.NoWrap
                width: Math.min(natural, room)

                Text {
                    id: naturalLine
                    visible: false
                    font: label.font
                    text: label.text
                }
                Accessible.ignored: true
            }
            Item {
                id: trailing
                visible: button.busy || button.symbol !== ""
                width: Math.round(17 * Theme.textScale)
                height: width
                anchors.verticalCenter: parent.verticalCenter

                TarvelIcon {
                    anchors.fill: parent
                    symbol: button.busy ? "arrow.triangle.2.circlepath" : button.symbol
                    color: Theme.onInkColor

                    RotationAnimator on rotation {
                        running: button.busy
                        from: 0
                        to: 360
                        duration: 1000
                        loops: Animation.Infinite
                    }
                }
            }
        }
    }

    // Painted, as the first screen draws its shapes (see PaintedRectangle).
    background: PaintedRectangle {
        implicitHeight: 48
        radius: Theme.controlRadius
        // Grey while disabled, so an action that cannot run does not look ready.
        color: button.enabled ? Theme.brandColor : Theme.disabledFillColor
        opacity: button.down ? 0.8 : 1

        Behavior on opacity {
            enabled: !Theme.reduceMotion
            NumberAnimation { duration: 120; easing.type: Easing.OutQuad }
        }

        FocusRing {
            anchors.margins: -3
        }
    }
}

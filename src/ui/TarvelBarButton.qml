import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A button of a navigation bar: SemiBold 16 and its optional symbol, both in
// the accent tint (one look for every bar's buttons, with or without text). A bar short of room for its title sets `compact`:
// a button with a symbol (`symbol`, or `compactSymbol` shown only then) then
// shows the symbol alone, its text staying its accessible name.
ToolButton {
    id: button

    property string symbol
    property string compactSymbol
    property bool compact: false
    readonly property bool symbolOnly: compact && shownSymbol !== ""
    readonly property string shownSymbol: symbol !== "" ? symbol : (compact ? compactSymbol : "")
    // The width with its text, whether or not the text is shown now.
    readonly property real fullWidth: leftPadding + rightPadding + label.implicitWidth
                                      + (symbol !== "" ? icon.implicitWidth + (label.text !== "" ? Theme.spacingTight : 0) : 0)

    implicitHeight: Math.max(Theme.minimumTapSize, implicitContentHeight + topPadding + bottomPadding)
    implicitWidth: Math.max(symbolOnly ? Theme.minimumTapSize : 0, implicitContentWidth + leftPadding + rightPadding)
    leftPadding: Theme.spacingSmall
    rightPadding: Theme.spacingSmall
    Accessible.name: text

    contentItem: RowLayout {
        spacing: Theme.spacingTight

        TarvelIcon {
            id: icon
            symbol: button.shownSymbol
            size: Theme.headlineSize * Theme.barTextScale
            color: button.enabled ? Theme.accentTint : Theme.mutedColor
            visible: button.shownSymbol !== ""
            Layout.alignment: Qt.AlignHCenter | Qt.AlignVCenter
            Layout.fillWidth: button.symbolOnly
        }
        TarvelText {
            id: label
            text: button.text
            size: Theme.bodySize
            textScale: Theme.barTextScale
            semiBold: true
            wrapMode: Text.NoWrap
            color: button.enabled ? Theme.accentTint : Theme.mutedColor
            visible: text !== "" && !button.symbolOnly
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

import QtQuick
import QtQuick.Layouts
import Pellard.Ui

// A label of an icon and a title: the icon centred on the title's first line,
// 10 apart; read by accessibility as its title only.
RowLayout {
    id: label

    property string text
    property string symbol
    property color color: Theme.textColor
    property color iconColor: color
    property real size: Theme.bodySize
    property bool semiBold: false

    spacing: 10
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    TarvelIcon {
        symbol: label.symbol
        color: label.iconColor
        size: Math.round(label.size * Theme.textScale)
        visible: label.symbol !== ""
        Layout.alignment: Qt.AlignTop
        Layout.topMargin: Math.max(0, (metrics.height - size) / 2)
    }
    TarvelText {
        id: title
        text: label.text
        color: label.color
        size: label.size
        semiBold: label.semiBold
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        Accessible.ignored: true
    }
    FontMetrics {
        id: metrics
        font: title.font
    }
}

import QtQuick
import Pellard.Ui

// One symbol by name ("map", "wifi.slash", …), tinted; hidden from
// accessibility like every decorative icon.
SymbolImage {
    property string symbol
    property real size: Theme.headlineSize * Theme.textScale

    name: symbol
    color: Theme.textColor
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true
}

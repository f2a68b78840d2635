import QtQuick
import Pellard.Ui

// A chip showing a status word in its status colour, on a rounded fill tinted
// with that colour: light in the light style, dark in the dark one. Nothing
// (and no space) for an empty word.
Rectangle {
    id: chip

    property string text
    readonly property color statusColor: Theme.statusColor(text, Theme.dark)

    visible: text !== ""
    implicitWidth: visible ? word.implicitWidth : 0
    implicitHeight: visible ? word.implicitHeight : 0
    radius: 4
    color: Theme.statusFill(text, Theme.dark)
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    TarvelText {
        id: word
        anchors.fill: parent
        text: chip.text
        size: Theme.captionSize
        semiBold: true
        color: chip.statusColor
        leftPadding: 7
        rightPadding: 7
        topPadding: 3
        bottomPadding: 3
        Accessible.ignored: true
    }
}

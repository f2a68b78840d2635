import QtQuick
import QtQuick.Layouts
import Pellard.Ui

// A screen's error line: the message with an exclamation mark in the danger
// colour. Shown only while the message is not empty; given `revealIn`, each
// new message is scrolled into sight there, with the control it is about
// when its owner names it (`revealed`, the line itself otherwise).
TarvelLabel {
    id: line

    property string message
    property ScrollIntoView revealIn: null
    property Item revealed: line

    objectName: "errorMessage"
    text: message
    symbol: "exclamationmark.circle"
    size: Theme.calloutSize
    color: Theme.dangerColor
    visible: message !== ""
    Layout.fillWidth: true
    onMessageChanged: {
        if (revealIn && message !== "")
            revealIn.reveal(revealed)
    }
}

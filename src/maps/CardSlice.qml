import QtQuick
import Pellard.Ui

// A slice of a section's card: square where the card goes on, rounded where
// it starts or ends, so that slices one under another draw one card (a long
// list's rows each on their own slice).
Item {
    id: slice

    property bool roundTop: false
    property bool roundBottom: false

    clip: true

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: slice.roundTop ? 0 : -Theme.cardRadius
        anchors.bottomMargin: slice.roundBottom ? 0 : -Theme.cardRadius
        color: Theme.cardColor
        radius: Theme.cardRadius
    }
}

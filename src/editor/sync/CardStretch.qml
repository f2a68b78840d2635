import QtQuick
import Pellard.Ui

// A stretch of a card that runs through a list, from the list's header
// through its rows into its footer: the corners are rounded only where the
// card begins (`first`) or ends (`last`).
Item {
    id: stretch

    property bool first
    property bool last
    // How far the card reaches past this stretch's open end, out of sight.
    readonly property real overhang: first === last ? 0 : Theme.cardRadius

    clip: overhang > 0

    Rectangle {
        color: Theme.cardColor
        radius: stretch.first || stretch.last ? Theme.cardRadius : 0
        y: stretch.last && !stretch.first ? -stretch.overhang : 0
        width: stretch.width
        height: stretch.height + stretch.overhang
    }
}

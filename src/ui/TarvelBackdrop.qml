import QtQuick
import Pellard.Ui

// The dimming behind a modal sheet or dialog, over the whole window: the
// page stays recognisable but clearly inactive, in both appearances.
Rectangle {
    color: Theme.scrimColor
}

import QtQuick
import QtQuick.Controls
import Pellard.Ui

// A question over the window that only its answers close: its title (always
// shown), an optional message and the answers given as content (text
// buttons, one per line).
TarvelDialog {
    closePolicy: Popup.NoAutoClose
}

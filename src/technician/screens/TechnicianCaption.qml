import QtQuick
import QtQuick.Layouts
import Pellard.Ui

// A secondary line: regular at the footnote size in the muted colour.
TarvelText {
    size: Theme.footnoteSize
    color: Theme.mutedColor
    visible: text !== ""
    Layout.fillWidth: true
}

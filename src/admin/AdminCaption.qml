import QtQuick
import QtQuick.Layouts
import Pellard.Ui

// A note under a control: Akatab-Regular 13 in the muted colour.
TarvelText {
    size: Theme.footnoteSize
    color: Theme.mutedColor
    Layout.fillWidth: true
}

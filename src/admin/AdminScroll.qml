import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// The scrolling column of an administration screen: sections stacked with
// the screen's margins.
Flickable {
    id: scroller

    default property alias content: column.data
    property alias column: column
    // Brings a part of the column into sight (an outcome line at its foot).
    readonly property ScrollIntoView reach: sight

    anchors.fill: parent
    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 2 * Theme.spacingLarge
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: TarvelScrollBar {}

    ScrollIntoView {
        id: sight
        view: scroller
    }

    ColumnLayout {
        id: column
        x: Theme.spacingLarge
        y: Theme.spacingLarge
        width: Math.max(0, scroller.width - 2 * Theme.spacingLarge)
        spacing: Theme.spacingLarge
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// The scrolling column of a technician screen: sections stacked with the
// screen's margins and 24 points below the last one. With `refreshable`, a
// pull down past the top asks for a refresh; the indicator at the top shows
// while `refreshing` (the refresh runs, or waits for an answer).
Flickable {
    id: scroller

    default property alias content: column.data
    property bool refreshable: false
    property bool refreshing: false

    signal refreshRequested()

    anchors.fill: parent
    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + Theme.spacingLarge + 24
    boundsBehavior: refreshable ? Flickable.DragOverBounds : Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}
    onDragEnded: if (refreshable && contentY < -3 * Theme.minimumTapSize / 2) refreshRequested()

    ColumnLayout {
        id: column
        x: Theme.spacingLarge
        y: Theme.spacingLarge
        width: Math.max(0, scroller.width - 2 * Theme.spacingLarge)
        spacing: Theme.spacingLarge

        BusyIndicator {
            objectName: "refreshIndicator"
            running: scroller.refreshing
            visible: running
            Accessible.name: qsTr("Refreshing")
            Layout.alignment: Qt.AlignHCenter
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace

// The scrolling column of a technician screen: sections stacked with the
// screen's margins and 24 points below the last one. With a `pull` (the
// controller's pull-down refresh), a pull down past the top runs it, and its
// indicator shows over the top of the content while it runs: the content
// never moves for a refresh, and the workspace's own refreshes show nothing.
Flickable {
    id: scroller

    default property alias content: column.data
    property PullRefresh pull: null

    anchors.fill: parent
    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + Theme.spacingLarge + 24
    boundsBehavior: pull ? Flickable.DragOverBounds : Flickable.StopAtBounds
    ScrollBar.vertical: TarvelScrollBar {}
    onDragEnded: if (pull && contentY < -3 * Theme.minimumTapSize / 2) pull.run()

    ColumnLayout {
        id: column
        x: Theme.spacingLarge
        y: Theme.spacingLarge
        width: Math.max(0, scroller.width - 2 * Theme.spacingLarge)
        spacing: Theme.spacingLarge
    }

    // Over the view, not in the column: showing it moves nothing.
    Rectangle {
        parent: scroller
        z: 1
        visible: scroller.pull !== null && scroller.pull.running
        anchors.horizontalCenter: parent.horizontalCenter
        y: Theme.spacingSmall
        width: indicator.implicitWidth + 2 * Theme.spacingSmall
        height: width
        radius: width / 2
        color: Theme.elevatedColor
        border.color: Theme.dividerColor

        BusyIndicator {
            id: indicator
            objectName: "refreshIndicator"
            anchors.centerIn: parent
            running: parent.visible
            Accessible.name: qsTr("Refreshing")
        }
    }
}

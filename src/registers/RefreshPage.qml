pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace

// A scrolling page of sections whose pull-down refreshes the workspace: the
// indicator shows until the refresh has returned. Children go into a column
// with `spacing` between them.
Flickable {
    id: page

    property Workspace workspace
    property alias spacing: column.spacing
    default property alias content: column.data
    readonly property bool refreshing: refresher.running

    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 2 * Theme.spacing
    boundsBehavior: Flickable.DragOverBounds
    ScrollBar.vertical: TarvelScrollBar {}
    onDragEnded: if (verticalOvershoot < -Theme.minimumTapSize * 1.5) refresher.run()

    ForceRefresh {
        id: refresher
        workspace: page.workspace
    }

    ColumnLayout {
        id: column
        x: Theme.spacingLarge
        y: Theme.spacing
        width: page.width - 2 * Theme.spacingLarge
        spacing: Theme.spacing

        BusyIndicator {
            objectName: "refreshIndicator"
            running: refresher.running
            visible: running
            Layout.alignment: Qt.AlignHCenter
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace

// A record row that opens something when tapped: the record's summary on
// the card colour, padded 7 above and below, with a divider under it.
AbstractButton {
    id: link

    property Workspace workspace
    property string entity
    required property var record
    property bool divider: true
    signal checkSyncCentre()

    implicitWidth: link.contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: Math.max(Theme.minimumTapSize, link.contentItem.implicitHeight + topPadding + bottomPadding)
    leftPadding: Theme.spacingLarge
    rightPadding: Theme.spacingLarge
    topPadding: 7 + Theme.spacingTight
    bottomPadding: 7 + Theme.spacingTight
    Accessible.role: Accessible.Button
    Accessible.name: (link.contentItem as RecordRow).title

    contentItem: RecordRow {
        workspace: link.workspace
        entity: link.entity
        record: link.record
        onCheckSyncCentre: link.checkSyncCentre()
    }
    background: Rectangle {
        color: link.down ? Theme.dividerColor : Theme.cardColor
        Rectangle {
            visible: link.divider
            height: 1
            color: Theme.dividerColor
            anchors {
                left: parent.left
                right: parent.right
                bottom: parent.bottom
                leftMargin: Theme.spacingLarge
            }
        }
        FocusRing {}
    }
}

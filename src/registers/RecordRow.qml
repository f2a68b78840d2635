pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.Registers

// One record's summary wherever records are listed: the title with the
// status chip, the site's address, progress and plans or the record's column
// and site lines, and the demonstration and pending markers. A column of
// rows each as wide as the row, not a layout of layouts: a wrapped line in a
// layout nested in another has them place each other again without end.
Column {
    id: recordRow

    property Workspace workspace
    property string entity
    property var record: ({})
    readonly property string title: lines.title
    // The pending marker's link was followed.
    signal checkSyncCentre()

    spacing: 5

    RecordRowController {
        id: lines
        workspace: recordRow.workspace
        entity: recordRow.entity
        // QJsonObject, which the engine converts but Qt 6.4's qmltypes do not declare.
        row: recordRow.record // qmllint disable type
    }

    // The title beside the chip, or above it at the accessibility sizes.
    RowLayout {
        spacing: Theme.spacingSmall
        width: recordRow.width

        TarvelText {
            objectName: "rowTitle"
            text: lines.title
            size: Theme.headlineSize
            semiBold: true
            Layout.fillWidth: true
        }
        StatusLabel {
            text: lines.status
            visible: text !== "" && !Theme.accessibilityText
            Layout.alignment: Qt.AlignRight | Qt.AlignTop
        }
    }
    StatusLabel {
        text: lines.status
        visible: text !== "" && Theme.accessibilityText
    }

    TarvelText {
        text: lines.address
        size: Theme.footnoteSize
        color: Theme.mutedColor
        visible: lines.isSite && text !== ""
        width: recordRow.width
    }
    GridLayout {
        visible: lines.isSite
        columns: Theme.accessibilityText ? 1 : 2
        rowSpacing: 4
        columnSpacing: Theme.spacingSmall
        width: recordRow.width

        TarvelText {
            text: lines.progressText
            size: Theme.footnoteSize
            color: Theme.mutedColor
            Layout.fillWidth: true
        }
        TarvelText {
            text: lines.hoursText
            size: Theme.footnoteSize
            color: Theme.mutedColor
        }
    }
    TarvelText {
        objectName: "rowPlans"
        text: lines.plansText
        size: Theme.captionSize
        semiBold: lines.planCount > 0
        color: lines.planCount > 0 ? Theme.accentTint : Theme.mutedColor
        visible: lines.isSite
        width: recordRow.width
    }

    TarvelText {
        objectName: "rowColumns"
        text: lines.columnLine
        size: Theme.footnoteSize
        color: Theme.mutedColor
        visible: !lines.isSite
        width: recordRow.width
    }
    TarvelText {
        text: lines.siteLine
        size: Theme.captionSize
        color: Theme.mutedColor
        visible: !lines.isSite && text !== ""
        width: recordRow.width
    }
    TarvelText {
        objectName: "demoMarker"
        text: qsTr("Demonstration record")
        size: Theme.caption2Size
        semiBold: true
        color: Theme.accentTint
        visible: lines.demo
        width: recordRow.width
    }
    PendingMarker {
        visible: lines.pending
        width: recordRow.width
        onCheckSyncCentre: recordRow.checkSyncCentre()
    }
}

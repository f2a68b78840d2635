pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.SyncCentre

// A saved work-area handover reopened on the current plan: opens the plan,
// then the work-area editor over it; closing the editor returns to the review.
TarvelScreen {
    id: screen

    required property Workspace workspace
    property string submissionId

    objectName: "MapSubmissionCorrection"
    title: qsTr("Correct handover")

    MapSubmissionCorrectionController {
        id: correction
        workspace: screen.workspace
        navigation: screen.navigation
        submissionId: screen.submissionId
    }

    Component.onCompleted: correction.loadPlan()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacingLarge
        spacing: Theme.spacing

        ErrorMessage {
            message: correction.error
        }
        RowLayout {
            objectName: "openingPlan"
            visible: correction.error === "" && !correction.loaded
            spacing: Theme.spacingSmall
            Layout.fillWidth: true

            BusyIndicator {
                running: parent.visible
                implicitWidth: Theme.minimumTapSize
                implicitHeight: Theme.minimumTapSize
            }
            TarvelText {
                text: qsTr("Opening current plan…")
                color: Theme.mutedColor
                Layout.fillWidth: true
            }
        }
        TarvelText {
            objectName: "planTitle"
            visible: correction.loaded
            text: correction.planTitle
            semiBold: true
            Layout.fillWidth: true
        }
        Item {
            Layout.fillHeight: true
        }
    }
}

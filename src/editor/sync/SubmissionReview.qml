pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.Registers
import Pellard.SyncCentre

// One queued submission under review: why it waits, its saved entries, and
// the corrections (against the current record, re-entered, a photograph
// linked to another record, a handover on the current plan).
TarvelScreen {
    id: screen

    required property Workspace workspace
    property string submissionId

    objectName: "SubmissionReview"
    title: qsTr("Review work")

    SubmissionReviewController {
        id: review
        workspace: screen.workspace
        navigation: screen.navigation
        submissionId: screen.submissionId
    }

    Flickable {
        id: list
        objectName: "reviewList"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * Theme.spacing
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: TarvelScrollBar {}

        ColumnLayout {
            id: column
            x: Theme.spacingLarge
            y: Theme.spacing
            width: list.width - 2 * Theme.spacingLarge
            spacing: Theme.spacing

            TarvelSection {
                title: qsTr("Needs your review")

                TarvelText {
                    objectName: "reviewError"
                    visible: text !== ""
                    text: review.submissionError
                    Layout.fillWidth: true
                }
                TarvelText {
                    objectName: "outcomeUnknown"
                    visible: review.outcomeUnknown
                    text: qsTr("We could not confirm whether this work was saved. Reconnect and retry this submission first. Creating another could duplicate the work.")
                    size: Theme.calloutSize
                    semiBold: true
                    Layout.fillWidth: true
                }
                TarvelText {
                    text: qsTr("Compare your saved entries with the current record before making a correction. Retry sends the same submission and version.")
                    size: Theme.footnoteSize
                    color: Theme.mutedColor
                    Layout.fillWidth: true
                }
            }

            TarvelSection {
                objectName: "savedEntries"
                title: qsTr("Your saved entries")

                Repeater {
                    model: review.entries
                    delegate: InfoRow {
                        required property string key
                        required title
                        required value
                        objectName: "entry:" + key
                    }
                }
            }

            TarvelSection {
                visible: review.showsHandoverCorrection

                TarvelTextButton {
                    objectName: "correctHandover"
                    text: qsTr("Review and correct handover")
                    enabled: !review.busy
                    onClicked: review.correctHandover()
                }
            }

            TarvelSection {
                objectName: "photoRelink"
                visible: review.showsPhotoRelink
                title: qsTr("Correct the linked record")

                TarvelChoiceMenu {
                    objectName: "replacementRecord"
                    title: qsTr("Replacement record")
                    choices: review.photoChoices
                    selection: review.photoParent
                    onChosen: id => review.photoParent = id
                }
                TarvelTextButton {
                    objectName: "relinkPhoto"
                    Layout.fillWidth: true
                    text: qsTr("Create corrected photo submission")
                    enabled: review.photoParent !== "" && !review.busy
                    onClicked: review.relinkPhoto()
                }
                TarvelText {
                    text: qsTr("The original image and submission are retained until you explicitly discard them.")
                    size: Theme.footnoteSize
                    Layout.fillWidth: true
                }
            }

            ErrorMessage {
                message: review.error
            }

            TarvelSection {
                objectName: "currentRecord"
                visible: review.showsCurrentRecord
                title: qsTr("Current record")

                NavigationLink {
                    objectName: "openCurrentRecord"
                    text: qsTr("Open current record")
                    onClicked: review.openCurrentRecord()
                }
                TarvelTextButton {
                    objectName: "reviewAgainstCurrent"
                    // Across the section: the long label wraps at a large text.
                    Layout.fillWidth: true
                    visible: review.canReviewAgainstCurrent
                    text: qsTr("Review and correct against this version")
                    enabled: !review.busy
                    onClicked: review.reviewAgainstCurrent()
                }
            }

            TarvelSection {
                visible: review.canCreateCorrected

                TarvelTextButton {
                    objectName: "createCorrected"
                    text: qsTr("Create corrected submission")
                    enabled: !review.busy
                    onClicked: review.createCorrected()
                }
            }

            TarvelText {
                text: qsTr("Once the correction is confirmed, discard the rejected submission in Sync Centre. The original remains until you discard it.")
                size: Theme.footnoteSize
                color: Theme.mutedColor
                Layout.fillWidth: true
            }
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Photos
import Pellard.Editor

// The diary's "Review & submit" stage: the summary of the whole diary, its
// crew, work activities and new photographs, the notes on what counts, and
// the button that submits it (or retries a posting that stopped part way).
TarvelSection {
    id: stage

    required property RecordEditor editor
    readonly property DiaryReview review: stage.editor.review

    objectName: "diaryReview"
    title: qsTr("Review this diary")

    // The lists are made only while the stage is shown: a hidden section is
    // sized by its content, and rows sized by the section would chase it.

    Repeater {
        model: stage.visible ? stage.review.summary : null
        delegate: InfoRow {
            required title
            required value
        }
    }
    Repeater {
        model: stage.visible ? stage.review.crewLines : null
        delegate: TarvelText {
            required property string modelData
            text: modelData
            size: Theme.subheadlineSize
            Layout.fillWidth: true
        }
    }
    Repeater {
        model: stage.visible ? stage.review.activities : null
        delegate: ColumnLayout {
            id: activity

            required property string line
            required property string notes

            spacing: Theme.spacingTight
            Layout.fillWidth: true

            TarvelText {
                text: activity.line
                size: Theme.subheadlineSize
                Layout.fillWidth: true
            }
            TarvelText {
                text: activity.notes
                size: Theme.footnoteSize
                Layout.fillWidth: true
            }
        }
    }
    Repeater {
        model: stage.visible ? stage.editor.photos.rows : null
        delegate: ColumnLayout {
            id: photo

            required property var image
            required property bool hasImage
            required property string caption

            visible: photo.hasImage
            spacing: Theme.spacingTight
            Layout.fillWidth: true

            PhotoFrame {
                image: photo.image
                Accessible.role: Accessible.Graphic
                Accessible.name: photo.caption
                // Fitted within the width and 100 high, at the leading edge.
                readonly property real fit: Math.min(1, 100 / Math.max(1, implicitHeight), stage.width / Math.max(1, implicitWidth))
                Layout.preferredWidth: implicitWidth * fit
                Layout.preferredHeight: implicitHeight * fit
            }
            TarvelText {
                text: photo.caption
                size: Theme.footnoteSize
                Layout.fillWidth: true
            }
        }
    }
    TarvelText {
        objectName: "submittedDiaryWarning"
        visible: stage.review.showsSubmittedWarning
        text: qsTr("Saving changes replaces this diary’s attendance and production and resets its attendance approvals. Check actual dates, hours and quantities.")
        size: Theme.subheadlineSize
        semiBold: true
        Layout.fillWidth: true
    }
    TarvelText {
        text: qsTr("Drafts do not count towards actuals. Attendance and completed work count when confirmed. Photos are confirmed separately.")
        size: Theme.footnoteSize
        color: Theme.mutedColor
        Layout.fillWidth: true
    }
    TarvelPrimaryButton {
        objectName: "submitDiary"
        text: stage.review.submitLabel
        enabled: stage.review.submitEnabled
        busy: stage.editor.busy
        Layout.fillWidth: true
        onClicked: stage.editor.submit()
    }
}

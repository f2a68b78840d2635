pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Safety
import Pellard.TechnicianStore
import Pellard.TechnicianField

// "Record visit": the technician's site diary of one visit. Everything typed
// is kept on the device; the bar below saves a draft to the server or submits
// the diary through the worker's queue.
TarvelScreen {
    id: screen

    required property TechnicianWorkspace workspace
    // The diary to edit (empty for a new visit) and whether it opens in quick mode.
    property var source: ({})
    property bool quick: false
    readonly property TechnicianDiaryController model: diary

    // The editor saved and closed itself (after a device save or a submission).
    signal closed()

    objectName: "TechnicianDiaryEditor"
    title: qsTr("Record visit")
    leadingItems: [
        TarvelBarButton {
            objectName: "saveOnDevice"
            compactSymbol: "tray.and.arrow.down"
            text: diary.deviceSaving ? qsTr("Saving…") : qsTr("Save on device & close")
            enabled: !diary.busy && !diary.photoQueue.photoPreparing && !diary.deviceSaving
            onClicked: diary.saveOnDevice()
        }
    ]

    Component.onCompleted: diary.load()

    // A refused save brings the first field with an error into view, once the
    // form has laid out the sections it may have opened; a refusal that no
    // field explains shows beside the buttons, scrolled into view with them.
    Connections {
        target: diary
        function onFieldErrorsChanged() {
            if (diary.firstErrorSection !== "")
                revealTimer.restart()
        }
        function onSaveErrorChanged() {
            if (diary.saveError !== "" && diary.firstErrorSection === "")
                reach.reveal(saveErrorLine)
        }
    }
    Timer {
        id: revealTimer
        interval: 100
        onTriggered: {
            const target = ({supervisor: supervisorField, photos: photoSection, crew: crewSection,
                             activities: workSection})[diary.firstErrorSection]
            if (target)
                scroller.contentY = Math.max(0, Math.min(target.mapToItem(column, 0, 0).y + column.y - Theme.spacingLarge,
                                                         scroller.contentHeight - scroller.height))
        }
    }

    TechnicianDiaryController {
        id: diary
        workspace: screen.workspace
        source: screen.source
        quick: screen.quick
        onFinished: {
            if (screen.navigation)
                screen.navigation.pop()
            screen.closed()
        }
    }

    // "SWMS & JSA": the diary's safety review, read-only while a save runs or
    // a submission of this diary waits unconfirmed.
    TarvelSheet {
        id: safetySheet
        objectName: "diarySafetySheet"
        title: qsTr("SWMS & JSA")
        closeText: qsTr("Done")

        Flickable {
            id: safetyScroller
            clip: true
            contentWidth: width
            contentHeight: safetyEditor.implicitHeight + 2 * Theme.spacingLarge
            implicitHeight: contentHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: TarvelScrollBar {}
            Layout.fillWidth: true
            Layout.fillHeight: true

            DiarySafetyEditor {
                id: safetyEditor
                objectName: "diarySafetyEditor"
                x: Theme.spacingLarge
                y: Theme.spacingLarge
                width: Math.max(0, safetyScroller.width - 2 * Theme.spacingLarge)
                enabled: !diary.busy && !diary.locked
                review: diary.safety.safetyReview
                project: diary.projectID
                options: diary.safety.safetyOptions
                supported: diary.safety.hasSafetyOptions
                reader: diary.safety.safetyReader
                onEdited: review => diary.safety.safetyReview = review
            }
        }
    }

    component Heading: TarvelText {
        size: Theme.headlineSize
        semiBold: true
        Layout.fillWidth: true
    }
    component Caption: TarvelText {
        size: Theme.footnoteSize
        color: Theme.mutedColor
        Layout.fillWidth: true
    }

    // The form and the slot of the pinned bar are anchored, not laid out: a
    // layout that is placing its items when the bar leaves the slot (the
    // window or the text size changed) keeps the slot's old height.
    Item {
        anchors.fill: parent

        Flickable {
            id: scroller
            objectName: "diaryForm"
            clip: true
            contentWidth: width
            contentHeight: column.y + column.implicitHeight + Theme.spacingLarge + scrollSlot.height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: TarvelScrollBar {}
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: pinnedSlot.top

            ScrollIntoView {
                id: reach
                view: scroller
            }

            // Why nothing can be typed: a submission of this diary waits. Kept
            // out of the disabled form, so it reads as it should.
            TarvelText {
                id: lockedNote
                objectName: "diaryLockedReason"
                x: Theme.spacingLarge
                y: Theme.spacingLarge
                width: column.width
                visible: diary.locked
                text: diary.lockedReason
            }

            ColumnLayout {
                id: column
                x: Theme.spacingLarge
                y: Theme.spacingLarge + (lockedNote.visible ? lockedNote.implicitHeight + Theme.spacingLarge : 0)
                width: Math.max(0, scroller.width - 2 * Theme.spacingLarge)
                spacing: Theme.spacingLarge
                enabled: !diary.locked

                TarvelSection {
                    objectName: "comparisonSection"
                    title: qsTr("Compare with the changed server record")
                    visible: diary.comparison.showsComparison

                    TarvelText { text: diary.comparison.serverNotes; Layout.fillWidth: true }
                    TarvelText { text: diary.comparison.yourNotes; Layout.fillWidth: true }
                    TarvelTextButton {
                        id: serverToggle
                        property bool expanded: false
                        objectName: "serverRecordToggle"
                        Layout.fillWidth: true
                        text: (expanded ? "▾ " : "▸ ") + qsTr("Server crew and activities")
                        onClicked: expanded = !expanded
                    }
                    TarvelText {
                        objectName: "serverRecordJson"
                        text: diary.comparison.serverJson
                        size: Theme.footnoteSize
                        wrapMode: Text.WrapAnywhere
                        visible: serverToggle.expanded
                        Layout.fillWidth: true
                    }
                    TarvelTextButton {
                        objectName: "applyReviewedChanges"
                        Layout.fillWidth: true
                        text: qsTr("Apply my reviewed changes to this version")
                        visible: diary.comparison.serverIsDraft
                        onClicked: diary.comparison.applyReviewedChanges()
                    }
                    TarvelText {
                        text: qsTr("This diary has been submitted. Ask management to amend it.")
                        visible: !diary.comparison.serverIsDraft
                        Layout.fillWidth: true
                    }
                }

                TarvelSection {
                    title: qsTr("Visit")

                    TarvelDatePicker {
                        objectName: "workDate"
                        label: qsTr("Work date")
                        value: diary.date
                        onEdited: value => { if (value !== "") diary.setDate(value) }
                    }
                    Heading {
                        objectName: "diarySiteName"
                        text: diary.siteName
                    }
                    TarvelText {
                        objectName: "fieldDraftStatus"
                        text: diary.saveStatus
                        size: Theme.caption2Size
                        color: Theme.mutedColor
                        Layout.fillWidth: true
                    }
                    TarvelTextField {
                        id: supervisorField
                        objectName: "diarySupervisor"
                        label: qsTr("Supervisor")
                        text: diary.supervisor
                        error: diary.supervisorError
                        onEdited: text => diary.setText("supervisor", text)
                    }
                    DiaryNoteField {
                        objectName: "fieldDiaryNotes"
                        label: qsTr("Site notes")
                        accessibleName: qsTr("Site notes")
                        minimumHeight: 88
                        text: diary.conditions
                        onEdited: text => diary.setText("conditions", text)
                    }
                }

                TarvelSection {
                    title: qsTr("Site safety")

                    AbstractButton {
                        objectName: "diarySiteSafety"
                        onClicked: safetySheet.open()
                        implicitHeight: Math.max(Theme.minimumTapSize, implicitContentHeight)
                        Layout.fillWidth: true
                        Accessible.role: Accessible.Link
                        Accessible.name: qsTr("SWMS & JSA")
                        contentItem: ColumnLayout {
                            spacing: Theme.spacingTight
                            Heading { text: qsTr("SWMS & JSA") }
                            Caption { objectName: "diarySafetyCounts"; text: diary.safety.safetyLabel }
                        }
                        background: Item { FocusRing {} }
                    }
                }

                DiaryPhotoSection {
                    id: photoSection
                    diary: diary
                    revealIn: reach
                }

                TarvelSection {
                    TarvelTextButton {
                        objectName: "toggleFullMode"
                        Layout.fillWidth: true
                        text: diary.fullMode ? qsTr("Hide crew and work details") : qsTr("Add crew and work details")
                        onClicked: diary.toggleFullMode()
                    }
                }

                DiaryCrewSection {
                    id: crewSection
                    diary: diary
                    visible: diary.fullMode
                }

                DiaryWorkSection {
                    id: workSection
                    diary: diary
                    visible: diary.fullMode
                }

                TarvelSection {
                    objectName: "conditionsSection"

                    TarvelTextButton {
                        objectName: "conditionsToggle"
                        Layout.fillWidth: true
                        text: (diary.extraDetails ? "▾ " : "▸ ") + qsTr("Conditions and handover")
                        onClicked: diary.extraDetails = !diary.extraDetails
                    }
                    Repeater {
                        model: diary.extraDetails ? diary.conditionRows : null
                        delegate: DiaryNoteField {
                            id: condition
                            required property string key
                            required property string value
                            required label
                            objectName: "condition-" + condition.key
                            text: condition.value
                            onEdited: text => diary.setText(condition.key, text)
                        }
                    }
                    TarvelText {
                        objectName: "previousHandover"
                        text: qsTr("Previous handover: %1").arg(diary.previousHandover)
                        visible: diary.extraDetails && diary.previousHandover !== ""
                        Layout.fillWidth: true
                    }
                    TarvelTextButton {
                        objectName: "copyPreviousHandover"
                        Layout.fillWidth: true
                        text: qsTr("Copy previous handover into notes")
                        visible: diary.extraDetails && diary.previousHandover !== ""
                        onClicked: diary.copyPreviousHandover()
                    }
                }
            }

            // Where the bar sits while it scrolls with the form: under the
            // last section, the form's full width.
            Item {
                id: scrollSlot
                y: column.y + column.implicitHeight + Theme.spacingLarge
                width: scroller.width
                height: screen.barPinned ? 0 : diaryBar.height
            }
        }

        // Where the bar sits while it is pinned below the form.
        Item {
            id: pinnedSlot
            height: screen.barPinned ? diaryBar.height : 0
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }
    }

    // With what the window pins around the screen's content (its bars), at most about
    // a third of the window: a taller bar (the largest text in a small
    // window) scrolls with the form, under its last section. Its width is the
    // window's in both places, so its height does not depend on where it sits.
    // The bar is measured without the sentence of a refused save: that
    // sentence never unpins it, which would take the bar, its buttons and the
    // sentence out of sight as the form scrolls to the first field in error.
    readonly property bool barPinned: pinning.pinned
    PinnedShare {
        id: pinning
        page: screen.Window.height > 0 ? screen.Window.height : screen.height
        parts: diaryBar.implicitHeight - (saveErrorLine.visible ? saveErrorLine.implicitHeight + bar.spacing : 0)
               + Math.max(0, screen.Window.height - screen.contentItem.height)
    }

    Rectangle {
        id: diaryBar
        objectName: "diaryBar"
        parent: screen.barPinned ? pinnedSlot : scrollSlot
        width: scroller.width
        height: implicitHeight
        color: Theme.surfaceColor
        implicitHeight: bar.implicitHeight + 2 * Theme.spacingSmall

        // A column whose rows take its width: wrapped texts in nested
        // layouts place each other again without end.
        Column {
            id: bar
            x: Theme.spacingLarge
            y: Theme.spacingSmall
            width: parent.width - 2 * Theme.spacingLarge
            spacing: Theme.spacingSmall

            Caption {
                objectName: "diaryTotals"
                width: bar.width
                text: diary.totalsLine
                horizontalAlignment: Text.AlignHCenter
            }
            RowLayout {
                width: bar.width
                spacing: 12
                enabled: diary.canSave

                TarvelSecondaryButton {
                    objectName: "saveDraft"
                    text: qsTr("Save draft")
                    onClicked: diary.save(false)
                }
                TarvelPrimaryButton {
                    objectName: "submitDiary"
                    text: diary.submitLabel
                    busy: diary.busy
                    onClicked: diary.save(true)
                }
            }
            // Why a save was refused, beside its buttons.
            ErrorMessage {
                id: saveErrorLine
                objectName: "submissionError"
                width: bar.width
                message: diary.saveError
            }
            Caption {
                width: bar.width
                text: qsTr("Save draft sends a draft to the server when connected. Submit diary posts actual work after server confirmation.")
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }
}

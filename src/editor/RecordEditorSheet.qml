pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.Registers
import Pellard.Safety
import Pellard.Editor

// The record editor sheet: the title, Cancel and the save button, the error
// line, the record's fields, the sections of particular modules (diary notes
// and safety, the repeat block of a new planned visit), the version being
// edited and the confirmation note. It closes only through its own answers:
// the leave dialog, a finished save or a change of company.
Popup {
    id: sheet

    property Workspace workspace
    property Navigation navigation
    property editorDestination destination
    readonly property RecordEditor editor: editorState
    readonly property bool largeText: Theme.accessibilityText

    objectName: "RecordEditor"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 2 * Theme.spacingExtraLarge : 640, 760)
    height: parent ? parent.height - 2 * Theme.spacingExtraLarge : 600
    modal: true
    Overlay.modal: TarvelBackdrop {}
    padding: 0
    closePolicy: Popup.NoAutoClose

    background: Rectangle {
        color: Theme.canvasColor
        radius: Theme.cardRadius
        border.color: Theme.dividerColor
        clip: true
    }

    RecordEditor {
        id: editorState
        workspace: sheet.workspace
        destination: sheet.destination
        onClosed: sheet.close()
    }
    Component.onCompleted: editorState.load()

    // A new stage starts with the stage chips at the top of the form.
    Connections {
        target: editorState
        function onStageChanged() {
            scroller.contentY = Math.max(0, Math.min(diaryTop.mapToItem(form, 0, 0).y + form.y,
                                                     scroller.contentHeight - scroller.height))
        }
        // The refusal's sentence sits above the stage buttons: shown once laid out.
        function onAttendanceRefused() {
            reach.reveal(errorSection)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TarvelBar {
            id: editorBar
            title: editorState.title
            Layout.fillWidth: true
            leadingItems: [
                TarvelBarButton {
                    objectName: "cancelRecord"
                    text: qsTr("Cancel")
                    compactSymbol: "xmark"
                    enabled: !editorState.busy
                    onClicked: editorState.cancel()
                }
            ]
            trailingItems: [
                TarvelBarButton {
                    objectName: "saveRecord"
                    text: editorState.saveLabel
                    compactSymbol: "checkmark"
                    enabled: editorState.saveEnabled
                    onClicked: editorState.save()
                }
            ]
        }

        // The diary's status lines and stage bar stay pinned above and below
        // the form while, with the bar, they take at most a third of the
        // sheet; past that (a small window, the largest text) they scroll with
        // the form, at its top and its foot.
        PinnedShare {
            id: pinning
            page: sheet.height
            parts: editorBar.implicitHeight + (editorState.isDiary ? statusBar.implicitHeight + stageBar.implicitHeight : 0)
        }
        Item {
            id: pinnedTop
            visible: editorState.isDiary && pinning.pinned
            implicitHeight: statusBar.implicitHeight
            Layout.fillWidth: true
        }

        Flickable {
            id: scroller
            objectName: "editorForm"
            clip: true
            contentWidth: width
            contentHeight: form.implicitHeight + 2 * Theme.spacingLarge
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: TarvelScrollBar {}
            Layout.fillWidth: true
            Layout.fillHeight: true

            ScrollIntoView {
                id: reach
                view: scroller
            }

            ColumnLayout {
                id: form
                x: Theme.spacingLarge
                y: Theme.spacingLarge
                width: Math.max(0, scroller.width - 2 * Theme.spacingLarge)
                spacing: Theme.spacingLarge

                Item {
                    id: formTop
                    visible: editorState.isDiary && !pinning.pinned
                    implicitHeight: statusBar.implicitHeight
                    Layout.fillWidth: true
                }

                TarvelSection {
                    id: errorSection
                    objectName: "editorError"
                    visible: editorState.error !== ""
                    ErrorMessage {
                        message: editorState.error
                        Layout.fillWidth: true
                    }
                }

                TarvelEmpty {
                    visible: !editorState.available
                    title: editorState.title
                    message: qsTr("This record type is not available in this version.")
                    symbol: "wrench"
                    Layout.fillWidth: true
                }

                ColumnLayout {
                    spacing: Theme.spacingLarge
                    enabled: editorState.formEnabled
                    visible: editorState.available
                    Layout.fillWidth: true

                    TarvelSection {
                        id: diaryTop
                        objectName: "diaryTop"
                        visible: editorState.isDiary

                        GridLayout {
                            objectName: "stageChips"
                            columns: sheet.largeText ? 1 : 2
                            rowSpacing: Theme.spacingSmall
                            columnSpacing: Theme.spacingSmall
                            Layout.fillWidth: true

                            Repeater {
                                model: editorState.stages
                                delegate: StageChip {}
                            }
                        }
                    }

                    TarvelSection {
                        objectName: "recordFields"
                        title: editorState.sectionTitle
                        visible: !editorState.isDiary || editorState.stage === 0
                        enabled: !editorState.diaryPostPending
                        Repeater {
                            model: editorState.fields
                            delegate: NativeField {
                                editor: editorState
                                revealIn: reach
                            }
                        }
                    }

                    // Made only while shown, as the work stage below.
                    Repeater {
                        model: editorState.isDiary && editorState.stage === 0 ? 1 : 0
                        delegate: ColumnLayout {
                            objectName: "crewStage"
                            enabled: !editorState.diaryPostPending
                            spacing: Theme.spacingLarge
                            Layout.fillWidth: true

                            CrewImport {
                                stage: editorState.crew
                            }
                            Repeater {
                                model: editorState.crew.crewRows
                                delegate: CrewMemberSection {
                                    editor: editorState
                                    stage: editorState.crew
                                }
                            }
                            TarvelSection {
                                TarvelTextButton {
                                    objectName: "addCrewMember"
                                    text: qsTr("Add crew member")
                                    Layout.fillWidth: true
                                    onClicked: editorState.crew.addCrewMember()
                                }
                            }
                        }
                    }

                    // Made only while shown: hidden, its wrapped texts never settle.
                    Repeater {
                        model: editorState.isDiary && editorState.stage === 1 ? 1 : 0
                        delegate: DiaryWorkStage {
                            editor: editorState
                            enabled: !editorState.diaryPostPending
                        }
                    }

                    DiaryPhotoStage {
                        visible: editorState.isDiary && editorState.stage === 2
                        enabled: !editorState.diaryPostPending
                        editor: editorState
                        revealIn: reach
                    }

                    DiarySafetyEditor {
                        objectName: "diarySafety"
                        visible: editorState.isDiary && editorState.stage === 3
                        enabled: !editorState.diaryPostPending
                        // QJsonObject, which the engine converts but Qt 6.4's qmltypes do not declare.
                        review: editorState.safety.review // qmllint disable type
                        project: editorState.safety.project
                        options: editorState.safety.options
                        supported: editorState.safety.supported
                        reader: editorState.safety.reader
                        onEdited: review => editorState.safety.setReview(review)
                    }

                    DiaryReviewStage {
                        visible: editorState.isDiary && editorState.stage === 4
                        editor: editorState
                    }

                    Repeater {
                        model: editorState.inspection.showsInspectionItems ? 1 : 0
                        delegate: InspectionItemsSection {
                            editor: editorState
                        }
                    }

                    TarvelSection {
                        objectName: "repeatVisit"
                        title: qsTr("Repeat visit")
                        visible: editorState.repeat.showsRepeat

                        TarvelToggleRow {
                            objectName: "repeatSwitch"
                            label: qsTr("Repeat visit")
                            checked: editorState.repeat.repeatOn
                            onToggled: checked => editorState.repeat.repeatOn = checked
                        }
                        ColumnLayout {
                            visible: editorState.repeat.repeatOn
                            spacing: Theme.spacingSmall
                            Layout.fillWidth: true

                            FormRow {
                                objectName: "repeatEvery"
                                label: editorState.repeat.repeatEveryText
                                TarvelStepper {
                                    objectName: "repeatInterval"
                                    from: 1
                                    to: 365
                                    value: editorState.repeat.repeatInterval
                                    Accessible.name: editorState.repeat.repeatEveryText
                                    onValueModified: editorState.repeat.repeatInterval = value
                                }
                            }
                            TarvelChoiceMenu {
                                objectName: "repeatUnit"
                                title: qsTr("Interval unit")
                                selection: editorState.repeat.repeatUnit
                                choices: editorState.repeat.repeatUnits
                                onChosen: id => editorState.repeat.repeatUnit = id
                            }
                            TarvelText {
                                text: qsTr("Choose 1 day, 3 days, 1 week, 2 weeks for fortnightly, or 1 calendar month. Monthly visits use the original day or the last day of a shorter month.")
                                size: Theme.footnoteSize
                                color: Theme.mutedColor
                                Layout.fillWidth: true
                            }
                            FormRow {
                                label: editorState.repeat.repeatCountText
                                TarvelStepper {
                                    objectName: "repeatCount"
                                    from: 2
                                    to: 52
                                    value: editorState.repeat.repeatCount
                                    Accessible.name: editorState.repeat.repeatCountText
                                    onValueModified: editorState.repeat.repeatCount = value
                                }
                            }
                            TarvelText {
                                text: qsTr("Each planned visit is saved separately. No timesheets are created.")
                                size: Theme.footnoteSize
                                color: Theme.mutedColor
                                Layout.fillWidth: true
                            }
                        }
                    }

                    TarvelSection {
                        objectName: "versionSection"
                        title: qsTr("Version")
                        visible: editorState.showsVersion
                        TarvelText {
                            objectName: "versionText"
                            text: editorState.versionText
                            size: Theme.captionSize
                            color: Theme.mutedColor
                            Layout.fillWidth: true
                        }
                    }

                    TarvelSection {
                        visible: editorState.showsConfirmationNote
                        TarvelText {
                            objectName: "confirmationNote"
                            text: qsTr("Work counts once confirmed. An encrypted draft stays on this device if you leave or lose connection.")
                            size: Theme.footnoteSize
                            color: Theme.mutedColor
                            Layout.fillWidth: true
                        }
                    }
                }

                Item {
                    id: formFoot
                    visible: editorState.isDiary && !pinning.pinned
                    implicitHeight: stageBar.implicitHeight
                    Layout.fillWidth: true
                }
            }
        }

        DiaryKeyboardDone {
            active: editorState.isDiary && editorState.stage === 3
        }

        Item {
            id: pinnedFoot
            visible: editorState.isDiary && pinning.pinned
            implicitHeight: stageBar.implicitHeight
            Layout.fillWidth: true
        }
    }

    // The diary's status lines, in their pinned place or at the form's top.
    Rectangle {
        id: statusBar
        parent: pinning.pinned ? pinnedTop : formTop
        width: parent ? parent.width : 0
        visible: editorState.isDiary
        color: Theme.surfaceColor
        radius: pinning.pinned ? 0 : Theme.cardRadius
        implicitHeight: statusLines.implicitHeight + 2 * Theme.spacingSmall

        Column {
            id: statusLines
            x: Theme.spacingLarge
            y: Theme.spacingSmall
            width: parent.width - 2 * Theme.spacingLarge
            spacing: 4
            enabled: editorState.formEnabled

            TarvelText {
                objectName: "diarySaveStatus"
                width: parent.width
                text: editorState.status.line
                size: Theme.footnoteSize
                semiBold: true
            }
            TarvelText {
                objectName: "diaryTotals"
                width: parent.width
                text: editorState.status.totals
                size: Theme.footnoteSize
            }
        }
    }

    // The stage bar, pinned below the form or at its foot.
    Rectangle {
        id: stageBar
        objectName: "stageBar"
        parent: pinning.pinned ? pinnedFoot : formFoot
        width: parent ? parent.width : 0
        visible: editorState.isDiary
        enabled: !editorState.busy && editorState.initialised && !editorState.showRestore
        color: Theme.surfaceColor
        implicitHeight: stageButtons.implicitHeight + 2 * Theme.spacingSmall

        Rectangle {
            visible: pinning.pinned
            width: parent.width
            height: 1
            color: Theme.dividerColor
        }
        RowLayout {
            id: stageButtons
            x: Theme.spacingLarge
            y: Theme.spacingSmall
            width: parent.width - 2 * Theme.spacingLarge

            StageButton {
                objectName: "previousStage"
                text: qsTr("Previous")
                visible: editorState.stage > 0
                onClicked: editorState.stage = editorState.stage - 1
            }
            Item {
                Layout.minimumWidth: 12
                Layout.fillWidth: true
            }
            StageButton {
                objectName: "nextStage"
                text: qsTr("Next")
                visible: editorState.stage < 4
                onClicked: editorState.stage = editorState.stage + 1
            }
        }
    }

    component StageButton: TarvelTextButton {
        semiBold: true
        size: Theme.bodySize
        color: Theme.accentTint
        Layout.minimumWidth: 80
        Layout.minimumHeight: 44
    }

    component CrewImport: TarvelSection {
        id: crew

        required property DiaryCrew stage

        objectName: "crewImport"
        title: qsTr("Attendance · actual hours")

        TarvelText {
            text: qsTr("Report date is the actual visit date. Import from any planned date, then confirm actual start, finish and breaks. The schedule stays unchanged. Record each worked day separately for a multi-day visit.")
            size: Theme.footnoteSize
            Layout.fillWidth: true
        }
        TarvelDatePicker {
            objectName: "plannedCrewDate"
            label: qsTr("Planned crew date")
            value: crew.stage.crewSourceDate
            Layout.fillWidth: true
            onEdited: value => crew.stage.crewSourceDate = value
        }
        TarvelTextButton {
            objectName: "importScheduledCrew"
            text: qsTr("Import scheduled crew")
            Layout.fillWidth: true
            onClicked: crew.stage.previewCrew("schedule")
        }
        TarvelTextButton {
            objectName: "reusePreviousCrew"
            text: qsTr("Reuse previous crew")
            visible: crew.stage.hasPreviousVisit
            Layout.fillWidth: true
            onClicked: crew.stage.previewCrew("previous")
        }
        ColumnLayout {
            objectName: "crewPreview"
            visible: crew.stage.crewPreviewShown
            spacing: Theme.spacingSmall
            Layout.fillWidth: true

            TarvelText {
                objectName: "crewPreviewSource"
                text: crew.stage.crewPreviewSourceLine
                size: Theme.footnoteSize
                Layout.fillWidth: true
            }
            TarvelText {
                objectName: "crewPreviewCounts"
                text: crew.stage.crewPreviewCountLine
                size: Theme.subheadlineSize
                semiBold: true
                Layout.fillWidth: true
            }
            TarvelText {
                objectName: "crewPreviewEmpty"
                visible: crew.stage.crewPreviewEmpty
                text: qsTr("No crew scheduled for this planned date. Choose another date or add people manually.")
                size: Theme.footnoteSize
                Layout.fillWidth: true
            }
            Repeater {
                model: crew.stage.crewPreviewLines
                delegate: TarvelText {
                    required property string modelData
                    text: modelData
                    size: Theme.footnoteSize
                    Layout.fillWidth: true
                }
            }
            TarvelText {
                objectName: "crewPreviewSplit"
                visible: text !== ""
                text: crew.stage.crewPreviewSplitLine
                size: Theme.footnoteSize
                color: Theme.accentTint
                Layout.fillWidth: true
            }
            TarvelTextButton {
                objectName: "addScheduledPeople"
                text: qsTr("Add scheduled people")
                enabled: crew.stage.crewPreviewLines.length > 0
                Layout.fillWidth: true
                onClicked: crew.stage.addPreviewedCrew()
            }
        }
        TarvelText {
            text: qsTr("Activity hours divide the attendance hours; they do not add labour cost.")
            size: Theme.footnoteSize
            color: Theme.mutedColor
            Layout.fillWidth: true
        }
    }

    component CrewMemberSection: TarvelSection {
        id: member

        required property RecordEditor editor
        required property DiaryCrew stage
        required property int index
        required property string employee
        required property string start
        required property string finish
        required property string breakMinutes
        required property bool needsEmployee
        required property bool shiftHint

        objectName: "crewMember" + member.index
        title: qsTr("Crew member ") + (member.index + 1)

        TarvelChoiceMenu {
            title: qsTr("Employee")
            selection: member.employee
            choices: member.stage.employeeChoices
            Layout.fillWidth: true
            onChosen: id => member.editor.setRowFieldText("attendance", member.index, "employee_id", id)
        }
        TarvelTimePicker {
            label: qsTr("Start")
            value: member.start
            Layout.fillWidth: true
            onEdited: value => member.editor.setRowFieldText("attendance", member.index, "start_time", value)
        }
        TarvelTimePicker {
            label: qsTr("Finish")
            value: member.finish
            Layout.fillWidth: true
            onEdited: value => member.editor.setRowFieldText("attendance", member.index, "finish_time", value)
        }
        FormRow {
            label: qsTr("Unpaid breaks · min")
            TarvelTextField {
                objectName: "crewBreak" + member.index
                placeholderText: qsTr("Minutes")
                text: member.breakMinutes
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                input.horizontalAlignment: TextInput.AlignRight
                Layout.fillWidth: true
                onEdited: text => member.editor.setRowFieldText("attendance", member.index, "break_minutes", text)
            }
        }
        TarvelText {
            visible: member.needsEmployee
            text: qsTr("Choose an employee.")
            size: Theme.captionSize
            color: Theme.dangerColor
            Layout.fillWidth: true
        }
        TarvelText {
            visible: member.shiftHint
            text: qsTr("Finish must follow start, with breaks shorter than the shift.")
            size: Theme.captionSize
            color: Theme.dangerColor
            Layout.fillWidth: true
        }
        TarvelTextButton {
            text: qsTr("Remove crew member")
            color: Theme.dangerColor
            Layout.fillWidth: true
            onClicked: member.stage.removeCrewMember(member.index)
        }
    }

    component StageChip: Button {
        id: chip

        required property int index
        required property string modelData
        readonly property bool current: editorState.stage === chip.index

        objectName: "stageChip" + chip.index
        flat: true
        checkable: false
        leftPadding: 10
        rightPadding: 10
        topPadding: Theme.spacingSmall
        bottomPadding: Theme.spacingSmall
        implicitHeight: Math.max(44, contentItem.implicitHeight + topPadding + bottomPadding)
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        Layout.minimumWidth: 10
        Accessible.name: (chip.index + 1) + ". " + chip.modelData
        Accessible.selected: chip.current
        onClicked: editorState.stage = chip.index

        contentItem: TarvelText {
            text: (chip.index + 1) + ". " + chip.modelData
            size: Theme.footnoteSize
            semiBold: chip.current
            color: chip.current ? Theme.onInkColor : Theme.accentTint
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 6
            color: chip.current ? Theme.brandColor : Qt.rgba(Theme.accentTint.r, Theme.accentTint.g, Theme.accentTint.b, 0.08)
        }
    }

    // A question only its answers close.
    component Choice: TarvelDialog {
        closePolicy: Popup.NoAutoClose
    }

    Choice {
        objectName: "restorePrompt"
        title: qsTr("Restore your device draft?")
        message: qsTr("This unfinished form has not been posted to the server. Restoring it retains the version you originally edited.")
        visible: sheet.opened && editorState.showRestore

        DialogAnswer {
            objectName: "restoreDraft"
            text: qsTr("Restore")
            onClicked: editorState.restoreDeviceDraft()
        }
        DialogAnswer {
            objectName: "discardRestoredDraft"
            text: qsTr("Discard draft")
            color: Theme.dangerColor
            onClicked: editorState.discardRestoredDraft()
        }
    }

    Choice {
        objectName: "leaveDialog"
        title: qsTr("Leave this form?")
        visible: sheet.opened && editorState.showClose

        DialogAnswer {
            objectName: "keepDraftAndClose"
            text: qsTr("Keep encrypted draft & close")
            onClicked: editorState.keepDraftAndClose()
        }
        DialogAnswer {
            objectName: "discardDeviceDraft"
            text: qsTr("Discard device draft")
            color: Theme.dangerColor
            onClicked: editorState.discardDraftAndClose()
        }
        DialogAnswer {
            objectName: "continueEditing"
            text: qsTr("Continue editing")
            semiBold: true
            onClicked: editorState.continueEditing()
        }
    }
}

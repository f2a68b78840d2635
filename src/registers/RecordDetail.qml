pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Photos
import Pellard.Registers
import Pellard.Workspace

// The page of one record of any module: its header, fields and recorded
// position, the module's own sections (site overview, safety record, diary,
// inspection results, material ledger, photo evidence, source diary) and the
// record's actions. Everything shown comes from the controller, which follows
// the workspace; a record that is gone shows "Record unavailable".
TarvelScreen {
    id: page

    property Workspace workspace
    property string entity
    property string recordId
    // The page of a site, supplied by the application (WorkspaceRoutes).
    property Component siteOverview
    readonly property RecordDetailController detail: controller
    // The section that manages a safety record's documents, publications and
    // permits, supplied by the application (it reads `detail.record`).
    property Component safetyRecordSection

    objectName: "RecordDetail"
    title: controller.navigationTitle

    trailingItems: [
        TarvelBarButton {
            objectName: "editRecord"
            text: qsTr("Edit")
            // A crowded bar (the largest text) shows the pencil alone, so
            // the title keeps its room.
            compactSymbol: "square.and.pencil"
            visible: controller.canEdit
            onClicked: controller.editRecord()
        },
        TarvelBarButton {
            objectName: "siteManagementActions"
            text: qsTr("Site actions")
            symbol: "ellipsis"
            visible: controller.canEdit && controller.site
            onClicked: siteMenu.open()

            Menu {
                id: siteMenu
                y: parent.height

                MenuItem {
                    id: deleteSiteItem
                    objectName: "deleteSite"
                    text: qsTr("Delete site")
                    enabled: !controller.busy && controller.online
                    onTriggered: controller.confirmation = true
                    contentItem: TarvelText {
                        text: deleteSiteItem.text
                        color: deleteSiteItem.enabled ? Theme.dangerColor : Theme.mutedColor
                    }
                }
            }
        }
    ]

    RecordDetailController {
        id: controller
        workspace: page.workspace
        entity: page.entity
        recordId: page.recordId
        onDismissRequested: if (page.navigation) page.navigation.pop()
        onEditorRequested: destination => { if (page.navigation) page.navigation.presentEditor(destination) }
        onShowingSitePhotosChanged: showingSitePhotos ? sitePhotosSheet.open() : sitePhotosSheet.close()
        onConfirmationChanged: confirmation ? deleteDialog.open() : deleteDialog.close()
        onReversingChanged: reversing ? reversalDialog.open() : reversalDialog.close()
    }

    TarvelEmpty {
        objectName: "recordUnavailable"
        anchors.fill: parent
        visible: !controller.found
        title: qsTr("Record unavailable")
        message: qsTr("The record was removed or your access changed. Refresh the register.")
        symbol: "doc.questionmark"
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + 24
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: TarvelScrollBar {}

        // The header, then the sections; the sections' own first spacing
        // sets them off the header (or the bar) as far as from each other.
        Column {
            id: column
            width: scroller.width

            // Header: title, status and the demonstration marker.
            Rectangle {
                objectName: "recordHeader"
                visible: controller.found && !controller.site
                color: Theme.inkColor
                width: column.width
                height: headerColumn.implicitHeight + 24

                ColumnLayout {
                    id: headerColumn
                    spacing: 10
                    anchors {
                        left: parent.left
                        right: parent.right
                        verticalCenter: parent.verticalCenter
                        leftMargin: Theme.spacingLarge
                        rightMargin: Theme.spacingLarge
                    }

                    TarvelText {
                        objectName: "recordTitle"
                        text: controller.title
                        size: Theme.largeTitleSize
                        semiBold: true
                        color: Theme.onInkColor
                        Layout.fillWidth: true
                        Accessible.role: Accessible.Heading
                    }
                    StatusLabel {
                        text: controller.status
                    }
                    TarvelText {
                        objectName: "demoMarker"
                        text: qsTr("Fictitious demonstration record")
                        visible: controller.demo
                        size: Theme.captionSize
                        color: Theme.demoFillColor
                        Layout.fillWidth: true
                    }
                }
            }

            ColumnLayout {
                x: Theme.spacingLarge
                width: column.width - 2 * Theme.spacingLarge
                spacing: Theme.spacingLarge

                // Always laid out, so the column is too when its sections
                // come and go all at once.
                Item {
                    Layout.fillWidth: true
                }

                // A site: the site overview takes the place of header and fields.
                Repeater {
                    model: page.siteOverview && controller.found && controller.site ? 1 : 0
                    delegate: page.siteOverview
                }
                TarvelSection {
                    objectName: "pendingSection"
                    visible: controller.found && !controller.site && controller.pending

                    TarvelLabel {
                        text: qsTr("Saved on this device · awaiting server confirmation")
                        symbol: "icloud.and.arrow.up"
                        Layout.fillWidth: true
                    }
                    TarvelTextButton {
                        objectName: "checkSyncCentre"
                        text: qsTr("Check Sync Centre")
                        onClicked: if (page.navigation) page.navigation.open(Destination.SyncCentre)
                    }
                }

                TarvelSection {
                    objectName: "detailsSection"
                    visible: controller.found && !controller.site
                    title: qsTr("Details")

                    Repeater {
                        model: controller.details

                        delegate: Column {
                            id: fieldRow
                            required property string rowId
                            required property string title
                            required property string value
                            required property bool flag

                            objectName: "field_" + rowId
                            spacing: 5
                            // As far apart as the rows of the other sections.
                            topPadding: 3
                            bottomPadding: 3
                            Layout.fillWidth: true

                            InfoRow {
                                width: fieldRow.width
                                visible: !fieldRow.flag
                                title: fieldRow.title
                                value: fieldRow.value
                            }
                            TarvelText {
                                width: fieldRow.width
                                visible: fieldRow.flag
                                text: fieldRow.title
                                size: Theme.footnoteSize
                                color: Theme.mutedColor
                            }
                            TextEdit {
                                width: fieldRow.width
                                visible: fieldRow.flag
                                text: fieldRow.value
                                readOnly: true
                                selectByMouse: true
                                wrapMode: TextEdit.Wrap
                                color: Theme.textColor
                                font: Theme.bodyFont
                            }
                        }
                    }
                }

                TarvelSection {
                    objectName: "recordedPositionSection"
                    visible: controller.found && !controller.site && controller.recordedPosition.count > 0
                    title: qsTr("Recorded position")

                    Repeater {
                        model: controller.recordedPosition

                        delegate: InfoRow {
                            required property var model
                            objectName: "position_" + model.rowId
                            title: model.title
                            value: model.value
                        }
                    }
                }

                Repeater {
                    model: controller.showsSafetyRecord && page.safetyRecordSection ? 1 : 0
                    delegate: page.safetyRecordSection
                }
                // A diary: its safety summary, attendance and work completed.
                DiarySafetySummary {
                    objectName: "diarySafetySummary"
                    visible: controller.showsDiary
                    // QJsonObject, which the engine converts but Qt 6.4's qmltypes do not declare.
                    review: controller.safetyReview // qmllint disable type
                    reader: controller.safetyReader
                }
                TarvelSection {
                    objectName: "attendanceSection"
                    visible: controller.showsDiary
                    title: qsTr("Attendance")

                    Repeater {
                        model: controller.attendanceRows

                        delegate: Column {
                            required property string title
                            required property string value
                            spacing: 2
                            Layout.fillWidth: true

                            TarvelText {
                                text: parent.title
                                semiBold: true
                                width: parent.width
                            }
                            TarvelText {
                                text: parent.value
                                size: Theme.footnoteSize
                                color: Theme.mutedColor
                                width: parent.width
                            }
                        }
                    }
                }
                TarvelSection {
                    objectName: "workCompletedSection"
                    visible: controller.showsDiary
                    title: qsTr("Work completed")

                    NotesBox {
                        visible: controller.showsWorkPlaceholder
                        text: qsTr("Tap to record work completed…")
                        Accessible.name: qsTr("Fill work completed ") + 1
                        onClicked: controller.openActivity(0)
                    }
                    Repeater {
                        model: controller.workCompletedRows

                        delegate: Column {
                            id: activityRow
                            required property string title
                            required property string value
                            required property string note
                            required property bool flag
                            required property int rowIndex

                            spacing: 4
                            Layout.fillWidth: true

                            TarvelText {
                                text: activityRow.title
                                semiBold: true
                                width: parent.width
                            }
                            TarvelText {
                                text: activityRow.value
                                size: Theme.footnoteSize
                                color: Theme.mutedColor
                                width: parent.width
                            }
                            NotesBox {
                                width: activityRow.width
                                objectName: "workCompleted_" + activityRow.rowIndex
                                visible: controller.canEdit
                                text: activityRow.flag ? qsTr("Tap to record work completed…") : activityRow.note
                                Accessible.name: qsTr("Fill work completed ") + (activityRow.rowIndex + 1)
                                onClicked: controller.openActivity(activityRow.rowIndex)
                            }
                            TarvelText {
                                visible: !controller.canEdit && text !== ""
                                text: activityRow.note
                                width: parent.width
                            }
                        }
                    }
                    TarvelText {
                        objectName: "draftDiaryNote"
                        visible: controller.showsDraftNote
                        text: qsTr("Draft diary attendance and production do not contribute to actuals.")
                        size: Theme.footnoteSize
                        color: Theme.accentTint
                        Layout.fillWidth: true
                    }
                }

                TarvelSection {
                    objectName: "inspectionResults"
                    visible: controller.showsInspectionResults
                    title: qsTr("Inspection results")

                    Repeater {
                        model: controller.inspectionResults

                        delegate: Column {
                            required property string title
                            required property string status
                            required property string note
                            spacing: Theme.spacingTight
                            Layout.fillWidth: true

                            TarvelText {
                                text: parent.title
                                width: parent.width
                            }
                            StatusLabel {
                                text: parent.status
                            }
                            TarvelText {
                                visible: text !== ""
                                text: parent.note
                                color: Theme.mutedColor
                                width: parent.width
                            }
                        }
                    }
                }

                TarvelSection {
                    objectName: "materialLedger"
                    visible: controller.showsLedger
                    title: qsTr("Receipt & consumption ledger")

                    Repeater {
                        model: controller.materialLedger

                        delegate: AbstractButton {
                            id: ledgerRow
                            required property string rowId
                            required property string title
                            required property string value
                            required property string status

                            objectName: "ledger_" + rowId
                            implicitHeight: Math.max(Theme.minimumTapSize, ledgerRow.contentItem.implicitHeight + Theme.spacingSmall)
                            Layout.fillWidth: true
                            Accessible.role: Accessible.Link
                            Accessible.name: title
                            onClicked: if (page.navigation) page.navigation.openRecord("material_transactions", rowId)

                            contentItem: RowLayout {
                                spacing: Theme.spacingSmall

                                ColumnLayout {
                                    spacing: Theme.spacingTight
                                    Layout.fillWidth: true

                                    TarvelText {
                                        text: ledgerRow.title
                                        Layout.fillWidth: true
                                    }
                                    TarvelText {
                                        text: ledgerRow.value
                                        color: Theme.mutedColor
                                        Layout.fillWidth: true
                                    }
                                    StatusLabel {
                                        text: ledgerRow.status
                                    }
                                }
                                TarvelIcon {
                                    symbol: "chevron.right"
                                    color: Theme.mutedColor
                                }
                            }
                            background: Item { FocusRing {} }
                        }
                    }
                }

                PhotoEvidence {
                    visible: controller.showsPhotoEvidence
                    active: visible
                    workspace: page.workspace
                    entity: page.entity
                    record: controller.record // qmllint disable type
                }

                TarvelSection {
                    objectName: "sourceDiary"
                    visible: controller.sourceDiaryId !== ""

                    TarvelTextButton {
                        objectName: "openSourceDiary"
                        text: qsTr("Open source diary")
                        onClicked: if (page.navigation) page.navigation.openRecord("diaries", controller.sourceDiaryId)
                    }
                    TarvelText {
                        text: qsTr("Attendance from a diary must be edited in that diary.")
                        size: Theme.footnoteSize
                        color: Theme.mutedColor
                        Layout.fillWidth: true
                    }
                }

                TarvelSection {
                    visible: controller.error !== ""

                    ErrorMessage {
                        message: controller.error
                    }
                }

                TarvelSection {
                    visible: controller.showsApprove

                    TarvelPrimaryButton {
                        objectName: "approveTimeEntry"
                        text: qsTr("Approve time entry")
                        enabled: controller.approveEnabled
                        busy: controller.busy
                        onClicked: controller.approve()
                    }
                }

                TarvelSection {
                    objectName: "reversalSection"
                    visible: controller.showsReversal

                    TextArea {
                        id: reversalReason
                        objectName: "reversalReason"
                        placeholderText: qsTr("Reason for reversal · at least five characters")
                        placeholderTextColor: Theme.mutedColor
                        text: controller.reason
                        wrapMode: TextEdit.Wrap
                        font: Theme.bodyFont
                        color: Theme.textColor
                        Layout.fillWidth: true
                        Layout.minimumHeight: Theme.minimumTapSize
                        onTextChanged: controller.reason = text
                        // The theme's frame, as every other text box.
                        background: Rectangle {
                            color: Theme.fieldColor
                            border.color: reversalReason.activeFocus ? Theme.accentTint : Theme.controlBorderColor
                            radius: Theme.controlRadius
                        }
                    }
                    TarvelTextButton {
                        objectName: "reverseTransaction"
                        text: qsTr("Reverse transaction")
                        enabled: controller.reverseEnabled
                        color: Theme.dangerColor
                        onClicked: controller.reversing = true
                    }
                    TarvelText {
                        text: qsTr("The original ledger entry remains in the audit history.")
                        size: Theme.footnoteSize
                        color: Theme.mutedColor
                        Layout.fillWidth: true
                    }
                }

                TarvelSection {
                    visible: controller.showsDelete

                    TarvelTextButton {
                        objectName: "deleteRecord"
                        text: qsTr("Delete record")
                        enabled: controller.deleteEnabled
                        color: Theme.dangerColor
                        onClicked: controller.confirmation = true
                    }
                }

                TarvelSection {
                    objectName: "auditHistory"
                    visible: controller.showsAudit
                    title: qsTr("Audit history")

                    Repeater {
                        model: controller.auditHistory

                        delegate: Column {
                            required property string title
                            required property string value
                            spacing: 2
                            Layout.fillWidth: true

                            TarvelText {
                                text: parent.title
                                width: parent.width
                            }
                            TarvelText {
                                text: parent.value
                                size: Theme.captionSize
                                color: Theme.mutedColor
                                width: parent.width
                            }
                        }
                    }
                }
            }
        }
    }

    TarvelSheet {
        id: sitePhotosSheet
        objectName: "sitePhotosSheet"
        title: qsTr("Site photos")
        onClosed: controller.showingSitePhotos = false

        Flickable {
            id: sitePhotosScroll
            clip: true
            contentWidth: width
            contentHeight: sitePhotosColumn.height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: TarvelScrollBar {}
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 560

            Column {
                id: sitePhotosColumn
                width: sitePhotosScroll.width
                padding: Theme.spacingLarge

                PhotoEvidence {
                    objectName: "sitePhotos"
                    visible: controller.found && controller.site
                    active: visible && controller.showingSitePhotos
                    width: sitePhotosScroll.width - 2 * Theme.spacingLarge
                    workspace: page.workspace
                    entity: page.entity
                    record: controller.record // qmllint disable type
                }
            }
        }
    }

    ConfirmationDialog {
        id: deleteDialog
        objectName: "deleteConfirmation"
        title: controller.deleteTitle
        message: qsTr("The server checks dependencies and retains an audit entry. This action cannot be undone in the app.")
        actionText: qsTr("Delete record")
        onAccepted: controller.confirmDelete()
        onClosed: controller.confirmation = false
    }

    ConfirmationDialog {
        id: reversalDialog
        objectName: "reversalConfirmation"
        title: qsTr("Reverse this material entry?")
        actionText: qsTr("Confirm reversal")
        onAccepted: controller.confirmReversal()
        onClosed: controller.reversing = false
    }

    // The box a diary's work notes are shown and opened in.
    component NotesBox: AbstractButton {
        id: box

        implicitHeight: Math.max(Theme.minimumTapSize, box.contentItem.implicitHeight + 16)
        Layout.fillWidth: true
        Accessible.role: Accessible.Button

        contentItem: TarvelText {
            text: box.text
            padding: 8
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: Theme.fieldColor
            border.width: 1
            border.color: Theme.controlBorderColor
            radius: 3
            FocusRing {}
        }
    }

    // A question with one destructive action and a cancel button; the title
    // is always shown.
    component ConfirmationDialog: TarvelDialog {
        id: dialog

        property string actionText

        signal accepted()

        DialogAnswer {
            objectName: "confirmAction"
            text: dialog.actionText
            semiBold: true
            color: Theme.dangerColor
            onClicked: {
                dialog.accepted()
                dialog.close()
            }
        }
        DialogAnswer {
            text: qsTr("Cancel")
            onClicked: dialog.close()
        }
    }
}

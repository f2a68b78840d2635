pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.Registers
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
    padding: 0
    closePolicy: Popup.NoAutoClose

    background: Rectangle {
        color: Theme.canvasColor
        radius: Theme.cardRadius
        clip: true
    }

    RecordEditor {
        id: editorState
        workspace: sheet.workspace
        destination: sheet.destination
        onClosed: sheet.close()
    }
    Component.onCompleted: editorState.load()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TarvelBar {
            title: editorState.title
            Layout.fillWidth: true
            leadingItems: [
                TarvelBarButton {
                    objectName: "cancelRecord"
                    text: qsTr("Cancel")
                    visible: !sheet.largeText
                    enabled: !editorState.busy
                    onClicked: editorState.cancel()
                }
            ]
            trailingItems: [
                TarvelBarButton {
                    objectName: "saveRecord"
                    text: editorState.saveLabel
                    visible: !sheet.largeText
                    enabled: editorState.saveEnabled
                    onClicked: editorState.save()
                }
            ]
        }

        Rectangle {
            visible: editorState.isDiary
            color: Theme.surfaceColor
            implicitHeight: statusLines.implicitHeight + 2 * Theme.spacingSmall
            Layout.fillWidth: true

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
                    text: editorState.diaryStatusLine
                    size: Theme.footnoteSize
                    semiBold: true
                }
                TarvelText {
                    objectName: "diaryTotals"
                    width: parent.width
                    text: editorState.diaryTotalsLine
                    size: Theme.footnoteSize
                }
            }
        }

        Flickable {
            id: scroller
            objectName: "editorForm"
            clip: true
            contentWidth: width
            contentHeight: form.implicitHeight + 2 * Theme.spacingLarge
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                id: form
                x: Theme.spacingLarge
                y: Theme.spacingLarge
                width: Math.max(0, scroller.width - 2 * Theme.spacingLarge)
                spacing: Theme.spacingLarge

                TarvelSection {
                    objectName: "editorError"
                    visible: editorState.error !== ""
                    ErrorMessage {
                        message: editorState.error
                        Layout.fillWidth: true
                    }
                }

                TarvelSection {
                    objectName: "largeTextActions"
                    visible: sheet.largeText
                    TarvelTextButton {
                        objectName: "cancelRecord"
                        text: qsTr("Cancel")
                        size: Theme.bodySize
                        enabled: !editorState.busy
                        Layout.fillWidth: true
                        onClicked: editorState.cancel()
                    }
                    TarvelPrimaryButton {
                        objectName: "saveRecord"
                        text: editorState.saveLabel
                        enabled: editorState.saveEnabled
                        busy: editorState.busy
                        Layout.fillWidth: true
                        onClicked: editorState.save()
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
                        objectName: "recordFields"
                        title: editorState.sectionTitle
                        visible: !editorState.isDiary || editorState.stage === 0
                        enabled: !editorState.diaryPostPending
                        Repeater {
                            model: editorState.fields
                            delegate: EditorFieldControl {
                                editor: editorState
                            }
                        }
                    }

                    TarvelSection {
                        objectName: "diaryNotes"
                        title: qsTr("Site conditions & notes")
                        visible: editorState.isDiary && editorState.noteFields.count > 0
                        Repeater {
                            model: editorState.noteFields
                            delegate: EditorFieldControl {
                                editor: editorState
                            }
                        }
                    }

                    DiarySafetySummary {
                        objectName: "diarySafety"
                        visible: editorState.showsSafety
                        // QJsonObject, which the engine converts but Qt 6.4's qmltypes do not declare.
                        review: editorState.safetyReview // qmllint disable type
                        reader: editorState.safetyReader
                    }

                    TarvelSection {
                        objectName: "repeatVisit"
                        title: qsTr("Repeat visit")
                        visible: editorState.showsRepeat

                        TarvelToggleRow {
                            objectName: "repeatSwitch"
                            label: qsTr("Repeat visit")
                            checked: editorState.repeatOn
                            onToggled: checked => editorState.repeatOn = checked
                        }
                        ColumnLayout {
                            visible: editorState.repeatOn
                            spacing: Theme.spacingSmall
                            Layout.fillWidth: true

                            FormRow {
                                objectName: "repeatEvery"
                                label: editorState.repeatEveryText
                                SpinBox {
                                    objectName: "repeatInterval"
                                    from: 1
                                    to: 365
                                    value: editorState.repeatInterval
                                    font: Theme.bodyFont
                                    Accessible.name: editorState.repeatEveryText
                                    onValueModified: editorState.repeatInterval = value
                                }
                            }
                            TarvelChoiceMenu {
                                objectName: "repeatUnit"
                                title: qsTr("Interval unit")
                                selection: editorState.repeatUnit
                                choices: editorState.repeatUnits
                                onChosen: id => editorState.repeatUnit = id
                            }
                            TarvelText {
                                text: qsTr("Choose 1 day, 3 days, 1 week, 2 weeks for fortnightly, or 1 calendar month. Monthly visits use the original day or the last day of a shorter month.")
                                size: Theme.footnoteSize
                                Layout.fillWidth: true
                            }
                            FormRow {
                                label: editorState.repeatCountText
                                SpinBox {
                                    objectName: "repeatCount"
                                    from: 2
                                    to: 52
                                    value: editorState.repeatCount
                                    font: Theme.bodyFont
                                    Accessible.name: editorState.repeatCountText
                                    onValueModified: editorState.repeatCount = value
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
            }
        }
    }

    component Choice: Popup {
        id: choice

        property string title
        property string message
        default property alias actions: buttons.data

        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 2 * Theme.spacingExtraLarge : 420, 460)
        modal: true
        padding: Theme.spacingLarge
        closePolicy: Popup.NoAutoClose

        background: Rectangle {
            color: Theme.cardColor
            radius: Theme.cardRadius
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: Theme.spacingSmall

            TarvelText {
                text: choice.title
                semiBold: true
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            TarvelText {
                visible: choice.message !== ""
                text: choice.message
                size: Theme.footnoteSize
                color: Theme.mutedColor
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            ColumnLayout {
                id: buttons
                spacing: 0
                Layout.fillWidth: true
            }
        }
    }

    Choice {
        objectName: "restorePrompt"
        title: qsTr("Restore your device draft?")
        message: qsTr("This unfinished form has not been posted to the server. Restoring it retains the version you originally edited.")
        visible: sheet.opened && editorState.showRestore

        TarvelTextButton {
            objectName: "restoreDraft"
            text: qsTr("Restore")
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            onClicked: editorState.restoreDeviceDraft()
        }
        TarvelTextButton {
            objectName: "discardRestoredDraft"
            text: qsTr("Discard draft")
            color: Theme.dangerColor
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            onClicked: editorState.discardRestoredDraft()
        }
    }

    Choice {
        objectName: "leaveDialog"
        title: qsTr("Leave this form?")
        visible: sheet.opened && editorState.showClose

        TarvelTextButton {
            objectName: "keepDraftAndClose"
            text: qsTr("Keep encrypted draft & close")
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            onClicked: editorState.keepDraftAndClose()
        }
        TarvelTextButton {
            objectName: "discardDeviceDraft"
            text: qsTr("Discard device draft")
            color: Theme.dangerColor
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            onClicked: editorState.discardDraftAndClose()
        }
        TarvelTextButton {
            objectName: "continueEditing"
            text: qsTr("Continue editing")
            semiBold: true
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            onClicked: editorState.continueEditing()
        }
    }
}

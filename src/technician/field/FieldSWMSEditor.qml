pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.TechnicianStore
import Pellard.TechnicianField

// "Complete SWMS": a site SWMS completed from a published template, with its
// work steps and the reviewer's confirmation. A field worker's work is kept
// on the device and sent through the worker's queue; a manager's goes to the
// company's field work. The screen closes only through its bar button or a
// successful save.
TarvelScreen {
    id: screen

    // The mode's workspace: the worker's, or the company's with `manager`.
    property TechnicianWorkspace technician
    property Workspace workspace
    property bool manager: false
    // The site of the page and the SWMS to open ("" for a new one).
    property string siteId
    property string swmsId
    // Optional: the record to open and the page's field data.
    property var source
    property var field
    readonly property FieldSWMSEditorController model: editor

    // The editor closed itself (after a save, or through its bar button).
    signal closed()

    objectName: "FieldSWMSEditor"
    title: qsTr("Complete SWMS")
    backAllowed: false
    leadingItems: [
        TarvelBarButton {
            objectName: "closeSWMSEditor"
            compactSymbol: "tray.and.arrow.down"
            text: editor.closeLabel
            enabled: !editor.busy
            onClicked: editor.closeEditor()
        }
    ]
    trailingItems: [
        TarvelBarButton {
            objectName: "swmsKeyboardDone"
            text: qsTr("Done")
            visible: screen.Window.activeFocusItem instanceof TextInput
                     || screen.Window.activeFocusItem instanceof TextEdit
            onClicked: form.forceActiveFocus()
        }
    ]

    Component.onCompleted: editor.load()

    FieldSWMSEditorController {
        id: editor
        technician: screen.technician
        workspace: screen.workspace
        manager: screen.manager
        siteId: screen.siteId
        swmsId: screen.swmsId
        source: screen.source
        field: screen.field
        onFinished: {
            if (screen.navigation)
                screen.navigation.pop()
            screen.closed()
        }
        onPreviewChanged: if (editor.preview.valid) pdfSheet.open()
    }

    TarvelSheet {
        id: pdfSheet
        objectName: "sourceSWMSSheet"
        title: editor.preview.name
        height: parent ? parent.height - 2 * Theme.spacingExtraLarge : 480
        onClosed: editor.closePreview()

        PDFScreen {
            pdfData: editor.preview.data
        }
    }

    component Caption: TarvelText {
        size: Theme.footnoteSize
        color: Theme.mutedColor
        Layout.fillWidth: true
    }

    Flickable {
        id: scroller
        objectName: "swmsForm"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: form.implicitHeight + 2 * Theme.spacingLarge
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: TarvelScrollBar {}
        onMovementStarted: form.forceActiveFocus()

        ColumnLayout {
            id: form
            x: Theme.spacingLarge
            y: Theme.spacingLarge
            width: Math.max(0, scroller.width - 2 * Theme.spacingLarge)
            spacing: Theme.spacingLarge

            BusyIndicator {
                running: !editor.loaded && editor.error === ""
                visible: running
                Layout.alignment: Qt.AlignHCenter
            }

            ErrorMessage {
                message: editor.error
            }

            TarvelSection {
                objectName: "swmsComparison"
                title: qsTr("Compare with the changed server record")
                visible: editor.showsComparison
                enabled: !editor.locked

                TarvelText { objectName: "swmsServerWork"; text: editor.serverWork; Layout.fillWidth: true }
                TarvelText { objectName: "swmsYourWork"; text: editor.yourWork; Layout.fillWidth: true }
                TarvelTextButton {
                    id: detailsToggle
                    property bool expanded: false
                    objectName: "serverSWMSDetails"
                    Layout.fillWidth: true
                    text: (expanded ? "▾ " : "▸ ") + qsTr("Server SWMS details")
                    onClicked: expanded = !expanded
                }
                TarvelText {
                    objectName: "serverSWMSJson"
                    text: editor.serverJson
                    size: Theme.footnoteSize
                    wrapMode: Text.WrapAnywhere
                    visible: detailsToggle.expanded
                    Layout.fillWidth: true
                }
                TarvelTextButton {
                    objectName: "applyServerVersion"
                    Layout.fillWidth: true
                    text: qsTr("Apply my reviewed changes to this version")
                    onClicked: editor.applyServerVersion()
                }
            }

            TarvelSection {
                title: qsTr("Site SWMS")
                enabled: !editor.locked

                TarvelDatePicker {
                    objectName: "swmsWorkDate"
                    label: qsTr("Work date")
                    value: editor.workDate
                    Layout.fillWidth: true
                    onEdited: value => editor.setWorkDate(value)
                }
                // The menu's width follows the section, never the other way:
                // a long template title wraps without moving the form.
                Item {
                    implicitHeight: templateMenu.implicitHeight
                    Layout.fillWidth: true

                    TarvelChoiceMenu {
                        id: templateMenu
                        objectName: "swmsTemplate"
                        width: parent.width
                        title: qsTr("SWMS template")
                        choices: editor.templateChoices
                        selection: editor.templateRef
                        onChosen: id => editor.setText("template_ref", id)
                    }
                }
                TarvelTextButton {
                    objectName: "readSourceSWMS"
                    text: qsTr("Read source SWMS")
                    enabled: editor.templateRef !== ""
                    onClicked: editor.readSource()
                }
                TarvelTextField {
                    objectName: "swmsTitle"
                    label: qsTr("SWMS title")
                    text: editor.title
                    Layout.fillWidth: true
                    onEdited: text => editor.setText("title", text)
                }
                DiaryNoteField {
                    objectName: "swmsWork"
                    label: qsTr("Work to be carried out")
                    minimumHeight: 88
                    text: editor.work
                    onEdited: text => editor.setText("work", text)
                }
            }

            Repeater {
                model: editor.stepRows
                delegate: TarvelSection {
                    id: stepSection
                    required property int index
                    required property int number
                    required property string step
                    required property string hazards
                    required property string controls
                    required property string responsible

                    objectName: "swmsStep" + number
                        title: qsTr("Work step %1").arg(number)
                    enabled: !editor.locked

                    DiaryNoteField {
                        objectName: "swmsStepText" + stepSection.number
                        label: qsTr("Work step")
                        text: stepSection.step
                        onEdited: text => editor.setStepText(stepSection.index, "step", text)
                    }
                    DiaryNoteField {
                        objectName: "swmsHazards" + stepSection.number
                        label: qsTr("Hazards")
                        text: stepSection.hazards
                        onEdited: text => editor.setStepText(stepSection.index, "hazards", text)
                    }
                    DiaryNoteField {
                        objectName: "swmsControls" + stepSection.number
                        label: qsTr("Controls")
                        text: stepSection.controls
                        onEdited: text => editor.setStepText(stepSection.index, "controls", text)
                    }
                    TarvelTextField {
                        objectName: "swmsResponsible" + stepSection.number
                        label: qsTr("Responsible person")
                        text: stepSection.responsible
                        Layout.fillWidth: true
                        onEdited: text => editor.setStepText(stepSection.index, "responsible", text)
                    }
                    TarvelTextButton {
                        objectName: "removeStep" + stepSection.number
                        text: qsTr("Remove step")
                        color: Theme.dangerColor
                        onClicked: editor.removeStep(stepSection.index)
                    }
                }
            }

            TarvelSection {
                enabled: !editor.locked

                TarvelTextButton {
                    objectName: "addWorkStep"
                    text: qsTr("Add work step")
                    onClicked: editor.addStep()
                }
                // Sized by the section, like the template menu: the long
                // label wraps at the section's width in one pass.
                Item {
                    implicitHeight: confirmation.implicitHeight
                    Layout.fillWidth: true

                    TarvelToggleRow {
                        id: confirmation
                        objectName: "swmsConfirmed"
                        width: parent.width
                        label: qsTr("I have reviewed this completed SWMS, its source document and the site hazards and controls.")
                        checked: editor.confirmed
                        onToggled: checked => editor.setConfirmed(checked)
                    }
                }
                ColumnLayout {
                    spacing: Theme.spacingSmall
                    Layout.fillWidth: true

                    TarvelSecondaryButton {
                        objectName: "saveSWMSDraft"
                        text: qsTr("Save draft")
                        enabled: !editor.busy
                        onClicked: editor.startSave(false)
                    }
                    TarvelPrimaryButton {
                        objectName: "publishSWMS"
                        text: qsTr("Publish completed SWMS")
                        enabled: editor.canPublish
                        busy: editor.busy
                        onClicked: editor.startSave(true)
                    }
                }
                Caption {
                    objectName: "swmsPublishNote"
                    text: qsTr("Publishing retains this exact version. Each worker confirms their own acknowledgement.")
                }
            }
        }
    }
}

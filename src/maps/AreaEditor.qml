pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.Maps

// The work-area editor in a sheet: the plan with the area and the points being
// marked, the marking controls, the crew handover fields, saving and retiring,
// and the prompts of the encrypted device draft. Open it with the plan, the
// area (empty for a new one), the plan's picture and any retained values.
Popup {
    id: sheet

    property Workspace workspace
    property var map: ({})
    property var area: ({})
    property var image
    property var retained: ({})
    readonly property AreaEditorController editor: controller

    objectName: "areaEditor"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 2 * Theme.spacingExtraLarge : 640, 720)
    height: parent ? parent.height - 2 * Theme.spacingExtraLarge : 720
    modal: true
    // Takes the keyboard focus: Tab moves through the sheet's fields.
    focus: true
    Overlay.modal: TarvelBackdrop {}
    padding: 0
    closePolicy: controller.canWrite || controller.busy ? Popup.NoAutoClose : Popup.CloseOnEscape
    onOpened: controller.start()

    AreaEditorController {
        id: controller
        workspace: sheet.workspace
        // QJsonObject, which the engine converts but Qt 6.4's qmltypes do not declare.
        map: sheet.map // qmllint disable type
        area: sheet.area // qmllint disable type
        retained: sheet.retained // qmllint disable type
        onCloseRequested: sheet.close()
        onShowRestoreChanged: if (showRestore) restoreDialog.open()
    }

    background: Rectangle {
        color: Theme.canvasColor
        radius: Theme.cardRadius
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TarvelBar {
            title: controller.title
            Layout.fillWidth: true
            leadingItems: [
                TarvelBarButton {
                    objectName: "areaClose"
                    text: qsTr("Close")
                    enabled: !controller.busy
                    onClicked: controller.canWrite ? leaveDialog.open() : sheet.close()
                }
            ]
            trailingItems: [
                TarvelBarButton {
                    objectName: "areaSave"
                    text: qsTr("Save")
                    visible: controller.canWrite
                    enabled: !controller.busy && !controller.committed
                    onClicked: controller.submit(false)
                }
            ]
        }

        Flickable {
            id: scroller
            objectName: "areaForm"
            clip: true
            contentWidth: width
            contentHeight: form.implicitHeight + 2 * Theme.spacingLarge
            boundsBehavior: Flickable.StopAtBounds
            // The form always scrolls; a gesture that starts on the plan
            // belongs to the plan (marking, panning, zooming).
            interactive: !surface.pressed
            Layout.fillWidth: true
            Layout.fillHeight: true
            ScrollBar.vertical: TarvelScrollBar {}

            // A field reached with Tab scrolls into sight.
            ScrollIntoView {
                view: scroller
            }

            ColumnLayout {
                id: form
                x: Theme.spacingLarge
                y: Theme.spacingLarge
                width: scroller.width - 2 * Theme.spacingLarge
                spacing: Theme.spacingLarge
                enabled: !controller.busy

                TarvelSection {
                    WorkMapSurface {
                        id: surface
                        objectName: "areaSurface"
                        map: controller.map
                        image: sheet.image
                        areas: controller.surfaceAreas
                        vertices: controller.vertices
                        drawing: controller.drawing
                        Layout.fillWidth: true
                        Layout.preferredHeight: 330
                        onTapped: point => controller.addVertex(point)
                    }
                    TarvelToggleRow {
                        objectName: "drawReplacement"
                        visible: controller.canWrite
                        label: qsTr("Draw replacement geometry")
                        checked: controller.drawing
                        onToggled: checked => controller.drawing = checked
                    }
                    ColumnLayout {
                        visible: controller.canWrite && controller.drawing
                        spacing: Theme.spacingSmall
                        Layout.fillWidth: true

                        TarvelChoiceMenu {
                            objectName: "markType"
                            title: qsTr("Mark type")
                            choices: controller.typeChoices
                            selection: controller.type
                            onChosen: id => controller.type = id
                        }
                        TarvelText {
                            objectName: "markingHint"
                            text: controller.markingHint
                            size: Theme.footnoteSize
                            color: Theme.mutedColor
                            Layout.fillWidth: true
                        }
                        TarvelTextField {
                            objectName: "coordinateX"
                            label: controller.imagePlan ? qsTr("Plan X · px") : qsTr("Longitude")
                            placeholderText: qsTr("X coordinate")
                            text: controller.coordinateX
                            inputMethodHints: Qt.ImhFormattedNumbersOnly
                            onTextChanged: controller.coordinateX = text
                        }
                        TarvelTextField {
                            objectName: "coordinateY"
                            label: controller.imagePlan ? qsTr("Plan Y · px") : qsTr("Latitude")
                            placeholderText: qsTr("Y coordinate")
                            text: controller.coordinateY
                            inputMethodHints: Qt.ImhFormattedNumbersOnly
                            onTextChanged: controller.coordinateY = text
                        }
                        TarvelTextButton {
                            objectName: "addCoordinate"
                            text: qsTr("Add coordinate")
                            Layout.minimumHeight: Theme.minimumTapSize
                            onClicked: controller.addCoordinate()
                        }
                        TarvelTextButton {
                            objectName: "undoLastPoint"
                            text: qsTr("Undo last point")
                            onClicked: controller.undoLastPoint()
                        }
                        TarvelTextButton {
                            objectName: "clearNewPoints"
                            text: qsTr("Clear new points")
                            color: Theme.dangerColor
                            onClicked: controller.clearNewPoints()
                        }
                    }
                }

                TarvelText {
                    objectName: "offlineMapNotice"
                    visible: controller.offlineNotice
                    text: qsTr("Work areas are downloaded, but the background map may be unavailable without reception. An image plan is available offline.")
                    size: Theme.footnoteSize
                    color: Theme.mutedColor
                    Layout.fillWidth: true
                }

                TarvelSection {
                    objectName: "crewHandover"
                    title: qsTr("Crew handover")
                    enabled: controller.canWrite

                    TarvelTextField {
                        objectName: "areaName"
                        label: qsTr("Area name")
                        text: controller.name
                        onTextChanged: controller.name = text
                    }
                    TarvelChoiceMenu {
                        objectName: "linkedTask"
                        title: qsTr("Linked task")
                        choices: controller.taskChoices
                        selection: controller.taskID
                        onChosen: id => controller.taskID = id
                    }
                    TarvelChoiceMenu {
                        objectName: "areaStatus"
                        title: qsTr("Status")
                        choices: controller.statusChoices
                        selection: controller.status
                        onChosen: id => controller.status = id
                    }
                    TarvelDatePicker {
                        objectName: "workDate"
                        label: qsTr("Work date")
                        value: controller.workDate
                        onEdited: value => controller.workDate = value
                    }
                    TarvelTextField {
                        objectName: "crew"
                        label: qsTr("Crew / leading hand")
                        text: controller.crew
                        onTextChanged: controller.crew = text
                    }
                    NotesField {
                        objectName: "completedNotes"
                        label: qsTr("Work completed")
                        text: controller.completedNotes
                        onEdited: text => controller.completedNotes = text
                    }
                    NotesField {
                        objectName: "nextNotes"
                        label: qsTr("Instructions for the next crew")
                        text: controller.nextNotes
                        onEdited: text => controller.nextNotes = text
                    }
                    NotesField {
                        objectName: "constraintsNotes"
                        label: qsTr("Constraints / hazards")
                        text: controller.constraintsNotes
                        onEdited: text => controller.constraintsNotes = text
                    }
                }

                TarvelSection {
                    visible: controller.error !== ""
                    ErrorMessage {
                        message: controller.error
                    }
                }

                TarvelSection {
                    visible: controller.editingArea && controller.canWrite
                    TarvelTextButton {
                        objectName: "retireArea"
                        text: qsTr("Retire work area")
                        color: Theme.dangerColor
                        onClicked: retireDialog.open()
                    }
                }
            }
        }
    }

    // A framed text that grows with its lines, from three lines, with its
    // label above, sized and coloured as every field's.
    component NotesField: ColumnLayout {
        id: notes
        property string label
        property string text
        signal edited(string text)
        spacing: Theme.spacingTight
        Layout.fillWidth: true

        TarvelText {
            text: notes.label
            size: Theme.subheadlineSize
            color: Theme.mutedColor
            Layout.fillWidth: true
            Accessible.ignored: true
        }
        TextArea {
            id: box
            objectName: notes.objectName + "Input"
            text: notes.text
            wrapMode: TextEdit.Wrap
            font: Theme.bodyFont
            color: Theme.textColor
            Accessible.name: notes.label
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(implicitHeight, 3 * lines.lineSpacing + topPadding + bottomPadding)
            background: Rectangle {
                color: Theme.clearColor
                border.color: box.activeFocus ? Theme.accentTint : Theme.controlBorderColor
                radius: Theme.controlRadius
            }
            onTextChanged: if (text !== notes.text) notes.edited(text)

            FontMetrics {
                id: lines
                font: box.font
            }
        }
    }

    ChoiceDialog {
        id: restoreDialog
        objectName: "restoreDraftDialog"
        title: qsTr("Restore handover draft?")
        message: qsTr("Unconfirmed handover notes and marked points are encrypted on this device.")
        DialogAnswer {
            objectName: "restoreDraft"
            text: qsTr("Restore")
            onClicked: {
                controller.restoreDraft()
                restoreDialog.close()
            }
        }
        DialogAnswer {
            objectName: "discardDraft"
            text: qsTr("Discard draft")
            color: Theme.dangerColor
            onClicked: {
                controller.discardDraft()
                restoreDialog.close()
            }
        }
    }

    ChoiceDialog {
        id: leaveDialog
        objectName: "leaveDialog"
        title: qsTr("Leave this handover?")
        DialogAnswer {
            objectName: "keepDraft"
            text: qsTr("Keep encrypted draft & close")
            onClicked: {
                leaveDialog.close()
                controller.keepDraftAndClose()
            }
        }
        DialogAnswer {
            objectName: "discardDeviceDraft"
            text: qsTr("Discard device draft")
            color: Theme.dangerColor
            onClicked: {
                leaveDialog.close()
                controller.discardDraftAndClose()
            }
        }
        DialogAnswer {
            text: qsTr("Continue editing")
            onClicked: leaveDialog.close()
        }
    }

    ChoiceDialog {
        id: retireDialog
        objectName: "retireDialog"
        title: qsTr("Retire this work area?")
        message: qsTr("The handover history remains on the server.")
        DialogAnswer {
            objectName: "confirmRetire"
            text: qsTr("Retire area")
            color: Theme.dangerColor
            onClicked: {
                retireDialog.close()
                controller.submit(true)
            }
        }
        DialogAnswer {
            text: qsTr("Cancel")
            onClicked: retireDialog.close()
        }
    }
}

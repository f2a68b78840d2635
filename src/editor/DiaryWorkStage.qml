pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Editor

// The diary's "Work completed" stage: how the attendance hours are allocated,
// one section per work activity (one empty section while there is none, whose
// first change creates the activity) and the button that adds another.
ColumnLayout {
    id: stage

    required property RecordEditor editor
    objectName: "workStage"
    spacing: Theme.spacingLarge
    Layout.fillWidth: true

    TarvelSection {
        objectName: "attendanceAllocation"
        title: qsTr("Attendance allocation")

        InfoRow {
            objectName: "attendanceHours"
            title: qsTr("Attendance")
            value: stage.editor.work.attendanceHoursText + qsTr(" h")
        }
        InfoRow {
            objectName: "allocatedHours"
            title: qsTr("Allocated to activities")
            value: stage.editor.work.allocatedHoursText + qsTr(" h")
        }
        ErrorMessage {
            objectName: "overAllocated"
            message: stage.editor.work.overAllocated ? qsTr("Allocated hours exceed attendance. Adjust the activities or crew attendance.") : ""
        }
    }

    Repeater {
        model: stage.editor.work.workActivities
        delegate: WorkActivitySection {
            editor: stage.editor
        }
    }

    TarvelSection {
        AbstractButton {
            objectName: "addWorkActivity"
            text: qsTr("Add work activity")
            implicitHeight: Math.max(Theme.minimumTapSize, implicitContentHeight)
            Layout.fillWidth: true
            Accessible.role: Accessible.Button
            Accessible.name: text
            onClicked: stage.editor.work.addWorkActivity()

            contentItem: TarvelLabel {
                text: qsTr("Add work activity")
                symbol: "plus"
                color: Theme.accentTint
            }
            background: Item { FocusRing {} }
        }
    }

    component WorkActivitySection: TarvelSection {
        id: activity

        required property RecordEditor editor
        required property int index
        required property string taskID
        required property string quantity
        required property string hours
        required property string notes
        required property string quantityLabel
        required property bool exists
        readonly property bool takesNotesFocus: activity.visible && activity.editor.initialised
                                                && activity.editor.work.workNotesFocus === activity.index

        objectName: "workActivity" + activity.index
        title: qsTr("Work activity ") + (activity.index + 1)
        onTakesNotesFocusChanged: {
            if (takesNotesFocus)
                workNotes.takeFocus()
        }
        Component.onCompleted: {
            activity.editor.work.focusActivityNotes(activity.index)
            if (takesNotesFocus)
                workNotes.takeFocus()
        }

        TarvelChoiceMenu {
            objectName: "activityTask" + activity.index
            title: qsTr("Task")
            selection: activity.taskID
            choices: activity.editor.work.taskChoices
            Layout.fillWidth: true
            onChosen: id => activity.editor.setRowFieldText("activities", activity.index, "task_id", id)
        }
        FormRow {
            objectName: "activityQuantityRow" + activity.index
            label: activity.quantityLabel
            TarvelTextField {
                objectName: "activityQuantity" + activity.index
                placeholderText: qsTr("Quantity")
                text: activity.quantity
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                input.horizontalAlignment: TextInput.AlignRight
                Layout.fillWidth: true
                onEdited: text => activity.editor.setRowFieldText("activities", activity.index, "quantity", text)
            }
        }
        FormRow {
            label: qsTr("Allocated labour · h")
            TarvelTextField {
                objectName: "activityHours" + activity.index
                placeholderText: qsTr("Hours")
                text: activity.hours
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                input.horizontalAlignment: TextInput.AlignRight
                Layout.fillWidth: true
                onEdited: text => activity.editor.setRowFieldText("activities", activity.index, "hours", text)
            }
        }
        EditorTextArea {
            id: workNotes
            objectName: "activityNotes" + activity.index
            label: qsTr("Work notes")
            text: activity.notes
            Layout.fillWidth: true
            onEdited: text => activity.editor.setRowFieldText("activities", activity.index, "notes", text)
        }
        TarvelTextButton {
            objectName: "removeWorkActivity" + activity.index
            visible: activity.exists
            text: qsTr("Remove work activity")
            color: Theme.dangerColor
            Layout.fillWidth: true
            onClicked: activity.editor.work.removeWorkActivity(activity.index)
        }
    }
}

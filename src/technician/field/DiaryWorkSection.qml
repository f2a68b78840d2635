pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Pellard.Ui
import Pellard.TechnicianField

// "Work completed": the activities of the visit with hours, quantities and
// notes. An empty list shows one empty row, which the first edit creates.
TarvelSection {
    id: section

    required property TechnicianDiaryController diary

    objectName: "workSection"
    title: qsTr("Work completed")

    ErrorMessage {
        objectName: "activitiesError"
        message: section.diary.activitiesError
    }
    Repeater {
        model: section.diary.work.activityRows
        delegate: ColumnLayout {
            id: activity
            required property int index
            required property string task
            required property string hours
            required property bool hoursInError
            required property string quantity
            required property string notes
            required property bool removable
            spacing: Theme.spacingSmall
            Layout.fillWidth: true

            TarvelChoiceMenu {
                objectName: "activityTask-" + activity.index
                title: qsTr("Activity")
                choices: section.diary.work.activityChoices
                selection: activity.task
                onChosen: id => section.diary.work.setRowText(activity.index, "task_id", id, false)
            }
            DiaryNumberField {
                objectName: "activityHours-" + activity.index
                label: qsTr("Activity hours")
                value: activity.hours
                // The section says why, above the rows.
                inError: activity.hoursInError
                onCommitted: text => section.diary.work.setRowText(activity.index, "hours", text, true)
            }
            DiaryNumberField {
                objectName: "activityQuantity-" + activity.index
                label: qsTr("Quantity (optional)")
                value: activity.quantity
                onCommitted: text => section.diary.work.setRowText(activity.index, "quantity", text, true)
            }
            DiaryNoteField {
                objectName: "activityNotes-" + activity.index
                label: qsTr("Work notes")
                text: activity.notes
                onEdited: text => section.diary.work.setRowText(activity.index, "notes", text, false)
            }
            TarvelTextButton {
                text: qsTr("Remove activity")
                color: Theme.dangerColor
                visible: activity.removable
                onClicked: section.diary.work.removeActivity(activity.index)
            }
        }
    }
    TarvelTextButton {
        objectName: "addWorkActivity"
        text: qsTr("Add work activity")
        onClicked: section.diary.work.addActivity()
    }
}

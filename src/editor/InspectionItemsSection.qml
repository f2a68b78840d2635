pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Editor

// An inspection's items: one section per item with the check, its result and
// the comments, then the button that adds another and the note on failed
// items.
ColumnLayout {
    id: items

    required property RecordEditor editor

    objectName: "inspectionItems"
    spacing: Theme.spacingLarge
    Layout.fillWidth: true

    Repeater {
        model: items.editor.inspection.inspectionItems
        delegate: TarvelSection {
            id: item

            required property int index
            required property string label
            required property string result
            required property string comments

            objectName: "inspectionItem" + item.index
            title: qsTr("Inspection item ") + (item.index + 1)

            EditorTextArea {
                objectName: "itemCheck" + item.index
                label: qsTr("Check to perform")
                text: item.label
                Layout.fillWidth: true
                onEdited: text => items.editor.setRowFieldText("items", item.index, "label", text)
            }
            TarvelChoiceMenu {
                objectName: "itemResult" + item.index
                title: qsTr("Result")
                selection: item.result
                choices: items.editor.inspection.inspectionResults
                Layout.fillWidth: true
                onChosen: id => items.editor.setRowFieldText("items", item.index, "result", id)
            }
            EditorTextArea {
                objectName: "itemComments" + item.index
                label: qsTr("Comments / required correction")
                text: item.comments
                Layout.fillWidth: true
                onEdited: text => items.editor.setRowFieldText("items", item.index, "comments", text)
            }
            TarvelTextButton {
                objectName: "removeInspectionItem" + item.index
                text: qsTr("Remove inspection item")
                color: Theme.dangerColor
                Layout.fillWidth: true
                onClicked: items.editor.inspection.removeInspectionItem(item.index)
            }
        }
    }

    TarvelSection {
        TarvelTextButton {
            objectName: "addInspectionItem"
            text: qsTr("Add inspection item")
            Layout.fillWidth: true
            onClicked: items.editor.inspection.addInspectionItem()
        }
        TarvelText {
            objectName: "failedItemNote"
            text: qsTr("Submitting a failed item creates a linked defect. Assign a responsible employee before submission.")
            size: Theme.footnoteSize
            color: Theme.mutedColor
            Layout.fillWidth: true
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import Pellard.Ui

// A confirmation over the window: the title, an optional message, one
// destructive button per entry of `actions` ({text, name, enabled}) and
// "Cancel". Any choice closes it; `chosen(name)` names the action taken.
TarvelDialog {
    id: dialog

    property var actions: []

    signal chosen(string name)

    Repeater {
        model: dialog.actions
        delegate: DialogAnswer {
            required property var modelData
            objectName: "confirm:" + modelData.name
            text: modelData.text
            color: Theme.dangerColor
            enabled: modelData.enabled === undefined || modelData.enabled
            onClicked: {
                dialog.close()
                dialog.chosen(modelData.name)
            }
        }
    }
    DialogAnswer {
        objectName: "confirmCancel"
        text: qsTr("Cancel")
        semiBold: true
        onClicked: dialog.close()
    }
}

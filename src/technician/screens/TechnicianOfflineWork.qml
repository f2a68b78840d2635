pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.TechnicianStore
import Pellard.TechnicianScreens

// The saved-work panel: where field work lives, the download for offline
// work, the entries the server has not confirmed, the sync and the discard
// of a refused entry. Placed by the sheet or the More menu.
ColumnLayout {
    id: panel

    required property TechnicianWorkspace workspace
    readonly property TechnicianOfflineWorkController model: controller

    objectName: "technicianOfflineWork"
    spacing: Theme.spacingLarge

    TechnicianOfflineWorkController {
        id: controller
        workspace: panel.workspace
    }

    ErrorMessage { objectName: "savedWorkError"; message: controller.error }

    TarvelSection {
        title: qsTr("Saved work")
        TechnicianCaption {
            text: qsTr("On this device: drafts and downloads. Waiting to sync: changes awaiting server confirmation. Confirmed by server: saved to your company workspace.")
        }
        TarvelText { objectName: "accessLine"; text: controller.accessLine; Layout.fillWidth: true }
        TechnicianButton {
            objectName: "downloadOfflineWork"
            text: qsTr("Download for offline work")
            enabled: controller.canDownload
            onClicked: controller.download()
        }
        TechnicianCaption {
            objectName: "countLine"
            visible: controller.entries.count > 0
            text: controller.countLine
        }
        Repeater {
            model: controller.entries
            delegate: ColumnLayout {
                id: entry
                required property string key
                required property string title
                required property string stateLine
                required property bool needsReview
                objectName: "entry-" + key
                spacing: 4
                Layout.fillWidth: true
                TarvelText { text: entry.title; Layout.fillWidth: true }
                TechnicianCaption { text: entry.stateLine }
                TarvelTextButton {
                    objectName: "discard-" + entry.key
                    visible: entry.needsReview
                    text: qsTr("Discard unconfirmed item")
                    color: Theme.dangerColor
                    onClicked: controller.requestDiscard(entry.key)
                }
            }
        }
        TechnicianButton {
            objectName: "syncNow"
            visible: controller.entries.count > 0 && controller.online
            text: qsTr("Sync now")
            onClicked: controller.syncNow()
        }
    }

    Connections {
        target: controller
        function onDiscardIDChanged() {
            if (controller.discardID !== "")
                confirmation.open()
            else
                confirmation.close()
        }
    }

    TarvelDialog {
        id: confirmation
        objectName: "discardConfirmation"
        title: qsTr("Discard this unconfirmed device entry? It has not been accepted by the server.")
        onClosed: controller.cancelDiscard()

        DialogAnswer {
            objectName: "discardEntry"
            text: qsTr("Discard entry")
            color: Theme.dangerColor
            semiBold: true
            onClicked: {
                controller.confirmDiscard()
                confirmation.close()
            }
        }
        DialogAnswer {
            objectName: "discardCancel"
            text: qsTr("Cancel")
            onClicked: confirmation.close()
        }
    }
}

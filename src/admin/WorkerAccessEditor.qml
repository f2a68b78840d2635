pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Admin
import Pellard.Workspace

// "Worker access": one field worker's access, sites, crew record and private
// invitation or password reset link.
TarvelScreen {
    id: screen

    required property Workspace workspace
    property PeopleAccessController directory
    property var worker: ({})
    readonly property WorkerAccessController model: editor

    objectName: "WorkerAccessEditor"
    title: qsTr("Worker access")

    StackView.onActivated: editor.startReload()
    StackView.onDeactivated: {
        shareSheet.close()
        editor.closeShare()
    }

    WorkerAccessController {
        id: editor
        workspace: screen.workspace
        directory: screen.directory
        worker: screen.worker
        onShareFileChanged: if (sharing) shareSheet.open()
    }

    component ActionButton: TarvelTextButton {
        Layout.minimumHeight: Theme.minimumTapSize
    }

    AdminScroll {
        TarvelSection {
            title: editor.header
            TarvelText { objectName: "workerEmail"; text: editor.email; Layout.fillWidth: true }
            AdminSwitchRow {
                objectName: "workerActive"
                text: qsTr("Access active")
                checked: editor.active
                onToggled: on => editor.active = on
            }
            Repeater {
                model: editor.sites
                delegate: AdminSwitchRow {
                    required property string siteID
                    required property string title
                    required property bool selected
                    objectName: "workerSite:" + siteID
                    text: title
                    checked: selected
                    onToggled: on => editor.sites.setSelected(siteID, on)
                }
            }
            ActionButton {
                objectName: "saveWorkerAccess"
                text: qsTr("Save access")
                enabled: editor.saveAccessEnabled
                onClicked: editor.saveAccess()
            }
        }

        TarvelSection {
            title: qsTr("Crew record")
            AdminCaption {
                text: qsTr("Link the correct person explicitly so they see only their own planned visits and time.")
            }
            TarvelChoiceMenu {
                objectName: "workerCrewPicker"
                title: qsTr("Linked crew record")
                choices: editor.employeeChoices
                selection: editor.employee
                onChosen: id => editor.employee = id
            }
            ActionButton {
                objectName: "saveCrewLink"
                text: qsTr("Save crew link")
                enabled: editor.crewLinkEnabled
                onClicked: editor.saveCrewLink()
            }
        }

        TarvelSection {
            title: qsTr("Invitation")
            visible: editor.canRenew || editor.canReset || editor.invitation !== ""
            ActionButton {
                objectName: "renewInvitation"
                visible: editor.canRenew
                text: qsTr("Create new invitation")
                enabled: editor.renewEnabled
                onClicked: editor.renewInvitation()
            }
            ActionButton {
                objectName: "resetWorkerPassword"
                visible: editor.canReset
                text: qsTr("Reset worker password")
                enabled: editor.resetEnabled
                color: Theme.dangerColor
                onClicked: resetDialog.open()
            }
            TextEdit {
                objectName: "workerInvitationLink"
                visible: editor.invitation !== ""
                text: editor.invitation
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                font: Theme.bodyFont
                color: Theme.textColor
                selectionColor: Theme.accentTint
                Layout.fillWidth: true
            }
            TarvelTextButton {
                objectName: "shareWorkerInvitation"
                visible: editor.invitation !== ""
                text: qsTr("Share private invitation")
                onClicked: editor.share()
            }
        }

        ErrorMessage {
            message: editor.error
            Layout.fillWidth: true
        }
    }

    AdminConfirmation {
        id: resetDialog
        objectName: "resetConfirmation"
        title: qsTr("Reset this worker's password and sign out their sessions?")
        actions: [{text: qsTr("Reset password"), name: "reset"}]
        onChosen: name => editor.resetPassword()
    }

    ShareSheet {
        id: shareSheet
        objectName: "workerInvitationShare"
        items: editor.sharing ? [editor.shareFile] : []
        onClosed: editor.closeShare()
    }
}

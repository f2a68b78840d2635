pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Admin
import Pellard.Workspace

// The "Member access" sheet of one company member: role, membership and, for
// site-bound roles, the sites. Name and e-mail are shown only. A confirmed
// save closes the sheet.
TarvelSheet {
    id: sheet

    property Workspace workspace
    readonly property MemberEditorController model: editor

    // Opens the sheet for that member, filled from the workspace.
    function openFor(memberID) {
        editor.memberID = memberID
        editor.load()
        open()
    }

    objectName: "MemberEditor"
    title: qsTr("Member access")
    closeText: qsTr("Cancel")
    closeEnabled: !editor.busy
    trailingItems: [
        TarvelBarButton {
            objectName: "saveMember"
            text: qsTr("Save")
            enabled: editor.canSave
            onClicked: editor.save()
        }
    ]

    MemberEditorController {
        id: editor
        workspace: sheet.workspace
        onSaved: sheet.close()
    }

    Flickable {
        id: scroller
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * Theme.spacingLarge
        implicitHeight: contentHeight
        boundsBehavior: Flickable.StopAtBounds
        enabled: !editor.busy
        Layout.fillWidth: true
        Layout.fillHeight: true
        ScrollBar.vertical: TarvelScrollBar {}

        ColumnLayout {
            id: column
            x: Theme.spacingLarge
            y: Theme.spacingLarge
            width: Math.max(0, scroller.width - 2 * Theme.spacingLarge)
            spacing: Theme.spacingLarge

            TarvelSection {
                title: qsTr("Identity")
                TarvelTextField { objectName: "memberName"; label: qsTr("Name"); text: editor.name; readOnly: true }
                TarvelTextField { objectName: "memberEmail"; label: qsTr("Email"); text: editor.email; readOnly: true }
                AdminCaption {
                    text: qsTr("Account identities are shared across companies. Existing users manage their own password through Account & settings.")
                }
            }

            TarvelSection {
                title: qsTr("Company access")
                // A member out of reach keeps a role the signed-in role cannot
                // give: it is shown (the only entry), not offered.
                TarvelChoiceMenu {
                    objectName: "memberRole"
                    title: qsTr("Role")
                    enabled: editor.changeable
                    choices: editor.changeable ? editor.roleChoices : [{ id: editor.role, title: editor.roleTitle }]
                    selection: editor.role
                    onChosen: id => editor.role = id
                }
                AdminCaption {
                    objectName: "memberUnchangeable"
                    visible: editor.found && !editor.changeable
                    text: qsTr("Your role cannot change this member's access.")
                }
                AdminSwitchRow {
                    objectName: "memberActive"
                    text: qsTr("Company membership active")
                    checked: editor.active
                    onToggled: on => editor.active = on
                }
                Repeater {
                    model: editor.siteBound ? editor.sites : null
                    delegate: AdminSwitchRow {
                        required property string siteID
                        required property string title
                        required property bool selected
                        objectName: "memberSite:" + siteID
                        text: title
                        checked: selected
                        onToggled: on => editor.sites.setSelected(siteID, on)
                    }
                }
            }

            ErrorMessage {
                message: editor.error
                Layout.fillWidth: true
            }
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Admin
import Pellard.Workspace

// The "Invite a person" sheet: name, e-mail, role, sites and crew record,
// then the single-use private link, shown once and offered to the share sheet.
TarvelSheet {
    id: sheet

    property Workspace workspace
    readonly property PersonInvitationController model: form

    objectName: "CompanyPersonInvitation"
    title: qsTr("Invite a person")
    closeEnabled: !form.busy
    onClosed: {
        shareSheet.close()
        form.closeShare()
    }

    PersonInvitationController {
        id: form
        workspace: sheet.workspace
        onShareFileChanged: if (sharing) shareSheet.open()
    }

    Flickable {
        id: scroller
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * Theme.spacingLarge
        implicitHeight: contentHeight
        boundsBehavior: Flickable.StopAtBounds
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
                visible: form.link === ""
                title: form.companyTitle
                TarvelTextField {
                    objectName: "inviteName"
                    label: qsTr("Person’s name")
                    text: form.name
                    onEdited: text => form.name = text
                }
                TarvelTextField {
                    objectName: "inviteEmail"
                    label: qsTr("Invitation email")
                    text: form.email
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    onEdited: text => form.email = text
                }
                TarvelChoiceMenu {
                    objectName: "inviteRole"
                    title: qsTr("Invitation role")
                    choices: form.roleChoices
                    selection: form.role
                    onChosen: id => form.role = id
                }
                AdminCaption { objectName: "inviteRoleGuide"; text: form.roleGuide }
            }

            TarvelSection {
                visible: form.link === "" && form.showsSites
                title: qsTr("Assigned sites")
                Repeater {
                    model: form.sites
                    delegate: AdminSwitchRow {
                        required property string siteID
                        required property string title
                        required property bool selected
                        objectName: "inviteSite:" + siteID
                        text: title
                        checked: selected
                        onToggled: on => form.sites.setSelected(siteID, on)
                    }
                }
            }

            TarvelSection {
                visible: form.link === "" && form.showsCrew
                title: qsTr("Crew record")
                TarvelChoiceMenu {
                    objectName: "inviteCrew"
                    title: qsTr("Linked crew record")
                    choices: form.employeeChoices
                    selection: form.employee
                    onChosen: id => form.employee = id
                }
                TarvelText {
                    visible: form.employee === ""
                    text: qsTr("No crew record linked. Planned visits and assigned tasks will not appear until you link this person’s crew record in People & access.")
                    size: Theme.footnoteSize
                    color: Theme.accentTint
                    Layout.fillWidth: true
                }
                AdminCaption { text: qsTr("Use the person’s existing crew record to connect their visits and time.") }
            }

            TarvelSection {
                visible: form.link === ""
                title: qsTr("Private invitation")
                AdminCaption {
                    text: qsTr("Single-use link, valid for seven days. Share it directly; no email is sent automatically.")
                }
                TarvelPrimaryButton {
                    objectName: "createInvitation"
                    text: qsTr("Create invitation link")
                    enabled: form.canCreate
                    busy: form.busy
                    Layout.fillWidth: true
                    Layout.minimumHeight: Theme.minimumTapSize
                    onClicked: form.invite()
                }
            }

            TarvelSection {
                visible: form.link !== ""
                title: qsTr("Invitation created")
                TextEdit {
                    objectName: "invitationLink"
                    text: form.link
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.WrapAnywhere
                    font: Theme.bodyFont
                    color: Theme.textColor
                    selectionColor: Theme.accentTint
                    Layout.fillWidth: true
                }
                TarvelTextButton {
                    objectName: "shareInvitation"
                    text: qsTr("Share private invitation")
                    onClicked: form.share()
                }
                AdminCaption { text: qsTr("Copy it now. The secret cannot be displayed again after closing this screen.") }
            }

            ErrorMessage {
                message: form.error
                Layout.fillWidth: true
            }
        }
    }

    ShareSheet {
        id: shareSheet
        objectName: "invitationShare"
        items: form.sharing ? [form.shareFile] : []
        onClosed: form.closeShare()
    }
}

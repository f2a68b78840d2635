pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Admin
import Pellard.Workspace

// "People & access": everyone with access to the company and the pending
// invitations, with a search, a role filter, the editors of members and
// field workers, the invitation form and the role guide.
TarvelScreen {
    id: screen

    required property Workspace workspace
    readonly property PeopleAccessController model: controller

    objectName: "PeopleAccessView"
    title: qsTr("People & access")

    StackView.onActivated: controller.reload()
    Component.onCompleted: if (!StackView.view) controller.reload()

    PeopleAccessController {
        id: controller
        workspace: screen.workspace
    }

    // Opens a field worker's access editor above the directory.
    function openWorker(entry) {
        if (screen.navigation)
            screen.navigation.open(Destination.WorkerAccess, { worker: entry, directory: controller })
    }

    component Disclosure: AbstractButton {
        id: disclosure
        property bool expanded: false
        checkable: true
        checked: expanded
        onToggled: expanded = checked
        Layout.fillWidth: true
        implicitHeight: Math.max(Theme.minimumTapSize, implicitContentHeight)
        contentItem: RowLayout {
            spacing: Theme.spacingSmall
            TarvelText {
                text: disclosure.text
                Layout.fillWidth: true
            }
            TarvelIcon {
                symbol: "chevron.right"
                rotation: disclosure.expanded ? 90 : 0
                color: Theme.mutedColor
            }
        }
        background: Item { FocusRing {} }
    }

    AdminScroll {
        TarvelSection {
            objectName: "companySection"
            title: controller.companyTitle
            TarvelText {
                objectName: "peopleCount"
                text: controller.peopleCountText
                size: Theme.footnoteSize
                Layout.fillWidth: true
            }
            TarvelPrimaryButton {
                objectName: "inviteCompanyPerson"
                text: qsTr("Invite a person")
                enabled: controller.canInvite
                Layout.fillWidth: true
                Layout.minimumHeight: Theme.minimumTapSize
                onClicked: screen.openInvitation()
            }
        }

        TarvelSection {
            title: qsTr("Company access")
            SearchField {
                fieldName: "peopleSearch"
                label: placeholderText
                placeholderText: qsTr("Find name or email")
                text: controller.search
                onTextChanged: controller.search = text
            }
            TarvelChoiceMenu {
                objectName: "roleFilter"
                title: qsTr("Filter roles")
                choices: controller.filterChoices
                selection: controller.filter
                onChosen: id => controller.filter = id
            }
            Repeater {
                model: controller.people
                delegate: AbstractButton {
                    id: personRow
                    required property string entryID
                    required property string personID
                    required property string name
                    required property string email
                    required property string detail
                    required property string spokenName
                    required property bool technician
                    required property bool editable
                    required property var entry

                    objectName: "person:" + entryID
                    enabled: technician || editable
                    Layout.fillWidth: true
                    Accessible.name: spokenName
                    onClicked: {
                        if (technician)
                            screen.openWorker(entry)
                        else
                            screen.openMember(personID)
                    }
                    contentItem: RowLayout {
                        spacing: Theme.spacingSmall
                        ColumnLayout {
                            spacing: Theme.spacingTight
                            Layout.topMargin: Theme.spacingTight
                            Layout.bottomMargin: Theme.spacingTight
                            Layout.fillWidth: true
                            TarvelText { text: personRow.name; size: Theme.bodySize; semiBold: true; Layout.fillWidth: true }
                            AdminCaption { text: personRow.email }
                            AdminCaption { text: personRow.detail }
                        }
                        TarvelIcon {
                            symbol: "chevron.right"
                            color: Theme.mutedColor
                            visible: personRow.enabled
                        }
                    }
                    background: Item { FocusRing {} }
                }
            }
            AdminCaption {
                objectName: "noPeople"
                text: qsTr("No people match these filters.")
                visible: controller.people.count === 0
            }
        }

        TarvelSection {
            title: qsTr("Invitations")
            Disclosure {
                id: invitationsDisclosure
                objectName: "pendingInvitations"
                text: controller.pendingTitle
            }
            Repeater {
                model: invitationsDisclosure.expanded ? controller.invitations : null
                delegate: ColumnLayout {
                    id: invitationRow
                    required property int index
                    required property string email
                    required property string roleText
                    spacing: Theme.spacingTight
                    Layout.fillWidth: true
                    TarvelText { text: invitationRow.email; Layout.fillWidth: true }
                    AdminCaption { text: invitationRow.roleText }
                    TarvelTextButton {
                        objectName: "revokeInvitation"
                        text: qsTr("Revoke invitation")
                        color: Theme.dangerColor
                        enabled: controller.canRevoke
                        Layout.minimumHeight: Theme.minimumTapSize
                        onClicked: controller.revoke(invitationRow.index)
                    }
                }
            }
        }

        TarvelSection {
            title: qsTr("Role guide")
            Disclosure {
                id: guideDisclosure
                objectName: "roleGuide"
                text: qsTr("What each role can do")
            }
            TarvelText {
                visible: guideDisclosure.expanded
                text: qsTr("The owner holds company control and every administrator tool.")
                Layout.fillWidth: true
            }
            Repeater {
                model: guideDisclosure.expanded ? controller.roleGuide : null
                delegate: ColumnLayout {
                    id: guideBlock
                    required property string label
                    required property string guide
                    spacing: Theme.spacingTight
                    Layout.topMargin: Theme.spacingTight
                    Layout.bottomMargin: Theme.spacingTight
                    Layout.fillWidth: true
                    TarvelText { text: guideBlock.label; size: Theme.subheadlineSize; semiBold: true; Layout.fillWidth: true }
                    AdminCaption { text: guideBlock.guide }
                }
            }
        }

        TarvelSection {
            visible: controller.error !== ""
            ErrorMessage {
                message: controller.error
                Layout.fillWidth: true
            }
            TarvelTextButton {
                objectName: "retryDirectory"
                text: qsTr("Retry")
                onClicked: controller.reload()
            }
        }
    }

    // Each opening builds the sheet afresh, in its starting state; closing
    // it reloads the directory.
    // The member editor and the invitation form are built afresh for each
    // opening and dropped once closed. (Created here rather than by a Loader:
    // Qt 6.4's Loader cannot create components bound to this file.)
    function openMember(memberID) {
        const sheet = memberSheet.createObject(screen) as MemberEditor
        sheet.openFor(memberID)
    }

    function openInvitation() {
        const sheet = invitationSheet.createObject(screen) as CompanyPersonInvitation
        sheet.open()
    }

    Component {
        id: memberSheet
        MemberEditor {
            id: memberEditor
            workspace: screen.workspace
            onClosed: {
                memberEditor.destroy()
                controller.reload()
            }
        }
    }

    Component {
        id: invitationSheet
        CompanyPersonInvitation {
            id: invitationForm
            workspace: screen.workspace
            onClosed: {
                invitationForm.destroy()
                controller.reload()
            }
        }
    }
}

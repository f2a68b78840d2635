pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Admin
import Pellard.Workspace

// "Company profile": the member's companies, switching, joining by
// invitation, another company of one's own and, for administrators and
// managers, the company's name, guided setup and people and access.
TarvelScreen {
    id: screen

    required property Workspace workspace
    readonly property CompanyController model: controller

    objectName: "CompanyView"
    title: qsTr("Company profile")

    StackView.onActivated: controller.appear()
    Component.onCompleted: if (!StackView.view) controller.appear()

    CompanyController {
        id: controller
        workspace: screen.workspace
    }

    // Opens the people and access directory above this screen.
    function openPeopleAccess() {
        if (screen.navigation)
            screen.navigation.open(Destination.PeopleAccess)
    }

    AdminScroll {
        id: page
        enabled: !controller.busy

        TarvelSection {
            title: qsTr("Your companies")
            Repeater {
                model: controller.companies
                delegate: AbstractButton {
                    id: companyRow
                    required property int index
                    required property string companyID
                    required property string title
                    required property string roleText
                    required property bool current
                    objectName: "company:" + companyID
                    Layout.fillWidth: true
                    implicitHeight: Math.max(Theme.minimumTapSize, implicitContentHeight)
                    Accessible.name: title + ", " + roleText + (current ? qsTr(", current") : "")
                    onClicked: controller.selectCompany(index)
                    contentItem: RowLayout {
                        spacing: Theme.spacingSmall
                        ColumnLayout {
                            spacing: Theme.spacingTight / 2
                            Layout.fillWidth: true
                            TarvelText { text: companyRow.title; Layout.fillWidth: true }
                            TarvelText {
                                text: companyRow.roleText
                                size: Theme.captionSize
                                color: Theme.mutedColor
                                visible: text !== ""
                                Layout.fillWidth: true
                            }
                        }
                        TarvelIcon {
                            symbol: "checkmark"
                            color: Theme.accentTint
                            visible: companyRow.current
                        }
                    }
                    background: Item { FocusRing {} }
                }
            }
        }

        TarvelSection {
            visible: controller.manages
            title: qsTr("Company setup")
            TarvelTextButton {
                objectName: "guidedSetup"
                text: qsTr("Open guided setup in browser")
                onClicked: Qt.openUrlExternally(controller.setupURL)
            }
            AdminCaption { text: qsTr("Use your company account to sign in. Set up crew, sites, visits and invitations.") }
        }

        TarvelSection {
            visible: controller.manages
            title: qsTr("Company name")
            TarvelTextField {
                objectName: "companyName"
                label: qsTr("Company name")
                text: controller.rename
                onEdited: text => controller.rename = text
            }
            TarvelTextButton {
                objectName: "saveCompanyName"
                text: qsTr("Save company name")
                enabled: controller.canRename
                onClicked: controller.renameCompany()
            }
        }

        TarvelSection {
            visible: controller.manages
            title: qsTr("Team access")
            TarvelTextButton {
                objectName: "teamAccess"
                text: qsTr("People & access")
                onClicked: screen.openPeopleAccess()
            }
            AdminCaption {
                text: qsTr("Invite technicians, supervisors and administrators to this company. Each person uses their own login.")
            }
        }

        TarvelSection {
            title: qsTr("Join another company")
            TarvelTextField {
                objectName: "joinLink"
                label: qsTr("Invitation link or code")
                text: controller.joinLink
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                onEdited: text => controller.joinLink = text
            }
            TarvelTextButton {
                objectName: "acceptInvitation"
                text: qsTr("Accept company invitation")
                enabled: controller.canAccept
                onClicked: controller.acceptInvitation()
            }
        }

        TarvelSection {
            title: qsTr("Additional company workspace")
            TarvelTextField {
                objectName: "newCompanyName"
                label: qsTr("New company name")
                text: controller.newName
                onEdited: text => controller.newName = text
            }
            TarvelTextButton {
                objectName: "createCompany"
                text: qsTr("Create company")
                enabled: controller.canCreate
                onClicked: controller.createCompany()
            }
        }

        // The outcome of an action, at the foot of the form: brought into sight.
        TarvelText {
            id: success
            objectName: "companySuccess"
            visible: controller.success !== ""
            text: controller.success
            Layout.fillWidth: true
            onTextChanged: if (success.text !== "") page.reach.reveal(success)
        }

        ErrorMessage {
            message: controller.error
            revealIn: page.reach
            Layout.fillWidth: true
        }
    }
}

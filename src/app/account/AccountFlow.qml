pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Account

// The account sheet: sign-up, reset request, e-mail links and invitations,
// presented by a navigation stack with a mode and, optionally, a link to open
// at once. "Close" and Escape wait while it works.
Popup {
    id: sheet

    property int mode: AccountFlowController.SignUp
    property string pendingLink
    required property AccountServices services
    property Navigation navigation

    AccountFlowController {
        id: flow
        objectName: "accountFlow"
        services: sheet.services
        mode: sheet.mode
        pendingLink: sheet.pendingLink
        onCloseRequested: sheet.close()
    }

    // A field of the flow: the theme's field with its label above it.
    component Field: TarvelTextField {
        label: placeholderText
        Layout.fillWidth: true
    }

    component LinkButton: TarvelTextButton {
        Layout.fillWidth: true
    }

    component Note: TarvelText {
        size: Theme.footnoteSize
        color: Theme.mutedColor
        Layout.fillWidth: true
    }

    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 2 * Theme.spacingExtraLarge : 640, 720)
    height: Math.min(parent ? parent.height - 2 * Theme.spacingExtraLarge : 480, implicitHeight)
    modal: true
    Overlay.modal: TarvelBackdrop {}
    padding: 0
    closePolicy: flow.busy ? Popup.NoAutoClose : Popup.CloseOnEscape

    background: Rectangle {
        color: Theme.canvasColor
        radius: Theme.cardRadius
    }

    contentItem: ColumnLayout {
        spacing: 0

        TarvelBar {
            title: flow.title
            Layout.fillWidth: true
            leadingItems: [
                TarvelBarButton {
                    objectName: "closeAccountFlow"
                    text: qsTr("Close")
                    enabled: !flow.busy
                    onClicked: sheet.close()
                }
            ]
        }

        Flickable {
            clip: true
            contentWidth: width
            // The column below, its only content.
            contentHeight: contentItem.children[0].implicitHeight + 2 * Theme.spacingLarge
            implicitHeight: contentHeight
            boundsBehavior: Flickable.StopAtBounds
            Layout.fillWidth: true
            Layout.fillHeight: true
            ScrollBar.vertical: TarvelScrollBar {}

            ColumnLayout {
                x: Theme.spacingLarge
                y: Theme.spacingLarge
                width: parent.width - 2 * Theme.spacingLarge
                spacing: Theme.spacingLarge

                // The confirmation.
                TarvelSection {
                    visible: flow.success !== ""

                    TarvelText {
                        objectName: "accountSuccess"
                        text: flow.success
                        Layout.fillWidth: true
                    }
                    ErrorMessage {
                        message: flow.error
                    }
                    LinkButton {
                        text: qsTr("Send the email again")
                        visible: flow.offersResend
                        enabled: !flow.busy
                        onClicked: flow.startResend()
                    }
                    LinkButton {
                        text: qsTr("Correct my email address")
                        visible: flow.offersResend
                        onClicked: flow.correctEmail()
                    }
                    LinkButton {
                        text: qsTr("Back to sign in")
                        onClicked: sheet.close()
                    }
                }

                // The fields of the flow.
                TarvelSection {
                    visible: flow.success === ""

                    Field {
                        placeholderText: qsTr("Your name")
                        visible: flow.mode === AccountFlowController.SignUp || flow.asksInvitationName
                        text: flow.name
                        onEdited: text => flow.name = text
                    }
                    Field {
                        placeholderText: qsTr("Company name")
                        visible: flow.mode === AccountFlowController.SignUp
                        text: flow.company
                        onEdited: text => flow.company = text
                    }
                    Field {
                        objectName: "accountEmail"
                        placeholderText: qsTr("Email address")
                        visible: flow.mode === AccountFlowController.SignUp || flow.mode === AccountFlowController.RequestReset
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                        text: flow.email
                        onEdited: text => flow.email = text
                    }

                    TarvelText {
                        text: flow.invitationCompany
                        size: Theme.title3Size
                        semiBold: true
                        visible: flow.mode === AccountFlowController.Invitation && flow.hasInvitation
                        Layout.fillWidth: true
                    }
                    TextEdit {
                        text: flow.invitationEmail
                        readOnly: true
                        selectByMouse: true
                        font: Theme.bodyFont
                        color: Theme.textColor
                        wrapMode: TextEdit.Wrap
                        visible: flow.mode === AccountFlowController.Invitation && flow.hasInvitation
                        Layout.fillWidth: true
                    }
                    Note {
                        text: flow.invitationGuide
                        visible: flow.mode === AccountFlowController.Invitation && flow.hasInvitation
                    }

                    Note {
                        text: qsTr("Open the link from your Pellard Tarvel email, or paste it below.")
                        color: Theme.textColor
                        visible: flow.linkEntry
                    }
                    TextArea {
                        objectName: "accountLink"
                        placeholderText: qsTr("Invitation or email link")
                        visible: flow.linkEntry
                        text: flow.link
                        wrapMode: TextEdit.Wrap
                        font: Theme.bodyFont
                        color: Theme.textColor
                        placeholderTextColor: Theme.mutedColor
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhUrlCharactersOnly
                        Accessible.name: placeholderText
                        Layout.fillWidth: true
                        onTextChanged: if (text !== flow.link) flow.link = text
                    }

                    TarvelText {
                        text: qsTr("Verify your email to open your company workspace.")
                        visible: flow.linkAction === "verify"
                        Layout.fillWidth: true
                    }

                    Field {
                        objectName: "accountPassword"
                        placeholderText: flow.passwordLabel
                        visible: flow.needsPassword
                        echoMode: flow.showPassword ? TextInput.Normal : TextInput.Password
                        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                        text: flow.password
                        onEdited: text => flow.password = text
                    }
                    LinkButton {
                        text: flow.showPassword ? qsTr("Hide password") : qsTr("Show password")
                        visible: flow.needsPassword
                        onClicked: flow.showPassword = !flow.showPassword
                    }

                    TarvelSwitch {
                        objectName: "acceptTerms"
                        text: qsTr("I agree to the service terms and privacy policy")
                        font: Theme.bodyFont
                        visible: flow.mode === AccountFlowController.SignUp
                        checked: flow.terms
                        onToggled: flow.terms = checked
                        Layout.fillWidth: true
                    }
                    LinkButton {
                        text: qsTr("Read service terms")
                        visible: flow.mode === AccountFlowController.SignUp
                        onClicked: Qt.openUrlExternally(flow.serviceTermsURL)
                    }
                    LinkButton {
                        text: qsTr("Read privacy policy")
                        visible: flow.mode === AccountFlowController.SignUp
                        onClicked: Qt.openUrlExternally(flow.privacyURL)
                    }
                }

                ErrorMessage {
                    message: flow.error
                    visible: flow.success === "" && message !== ""
                }

                TarvelPrimaryButton {
                    objectName: "accountAction"
                    text: flow.busy ? qsTr("Working…") : flow.buttonTitle
                    busy: flow.busy
                    enabled: !flow.busy
                    visible: flow.success === ""
                    onClicked: flow.startSubmit()
                }
            }
        }
    }
}

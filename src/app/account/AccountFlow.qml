import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Account

// The account sheet: sign-up, reset request, e-mail links and invitations,
// opened with a mode ("signup", "request-reset", "link" or "invitation",
// optionally followed by "|" and a link). It opens when it is in a window and
// emits closed() when it is dismissed; "Close" and Escape wait while it works.
// Place it over the area to cover (usually the whole window): the sheet is
// centred in it.
Item {
    id: root

    required property string mode
    required property AccountServices services

    signal closed()

    // Opens as soon as it is in a window (it may be created before one exists).
    readonly property bool inWindow: Window.window !== null
    onInWindowChanged: Qt.callLater(openSheet) // qmllint disable type
    Component.onCompleted: openSheet()

    function openSheet() {
        if (inWindow && !sheet.opened)
            sheet.open()
    }

    AccountFlowController {
        id: flow
        objectName: "accountFlow"
        services: root.services
        mode: root.mode
        onCloseRequested: sheet.close()
    }

    component Field: TextField {
        Layout.fillWidth: true
        font: Theme.bodyFont
        color: Theme.textColor
        placeholderTextColor: Theme.mutedColor
        Accessible.name: placeholderText
    }

    component LinkButton: TarvelTextButton {
        Layout.fillWidth: true
    }

    component Note: TarvelText {
        size: 13
        color: Theme.mutedColor
        Layout.fillWidth: true
    }

    Popup {
        id: sheet

        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 2 * Theme.spacingExtraLarge : 640, 720)
        height: Math.min(parent ? parent.height - 2 * Theme.spacingExtraLarge : 480, implicitHeight)
        modal: true
        padding: 0
        closePolicy: flow.busy ? Popup.NoAutoClose : Popup.CloseOnEscape
        onClosed: root.closed()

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
                        text: "Close"
                        enabled: !flow.busy
                        onClicked: sheet.close()
                    }
                ]
            }

            Flickable {
                clip: true
                contentWidth: width
                contentHeight: contentItem.childrenRect.height + 2 * Theme.spacingLarge
                implicitHeight: contentHeight
                boundsBehavior: Flickable.StopAtBounds
                Layout.fillWidth: true
                Layout.fillHeight: true
                ScrollBar.vertical: ScrollBar {}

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
                            text: "Send the email again"
                            visible: flow.offersResend
                            enabled: !flow.busy
                            onClicked: flow.startResend()
                        }
                        LinkButton {
                            text: "Correct my email address"
                            visible: flow.offersResend
                            onClicked: flow.correctEmail()
                        }
                        LinkButton {
                            text: "Back to sign in"
                            onClicked: sheet.close()
                        }
                    }

                    // The fields of the flow.
                    TarvelSection {
                        visible: flow.success === ""

                        Field {
                            placeholderText: "Your name"
                            visible: flow.modeWord === "signup" || flow.asksInvitationName
                            text: flow.name
                            onTextEdited: flow.name = text
                        }
                        Field {
                            placeholderText: "Company name"
                            visible: flow.modeWord === "signup"
                            text: flow.company
                            onTextEdited: flow.company = text
                        }
                        Field {
                            objectName: "accountEmail"
                            placeholderText: "Email address"
                            visible: flow.modeWord === "signup" || flow.modeWord === "request-reset"
                            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                            text: flow.email
                            onTextEdited: flow.email = text
                        }

                        TarvelText {
                            text: flow.invitationCompany
                            size: 20
                            semiBold: true
                            visible: flow.modeWord === "invitation" && flow.hasInvitation
                            Layout.fillWidth: true
                        }
                        TextEdit {
                            text: flow.invitationEmail
                            readOnly: true
                            selectByMouse: true
                            font: Theme.bodyFont
                            color: Theme.textColor
                            wrapMode: TextEdit.Wrap
                            visible: flow.modeWord === "invitation" && flow.hasInvitation
                            Layout.fillWidth: true
                        }
                        Note {
                            text: flow.invitationGuide
                            visible: flow.modeWord === "invitation" && flow.hasInvitation
                        }

                        Note {
                            text: "Open the link from your Pellard Tarvel email, or paste it below."
                            color: Theme.textColor
                            visible: flow.linkEntry
                        }
                        TextArea {
                            objectName: "accountLink"
                            placeholderText: "Invitation or email link"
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
                            text: "Verify your email to open your company workspace."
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
                            onTextEdited: flow.password = text
                        }
                        LinkButton {
                            text: flow.showPassword ? "Hide password" : "Show password"
                            visible: flow.needsPassword
                            onClicked: flow.showPassword = !flow.showPassword
                        }

                        Switch {
                            objectName: "acceptTerms"
                            text: "I agree to the service terms and privacy policy"
                            font: Theme.bodyFont
                            visible: flow.modeWord === "signup"
                            checked: flow.terms
                            onToggled: flow.terms = checked
                            Layout.fillWidth: true
                        }
                        LinkButton {
                            text: "Read service terms"
                            visible: flow.modeWord === "signup"
                            onClicked: Qt.openUrlExternally(flow.serviceTermsURL)
                        }
                        LinkButton {
                            text: "Read privacy policy"
                            visible: flow.modeWord === "signup"
                            onClicked: Qt.openUrlExternally(flow.privacyURL)
                        }
                    }

                    ErrorMessage {
                        message: flow.error
                        visible: flow.success === "" && message !== ""
                    }

                    TarvelPrimaryButton {
                        objectName: "accountAction"
                        text: flow.busy ? "Working…" : flow.buttonTitle
                        busy: flow.busy
                        enabled: !flow.busy
                        visible: flow.success === ""
                        onClicked: flow.startSubmit()
                    }
                }
            }
        }
    }
}

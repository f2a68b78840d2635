import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Account

// The company sign-in screen: e-mail and password, then the company chooser
// when the pair opens several accesses. The account sheet and the technician
// access sheet open from here.
TarvelScreen {
    id: screen

    required property AccountServices services
    // The technician access sheet, supplied by the application; its root item
    // emits closed() when it is dismissed.
    property Component technicianLoginSheet

    background: Rectangle {
        color: Theme.surfaceColor
    }

    SignInController {
        id: signIn
        services: screen.services
    }

    // A labelled field with a hairline under it.
    component FieldGroup: ColumnLayout {
        id: group
        property string label
        default property alias field: slot.data
        spacing: 4
        Layout.fillWidth: true
        TarvelText {
            text: group.label
            size: 13
            color: Theme.mutedColor
        }
        Item {
            id: slot
            implicitHeight: childrenRect.height
            Layout.fillWidth: true
        }
    }

    component LineField: TextField {
        width: parent ? parent.width : implicitWidth
        topPadding: 12
        bottomPadding: 12
        leftPadding: 0
        rightPadding: 0
        font: Theme.bodyFont
        color: Theme.textColor
        placeholderTextColor: Theme.mutedColor
        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        background: Rectangle {
            color: "transparent"
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 0.5
                color: Theme.dividerColor
            }
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(scroller.width, 520)
            x: (scroller.width - width) / 2
            spacing: 0
            enabled: !signIn.busy

            ColumnLayout {
                spacing: 12
                Layout.margins: 24
                Layout.topMargin: 40
                Layout.fillWidth: true

                Image {
                    source: "BrandMark.svg"
                    sourceSize.width: 36
                    sourceSize.height: 36
                    fillMode: Image.PreserveAspectFit
                    Layout.preferredWidth: 36
                    Layout.preferredHeight: 36
                    Accessible.ignored: true
                }
                TarvelText {
                    text: "Pellard Tarvel"
                    size: 30
                    semiBold: true
                    Layout.fillWidth: true
                }
                TarvelText {
                    text: "Use your own email and password on any device."
                    size: 15
                    color: Theme.mutedColor
                    Layout.fillWidth: true
                }
            }

            ColumnLayout {
                spacing: 24
                Layout.margins: 24
                Layout.fillWidth: true

                TarvelText {
                    text: "Sign in"
                    size: 23
                    semiBold: true
                    Accessible.role: Accessible.Heading
                }

                // The form, while no chooser is shown.
                ColumnLayout {
                    spacing: 16
                    visible: !signIn.choosing
                    Layout.fillWidth: true

                    FieldGroup {
                        label: "Email address"
                        LineField {
                            id: emailField
                            objectName: "loginEmail"
                            text: signIn.email
                            placeholderText: "you@yourcompany.com.au"
                            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                            Accessible.name: "Email address"
                            EnterKey.type: Qt.EnterKeyNext
                            onTextEdited: signIn.email = text
                            onAccepted: passwordField.forceActiveFocus()
                        }
                    }
                    FieldGroup {
                        label: "Password"
                        LineField {
                            id: passwordField
                            objectName: "loginPassword"
                            text: signIn.password
                            placeholderText: "Your password"
                            echoMode: signIn.showPassword ? TextInput.Normal : TextInput.Password
                            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                            Accessible.name: "Your password"
                            EnterKey.type: Qt.EnterKeyGo
                            onTextEdited: signIn.password = text
                            onAccepted: screen.submit(-1)
                        }
                    }
                    TarvelTextButton {
                        objectName: "showPassword"
                        text: signIn.showPassword ? "Hide password" : "Show password"
                        size: 13
                        onClicked: signIn.showPassword = !signIn.showPassword
                    }
                }

                ErrorMessage {
                    message: signIn.error
                    visible: !signIn.choosing && message !== ""
                }

                TarvelPrimaryButton {
                    objectName: "signInButton"
                    text: signIn.busy ? "Signing in…" : "Sign in"
                    symbol: "arrow.right"
                    busy: signIn.busy
                    enabled: !signIn.busy
                    visible: !signIn.choosing
                    onClicked: screen.submit(-1)
                }

                TarvelTextButton {
                    text: "Forgot password?"
                    visible: !signIn.choosing
                    onClicked: signIn.flow = "request-reset"
                }

                // The chooser, when the pair opens several accesses.
                ColumnLayout {
                    spacing: 8
                    visible: signIn.choosing
                    Layout.fillWidth: true

                    TarvelText {
                        text: "Choose your company"
                        size: 18
                        semiBold: true
                        Layout.fillWidth: true
                    }
                    Repeater {
                        model: signIn.choices
                        delegate: AbstractButton {
                            id: row
                            required property var modelData
                            required property int index
                            objectName: "choice:" + modelData.id
                            topPadding: 8
                            bottomPadding: 8
                            Layout.fillWidth: true
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData.company + ", " + modelData.role
                            onClicked: screen.submit(index) // qmllint disable unqualified
                            contentItem: ColumnLayout {
                                spacing: 4
                                TarvelText {
                                    text: row.modelData.company
                                    semiBold: true
                                    Layout.fillWidth: true
                                }
                                TarvelText {
                                    text: row.modelData.role
                                    size: 13
                                    color: Theme.mutedColor
                                    Layout.fillWidth: true
                                }
                            }
                            background: Rectangle {
                                color: Theme.dividerColor
                                radius: Theme.controlRadius
                                opacity: row.down ? 0.6 : 0
                            }
                        }
                    }
                    TarvelTextButton {
                        text: "Use another login"
                        onClicked: signIn.useAnotherLogin()
                    }
                    ErrorMessage {
                        message: signIn.error
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    TarvelTextButton {
                        text: "Join a company"
                        size: 14
                        semiBold: true
                        onClicked: signIn.flow = "invitation"
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    TarvelTextButton {
                        text: "Create a company"
                        size: 14
                        semiBold: true
                        onClicked: signIn.flow = "signup"
                    }
                }

                // "Help signing in", collapsed at first.
                ColumnLayout {
                    id: help
                    property bool expanded: false
                    spacing: 8
                    Layout.fillWidth: true

                    AbstractButton {
                        id: helpToggle
                        objectName: "helpSigningIn"
                        implicitHeight: Theme.minimumTapSize
                        Layout.fillWidth: true
                        Accessible.role: Accessible.Button
                        Accessible.name: "Help signing in"
                        onClicked: help.expanded = !help.expanded
                        contentItem: RowLayout {
                            TarvelText {
                                text: "Help signing in"
                                Layout.fillWidth: true
                            }
                            TarvelIcon {
                                symbol: help.expanded ? "chevron.down" : "chevron.right"
                                color: Theme.accentTint
                            }
                        }
                        background: Item {}
                    }
                    ColumnLayout {
                        spacing: 8
                        visible: help.expanded
                        Layout.topMargin: 8
                        Layout.fillWidth: true

                        TarvelText {
                            text: "Use the email address your company invited. Your company controls your site access."
                            size: 13
                            Layout.fillWidth: true
                        }
                        TarvelTextButton {
                            objectName: "openTechnicianAccess"
                            text: "Open a site link"
                            onClicked: signIn.technicianLogin = true
                        }
                        TarvelTextButton {
                            text: "Paste an email link"
                            onClicked: signIn.flow = "link"
                        }
                        TarvelTextButton {
                            text: "Privacy"
                            onClicked: Qt.openUrlExternally(signIn.privacyURL)
                        }
                        TarvelTextButton {
                            text: "Support"
                            onClicked: Qt.openUrlExternally(signIn.supportURL)
                        }
                    }
                }
            }
        }
    }

    function submit(choice) {
        emailField.focus = false
        passwordField.focus = false
        signIn.submit(choice)
    }

    // The account sheet, built afresh for every mode.
    Loader {
        id: accountSheet
        anchors.fill: parent
        active: false
        sourceComponent: AccountFlow {
            mode: signIn.flow // qmllint disable unqualified
            services: screen.services // qmllint disable unqualified
            onClosed: signIn.flow = "" // qmllint disable unqualified
        }
    }
    Connections {
        target: signIn
        function onFlowChanged() {
            accountSheet.active = false
            accountSheet.active = signIn.flow !== ""
        }
    }
    Component.onCompleted: accountSheet.active = signIn.flow !== ""

    Loader {
        id: technicianLoginLoader
        anchors.fill: parent
        active: signIn.technicianLogin && screen.technicianLoginSheet !== null
        sourceComponent: screen.technicianLoginSheet
    }
    Connections {
        target: technicianLoginLoader.item
        ignoreUnknownSignals: true
        function onClosed() {
            signIn.technicianLogin = false
        }
    }
}

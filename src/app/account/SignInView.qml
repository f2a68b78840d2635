pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Pellard.Ui
import Pellard.Account

// The company sign-in screen: e-mail and password, then the company chooser
// when the pair opens several accesses. The account sheet and the technician
// access open from here, as sheets of the screen's navigation.
//
// It is the window's first screen, so it is built from the controls'
// templates with its own look and names no styled control (nor a
// TarvelScreen, whose bar it would not show): the first frame does not wait
// for a controls style to load.
T.Page {
    id: screen

    // Set by the NavigationStack that shows the screen.
    property Navigation navigation
    required property AccountServices services

    // The shapes of this first screen are painted, as its pictures are (see
    // PaintedRectangle): the window's first frame needs no shader program
    // beyond those of text and textures.
    background: PaintedRectangle {
        color: Theme.surfaceColor
    }

    SignInController {
        id: signIn
        services: screen.services
        navigation: screen.navigation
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
            size: Theme.footnoteSize
            color: Theme.mutedColor
        }
        Item {
            id: slot
            implicitHeight: childrenRect.height
            Layout.fillWidth: true
        }
    }

    // A text field of the sign-in, framed as every other form's field is
    // (TarvelInput): the theme's edge, tinted while it has the focus, the text
    // inset 10; its placeholder in the muted colour while it is empty.
    component LineField: T.TextField {
        id: field
        width: parent ? parent.width : implicitWidth
        implicitWidth: Math.max(contentWidth, placeholder.implicitWidth) + leftPadding + rightPadding
        implicitHeight: Math.max(Theme.minimumTapSize, implicitBackgroundHeight + topInset + bottomInset,
                                 contentHeight + topPadding + bottomPadding,
                                 placeholder.implicitHeight + topPadding + bottomPadding)
        topPadding: 6
        bottomPadding: 6
        leftPadding: 10
        rightPadding: 10
        font: Theme.bodyFont
        color: Theme.textColor
        placeholderTextColor: Theme.mutedColor
        selectionColor: palette.highlight
        selectedTextColor: palette.highlightedText
        verticalAlignment: TextInput.AlignVCenter
        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        Text {
            id: placeholder
            x: field.leftPadding
            y: field.topPadding
            width: field.width - (field.leftPadding + field.rightPadding)
            height: field.height - (field.topPadding + field.bottomPadding)
            text: field.placeholderText
            font: field.font
            color: field.placeholderTextColor
            verticalAlignment: field.verticalAlignment
            visible: !field.length && !field.preeditText
                     && (!field.activeFocus || field.horizontalAlignment !== Qt.AlignHCenter)
            elide: Text.ElideRight
            renderType: field.renderType
            Accessible.ignored: true
        }
        background: PaintedRectangle {
            color: Theme.clearColor
            borderColor: field.activeFocus ? Theme.accentTint : Theme.controlBorderColor
            radius: Theme.controlRadius
        }
    }

    // A button of the screen's own look, sized by its content.
    component PlainButton: T.AbstractButton {
        implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                implicitContentWidth + leftPadding + rightPadding)
        implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                                 implicitContentHeight + topPadding + bottomPadding)
        Accessible.role: Accessible.Button
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        // Scrolled, the form stays inside the screen.
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: TarvelScrollBar {}

        // What takes the focus, and the help once opened, scroll into sight.
        ScrollIntoView {
            id: reach
            view: scroller
        }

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

                SymbolImage {
                    source: Qt.resolvedUrl("BrandMark.svg")
                    Layout.preferredWidth: 36
                    Layout.preferredHeight: 36
                    Accessible.ignored: true
                }
                TarvelText {
                    text: qsTr("Pellard Tarvel")
                    size: Theme.displaySize
                    semiBold: true
                    Layout.fillWidth: true
                }
                TarvelText {
                    text: qsTr("Use your own email and password on any device.")
                    size: Theme.subheadlineSize
                    color: Theme.mutedColor
                    Layout.fillWidth: true
                }
            }

            ColumnLayout {
                spacing: 24
                Layout.margins: 24
                Layout.fillWidth: true

                TarvelText {
                    text: qsTr("Sign in")
                    size: Theme.titleSize
                    semiBold: true
                    Accessible.role: Accessible.Heading
                }

                // The form, while no chooser is shown.
                ColumnLayout {
                    spacing: 16
                    visible: !signIn.choosing
                    Layout.fillWidth: true

                    FieldGroup {
                        label: qsTr("Email address")
                        LineField {
                            id: emailField
                            objectName: "loginEmail"
                            text: signIn.email
                            placeholderText: qsTr("you@yourcompany.com.au")
                            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                            Accessible.name: qsTr("Email address")
                            EnterKey.type: Qt.EnterKeyNext
                            onTextEdited: signIn.email = text
                            onAccepted: passwordField.forceActiveFocus()
                        }
                    }
                    FieldGroup {
                        label: qsTr("Password")
                        LineField {
                            id: passwordField
                            objectName: "loginPassword"
                            text: signIn.password
                            placeholderText: qsTr("Your password")
                            echoMode: signIn.showPassword ? TextInput.Normal : TextInput.Password
                            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                            Accessible.name: qsTr("Your password")
                            EnterKey.type: Qt.EnterKeyGo
                            onTextEdited: signIn.password = text
                            onAccepted: screen.submit(-1)
                        }
                    }
                    TarvelTextButton {
                        objectName: "showPassword"
                        text: signIn.showPassword ? qsTr("Hide password") : qsTr("Show password")
                        size: Theme.footnoteSize
                        onClicked: signIn.showPassword = !signIn.showPassword
                    }
                }

                ErrorMessage {
                    message: signIn.error
                    visible: !signIn.choosing && message !== ""
                }

                TarvelPrimaryButton {
                    objectName: "signInButton"
                    text: signIn.busy ? qsTr("Signing in…") : qsTr("Sign in")
                    symbol: "arrow.right"
                    busy: signIn.busy
                    enabled: !signIn.busy
                    visible: !signIn.choosing
                    onClicked: screen.submit(-1)
                }

                TarvelTextButton {
                    text: qsTr("Forgot password?")
                    visible: !signIn.choosing
                    onClicked: signIn.openAccountFlow(AccountFlowController.RequestReset)
                }

                // The chooser, made only when the pair opens several accesses:
                // a repeater of at most one, as Qt 6.4's Loader cannot create
                // a component bound to this file.
                Repeater {
                    model: signIn.choosing ? 1 : 0
                    delegate: ColumnLayout {
                        spacing: 8
                        Layout.fillWidth: true

                        TarvelText {
                            text: qsTr("Choose your company")
                            size: Theme.barTitleSize
                            semiBold: true
                            Layout.fillWidth: true
                        }
                        Repeater {
                            model: signIn.choices
                            delegate: PlainButton {
                                id: row
                                required property var modelData
                                required property int index
                                objectName: "choice:" + modelData.id
                                topPadding: 8
                                bottomPadding: 8
                                Layout.fillWidth: true
                                Accessible.name: modelData.company + ", " + modelData.role
                                onClicked: screen.submit(index)
                                contentItem: ColumnLayout {
                                    spacing: 4
                                    TarvelText {
                                        text: row.modelData.company
                                        semiBold: true
                                        Layout.fillWidth: true
                                    }
                                    TarvelText {
                                        text: row.modelData.role
                                        size: Theme.footnoteSize
                                        color: Theme.mutedColor
                                        Layout.fillWidth: true
                                    }
                                }
                                background: Item {
                                    Rectangle {
                                        anchors.fill: parent
                                        color: Theme.dividerColor
                                        radius: Theme.controlRadius
                                        opacity: row.down ? 0.6 : 0
                                    }
                                    FocusRing {}
                                }
                            }
                        }
                        TarvelTextButton {
                            text: qsTr("Use another login")
                            onClicked: signIn.useAnotherLogin()
                        }
                        ErrorMessage {
                            message: signIn.error
                        }
                    }
                }

                // Side by side, or one above the other where large text
                // leaves them no room beside each other.
                GridLayout {
                    columns: joinCompany.implicitWidth + createCompany.implicitWidth + 12 <= width ? 3 : 1
                    rowSpacing: 0
                    columnSpacing: 0
                    Layout.fillWidth: true
                    TarvelTextButton {
                        id: joinCompany
                        objectName: "joinCompany"
                        text: qsTr("Join a company")
                        size: Theme.calloutSize
                        semiBold: true
                        onClicked: signIn.openAccountFlow(AccountFlowController.Invitation)
                    }
                    Item {
                        visible: parent.columns === 3
                        Layout.fillWidth: true
                    }
                    TarvelTextButton {
                        id: createCompany
                        objectName: "createCompany"
                        text: qsTr("Create a company")
                        size: Theme.calloutSize
                        semiBold: true
                        onClicked: signIn.openAccountFlow(AccountFlowController.SignUp)
                    }
                }

                // "Help signing in", collapsed at first.
                ColumnLayout {
                    id: help
                    property bool expanded: false
                    spacing: 8
                    Layout.fillWidth: true

                    PlainButton {
                        id: helpToggle
                        objectName: "helpSigningIn"
                        implicitHeight: Math.max(Theme.minimumTapSize, implicitContentHeight)
                        Layout.fillWidth: true
                        Accessible.name: qsTr("Help signing in")
                        onClicked: {
                            help.expanded = !help.expanded
                            if (help.expanded)
                                reach.reveal(help)
                        }
                        contentItem: RowLayout {
                            TarvelText {
                                text: qsTr("Help signing in")
                                Layout.fillWidth: true
                            }
                            TarvelIcon {
                                symbol: help.expanded ? "chevron.down" : "chevron.right"
                                color: Theme.accentTint
                            }
                        }
                        background: Item { FocusRing {} }
                    }
                    // Made only while expanded (as the chooser).
                    Repeater {
                        model: help.expanded ? 1 : 0
                        delegate: ColumnLayout {
                            spacing: 8
                            Layout.topMargin: 8
                            Layout.fillWidth: true

                            TarvelText {
                                text: qsTr("Use the email address your company invited. Your company controls your site access.")
                                size: Theme.footnoteSize
                                Layout.fillWidth: true
                            }
                            TarvelTextButton {
                                objectName: "openTechnicianAccess"
                                text: qsTr("Open a site link")
                                onClicked: signIn.openTechnicianAccess()
                            }
                            TarvelTextButton {
                                text: qsTr("Paste an email link")
                                onClicked: signIn.openAccountFlow(AccountFlowController.EmailLink)
                            }
                            TarvelTextButton {
                                text: qsTr("Privacy")
                                onClicked: Qt.openUrlExternally(signIn.privacyURL)
                            }
                            TarvelTextButton {
                                text: qsTr("Support")
                                onClicked: Qt.openUrlExternally(signIn.supportURL)
                            }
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
}

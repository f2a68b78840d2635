pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.TechnicianStore
import Pellard.TechnicianScreens

// "Technician access": a field worker accepts a private invitation link with
// a new password, or signs in with a site sign-in link, a work e-mail and a
// password. A worker link the application received fills the form; signing
// in closes it.
TarvelSheet {
    id: sheet

    required property TechnicianWorkspace workspace
    // The server the company workspace is configured for.
    property string companyOrigin
    property Navigation navigation
    readonly property TechnicianLoginController model: form

    objectName: "technicianLogin"
    title: qsTr("Technician access")
    onAboutToShow: form.prefill()

    TechnicianLoginController {
        id: form
        workspace: sheet.workspace
        companyOrigin: sheet.companyOrigin
        onFinished: sheet.close()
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
                RowLayout {
                    objectName: "technicianAccessMode"
                    spacing: 0
                    Layout.fillWidth: true
                    Accessible.role: Accessible.PageTabList
                    Accessible.name: qsTr("Access")
                    TarvelSegment {
                        objectName: "modeSignIn"
                        text: qsTr("Sign in")
                        checked: !form.joining
                        Layout.fillWidth: true
                        onClicked: form.joining = false
                    }
                    TarvelSegment {
                        objectName: "modeInvitation"
                        text: qsTr("Accept invitation")
                        checked: form.joining
                        Layout.fillWidth: true
                        onClicked: form.joining = true
                    }
                }
                TarvelTextField {
                    objectName: "technicianLink"
                    // Labelled rather than only hinted: once typed, a hint
                    // no longer says which field is which.
                    label: form.linkLabel
                    text: form.link
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhUrlCharactersOnly
                    onEdited: text => form.link = text
                }
                TarvelTextField {
                    objectName: "technicianEmail"
                    visible: !form.joining
                    label: qsTr("Work email")
                    text: form.email
                    inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhEmailCharactersOnly
                    onEdited: text => form.email = text
                }
                TarvelTextField {
                    objectName: "technicianPassword"
                    label: form.passwordLabel
                    echoMode: TextInput.Password
                    text: form.password
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                    onEdited: text => form.password = text
                    onAccepted: form.submit()
                }
                TechnicianCaption { objectName: "technicianHint"; text: form.hint }
            }

            ErrorMessage { message: form.error }

            TechnicianButton {
                objectName: "technicianSignIn"
                text: form.buttonText
                enabled: form.canSubmit
                onClicked: form.submit()
            }
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Admin
import Pellard.Workspace

// "Account & settings": the signed-in member's account, the password change,
// sign-out, help and privacy, account deletion and, for administrators and
// managers, the costing rules and work categories.
TarvelScreen {
    id: screen

    required property Workspace workspace
    readonly property SettingsController model: settings

    objectName: "SettingsView"
    title: qsTr("Account & settings")

    StackView.onActivated: settings.loadSettings()
    Component.onCompleted: settings.loadSettings()

    SettingsController {
        id: settings
        workspace: screen.workspace
    }

    // Opens "App & support" above this screen.
    function openSupport() {
        if (screen.navigation)
            screen.navigation.open(Destination.AppSupport)
    }

    // An account row: the title in the muted colour and the value beside it,
    // or under it at accessibility text sizes. Placed without a layout, so a
    // row never keeps a height measured before the page had its width.
    component AccountRow: Item {
        id: accountRow
        property string title
        property string value
        readonly property bool stacked: Theme.accessibilityText
        Layout.fillWidth: true
        // Spaced as the shared read-only rows (InfoRow).
        Layout.topMargin: 3
        Layout.bottomMargin: 3
        implicitHeight: stacked ? rowTitle.implicitHeight + Theme.spacingTight + rowValue.implicitHeight
                                : Math.max(rowTitle.implicitHeight, rowValue.implicitHeight)
        Accessible.role: Accessible.StaticText
        Accessible.name: title + ", " + value
        TarvelText {
            id: rowTitle
            text: accountRow.title
            size: Theme.subheadlineSize
            color: Theme.mutedColor
            width: accountRow.stacked ? accountRow.width : accountRow.width / 2
            Accessible.ignored: true
        }
        TarvelText {
            id: rowValue
            text: accountRow.value
            size: Theme.subheadlineSize
            x: accountRow.stacked ? 0 : accountRow.width / 2
            y: accountRow.stacked ? rowTitle.implicitHeight + Theme.spacingTight : 0
            width: accountRow.stacked ? accountRow.width : accountRow.width / 2
            horizontalAlignment: accountRow.stacked ? Text.AlignLeft : Text.AlignRight
            Accessible.ignored: true
        }
    }

    component SecureField: TarvelTextField {
        echoMode: TextInput.Password
        inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
    }

    // The form is built once the page has its width and the account is
    // known: the account rows size their titles from the width they are
    // given when first laid out. (A repeater of one rather than a Loader:
    // Qt 6.4's Loader cannot create components bound to this file.)
    Item {
        id: formHost
        anchors.fill: parent
        Repeater {
            model: settings.workspace !== null && formHost.width > 0 ? 1 : 0
            delegate: form
        }
    }

    Component {
        id: form
    AdminScroll {
        enabled: !settings.busy

        TarvelSection {
            title: qsTr("Your account")
            AccountRow { objectName: "accountName"; title: qsTr("Name"); value: settings.nameText }
            AccountRow { objectName: "accountEmail"; title: qsTr("Email"); value: settings.emailText }
            AccountRow { objectName: "accountRole"; title: qsTr("Company role"); value: settings.roleText }
            AccountRow { title: qsTr("Dates & time"); value: qsTr("Australia/Perth · 24-hour") }
            AccountRow { title: qsTr("Currency & units"); value: qsTr("AUD · metric") }
            TarvelTextButton {
                objectName: "signOut"
                text: qsTr("Sign out")
                color: Theme.dangerColor
                onClicked: signOutDialog.open()
            }
        }

        TarvelSection {
            title: qsTr("Change password")
            SecureField {
                objectName: "currentPassword"
                placeholderText: qsTr("Current password")
                text: settings.current
                onEdited: text => settings.current = text
            }
            SecureField {
                objectName: "newPassword"
                placeholderText: qsTr("New password · at least 12 characters")
                text: settings.password
                onEdited: text => settings.password = text
            }
            TarvelTextButton {
                objectName: "changePassword"
                text: qsTr("Change password & sign out")
                enabled: settings.canChangePassword
                onClicked: settings.changePassword()
            }
        }

        TarvelSection {
            visible: settings.showsCompanySettings
            title: qsTr("Costing & productivity rules")
            Repeater {
                model: settings.ruleFields
                delegate: TarvelTextField {
                    id: ruleField
                    required property string key
                    // The row itself: its "label" role would clash with the field's own label.
                    required property var model
                    objectName: "rule:" + key
                    label: ruleField.model.label
                    text: settings.ruleTexts[key] || ""
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    onEdited: text => settings.setRuleText(ruleField.key, text)
                }
            }
            TarvelTextButton {
                objectName: "saveRules"
                text: qsTr("Save rules")
                enabled: settings.canSaveRules
                onClicked: settings.saveRules()
            }
            AdminCaption { text: qsTr("These are company costing assumptions, not statutory payroll settings.") }
        }

        TarvelSection {
            visible: settings.showsCompanySettings
            title: qsTr("Work categories")
            TextArea {
                objectName: "workCategories"
                text: settings.categories
                font: Theme.bodyFont
                color: Theme.textColor
                wrapMode: TextEdit.Wrap
                selectByMouse: true
                Layout.fillWidth: true
                Layout.minimumHeight: 150
                Accessible.name: qsTr("Work categories")
                onTextChanged: if (text !== settings.categories) settings.categories = text
                background: Rectangle {
                    color: "transparent"
                    border.color: Theme.controlBorderColor
                    border.width: 0.5
                    radius: Theme.controlRadius
                }
            }
            TarvelTextButton {
                objectName: "saveCategories"
                text: qsTr("Save work categories")
                enabled: settings.canSaveCategories
                onClicked: settings.saveCategories()
            }
        }

        TarvelSection {
            visible: settings.showsCompanySettings
            TarvelTextButton {
                objectName: "importPlantingBatches"
                text: qsTr("Import planting batches from CSV")
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                onClicked: if (screen.navigation) screen.navigation.open(Destination.PlantImport)
            }
        }

        ErrorMessage {
            message: settings.error
            Layout.fillWidth: true
        }

        TarvelSection {
            visible: settings.success !== ""
            TarvelText { objectName: "settingsSuccess"; text: settings.success; Layout.fillWidth: true }
        }

        TarvelSection {
            title: qsTr("Help & privacy")
            TarvelTextButton {
                objectName: "appSupport"
                text: qsTr("App & support")
                onClicked: screen.openSupport()
            }
            TarvelTextButton {
                objectName: "contactSupport"
                text: qsTr("Contact support")
                onClicked: Qt.openUrlExternally(settings.supportURL)
            }
            TarvelTextButton {
                objectName: "privacyPolicy"
                text: qsTr("Privacy policy")
                onClicked: Qt.openUrlExternally(settings.privacyURL)
            }
            AdminCaption { objectName: "versionLine"; text: settings.versionText }
            AdminCaption {
                text: qsTr("Downloaded sites, unfinished forms and pending submissions are encrypted on this device. Sign-out locks local work; it does not silently discard unconfirmed submissions. Use Sync Centre to review or discard them. Confirmed records remain on the company server.")
            }
        }

        TarvelSection {
            TarvelTextButton {
                objectName: "deleteAccount"
                text: qsTr("Delete my account")
                color: Theme.dangerColor
                onClicked: screen.openDeletion()
            }
        }
    }

    }

    AdminConfirmation {
        id: signOutDialog
        objectName: "signOutConfirmation"
        title: qsTr("Sign out and lock device work?")
        message: qsTr("Sign-out locks encrypted work for your account. Pending submissions are retained unless you explicitly discard them.")
        actions: settings.offersDiscard
                 ? [{text: qsTr("Sign out"), name: "signOut"},
                    {text: qsTr("Discard unconfirmed work & sign out"), name: "discard", enabled: settings.discardEnabled}]
                 : [{text: qsTr("Sign out"), name: "signOut"}]
        onChosen: name => {
            if (name === "discard")
                settings.discardWorkAndSignOut()
            else
                settings.signOut()
        }
    }

    // The deletion sheet, built afresh for each opening and dropped once
    // closed.
    function openDeletion() {
        const sheet = deletionSheet.createObject(screen) as AccountDeletionView
        sheet.open()
    }

    Component {
        id: deletionSheet
        AccountDeletionView {
            id: deletionView
            workspace: screen.workspace
            onClosed: deletionView.destroy()
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Admin
import Pellard.Workspace

// "Delete account": the member's own identity deleted for good after a final
// confirmation; the device's sealed work becomes unreadable and the member is
// signed out.
TarvelSheet {
    id: sheet

    property Workspace workspace
    readonly property AccountDeletionController model: deletion

    objectName: "AccountDeletionView"
    title: qsTr("Delete account")
    closeText: qsTr("Cancel")
    closeEnabled: !deletion.busy

    AccountDeletionController {
        id: deletion
        workspace: sheet.workspace
        onFinished: sheet.close()
    }

    Flickable {
        id: scroller
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * Theme.spacingLarge
        implicitHeight: contentHeight
        boundsBehavior: Flickable.StopAtBounds
        enabled: !deletion.busy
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
                title: qsTr("Permanent account deletion")
                TarvelText {
                    text: qsTr("This removes your sign-in identity and access to every company. Shared companies keep their work records. A company with no remaining active members closes; its content is scheduled for erasure after seven days unless a documented retention hold applies.")
                    Layout.fillWidth: true
                }
                TarvelText { text: qsTr("Export records and arrange another administrator first."); Layout.fillWidth: true }
                AdminCaption {
                    text: qsTr("Pending work on this device will be discarded only after account deletion is confirmed. Sync anything you need to retain first.")
                }
                TarvelTextField {
                    objectName: "deletionPassword"
                    placeholderText: qsTr("Current password")
                    echoMode: TextInput.Password
                    inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                    text: deletion.password
                    onEdited: text => deletion.password = text
                }
                TarvelTextField {
                    objectName: "deletionConfirm"
                    placeholderText: qsTr("Type DELETE")
                    inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
                    text: deletion.confirm
                    onEdited: text => deletion.editConfirm(text)
                }
                ErrorMessage {
                    message: deletion.error
                    Layout.fillWidth: true
                }
                TarvelTextButton {
                    objectName: "deleteMyAccount"
                    text: qsTr("Delete my account")
                    color: Theme.dangerColor
                    enabled: deletion.canDelete
                    onClicked: finalConfirmation.open()
                }
            }
        }
    }

    AdminConfirmation {
        id: finalConfirmation
        objectName: "deletionConfirmation"
        title: qsTr("Permanently delete your sign-in identity?")
        actions: [{text: qsTr("Delete account permanently"), name: "delete"}]
        onChosen: name => deletion.startDeletion()
    }
}

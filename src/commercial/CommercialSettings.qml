pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Commercial

// "Invoicing settings": the company's invoicing profile, the connection to
// the payment provider for online payments, and the fee statement.
TarvelScreen {
    id: screen

    property CommercialModel model

    objectName: "CommercialSettings"
    title: "Invoicing settings"

    CommercialSettingsController {
        id: settings
        objectName: "settings"
        model: screen.model
        onShareRequested: file => {
            shareSheet.items = [file]
            shareSheet.open()
        }
    }

    StackView.onActivated: settings.loadProfile()
    StackView.onDeactivated: {
        shareSheet.close()
        settings.removeExport()
    }

    ShareSheet {
        id: shareSheet
        onClosed: settings.removeExport()
    }
    FileDialog {
        id: logoChooser
        title: "Choose business logo"
        nameFilters: ["Images (*.png *.jpg *.jpeg *.PNG *.JPG *.JPEG)"]
        onAccepted: settings.importLogo(selectedFile)
    }

    component Field: CommercialField {}
    component Switch_: Switch {
        font.family: Theme.regularFamily
        font.pixelSize: Math.round(15 * Theme.textScale)
        Layout.fillWidth: true
    }
    component Action: TarvelTextButton {
        color: enabled && screen.model ? screen.model.tint : Theme.mutedColor
        horizontalAlignment: Text.AlignLeft
        Layout.fillWidth: true
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * Theme.spacingLarge
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: Theme.spacingLarge
            y: Theme.spacingLarge
            width: Math.max(0, scroller.width - 2 * Theme.spacingLarge)
            spacing: Theme.spacingLarge

            TarvelSection {
                objectName: "businessDetails"
                title: "Business details"
                enabled: settings.canEdit

                Field {
                    label: "Business name"
                    text: settings.fieldTexts.business_name
                    onEdited: text => settings.setFieldText("business_name", text)
                }
                Field {
                    label: "Business ABN"
                    text: settings.fieldTexts.abn
                    onEdited: text => settings.setFieldText("abn", text)
                }
                Field {
                    label: "Reply-to email"
                    inputHints: Qt.ImhEmailCharactersOnly
                    text: settings.fieldTexts.email
                    onEdited: text => settings.setFieldText("email", text)
                }
                Field {
                    label: "Phone"
                    inputHints: Qt.ImhDialableCharactersOnly
                    text: settings.fieldTexts.phone
                    onEdited: text => settings.setFieldText("phone", text)
                }
                Field {
                    label: "Business address"
                    multiline: true
                    text: settings.fieldTexts.address
                    onEdited: text => settings.setFieldText("address", text)
                }
                Field {
                    label: "Bank transfer details"
                    multiline: true
                    text: settings.fieldTexts.bank_details
                    onEdited: text => settings.setFieldText("bank_details", text)
                }
                Field {
                    label: "Default terms"
                    multiline: true
                    text: settings.fieldTexts.terms
                    onEdited: text => settings.setFieldText("terms", text)
                }
                Field {
                    objectName: "quoteDays"
                    label: "Quote validity (days)"
                    inputHints: Qt.ImhFormattedNumbersOnly
                    text: settings.fieldTexts.quote_days
                    onEdited: text => settings.setFieldText("quote_days", text)
                }
                Field {
                    objectName: "invoiceDays"
                    label: "Invoice terms (days)"
                    inputHints: Qt.ImhFormattedNumbersOnly
                    text: settings.fieldTexts.invoice_days
                    onEdited: text => settings.setFieldText("invoice_days", text)
                }
                Switch_ {
                    text: "Business is registered for GST"
                    checked: settings.gstRegistered
                    onToggled: settings.setGSTRegistered(checked)
                }
                Switch_ {
                    text: "I confirm this business’s GST status"
                    checked: settings.gstConfirmed
                    onToggled: settings.setGSTConfirmed(checked)
                }
                Action {
                    text: "Choose business logo"
                    onClicked: logoChooser.open()
                }
                Action {
                    text: "Remove logo"
                    visible: settings.hasLogo
                    onClicked: settings.removeLogo()
                }
                Action {
                    objectName: "saveInvoicingSettings"
                    text: "Save invoicing settings"
                    semiBold: true
                    onClicked: settings.save()
                }
            }

            TarvelSection {
                objectName: "onlinePayments"
                title: "Online customer payments"

                TarvelText {
                    text: "Tarvel takes 0.5% of each successful online payment, including any GST on its fee. Stripe processing fees are separate. Manual payments have no Tarvel fee."
                    size: 15
                    Layout.fillWidth: true
                }
                TarvelText {
                    objectName: "connectionStatus"
                    text: "Status: " + settings.connectionStatus
                    size: 15
                    Layout.fillWidth: true
                }
                Repeater {
                    model: settings.requirements
                    delegate: TarvelText {
                        required property string modelData
                        text: modelData
                        size: 15
                        Layout.fillWidth: true
                    }
                }
                Switch_ {
                    objectName: "acceptFee"
                    text: "I accept the 0.5% Tarvel payment fee"
                    visible: settings.managesPayments
                    checked: settings.accepted
                    onToggled: settings.accepted = checked
                }
                Action {
                    objectName: "connectProvider"
                    text: "Connect or finish Stripe setup"
                    visible: settings.managesPayments
                    enabled: settings.accepted && settings.canEdit
                    onClicked: settings.connectProvider()
                }
                Action {
                    text: "Refresh payment status"
                    visible: settings.managesPayments
                    enabled: settings.canEdit
                    onClicked: settings.refreshConnection()
                }
                Action {
                    text: "Manage refunds and disputes in Stripe"
                    onClicked: Qt.openUrlExternally(settings.dashboardURL)
                }
                Action {
                    objectName: "shareFeeStatement"
                    text: "Share fee statement"
                    onClicked: settings.exportFees()
                }
            }

            TarvelText {
                objectName: "commercialMessage"
                text: screen.model ? screen.model.message : ""
                visible: text !== ""
                size: 15
                Layout.fillWidth: true
            }
        }
    }
}

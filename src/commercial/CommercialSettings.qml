pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Commercial

// "Invoicing settings": the company's invoicing profile, the connection to
// the payment provider for online payments, and the fee statement.
TarvelScreen {
    id: screen

    property CommercialModel model

    objectName: "CommercialSettings"
    title: qsTr("Invoicing settings")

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
    TarvelFileDialog {
        id: logoChooser
        kind: FileChooserFolder.Photos
        title: qsTr("Choose business logo")
        nameFilters: [qsTr("Images (*.png *.jpg *.jpeg *.PNG *.JPG *.JPEG)")]
        onAccepted: settings.importLogo(selectedFile)
    }

    component Field: CommercialField {}
    component Action: TarvelTextButton {
        color: enabled && screen.model ? screen.model.tintIn(Theme.dark) : Theme.mutedColor
        horizontalAlignment: Text.AlignLeft
        Layout.fillWidth: true
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * Theme.spacingLarge
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: TarvelScrollBar {}

        ScrollIntoView {
            id: reach
            view: scroller
        }

        ColumnLayout {
            id: column
            x: Theme.spacingLarge
            y: Theme.spacingLarge
            width: Math.max(0, scroller.width - 2 * Theme.spacingLarge)
            spacing: Theme.spacingLarge

            TarvelSection {
                objectName: "businessDetails"
                title: qsTr("Business details")
                enabled: settings.canEdit

                Field {
                    label: qsTr("Business name")
                    text: settings.fieldTexts.business_name
                    onEdited: text => settings.setFieldText("business_name", text)
                }
                Field {
                    label: qsTr("Business ABN")
                    text: settings.fieldTexts.abn
                    onEdited: text => settings.setFieldText("abn", text)
                }
                Field {
                    label: qsTr("Reply-to email")
                    inputHints: Qt.ImhEmailCharactersOnly
                    text: settings.fieldTexts.email
                    onEdited: text => settings.setFieldText("email", text)
                }
                Field {
                    label: qsTr("Phone")
                    inputHints: Qt.ImhDialableCharactersOnly
                    text: settings.fieldTexts.phone
                    onEdited: text => settings.setFieldText("phone", text)
                }
                Field {
                    label: qsTr("Business address")
                    multiline: true
                    text: settings.fieldTexts.address
                    onEdited: text => settings.setFieldText("address", text)
                }
                Field {
                    label: qsTr("Bank transfer details")
                    multiline: true
                    text: settings.fieldTexts.bank_details
                    onEdited: text => settings.setFieldText("bank_details", text)
                }
                Field {
                    label: qsTr("Default terms")
                    multiline: true
                    text: settings.fieldTexts.terms
                    onEdited: text => settings.setFieldText("terms", text)
                }
                Field {
                    objectName: "quoteDays"
                    label: qsTr("Quote validity (days)")
                    inputHints: Qt.ImhFormattedNumbersOnly
                    text: settings.fieldTexts.quote_days
                    onEdited: text => settings.setFieldText("quote_days", text)
                }
                Field {
                    objectName: "invoiceDays"
                    label: qsTr("Invoice terms (days)")
                    inputHints: Qt.ImhFormattedNumbersOnly
                    text: settings.fieldTexts.invoice_days
                    onEdited: text => settings.setFieldText("invoice_days", text)
                }
                TarvelToggleRow {
                    label: qsTr("Business is registered for GST")
                    checked: settings.gstRegistered
                    onToggled: checked => settings.setGSTRegistered(checked)
                }
                TarvelToggleRow {
                    label: qsTr("I confirm this business’s GST status")
                    checked: settings.gstConfirmed
                    onToggled: checked => settings.setGSTConfirmed(checked)
                }
                Action {
                    text: qsTr("Choose business logo")
                    onClicked: logoChooser.open()
                }
                // Why the chosen logo was refused, under its button and
                // scrolled into sight with it.
                ErrorMessage {
                    objectName: "logoError"
                    message: settings.logoError
                    revealIn: reach
                }
                Action {
                    text: qsTr("Remove logo")
                    visible: settings.hasLogo
                    onClicked: settings.removeLogo()
                }
                Action {
                    objectName: "saveInvoicingSettings"
                    text: qsTr("Save invoicing settings")
                    semiBold: true
                    onClicked: settings.save()
                }
            }

            TarvelSection {
                objectName: "onlinePayments"
                title: qsTr("Online customer payments")

                TarvelText {
                    text: qsTr("Tarvel takes 0.5% of each successful online payment, including any GST on its fee. Stripe processing fees are separate. Manual payments have no Tarvel fee.")
                    size: Theme.subheadlineSize
                    Layout.fillWidth: true
                }
                TarvelText {
                    objectName: "connectionStatus"
                    text: qsTr("Status: ") + settings.connectionStatus
                    size: Theme.subheadlineSize
                    Layout.fillWidth: true
                }
                Repeater {
                    model: settings.requirements
                    delegate: TarvelText {
                        required property string modelData
                        text: modelData
                        size: Theme.subheadlineSize
                        Layout.fillWidth: true
                    }
                }
                TarvelToggleRow {
                    objectName: "acceptFee"
                    label: qsTr("I accept the 0.5% Tarvel payment fee")
                    visible: settings.managesPayments
                    checked: settings.accepted
                    onToggled: checked => settings.accepted = checked
                }
                Action {
                    objectName: "connectProvider"
                    text: qsTr("Connect or finish Stripe setup")
                    visible: settings.managesPayments
                    enabled: settings.accepted && settings.canEdit
                    onClicked: settings.connectProvider()
                }
                Action {
                    text: qsTr("Refresh payment status")
                    visible: settings.managesPayments
                    enabled: settings.canEdit
                    onClicked: settings.refreshConnection()
                }
                Action {
                    text: qsTr("Manage refunds and disputes in Stripe")
                    onClicked: Qt.openUrlExternally(settings.dashboardURL)
                }
                Action {
                    objectName: "shareFeeStatement"
                    text: qsTr("Share fee statement")
                    onClicked: settings.exportFees()
                }
            }

            TarvelText {
                objectName: "commercialMessage"
                text: !screen.model ? "" : screen.model.error !== "" ? screen.model.error : screen.model.notice
                visible: text !== ""
                size: Theme.subheadlineSize
                Layout.fillWidth: true
            }
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Commercial

// The document form: one sheet for new quotes and invoices, draft edits,
// customers, decisions, staged invoices, credit notes, payments,
// cancellations and payment reversals. "Save" posts one action through the
// shared model and closes the sheet when it is confirmed.
TarvelSheet {
    id: sheet

    property CommercialModel model
    property commercialFormRequest request

    objectName: "CommercialForm"
    title: form.title
    closeText: qsTr("Cancel")
    closeEnabled: !(sheet.model && sheet.model.busy)
    trailingItems: [
        TarvelBarButton {
            objectName: "saveCommercialForm"
            text: qsTr("Save")
            enabled: form.canSave
            onClicked: form.save()
        }
    ]

    CommercialFormController {
        id: form
        objectName: "form"
        model: sheet.model
        request: sheet.request
        onClosed: sheet.close()
    }
    onAboutToShow: form.prepare()

    component Field: CommercialField {}


    Flickable {
        id: scroller
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * Theme.spacingLarge
        implicitHeight: contentHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: TarvelScrollBar {}
        Layout.fillWidth: true
        Layout.fillHeight: true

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

            // Document draft mode; built only for it, so that its pickers
            // never lay out at no width.
            Repeater {
                model: form.mode === "draft" ? 1 : 0
                delegate: ColumnLayout {
                    spacing: Theme.spacingLarge
                    Layout.fillWidth: true
                    TarvelSection {
                        title: qsTr("Customer & work")
                        TarvelChoiceMenu {
                            objectName: "customerPicker"
                            title: qsTr("Customer")
                            visible: form.showsPickers
                            choices: form.customerChoices
                            selection: form.fieldTexts.customer_id
                            onChosen: id => form.setFieldText("customer_id", id)
                        }
                        TarvelChoiceMenu {
                            objectName: "projectPicker"
                            title: qsTr("Project")
                            visible: form.showsPickers
                            choices: form.projectChoices
                            selection: form.fieldTexts.project_id
                            onChosen: id => form.setFieldText("project_id", id)
                        }
                        Field {
                            label: qsTr("Work title")
                            text: form.fieldTexts.title
                            onEdited: text => form.setFieldText("title", text)
                        }
                        Field {
                            label: qsTr("Document date (YYYY-MM-DD)")
                            text: form.fieldTexts.date
                            onEdited: text => form.setFieldText("date", text)
                        }
                        Field {
                            label: qsTr("Due / valid until (YYYY-MM-DD)")
                            text: form.fieldTexts.due_date
                            onEdited: text => form.setFieldText("due_date", text)
                        }
                        Field {
                            label: qsTr("Scope of work")
                            multiline: true
                            text: form.fieldTexts.scope
                            onEdited: text => form.setFieldText("scope", text)
                        }
                        Field {
                            label: qsTr("Exclusions")
                            multiline: true
                            text: form.fieldTexts.exclusions
                            onEdited: text => form.setFieldText("exclusions", text)
                        }
                        Field {
                            label: qsTr("Terms")
                            multiline: true
                            text: form.fieldTexts.terms
                            onEdited: text => form.setFieldText("terms", text)
                        }
                    }
                    TarvelSection {
                        title: qsTr("Selling prices exclude GST")
                                                Repeater {
                            model: form.lines
                            delegate: ColumnLayout {
                                id: line
                                required property int index
                                required property int number
                                required property string description
                                required property string quantity
                                required property string unit
                                required property string unit_price
                                required property string tax
                                required property bool removable
                                spacing: Theme.spacingSmall
                                Layout.fillWidth: true
                                Field {
                                    label: qsTr("Description ") + line.number
                                    multiline: true
                                    text: line.description
                                    onEdited: text => form.setLineText(line.index, "description", text)
                                }
                                Field {
                                    label: qsTr("Quantity")
                                    inputHints: Qt.ImhFormattedNumbersOnly
                                    text: line.quantity
                                    onEdited: text => form.setLineText(line.index, "quantity", text)
                                }
                                Field {
                                    label: qsTr("Unit")
                                    text: line.unit
                                    onEdited: text => form.setLineText(line.index, "unit", text)
                                }
                                Field {
                                    label: qsTr("Selling price ex GST")
                                    inputHints: Qt.ImhFormattedNumbersOnly
                                    text: line.unit_price
                                    onEdited: text => form.setLineText(line.index, "unit_price", text)
                                }
                                TarvelChoiceMenu {
                                    title: qsTr("Tax treatment")
                                    choices: form.taxChoices
                                    selection: line.tax
                                    onChosen: id => form.setLineText(line.index, "tax", id)
                                }
                                TarvelTextButton {
                                    text: qsTr("Remove line ") + line.number
                                    visible: line.removable
                                    color: Theme.dangerColor
                                    horizontalAlignment: Text.AlignLeft
                                    Layout.fillWidth: true
                                    onClicked: form.removeLine(line.index)
                                }
                            }
                        }
                        TarvelTextButton {
                            objectName: "addLine"
                            text: qsTr("Add line")
                            color: sheet.model ? sheet.model.tintIn(Theme.dark) : Theme.accentTint
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                            onClicked: form.addLine()
                        }
                    }
        
                }
            }

            // Record mode.
            TarvelSection {
                visible: form.mode !== "draft"
                Field {
                    label: qsTr("Customer name")
                    visible: form.mode === "customer"
                    text: form.fieldTexts.name
                    onEdited: text => form.setFieldText("name", text)
                }
                Field {
                    label: qsTr("Customer representative")
                    visible: form.mode === "decision"
                    text: form.fieldTexts.name
                    onEdited: text => form.setFieldText("name", text)
                }
                Field {
                    label: qsTr("Customer email")
                    visible: form.mode === "customer" || form.mode === "decision"
                    autocorrect: false
                    inputHints: Qt.ImhEmailCharactersOnly
                    text: form.fieldTexts.email
                    onEdited: text => form.setFieldText("email", text)
                }
                Field {
                    label: qsTr("Billing address")
                    visible: form.mode === "customer"
                    multiline: true
                    text: form.fieldTexts.address
                    onEdited: text => form.setFieldText("address", text)
                }
                Field {
                    label: qsTr("Customer ABN")
                    visible: form.mode === "customer"
                    text: form.fieldTexts.abn
                    onEdited: text => form.setFieldText("abn", text)
                }
                Field {
                    label: qsTr("Evidence / note")
                    visible: form.mode === "decision"
                    multiline: true
                    text: form.fieldTexts.note
                    onEdited: text => form.setFieldText("note", text)
                }
                Repeater {
                    model: form.mode === "allocate" && form.documentKind === "quote" ? 1 : 0
                    delegate: TarvelChoiceMenu {
                        title: qsTr("Billing stage")
                        choices: form.stageChoices
                        selection: form.fieldTexts.stage
                        onChosen: id => form.setFieldText("stage", id)
                    }
                }
                Field {
                    label: qsTr("Percentage of original amount")
                    visible: form.mode === "allocate"
                    text: form.fieldTexts.percentage
                    onEdited: text => form.setFieldText("percentage", text)
                }
                TarvelText {
                    text: qsTr("Previously issued amounts are deducted. Final invoices use the remaining amount. A draft reserves nothing until issued.")
                    visible: form.mode === "allocate"
                    size: Theme.subheadlineSize
                    Layout.fillWidth: true
                }
                Field {
                    label: qsTr("Credit reason")
                    visible: form.mode === "allocate" && form.documentKind === "invoice"
                    multiline: true
                    text: form.fieldTexts.reason
                    onEdited: text => form.setFieldText("reason", text)
                }
                Field {
                    objectName: "paymentAmount"
                    label: qsTr("Amount received (AUD)")
                    visible: form.mode === "payment"
                    inputHints: Qt.ImhFormattedNumbersOnly
                    text: form.fieldTexts.amount
                    error: form.amountError
                    revealIn: reach
                    onEdited: text => form.setFieldText("amount", text)
                }
                Field {
                    label: qsTr("Payment date (YYYY-MM-DD)")
                    visible: form.mode === "payment"
                    text: form.fieldTexts.date
                    onEdited: text => form.setFieldText("date", text)
                }
                Field {
                    objectName: "paymentReference"
                    label: qsTr("Bank reference / payment method")
                    visible: form.mode === "payment"
                    text: form.fieldTexts.reference
                    onEdited: text => form.setFieldText("reference", text)
                }
                Field {
                    label: qsTr("Reason")
                    visible: form.mode === "reason"
                    multiline: true
                    text: form.fieldTexts.reason
                    onEdited: text => form.setFieldText("reason", text)
                }
            }

            // Why this form's last save failed: what the model said of it,
            // never a message the model holds from before the form opened.
            ErrorMessage {
                objectName: "commercialFormError"
                message: form.error
                revealIn: reach
            }
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.Commercial

// "Quotes & invoices": the register of quotes, invoices, credit notes and
// customers. It owns the commercial model that every screen opened from it
// shares; documents open on the same navigation stack, new documents and
// customers in the document form.
TarvelScreen {
    id: screen

    property Workspace workspace
    readonly property CommercialModel model: register.model

    objectName: "CommercialView"
    title: qsTr("Quotes & invoices")

    CommercialViewController {
        id: register
        objectName: "register"
        workspace: screen.workspace
    }

    // Opens a screen on this register's stack.
    function openScreen(destination, properties) {
        if (screen.navigation)
            screen.navigation.open(destination, properties)
    }

    function openForm(request) {
        const sheet = formSheet.createObject(screen, { model: register.model, request: request }) as CommercialForm
        sheet.open()
    }

    Component {
        id: formSheet
        CommercialForm {
            onClosed: destroy()
        }
    }

    component Note: TarvelText {
        size: Theme.footnoteSize
        color: Theme.mutedColor
        Layout.fillWidth: true
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * Theme.spacingLarge
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: TarvelScrollBar {}
        onDragEnded: {
            if (contentY < -60)
                register.reload()
        }

        ColumnLayout {
            id: column
            x: Theme.spacingLarge
            y: Theme.spacingLarge
            width: Math.max(0, scroller.width - 2 * Theme.spacingLarge)
            spacing: Theme.spacingLarge

            SearchField {
                fieldName: "commercialSearch"
                label: placeholderText
                placeholderText: qsTr("Find document")
                text: register.search
                onTextChanged: register.search = text
            }

            TarvelSection {
                TarvelChoiceMenu {
                    objectName: "commercialSection"
                    title: qsTr("Register")
                    choices: register.sections
                    selection: register.section
                    onChosen: id => register.section = id
                }
                Note {
                    objectName: "commercialMessage"
                    text: register.model.error !== "" ? register.model.error : register.model.notice
                    visible: text !== ""
                }
                Note {
                    text: qsTr("Financial actions require a connection.")
                    visible: register.disconnected
                }
            }

            TarvelSection {
                objectName: "documentRows"
                visible: register.section !== "customer"

                TarvelTextButton {
                    objectName: "newCommercialDocument"
                    text: register.newDocumentLabel
                    color: register.model.tintIn(Theme.dark)
                    visible: register.showsNewDocument
                    Layout.fillWidth: true
                    onClicked: screen.openForm(register.newDocumentRequest())
                }
                Repeater {
                    model: register.documents
                    delegate: AbstractButton {
                        id: row
                        required property string documentID
                        required property string number
                        required property string total
                        required property string spokenName
                        required property string title
                        required property string subtitle
                        objectName: "document:" + documentID
                        Layout.fillWidth: true
                        implicitHeight: Math.max(Theme.minimumTapSize, row.contentItem.implicitHeight + 2 * Theme.spacingTight)
                        Accessible.role: Accessible.Button
                        Accessible.name: spokenName
                        onClicked: screen.openScreen(Destination.CommercialDocument, { model: register.model, documentID: documentID })
                        background: Item { FocusRing {} }
                        contentItem: ColumnLayout {
                            spacing: Theme.spacingTight
                            RowLayout {
                                Layout.fillWidth: true
                                TarvelText {
                                    text: row.number
                                    size: Theme.bodySize
                                    semiBold: true
                                    Layout.fillWidth: true
                                }
                                TarvelText {
                                    text: row.total
                                    size: Theme.bodySize
                                    wrapMode: Text.NoWrap
                                }
                            }
                            TarvelText {
                                text: row.title
                                Layout.fillWidth: true
                            }
                            Note {
                                text: row.subtitle
                            }
                        }
                    }
                }
            }

            TarvelSection {
                objectName: "customerRows"
                visible: register.section === "customer"

                TarvelTextButton {
                    objectName: "addCustomer"
                    text: qsTr("Add customer")
                    color: register.model.tintIn(Theme.dark)
                    visible: register.canWrite
                    Layout.fillWidth: true
                    onClicked: screen.openForm(register.newCustomerRequest())
                }
                Repeater {
                    model: register.customers
                    delegate: AbstractButton {
                        id: customer
                        required property int index
                        required property string name
                        required property string email
                        enabled: register.canWrite
                        Layout.fillWidth: true
                        implicitHeight: Math.max(Theme.minimumTapSize, customer.contentItem.implicitHeight)
                        Accessible.role: Accessible.Button
                        Accessible.name: name
                        onClicked: screen.openForm(register.customerRequest(index))
                        background: Item { FocusRing {} }
                        contentItem: ColumnLayout {
                            spacing: Theme.spacingTight
                            TarvelText {
                                text: customer.name
                                Layout.fillWidth: true
                            }
                            Note {
                                text: customer.email
                            }
                        }
                    }
                }
            }

            TarvelSection {
                TarvelTextButton {
                    objectName: "invoicingSettings"
                    text: qsTr("Invoicing settings & payments")
                    color: register.model.tintIn(Theme.dark)
                    Layout.fillWidth: true
                    onClicked: screen.openScreen(Destination.CommercialSettings, { model: register.model })
                }
                Note {
                    text: qsTr("Bank transfers have no Tarvel payment fee. Online payments have a 0.5% Tarvel fee plus Stripe processing fees.")
                }
            }
        }
    }
}

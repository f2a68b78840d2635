pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Commercial

// One quote, invoice or credit note: its facts, line items with GST and
// totals, the actions that apply, its history, and the total or outstanding
// amount pinned to the bottom. Everything follows the shared model.
TarvelScreen {
    id: screen

    property CommercialModel model
    property string documentID

    objectName: "CommercialDetail"
    title: detail.title

    CommercialDetailController {
        id: detail
        objectName: "detail"
        model: screen.model
        documentID: screen.documentID
        onFormRequested: request => {
            const sheet = formSheet.createObject(screen, { model: screen.model, request: request })
            sheet.open()
        }
        onShareRequested: file => {
            shareSheet.items = [file]
            shareSheet.open()
        }
        onLinkShareRequested: link => {
            linkSheet.open()
        }
        onDocumentRequested: id => {
            if (screen.navigation)
                screen.navigation.open(Destination.CommercialDocument, { model: screen.model, documentID: id })
        }
    }

    StackView.onDeactivated: {
        shareSheet.close()
        detail.removeExport()
    }

    Component {
        id: formSheet
        CommercialForm {
            onClosed: destroy()
        }
    }
    ShareSheet {
        id: shareSheet
        onClosed: detail.removeExport()
    }
    TarvelSheet {
        id: linkSheet
        title: qsTr("Customer link")
        TarvelSection {
            Layout.margins: Theme.spacingLarge
            TarvelText {
                objectName: "customerLink"
                text: detail.link
                Layout.fillWidth: true
            }
            TarvelTextButton {
                text: qsTr("Copy link")
                color: screen.model ? screen.model.tintIn(Theme.dark) : Theme.accentTint
                Layout.fillWidth: true
                onClicked: detail.copyLink()
            }
        }
    }

    component Note: TarvelText {
        size: Theme.footnoteSize
        color: Theme.mutedColor
        Layout.fillWidth: true
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Flickable {
            id: scroller
            clip: true
            contentWidth: width
            contentHeight: column.implicitHeight + 2 * Theme.spacingLarge
            boundsBehavior: Flickable.DragOverBounds
            ScrollBar.vertical: TarvelScrollBar {}
            Layout.fillWidth: true
            Layout.fillHeight: true
            onDragEnded: {
                if (contentY < -60)
                    detail.refresh()
            }

            ColumnLayout {
                id: column
                x: Theme.spacingLarge
                y: Theme.spacingLarge
                width: Math.max(0, scroller.width - 2 * Theme.spacingLarge)
                spacing: Theme.spacingLarge

                TarvelSection {
                    visible: !detail.found
                    TarvelText {
                        text: qsTr("This document is no longer available.")
                        Layout.fillWidth: true
                    }
                }

                TarvelSection {
                    title: qsTr("Document")
                    visible: detail.found
                    TarvelText {
                        objectName: "documentHeading"
                        text: detail.facts.heading
                        size: Theme.title2Size
                        semiBold: true
                        Layout.fillWidth: true
                    }
                    InfoRow { title: qsTr("Customer"); value: detail.facts.customer }
                    InfoRow { title: qsTr("Status"); value: detail.facts.status }
                    InfoRow { title: qsTr("Revision"); value: detail.facts.revision }
                    InfoRow { title: qsTr("Due / valid until"); value: detail.facts.dueDate }
                    // An empty text leaves no blank line between the others.
                    TarvelText { text: detail.facts.scope; visible: text !== ""; Layout.fillWidth: true }
                    TarvelText { text: detail.facts.exclusions; visible: text !== ""; Layout.fillWidth: true }
                    TarvelText { text: detail.facts.terms; visible: text !== ""; Layout.fillWidth: true }
                }

                TarvelSection {
                    title: qsTr("Line items")
                    visible: detail.found
                    Repeater {
                        model: detail.lines
                        delegate: Column {
                            id: line
                            required property string description
                            required property string pricing
                            required property string amounts
                            required property string invoiced
                            spacing: Theme.spacingTight
                            Layout.fillWidth: true
                            TarvelText { text: line.description; size: Theme.bodySize; semiBold: true; width: line.width }
                            TarvelText { text: line.pricing; size: Theme.subheadlineSize; width: line.width }
                            TarvelText { text: line.amounts; size: Theme.subheadlineSize; width: line.width }
                            TarvelText {
                                text: line.invoiced
                                visible: detail.isQuote
                                size: Theme.captionSize
                                color: Theme.mutedColor
                                width: line.width
                            }
                        }
                    }
                    InfoRow { title: qsTr("GST"); value: detail.facts.tax }
                    InfoRow { title: qsTr("Total"); value: detail.facts.total }
                    InfoRow { title: qsTr("Paid"); value: detail.facts.paid; visible: detail.isInvoice }
                    InfoRow { title: qsTr("Credited"); value: detail.facts.credited; visible: detail.isInvoice }
                    InfoRow { title: qsTr("Outstanding"); value: detail.facts.outstanding; visible: detail.isInvoice }
                }

                TarvelSection {
                    objectName: "actionsSection"
                    title: qsTr("Actions")
                    visible: detail.found && detail.actions.count > 0
                    enabled: !screen.model || !screen.model.busy
                    Repeater {
                        model: detail.actions
                        delegate: TarvelTextButton {
                            required property int index
                            required property string label
                            required property string identifier
                            objectName: identifier !== "" ? identifier : "action:" + label
                            text: label
                            color: enabled && screen.model ? screen.model.tintIn(Theme.dark) : Theme.mutedColor
                            horizontalAlignment: Text.AlignLeft
                            Layout.fillWidth: true
                            onClicked: detail.trigger(index)
                        }
                    }
                }

                TarvelSection {
                    title: qsTr("History")
                    visible: detail.found && detail.history.count > 0
                    Repeater {
                        model: detail.history
                        delegate: Column {
                            id: entry
                            required property int index
                            required property string group
                            required property string text
                            required property string secondary
                            required property bool reversible
                            spacing: Theme.spacingTight
                            Layout.fillWidth: true
                            TarvelText {
                                text: entry.text
                                visible: entry.group !== "related"
                                size: Theme.subheadlineSize
                                width: entry.width
                            }
                            Note {
                                text: entry.secondary
                                visible: text !== ""
                                width: entry.width
                            }
                            TarvelTextButton {
                                text: qsTr("Reverse payment")
                                visible: entry.reversible
                                color: screen.model ? screen.model.tintIn(Theme.dark) : Theme.accentTint
                                horizontalAlignment: Text.AlignLeft
                                width: entry.width
                                onClicked: detail.reversePayment(entry.index)
                            }
                            TarvelTextButton {
                                text: entry.text
                                visible: entry.group === "related"
                                color: screen.model ? screen.model.tintIn(Theme.dark) : Theme.accentTint
                                horizontalAlignment: Text.AlignLeft
                                width: entry.width
                                onClicked: detail.openDocument(entry.index)
                            }
                        }
                    }
                }

                Note {
                    objectName: "commercialMessage"
                    text: !screen.model ? "" : screen.model.error !== "" ? screen.model.error : screen.model.notice
                    visible: text !== ""
                }
            }
        }

        Rectangle {
            objectName: "bottomBar"
            visible: detail.found
            color: Theme.surfaceColor
            implicitHeight: bar.implicitHeight + 2 * Theme.spacing + 1
            Layout.fillWidth: true

            Rectangle {
                width: parent.width
                height: 1
                color: Theme.dividerColor
            }
            RowLayout {
                id: bar
                anchors {
                    left: parent.left
                    right: parent.right
                    verticalCenter: parent.verticalCenter
                    leftMargin: Theme.spacingLarge
                    rightMargin: Theme.spacingLarge
                }
                // A bar of the window: its text stops growing where the bars' does.
                TarvelText {
                    text: detail.barLabel
                    size: Theme.bodySize
                    textScale: Theme.barTextScale
                    semiBold: true
                    Layout.fillWidth: true
                }
                TarvelText {
                    objectName: "barAmount"
                    text: detail.barAmount
                    size: Theme.bodySize
                    textScale: Theme.barTextScale
                    semiBold: true
                    wrapMode: Text.NoWrap
                }
            }
        }
    }
}

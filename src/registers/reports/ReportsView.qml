pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.Registers
import Pellard.Reports

// "Reports": the service's reports for the chosen site and dates, read as
// numbered records and shared as CSV or a printable PDF.
TarvelScreen {
    id: screen

    required property Workspace workspace
    // The report the screen opens on ("daily", "weekly", …).
    property string report: "daily"
    readonly property ReportsViewController model: reports

    objectName: "ReportsView"
    title: qsTr("Reports")

    ReportsViewController {
        id: reports
        workspace: screen.workspace
        report: screen.report
        onShareRequested: file => {
            shareSheet.items = [file]
            shareSheet.open()
        }
    }

    Component.onCompleted: reports.resetDates()
    StackView.onActivated: reports.resetDates()
    StackView.onDeactivated: {
        shareSheet.close()
        reports.removeExport()
    }

    ShareSheet {
        id: shareSheet
        onClosed: reports.removeExport()
    }

    component ShareButton: AbstractButton {
        id: shareButton
        property string symbol
        readonly property real centring: Math.max(0, (Theme.minimumTapSize - implicitContentHeight) / 2)
        topPadding: centring
        bottomPadding: centring
        Layout.fillWidth: true
        Accessible.role: Accessible.Button
        Accessible.name: text
        contentItem: TarvelLabel {
            text: shareButton.text
            symbol: shareButton.symbol
            color: Theme.accentTint
        }
        background: Item { FocusRing {} }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * Theme.spacing
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: TarvelScrollBar {}

        ColumnLayout {
            id: column
            x: Theme.spacingLarge
            y: Theme.spacing
            width: scroller.width - 2 * Theme.spacingLarge
            spacing: Theme.spacingLarge

            TarvelSection {
                objectName: "reportFilters"
                title: qsTr("Report filters")

                ProjectScopePicker {
                    workspace: screen.workspace
                }
                TarvelChoiceMenu {
                    objectName: "reportChoice"
                    title: qsTr("Report")
                    choices: reports.choices
                    selection: reports.report
                    onChosen: id => reports.report = id
                }
                TarvelDatePicker {
                    objectName: "reportFrom"
                    label: qsTr("From")
                    value: reports.from
                    onEdited: value => reports.from = value
                }
                TarvelDatePicker {
                    objectName: "reportTo"
                    label: qsTr("To")
                    value: reports.to
                    onEdited: value => reports.to = value
                }
                TarvelPrimaryButton {
                    objectName: "generateReport"
                    text: reports.busy ? qsTr("Loading…") : qsTr("Generate report")
                    busy: reports.busy
                    enabled: !reports.busy
                    Layout.fillWidth: true
                    onClicked: reports.loadReport()
                }
                ErrorMessage {
                    message: reports.error
                    Layout.fillWidth: true
                }
            }

            TarvelSection {
                objectName: "reportRecords"
                title: reports.recordsTitle
                visible: reports.hasResult

                TarvelText {
                    objectName: "noReportRecords"
                    text: qsTr("No records match these dates and site.")
                    color: Theme.mutedColor
                    visible: reports.records.count === 0
                    Layout.fillWidth: true
                }
                Repeater {
                    model: reports.records
                    DisclosureGroup {
                        id: record
                        required property string title
                        required property var fields
                        objectName: "reportRecord"
                        text: title
                        Repeater {
                            model: record.fields
                            InfoRow {
                                required property var modelData
                                title: modelData.title
                                value: modelData.value
                                Layout.fillWidth: true
                            }
                        }
                    }
                }
            }

            TarvelSection {
                objectName: "reportShare"
                title: qsTr("Share")
                visible: reports.hasResult

                ShareButton {
                    objectName: "shareCSV"
                    text: qsTr("Share CSV")
                    symbol: "square.and.arrow.up"
                    onClicked: reports.shareCSV()
                }
                ShareButton {
                    objectName: "sharePDF"
                    text: qsTr("Share printable PDF")
                    symbol: "doc.richtext"
                    onClicked: reports.sharePDF()
                }
            }
        }
    }
}

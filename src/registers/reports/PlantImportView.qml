pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.Registers
import Pellard.Reports

// "Import planting batches": batches read from a chosen CSV file, reviewed
// and imported into the selected site in one submission.
TarvelScreen {
    id: screen

    required property Workspace workspace
    readonly property PlantImportViewController model: importer

    objectName: "PlantImportView"
    title: qsTr("Import planting batches")

    PlantImportViewController {
        id: importer
        workspace: screen.workspace
    }

    TarvelFileDialog {
        id: chooser
        kind: FileChooserFolder.Documents
        title: qsTr("Choose plant CSV")
        nameFilters: [qsTr("CSV files (*.csv *.CSV)")]
        onAccepted: importer.readFile(selectedFile)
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
                ProjectScopePicker {
                    workspace: screen.workspace
                }
            }

            TarvelSection {
                objectName: "plantImport"

                TarvelText {
                    text: qsTr("Import up to 100 planting batches from a CSV file.")
                    size: Theme.calloutSize
                    Layout.fillWidth: true
                }
                DisclosureGroup {
                    objectName: "csvFormat"
                    text: qsTr("CSV file format")
                    TarvelText {
                        text: qsTr("Column names: botanical, common, category, quantity, pot_size, supplier, location, date_planted, maintenance, observations, losses, replacements.")
                        size: Theme.footnoteSize
                        color: Theme.mutedColor
                        Layout.fillWidth: true
                    }
                }
                TarvelTextButton {
                    objectName: "choosePlantCSV"
                    text: qsTr("Choose plant CSV")
                    horizontalAlignment: Text.AlignLeft
                    Layout.fillWidth: true
                    onClicked: chooser.open()
                }
                TarvelText {
                    objectName: "batchesReady"
                    text: importer.readyText
                    semiBold: true
                    visible: importer.batchCount > 0
                    Layout.fillWidth: true
                }
                Repeater {
                    model: importer.lines
                    TarvelText {
                        required property string line
                        objectName: "batchLine"
                        text: line
                        size: Theme.subheadlineSize
                        Layout.fillWidth: true
                    }
                }
                TarvelPrimaryButton {
                    objectName: "importReviewedBatches"
                    text: qsTr("Import reviewed batches")
                    visible: importer.batchCount > 0
                    enabled: importer.canImport
                    busy: importer.busy
                    // Filled by the layout: a width of its own would follow
                    // the wrapped title of the hidden button.
                    implicitWidth: Theme.minimumTapSize
                    Layout.fillWidth: true
                    onClicked: confirmation.open()
                }
                ErrorMessage {
                    message: importer.error
                    Layout.fillWidth: true
                }
            }
        }
    }

    // The question before the import, its title always shown.
    TarvelDialog {
        id: confirmation
        objectName: "importConfirmation"
        title: importer.confirmationTitle

        DialogAnswer {
            objectName: "importBatches"
            text: qsTr("Import batches")
            semiBold: true
            onClicked: {
                confirmation.close()
                importer.submit()
            }
        }
        DialogAnswer {
            text: qsTr("Cancel")
            onClicked: confirmation.close()
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.Registers
import Pellard.SyncCentre

// The member's offline work: the connection, the downloaded sites, the
// unconfirmed submissions newest first, the recently confirmed work and the
// saved work that cannot be read; sync, refresh a download, retry, review
// and discard.
TarvelScreen {
    id: screen

    required property Workspace workspace

    objectName: "SyncCentre"
    title: qsTr("Sync Centre")

    // The width of a section's rows: the page less its margins and the
    // section's padding.
    readonly property real rowWidth: width - 4 * Theme.spacingLarge
    // The width of a section's card: the page less its margins.
    readonly property real cardWidth: width - 2 * Theme.spacingLarge

    SyncCentreController {
        id: centre
        workspace: screen.workspace
        onDiscardChanged: discard !== "" ? discardDialog.open() : discardDialog.close()
    }

    // A text of a row: as wide as its column, wrapping.
    component RowText: TarvelText {
        width: parent && parent.width > 0 ? parent.width : implicitWidth
    }

    ForceRefresh {
        id: refresher
        workspace: screen.workspace
    }

    // One list: the sections above the submissions are its header, the
    // submissions its rows (only those in view are made), the sections
    // below its footer. The submissions' card runs from the header's end
    // through the rows into the footer.
    HeadedList {
        id: list
        objectName: "syncCentreList"
        anchors.fill: parent
        clip: true
        model: centre.submissions
        boundsBehavior: Flickable.DragOverBounds
        ScrollBar.vertical: TarvelScrollBar {}
        onDragEnded: if (verticalOvershoot < -Theme.minimumTapSize * 1.5) refresher.run()

        above: Item {
            width: list.width
            height: above.implicitHeight + Theme.spacing

            ColumnLayout {
                id: above
                x: Theme.spacingLarge
                y: Theme.spacing
                width: screen.cardWidth
                spacing: Theme.spacing

                BusyIndicator {
                    objectName: "refreshIndicator"
                    running: refresher.running
                    visible: running
                    Layout.alignment: Qt.AlignHCenter
                }

                // Connection
                TarvelSection {
                    Column {
                        id: connection
                        spacing: Theme.spacingSmall
                        Layout.fillWidth: true

                        TarvelLabel {
                            objectName: "connectionLabel"
                            width: screen.rowWidth
                            text: centre.connectionText
                            symbol: centre.connectionSymbol
                        }
                        RowText {
                            text: qsTr("Work counts towards actuals once confirmed. Open the app with a connection to send work; some uploads may continue in the background.")
                            size: Theme.footnoteSize
                            color: Theme.mutedColor
                        }
                        // The button names what runs ("Checking submissions…");
                        // the spinner beside it only shows that it runs.
                        Row {
                            spacing: Theme.spacingSmall

                            TarvelTextButton {
                                id: syncNow
                                objectName: "syncNow"
                                text: centre.syncButtonText
                                enabled: !centre.flushing
                                onClicked: centre.syncNow()
                            }
                            BusyIndicator {
                                objectName: "syncBusy"
                                running: centre.flushing
                                visible: running
                                anchors.verticalCenter: syncNow.verticalCenter
                                width: Theme.minimumTapSize
                                height: Theme.minimumTapSize
                            }
                        }
                    }
                }

                TarvelSection {
                    title: qsTr("Downloaded sites")

                    Column {
                        id: siteList
                        spacing: Theme.spacingSmall
                        Layout.fillWidth: true

                        RowText {
                            objectName: "noDownloads"
                            visible: centre.sites.count === 0
                            text: qsTr("Choose a site on Today and download it before leaving reception. Offline access lasts up to 24 hours.")
                            color: Theme.mutedColor
                        }
                        Repeater {
                            model: centre.sites
                            delegate: Column {
                                id: siteRow
                                required property string siteId
                                required property string name
                                required property string access
                                required property string plans

                                objectName: "site:" + siteId
                                width: screen.rowWidth
                                spacing: 6
                                topPadding: 4
                                bottomPadding: 4

                                RowText {
                                    text: siteRow.name
                                    size: Theme.headlineSize
                                    semiBold: true
                                }
                                RowText {
                                    objectName: "accessLine"
                                    text: siteRow.access
                                    size: Theme.footnoteSize
                                    color: Theme.mutedColor
                                }
                                RowText {
                                    objectName: "plansLine"
                                    text: siteRow.plans
                                    size: Theme.captionSize
                                    color: Theme.mutedColor
                                }
                                TarvelTextButton {
                                    objectName: "refreshDownload"
                                    visible: centre.online
                                    text: qsTr("Refresh download")
                                    enabled: !centre.downloading
                                    onClicked: centre.refreshDownload(siteRow.siteId)
                                }
                            }
                        }
                        Column {
                            objectName: "downloadProgress"
                            visible: centre.downloading
                            spacing: 4
                            width: screen.rowWidth

                            RowText {
                                text: qsTr("Downloading site…")
                                size: Theme.footnoteSize
                            }
                            TarvelProgressBar {
                                width: parent.width
                                from: 0
                                to: 1
                                value: centre.transferProgress
                            }
                        }
                    }
                }

                Column {
                    id: submissionsSection
                    objectName: "submissionsSection"

                    property string title: centre.submissionsHeading

                    Layout.fillWidth: true

                    TarvelSectionHeader {
                        width: submissionsSection.width
                        text: submissionsSection.title
                    }
                    CardStretch {
                        first: true
                        width: submissionsSection.width
                        height: Theme.spacing + notes.height + (notes.height > 0 && list.count > 0 ? Theme.spacingSmall : 0)

                        Column {
                            id: notes
                            x: Theme.spacingLarge
                            y: Theme.spacing
                            width: screen.rowWidth
                            spacing: Theme.spacingSmall

                            RowText {
                                objectName: "retainedText"
                                visible: centre.retainedCount > 0
                                text: centre.retainedText
                                size: Theme.footnoteSize
                                color: Theme.mutedColor
                            }
                            RowText {
                                objectName: "allConfirmed"
                                visible: centre.allConfirmed
                                text: qsTr("All submitted work is confirmed.")
                                color: Theme.mutedColor
                            }
                        }
                    }
                }
            }
        }

        delegate: CardStretch {
            id: entry
            required property int index
            required property string submissionId
            required property string title
            required property string kind
            required property string state
            required property string error
            required property string entity
            required property bool canOpen
            required property bool canReview
            required property bool canRetry

            objectName: "submission:" + submissionId
            x: Theme.spacingLarge
            width: screen.cardWidth
            height: row.height + row.y

            Column {
                id: row
                x: Theme.spacingLarge
                y: entry.index > 0 ? Theme.spacingSmall : 0
                width: screen.rowWidth
                spacing: 8
                topPadding: 6
                bottomPadding: 6

                Rectangle {
                    visible: entry.index > 0
                    color: Theme.dividerColor
                    width: row.width
                    height: 1
                }
                RowText {
                    text: entry.title
                    size: Theme.headlineSize
                    semiBold: true
                }
                RowText {
                    text: entry.kind
                    size: Theme.captionSize
                    color: Theme.mutedColor
                }
                StatusLabel {
                    text: entry.state
                }
                RowText {
                    objectName: "submissionError"
                    visible: entry.error !== ""
                    text: entry.error
                    size: Theme.footnoteSize
                    color: Theme.mutedColor
                }
                NavigationLink {
                    objectName: "openRetained"
                    width: row.width
                    visible: entry.canOpen
                    text: qsTr("Open retained work")
                    onClicked: screen.navigation.openRecord(entry.entity, "local:" + entry.submissionId)
                }
                NavigationLink {
                    objectName: "reviewSubmission"
                    width: row.width
                    visible: entry.canReview
                    text: qsTr("Review submitted values")
                    onClicked: screen.navigation.open(Destination.SubmissionReview, { submissionId: entry.submissionId })
                }
                Item {
                    width: row.width
                    height: Math.max(Theme.minimumTapSize, retry.implicitHeight)

                    TarvelTextButton {
                        id: retry
                        objectName: "retry"
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Retry")
                        enabled: entry.canRetry && centre.online && !centre.flushing
                        onClicked: centre.retry(entry.submissionId)
                    }
                    TarvelTextButton {
                        objectName: "discard"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Discard")
                        color: Theme.dangerColor
                        enabled: !centre.flushing
                        onClicked: centre.requestDiscard(entry.submissionId)
                    }
                }
            }
        }

        below: Item {
            width: list.width
            height: below.implicitHeight + Theme.spacing

            ColumnLayout {
                id: below
                x: Theme.spacingLarge
                width: screen.cardWidth
                spacing: Theme.spacing

                CardStretch {
                    last: true
                    implicitHeight: Theme.spacing
                    Layout.fillWidth: true
                }

                TarvelSection {
                    objectName: "unreadableSection"
                    visible: centre.unreadable.count > 0
                    title: qsTr("Saved work that cannot be read")

                    Column {
                        id: unreadableList
                        spacing: Theme.spacingSmall
                        Layout.fillWidth: true

                        Repeater {
                            model: centre.unreadable
                            delegate: Column {
                                id: lost
                                required property string submissionId
                                required property string error

                                objectName: "unreadable:" + submissionId
                                width: screen.rowWidth
                                spacing: 4

                                RowText {
                                    text: lost.error
                                    size: Theme.footnoteSize
                                    color: Theme.mutedColor
                                }
                                TarvelTextButton {
                                    objectName: "discardUnreadable"
                                    text: qsTr("Discard")
                                    color: Theme.dangerColor
                                    enabled: !centre.flushing
                                    onClicked: centre.requestDiscard(lost.submissionId)
                                }
                            }
                        }
                    }
                }

                TarvelSection {
                    objectName: "confirmedSection"
                    title: qsTr("Recently confirmed")

                    Column {
                        id: confirmedList
                        spacing: Theme.spacingSmall
                        Layout.fillWidth: true

                        Repeater {
                            model: centre.confirmed
                            delegate: Column {
                                id: done
                                required property string submissionId
                                required property string title

                                objectName: "confirmed:" + submissionId
                                width: screen.rowWidth
                                spacing: 4

                                RowText {
                                    text: done.title
                                    size: Theme.subheadlineSize
                                    semiBold: true
                                }
                                TarvelLabel {
                                    width: done.width
                                    text: qsTr("Confirmed")
                                    symbol: "checkmark.circle.fill"
                                    size: Theme.captionSize
                                    // The colour "Confirmed" has wherever a status shows.
                                    color: Theme.statusColor("Confirmed", Theme.dark)
                                }
                            }
                        }
                    }
                }

                ErrorMessage {
                    message: centre.error
                }
                TarvelText {
                    objectName: "workspaceMessage"
                    visible: centre.message !== ""
                    text: centre.message
                    size: Theme.footnoteSize
                    color: Theme.mutedColor
                    Layout.fillWidth: true
                }
            }
        }
    }

    TarvelDialog {
        id: discardDialog
        objectName: "discardConfirmation"
        title: qsTr("Discard unconfirmed work?")
        message: qsTr("This removes this device's submission. It never reverses a server-confirmed record. Linked submissions must be discarded first.")
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: centre.cancelDiscard()

        DialogAnswer {
            objectName: "confirmDiscard"
            text: qsTr("Discard this submission")
            semiBold: true
            color: Theme.dangerColor
            onClicked: centre.confirmDiscard()
        }
        DialogAnswer {
            objectName: "keepWork"
            text: qsTr("Keep work")
            onClicked: centre.cancelDiscard()
        }
    }
}

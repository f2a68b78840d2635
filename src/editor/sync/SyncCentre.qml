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

    SyncCentreController {
        id: centre
        workspace: screen.workspace
        onDiscardChanged: discard !== "" ? discardDialog.open() : discardDialog.close()
    }

    // A text of a row: as wide as its column, wrapping.
    component RowText: TarvelText {
        width: parent && parent.width > 0 ? parent.width : implicitWidth
    }

    RefreshPage {
        objectName: "syncCentreList"
        anchors.fill: parent
        workspace: screen.workspace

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
                TarvelTextButton {
                    objectName: "syncNow"
                    text: centre.syncButtonText
                    enabled: !centre.flushing
                    onClicked: centre.syncNow()
                }
                Row {
                    objectName: "syncProgress"
                    visible: centre.progressText !== ""
                    spacing: Theme.spacingSmall
                    width: screen.rowWidth

                    BusyIndicator {
                        id: syncBusy
                        running: centre.progressText !== ""
                        width: Theme.minimumTapSize
                        height: Theme.minimumTapSize
                    }
                    TarvelText {
                        anchors.verticalCenter: syncBusy.verticalCenter
                        width: screen.rowWidth - syncBusy.width - Theme.spacingSmall
                        text: centre.progressText
                        size: Theme.footnoteSize
                        color: Theme.mutedColor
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

        TarvelSection {
            objectName: "submissionsSection"
            title: centre.submissionsHeading

            Column {
                id: submissionList
                spacing: Theme.spacingSmall
                Layout.fillWidth: true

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
                Repeater {
                    model: centre.submissions
                    delegate: Column {
                        id: row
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
                        width: screen.rowWidth
                        spacing: 8
                        topPadding: 6
                        bottomPadding: 6

                        Rectangle {
                            visible: row.index > 0
                            color: Theme.dividerColor
                            width: row.width
                            height: 1
                        }
                        RowText {
                            text: row.title
                            size: Theme.headlineSize
                            semiBold: true
                        }
                        RowText {
                            text: row.kind
                            size: Theme.captionSize
                            color: Theme.mutedColor
                        }
                        StatusLabel {
                            text: row.state
                        }
                        RowText {
                            objectName: "submissionError"
                            visible: row.error !== ""
                            text: row.error
                            size: Theme.footnoteSize
                            color: Theme.mutedColor
                        }
                        NavigationLink {
                            objectName: "openRetained"
                            width: row.width
                            visible: row.canOpen
                            text: qsTr("Open retained work")
                            onClicked: screen.navigation.openRecord(row.entity, "local:" + row.submissionId)
                        }
                        NavigationLink {
                            objectName: "reviewSubmission"
                            width: row.width
                            visible: row.canReview
                            text: qsTr("Review submitted values")
                            onClicked: screen.navigation.open(Destination.SubmissionReview, { submissionId: row.submissionId })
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
                                enabled: row.canRetry && centre.online && !centre.flushing
                                onClicked: centre.retry(row.submissionId)
                            }
                            TarvelTextButton {
                                objectName: "discard"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                text: qsTr("Discard")
                                color: Theme.dangerColor
                                enabled: !centre.flushing
                                onClicked: centre.requestDiscard(row.submissionId)
                            }
                        }
                    }
                }
            }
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
                            color: Theme.accentTint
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

    Popup {
        id: discardDialog
        objectName: "discardConfirmation"

        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width - 2 * Theme.spacingExtraLarge : 400, 440)
        modal: true
        Overlay.modal: TarvelBackdrop {}
        padding: Theme.spacingLarge
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: centre.cancelDiscard()

        background: Rectangle {
            color: Theme.cardColor
            radius: Theme.cardRadius
        }

        contentItem: ColumnLayout {
            spacing: Theme.spacing

            TarvelText {
                text: qsTr("Discard unconfirmed work?")
                semiBold: true
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                Accessible.role: Accessible.Heading
            }
            TarvelText {
                text: qsTr("This removes this device's submission. It never reverses a server-confirmed record. Linked submissions must be discarded first.")
                size: Theme.footnoteSize
                color: Theme.mutedColor
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
            }
            TarvelTextButton {
                objectName: "confirmDiscard"
                text: qsTr("Discard this submission")
                semiBold: true
                color: Theme.dangerColor
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                onClicked: centre.confirmDiscard()
            }
            TarvelTextButton {
                objectName: "keepWork"
                text: qsTr("Keep work")
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                onClicked: centre.cancelDiscard()
            }
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Diagnostics

// "App & support": the application's version and build, the system, the
// company workspace's connection and local queue, a mail link to support and
// the support summary, shared as a file that is deleted when its sheet closes
// or the screen goes.
TarvelScreen {
    id: screen

    // The company workspace: its online, unconfirmedCount and offlineSiteCount
    // are followed while the screen is shown.
    property var workspace

    title: qsTr("App & support")

    // Leaving the screen (popped, or covered by another) ends the sharing and
    // deletes the summary, also when the screen itself is kept for later.
    StackView.onDeactivated: {
        shareSheet.close()
        diagnostics.discardSummaryFile()
    }

    DiagnosticsController {
        id: diagnostics
        objectName: "diagnostics"
        online: screen.workspace ? screen.workspace.online : false
        unconfirmedCount: screen.workspace ? screen.workspace.unconfirmedCount : 0
        downloadedSites: screen.workspace ? screen.workspace.offlineSiteCount : 0
        onSharingChanged: {
            if (sharing)
                shareSheet.open()
        }
    }

    component TextButton: TarvelTextButton {
        Layout.fillWidth: true
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * Theme.spacingLarge
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: TarvelScrollBar {}

        ColumnLayout {
            id: column
            x: Theme.spacingLarge
            y: Theme.spacingLarge
            width: Math.max(0, scroller.width - 2 * Theme.spacingLarge)
            spacing: Theme.spacingLarge

            TarvelSection {
                title: qsTr("App & connection")
                InfoRow { objectName: "versionRow"; title: qsTr("Version"); value: diagnostics.versionText }
                InfoRow { objectName: "buildRow"; title: qsTr("Build"); value: diagnostics.buildText }
                InfoRow { objectName: "systemRow"; title: diagnostics.systemTitle; value: diagnostics.systemVersion }
                InfoRow { objectName: "connectionRow"; title: qsTr("Connection"); value: diagnostics.connectionText }
                InfoRow {
                    objectName: "unconfirmedRow"
                    title: qsTr("Unconfirmed submissions")
                    value: diagnostics.unconfirmedText
                }
                InfoRow { objectName: "downloadedRow"; title: qsTr("Downloaded sites"); value: diagnostics.downloadedSitesText }
            }

            TarvelSection {
                title: qsTr("Support")
                TextButton {
                    objectName: "contactSupport"
                    text: qsTr("Contact support")
                    onClicked: Qt.openUrlExternally(diagnostics.contactSupportURL)
                }
                TextButton {
                    objectName: "prepareSummary"
                    text: qsTr("Prepare support summary")
                    onClicked: diagnostics.supportSummary()
                }
                TarvelText {
                    text: qsTr("The summary excludes names, email addresses, sites, photos, work notes and session tokens. You choose whether and where to share it. System performance reports stay on this device; they are not sent automatically.")
                    size: Theme.footnoteSize
                    color: Theme.mutedColor
                    Layout.fillWidth: true
                }
            }

            ErrorMessage {
                message: diagnostics.error
            }
        }
    }

    ShareSheet {
        id: shareSheet
        objectName: "summaryShare"
        items: diagnostics.sharing ? [diagnostics.summaryFile] : []
        onClosed: diagnostics.discardSummaryFile()
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.Registers
import Pellard.Tabs

// The frame of a signed-in company member: the demonstration and offline
// banners, the section chooser and one navigation stack per section. While
// the cached view has no usable download, every section shows its lock view.
Rectangle {
    id: tabs

    required property Workspace workspace
    // The navigation of the stack the tabs are shown in (each section has its own).
    property Navigation navigation
    readonly property WorkspaceTabsController model: controller

    color: Theme.canvasColor

    WorkspaceTabsController {
        id: controller
        workspace: tabs.workspace
    }

    // The content of a lock view: a column centred in the page, scrolling
    // when large text makes it taller than the page.
    component LockContent: Flickable {
        id: flick
        default property alias content: column.data
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 2 * Theme.spacingLarge)
        boundsBehavior: Flickable.StopAtBounds
        // Shown while the lock runs past the page, so that a button below
        // its foot ("Reconnect") is seen to be there.
        ScrollBar.vertical: TarvelScrollBar {}

        ColumnLayout {
            id: column
            objectName: "lockContent"
            width: Math.min(flick.width - 2 * Theme.spacingExtraLarge, 560)
            x: (flick.width - width) / 2
            y: (flick.contentHeight - implicitHeight) / 2
            spacing: Theme.spacingSmall
        }
    }

    // The lock of the Today page: a bar with "Retry" over the empty state;
    // while the offline banner above offers its own "Retry", that one alone.
    component TodayLock: TarvelScreen {
        objectName: "todayLock"
        title: qsTr("Pellard Tarvel")
        trailingItems: [
            TarvelBarButton {
                objectName: "lockRetry"
                text: qsTr("Retry")
                visible: !controller.showsOfflineBanner
                onClicked: controller.retryRefresh()
            }
        ]
        LockContent {
            TarvelEmpty {
                title: qsTr("Connect to refresh access")
                message: qsTr("Downloaded sites are available for 24 hours after an online access check. Your unconfirmed work remains encrypted on this device.")
                symbol: "lock.icloud"
                Layout.fillHeight: false
            }
        }
    }

    // The lock of the other pages: reconnect, or lock the work and sign out.
    component ExpiredAccessView: TarvelScreen {
        objectName: "expiredAccess"
        LockContent {
            TarvelEmpty {
                title: qsTr("Connect to refresh access")
                message: qsTr("Your offline access window has expired. Pending work is retained; reconnect to check company access.")
                symbol: "lock.icloud"
                Layout.fillHeight: false
            }
            TarvelPrimaryButton {
                objectName: "reconnect"
                text: qsTr("Reconnect")
                onClicked: controller.retryRefresh()
            }
            TarvelTextButton {
                objectName: "lockAndSignOut"
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Lock work & sign out")
                Layout.alignment: Qt.AlignHCenter
                onClicked: controller.lockAndSignOut()
            }
        }
    }

    // The screens the sections push.
    readonly property RouteTable routes: WorkspaceRoutes { workspace: tabs.workspace }

    // One section's navigation stack; its root is the section's screen, or
    // its lock view while locked (nothing pushed over it stays).
    component SectionPage: NavigationStack {
        required property int tab
        required property Component screen
        required property Component lock
        readonly property string title: controller.tabTitle(tab)
        readonly property string symbol: controller.tabSymbol(tab)

        objectName: "page:" + title
        Accessible.name: title
        rootWanted: controller.selected === tab
        root: controller.locked ? lock : screen
        routes: tabs.routes
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "demoBanner"
            visible: controller.showsDemoBanner
            color: Theme.inkColor
            implicitHeight: demoText.implicitHeight
            Layout.fillWidth: true

            TarvelText {
                id: demoText
                width: parent.width
                text: qsTr("Demonstration company · fictitious records")
                size: Theme.captionSize
                textScale: Theme.barTextScale
                semiBold: true
                color: Theme.onInkColor
                horizontalAlignment: Text.AlignHCenter
                padding: 6
            }
        }

        Rectangle {
            objectName: "offlineBanner"
            visible: controller.showsOfflineBanner
            color: Theme.inkColor
            implicitWidth: offlineRow.implicitWidth + 16
            implicitHeight: offlineRow.implicitHeight + 16
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: tabs.width

            RowLayout {
                id: offlineRow
                anchors.fill: parent
                anchors.margins: 8
                spacing: Theme.spacingSmall

                TarvelIcon {
                    symbol: "wifi.slash"
                    color: Theme.onInkColor
                    size: Theme.captionSize * Theme.barTextScale
                    Layout.alignment: Qt.AlignVCenter
                }
                TarvelText {
                    objectName: "offlineText"
                    text: controller.offlineText
                    size: Theme.captionSize
                    textScale: Theme.barTextScale
                    color: Theme.onInkColor
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                }
                AbstractButton {
                    id: bannerRetry
                    objectName: "bannerRetry"
                    text: qsTr("Retry")
                    implicitWidth: implicitContentWidth
                    implicitHeight: implicitContentHeight
                    Layout.alignment: Qt.AlignVCenter
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    onClicked: controller.retryRefresh()
                    contentItem: TarvelText {
                        text: bannerRetry.text
                        size: Theme.captionSize
                        textScale: Theme.barTextScale
                        wrapMode: Text.NoWrap
                        color: Theme.demoFillColor
                        opacity: bannerRetry.down ? 0.6 : 1
                    }
                    background: Item { FocusRing {} }
                }
            }
        }

        TarvelNavigation {
            choices: controller.tabs
            selection: controller.selected
            title: controller.tabTitle
            onChosen: choice => controller.selected = choice
        }

        // The tab view: one page per section, no tab bar of its own.
        StackLayout {
            objectName: "tabView"
            currentIndex: controller.selected
            onCurrentIndexChanged: controller.selected = currentIndex
            Layout.fillWidth: true
            Layout.fillHeight: true

            SectionPage {
                tab: 0
                screen: Component {
                    TodayView {
                        workspace: tabs.workspace
                        sitePlanCard: "qrc:/qt/qml/Pellard/Maps/SiteMapShortcut.qml"
                    }
                }
                lock: Component { TodayLock {} }
            }
            SectionPage {
                tab: 1
                screen: Component { RegisterView { workspace: tabs.workspace; entity: "projects"; status: "" } }
                lock: Component { ExpiredAccessView {} }
            }
            SectionPage {
                tab: 2
                screen: Component { CrewCalendarView { workspace: tabs.workspace } }
                lock: Component { ExpiredAccessView {} }
            }
            SectionPage {
                tab: 3
                screen: Component { WorkspaceMenu { workspace: tabs.workspace } }
                lock: Component { ExpiredAccessView {} }
            }
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.TechnicianStore
import Pellard.TechnicianScreens

// The field worker's frame: the connection and saved-work header that opens
// the saved work, the chooser of the four tabs, and one navigation stack per
// tab. Built afresh whenever the window shows it: Today first, no sheet.
Rectangle {
    id: tabs

    required property TechnicianWorkspace workspace
    // The navigation of the stack the tabs are shown in (each tab has its own).
    property Navigation navigation
    // The screens the tabs push and the roots of the tabs after Today: the
    // application's table (TechnicianRoutes and the field work's routes).
    required property RouteTable routes
    property int selected: TechnicianTabsController.Today
    readonly property TechnicianTabsController model: controller
    property TechnicianSavedWorkSheet savedWork: null
    property bool complete: false

    objectName: "technicianTabs"
    Component.onCompleted: tabs.complete = true
    color: Theme.canvasColor

    TechnicianTabsController {
        id: controller
        workspace: tabs.workspace
    }

    function openSavedWork() {
        if (tabs.savedWork)
            return
        const sheet = savedWorkSheet.createObject(tabs, { workspace: tabs.workspace }) as TechnicianSavedWorkSheet
        sheet.closed.connect(tabs.savedWorkClosed)
        tabs.savedWork = sheet
        sheet.open()
    }

    // The sheet closed: a new panel is built at the next opening.
    function savedWorkClosed() {
        if (!tabs)
            return // the tabs are going away with their sheet
        const sheet = tabs.savedWork
        tabs.savedWork = null
        if (sheet)
            sheet.destroy()
    }

    Component {
        id: savedWorkSheet
        TechnicianSavedWorkSheet {}
    }

    // A tab's root: the route the application gives the destination (a
    // destination without one is a fault the stack reports).
    component TabPage: NavigationStack {
        id: page
        required property int tab
        required property int destination
        // Read once the tabs are complete: the table's routes are all in place then.
        property Component screen: tabs.complete ? (page.routes.screenFor(destination) ?? page.unrouted()) : null
        objectName: "page:" + controller.tabTitle(tab)
        root: screen ? screen : blank
        routes: tabs.routes
        function unrouted(): Component {
            console.warn("No route for the root of the tab", controller.tabTitle(page.tab))
            return blank
        }
        Component {
            id: blank
            TarvelScreen { title: controller.tabTitle(page.tab) }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        AbstractButton {
            id: header
            objectName: "technicianStatus"
            text: controller.statusText
            Layout.fillWidth: true
            leftPadding: 16
            rightPadding: 16
            topPadding: 8
            bottomPadding: 8
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Connection and saved work: ") + controller.statusText
            onClicked: tabs.openSavedWork()
            contentItem: RowLayout {
                spacing: Theme.spacingSmall
                TarvelText {
                    objectName: "technicianStatusText"
                    text: header.text
                    size: Theme.captionSize
                    textScale: Theme.barTextScale
                    color: Theme.mutedColor
                    Layout.fillWidth: true
                    Accessible.ignored: true
                }
                TarvelIcon {
                    symbol: "chevron.right"
                    color: Theme.mutedColor
                    size: Math.round(Theme.caption2Size * Theme.barTextScale)
                }
            }
            background: Item { FocusRing {} }
        }

        TarvelNavigation {
            choices: controller.tabs
            selection: tabs.selected
            title: choice => controller.tabTitle(choice)
            onChosen: choice => tabs.selected = choice
        }

        StackLayout {
            objectName: "technicianTabView"
            currentIndex: tabs.selected
            Layout.fillWidth: true
            Layout.fillHeight: true

            NavigationStack {
                objectName: "page:Today"
                root: Component { TechnicianToday { workspace: tabs.workspace } }
                routes: tabs.routes
            }
            TabPage { tab: TechnicianTabsController.Diaries; destination: Destination.TechnicianDiaries }
            TabPage { tab: TechnicianTabsController.Safety; destination: Destination.FieldSafety }
            TabPage { tab: TechnicianTabsController.More; destination: Destination.TechnicianMore }
        }
    }
}

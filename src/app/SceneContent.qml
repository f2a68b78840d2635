pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Account
import Pellard.Tabs
import Pellard.App
import Pellard.TechnicianScreens
import Pellard.TechnicianField

// The window's content: the root view the application chooses (replaced
// whenever the application's choice changes), the sheets of the root
// navigation (the account sheet of a pending account link, the sign-in
// screen's sheets) and the privacy cover while the application is not active.
Item {
    id: content

    required property PellardTarvelApp app

    Component.onCompleted: app.contentShown()

    NavigationStack {
        id: rootView
        objectName: "rootView"
        anchors.fill: parent
        navigation: content.app.navigation
        routes: RouteTable {
            Route {
                destination: Destination.TechnicianLogin
                screen: Component {
                    TechnicianLogin {
                        workspace: content.app.technician.workspace
                        companyOrigin: content.app.workspace.originText
                    }
                }
            }
            Route {
                destination: Destination.AccountFlow
                screen: Component {
                    AccountFlow {
                        objectName: "accountSheet"
                        services: content.app.accountServices
                    }
                }
            }
        }
        root: {
            switch (content.app.screen) {
            case PellardTarvelApp.Opening:
                return opening
            case PellardTarvelApp.CompanyTabs:
                return companyTabs
            case PellardTarvelApp.TechnicianTabs:
                return technicianTabs
            default:
                return signIn
            }
        }
    }
    // The company tabs of another member are built afresh too.
    Connections {
        target: content.app
        function onCompanyIdentityChanged() {
            if (rootView.root === companyTabs)
                rootView.resetRoot()
        }
        function onScreenChanged() {
            content.offerWorkerLink()
        }
    }

    // A worker link received while nobody is signed in opens the technician
    // access, which it fills.
    function offerWorkerLink() {
        const technician = content.app.technician.workspace
        if (technician && String(technician.incomingLink) !== ""
                && content.app.screen === PellardTarvelApp.SignIn && !content.app.navigation.sheetShown)
            content.app.navigation.presentSheet(Destination.TechnicianLogin)
    }
    Connections {
        target: content.app.technician.workspace
        function onIncomingLinkChanged() {
            content.offerWorkerLink()
        }
    }

    Component {
        id: opening
        TarvelScreen {
            objectName: "opening"
            ColumnLayout {
                anchors.centerIn: parent
                spacing: Theme.spacing
                BusyIndicator {
                    running: true
                    Layout.alignment: Qt.AlignHCenter
                }
                TarvelText {
                    text: qsTr("Opening Pellard Tarvel…")
                    color: Theme.mutedColor
                    Layout.alignment: Qt.AlignHCenter
                }
            }
        }
    }

    Component {
        id: signIn
        SignInView {
            objectName: "signIn"
            services: content.app.accountServices
        }
    }

    Component {
        id: companyTabs
        WorkspaceTabs {
            objectName: "companyTabs"
            workspace: content.app.workspace
        }
    }

    Component {
        id: technicianTabs
        TechnicianTabs {
            workspace: content.app.technician.workspace
            // The screens of the field work join this table as they are built.
            routes: TechnicianRoutes {
                workspace: content.app.technician.workspace
                Route {
                    destination: Destination.TechnicianDiaryEditor
                    screen: Component { TechnicianDiaryEditor { workspace: content.app.technician.workspace } }
                }
                Route {
                    destination: Destination.SwmsEditor
                    screen: Component { FieldSWMSEditor { technician: content.app.technician.workspace } }
                }
            }
        }
    }

    // Above everything in the window, sheets included (the popup overlay lies
    // at z 1000001); it takes no clicks.
    Rectangle {
        objectName: "privacyCover"
        parent: content.Window.contentItem ? content.Window.contentItem : content
        anchors.fill: parent
        z: 2000000
        visible: content.app.coverShown
        color: Theme.surfaceColor

        TarvelText {
            anchors.centerIn: parent
            text: qsTr("Pellard Tarvel")
            size: Theme.largeTitleSize
            semiBold: true
        }
    }
}

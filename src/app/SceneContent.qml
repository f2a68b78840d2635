pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Pellard.Ui
import Pellard.Account
import Pellard.App

// The window's content: the root view the application chooses (replaced
// whenever the application's choice changes), the sheets of the root
// navigation (the account sheet of a pending account link, the sign-in
// screen's sheets) and the privacy cover while the application is not active.
// Its id is not "content": a sheet's default property of that name would hide
// it inside the sheet's bindings.
Item {
    id: scene

    required property PellardTarvelApp app

    Component.onCompleted: app.contentShown()

    NavigationStack {
        id: rootView
        objectName: "rootView"
        anchors.fill: parent
        navigation: scene.app.navigation
        // The sheets are compiled when first presented: the first screen
        // loads only what it shows.
        routes: RouteTable {
            Route {
                destination: Destination.TechnicianLogin
                source: "qrc:/qt/qml/Pellard/TechnicianScreens/TechnicianLogin.qml"
                properties: ({
                    workspace: scene.app.technician.workspace,
                    companyOrigin: scene.app.workspace.originText
                })
            }
            Route {
                destination: Destination.AccountFlow
                source: "qrc:/qt/qml/Pellard/Account/AccountFlow.qml"
                properties: ({ objectName: "accountSheet", services: scene.app.accountServices })
            }
        }
        root: {
            switch (scene.app.screen) {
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
        target: scene.app
        function onCompanyIdentityChanged() {
            if (rootView.root === companyTabs)
                rootView.resetRoot()
        }
        function onScreenChanged() {
            scene.offerWorkerLink()
        }
    }

    // A worker link received while nobody is signed in opens the technician
    // access, which it fills.
    function offerWorkerLink() {
        const technician = scene.app.technician.workspace
        if (technician && String(technician.incomingLink) !== ""
                && scene.app.screen === PellardTarvelApp.SignIn && !scene.app.navigation.sheetShown)
            scene.app.navigation.presentSheet(Destination.TechnicianLogin)
    }
    Connections {
        target: scene.app.technician.workspace
        function onIncomingLinkChanged() {
            scene.offerWorkerLink()
        }
    }

    // Every root but the sign-in is made from its file when first shown: the
    // sign-in screen, the first one, needs no controls style (see
    // SignInView.qml).
    Component {
        id: opening
        Loader {
            property Navigation navigation
            source: Qt.resolvedUrl("OpeningScreen.qml")
        }
    }

    Component {
        id: signIn
        SignInView {
            objectName: "signIn"
            services: scene.app.accountServices
        }
    }

    // The company and the technician tabs, with every screen they route to,
    // are compiled when first shown too.
    Component {
        id: companyTabs
        Loader {
            id: companyLoader
            property Navigation navigation
            Component.onCompleted: setSource(scene.app.companyTabsFile, {
                objectName: "companyTabs",
                workspace: scene.app.workspace,
                navigation: companyLoader.navigation
            })
        }
    }

    Component {
        id: technicianTabs
        Loader {
            id: technicianLoader
            property Navigation navigation
            Component.onCompleted: setSource(Qt.resolvedUrl("TechnicianFrame.qml"), {
                workspace: scene.app.technician.workspace,
                navigation: technicianLoader.navigation
            })
        }
    }

    // What became of a worker link the company tabs cannot use, over the
    // foot of the window until it is dismissed or the screen changes; a
    // popup of the templates, so that it draws above the page without
    // covering it up for clicks.
    T.Popup {
        visible: scene.app.linkNotice !== ""
        modal: false
        closePolicy: T.Popup.NoAutoClose
        x: Theme.spacingLarge
        width: scene.width - 2 * Theme.spacingLarge
        y: scene.height - height - Theme.spacingLarge
        padding: Theme.spacing
        leftPadding: Theme.spacingLarge
        rightPadding: Theme.spacingLarge
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        background: PaintedRectangle {
            color: Theme.inkColor
            radius: Theme.cardRadius
        }

        contentItem: RowLayout {
            objectName: "linkNotice"
            spacing: Theme.spacing
            Accessible.role: Accessible.AlertMessage
            Accessible.name: scene.app.linkNotice

            TarvelText {
                objectName: "linkNoticeText"
                text: scene.app.linkNotice
                color: Theme.onInkColor
                Layout.fillWidth: true
            }
            TarvelTextButton {
                objectName: "dismissLinkNotice"
                text: qsTr("OK")
                color: Theme.onInkColor
                onClicked: scene.app.dismissLinkNotice()
            }
        }
    }

    // Above everything in the window, sheets included (the popup overlay lies
    // at z 1000001); it takes no clicks.
    Rectangle {
        objectName: "privacyCover"
        parent: scene.Window.contentItem ? scene.Window.contentItem : scene
        anchors.fill: parent
        z: 2000000
        visible: scene.app.coverShown
        color: Theme.surfaceColor

        TarvelText {
            anchors.centerIn: parent
            text: qsTr("Pellard Tarvel")
            size: Theme.largeTitleSize
            semiBold: true
        }
    }
}

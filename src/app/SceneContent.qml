import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Account
import Pellard.Tabs
import Pellard.App

// The window's content: the root view the application chooses, the account
// sheet of a pending account link, and the privacy cover while the
// application is not active.
Item {
    id: content

    required property PellardTarvelApp app

    Component.onCompleted: app.contentShown()

    // The root view, built afresh whenever the application's choice changes.
    Repeater {
        model: [content.app.viewKey]

        delegate: Loader {
            objectName: "rootView"
            width: content.width // qmllint disable unqualified
            height: content.height // qmllint disable unqualified
            sourceComponent: {
                switch (content.app.screen) { // qmllint disable unqualified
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
    }

    Component {
        id: opening
        Rectangle {
            objectName: "opening"
            color: Theme.canvasColor
            ColumnLayout {
                anchors.centerIn: parent
                spacing: Theme.spacing
                BusyIndicator {
                    running: true
                    Layout.alignment: Qt.AlignHCenter
                }
                TarvelText {
                    text: "Opening Pellard Tarvel…"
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
            services: content.app.accountServices // qmllint disable unqualified
        }
    }

    Component {
        id: companyTabs
        WorkspaceTabs {
            objectName: "companyTabs"
            workspace: content.app.workspace // qmllint disable unqualified
        }
    }

    // The technician's tabs are not part of the application yet.
    Component {
        id: technicianTabs
        TarvelScreen {
            objectName: "technicianTabs"
            TarvelEmpty {
                anchors.fill: parent
                title: "Pellard Tarvel"
                message: "This section is not available in this version."
                symbol: "house.fill"
            }
        }
    }

    // The account sheet: one per pending link; the same link routed again
    // keeps it, another link replaces it.
    Repeater {
        model: content.app.accountSheetKey !== ""
               ? [{ key: content.app.accountSheetKey, mode: content.app.accountSheetMode }] : []

        delegate: AccountFlow {
            required property var modelData
            objectName: "accountSheet"
            width: content.width // qmllint disable unqualified
            height: content.height // qmllint disable unqualified
            mode: modelData.mode
            services: content.app.accountServices // qmllint disable unqualified
            onClosed: content.app.dismissAccountSheet(modelData.key) // qmllint disable unqualified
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
            text: "Pellard Tarvel"
            size: 26
            semiBold: true
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace

// "Account & settings" until the company settings screen is built: its
// "Help & privacy" section, which leads to "App & support".
TarvelScreen {
    id: screen

    property Workspace workspace

    objectName: "AccountSettingsView"
    title: qsTr("Account & settings")

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * Theme.spacingLarge
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: Theme.spacingLarge
            y: Theme.spacingLarge
            width: Math.max(0, scroller.width - 2 * Theme.spacingLarge)
            spacing: Theme.spacingLarge

            TarvelSection {
                title: qsTr("Help & privacy")
                TarvelTextButton {
                    objectName: "appSupport"
                    text: qsTr("App & support")
                    Layout.fillWidth: true
                    onClicked: screen.navigation.open(Destination.AppSupport)
                }
            }
            TarvelEmpty {
                title: qsTr("Account & settings")
                message: qsTr("This screen is not available in this version.")
                symbol: "person.crop.circle"
            }
        }
    }
}

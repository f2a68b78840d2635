pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.Maps

// The site plan card: the newest plan of the site previewed, its name, the way
// in ("Open site plan" or "Choose from N site plans") and whether the plan is
// on this device. It opens the one plan, or the site's plans list.
AbstractButton {
    id: card

    property Workspace workspace
    property string project
    property Navigation navigation
    readonly property SiteMapShortcutController model: shortcut

    objectName: "siteMapShortcut"
    implicitHeight: Math.max(Theme.minimumTapSize, implicitContentHeight + 8)
    Layout.fillWidth: true
    Accessible.role: Accessible.Link
    Accessible.name: qsTr("Site maps & handover")
    onClicked: {
        if (!card.navigation)
            return
        if (shortcut.count === 1)
            card.navigation.open(Destination.SitePlan, { map: shortcut.plan })
        else
            card.navigation.open(Destination.SiteMaps, { project: card.project })
    }

    SiteMapShortcutController {
        id: shortcut
        workspace: card.workspace
        project: card.project
    }

    contentItem: ColumnLayout {
        spacing: 8

        TarvelText {
            text: qsTr("Site maps & handover")
            semiBold: true
            size: Theme.headlineSize
            color: Theme.accentTint
            Layout.fillWidth: true
        }
        Rectangle {
            objectName: "planPreview"
            visible: shortcut.count > 0
            // Set off the card in both styles: the page's fill, which is
            // near black in the dark style, would frame the plan in black.
            color: Theme.dark ? Theme.elevatedColor : Theme.canvasColor
            radius: Theme.controlRadius
            clip: true
            Layout.fillWidth: true
            Layout.preferredHeight: 144
            Accessible.ignored: true

            PlanCanvas {
                anchors.centerIn: parent
                visible: shortcut.imagePreview
                width: implicitWidth
                height: implicitHeight
                map: shortcut.plan
                image: shortcut.image
                offered: Qt.size(parent.width, parent.height + 44)
            }
            WorkMapSurface {
                anchors.fill: parent
                visible: shortcut.surfacePreview
                map: shortcut.preparedPlan
                interactive: false
            }
            TarvelText {
                anchors.centerIn: parent
                visible: shortcut.error !== ""
                text: qsTr("Plan preview unavailable")
                size: Theme.footnoteSize
                color: Theme.mutedColor
            }
            BusyIndicator {
                anchors.centerIn: parent
                visible: !shortcut.loaded && shortcut.error === ""
                running: visible
                Accessible.name: qsTr("Loading plan preview…")
            }
        }
        TarvelText {
            visible: shortcut.count > 0
            text: shortcut.planTitle
            semiBold: true
            size: Theme.subheadlineSize
            Layout.fillWidth: true
        }
        TarvelText {
            objectName: "planCallToAction"
            visible: shortcut.count > 0
            text: shortcut.callToAction
            size: Theme.subheadlineSize
            color: Theme.accentTint
            Layout.fillWidth: true
        }
        TarvelText {
            visible: shortcut.count > 0
            text: shortcut.savedText
            size: Theme.captionSize
            color: Theme.mutedColor
            Layout.fillWidth: true
        }
        TarvelText {
            visible: shortcut.needsConnection
            text: qsTr("Map background needs a connection.")
            size: Theme.captionSize
            color: Theme.mutedColor
            Layout.fillWidth: true
        }
        TarvelText {
            visible: shortcut.count > 0 && shortcut.error !== ""
            text: shortcut.error
            size: Theme.captionSize
            color: Theme.mutedColor
            Layout.fillWidth: true
        }
        TarvelText {
            objectName: "noSitePlan"
            visible: shortcut.count === 0
            text: qsTr("No site plan uploaded")
            size: Theme.subheadlineSize
            color: Theme.mutedColor
            Layout.fillWidth: true
        }
    }
    background: Item { FocusRing {} }
}

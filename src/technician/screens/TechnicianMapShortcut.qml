import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.TechnicianStore
import Pellard.TechnicianScreens

// The plan card of a site: opens its only plan, or the plan list.
AbstractButton {
    id: card

    required property TechnicianWorkspace workspace
    required property string project
    property Navigation navigation
    readonly property TechnicianMapShortcutController model: controller

    objectName: "technicianMapShortcut"
    Layout.fillWidth: true
    implicitHeight: Math.max(Theme.minimumTapSize, implicitContentHeight)
    Accessible.role: Accessible.Link
    Accessible.name: qsTr("Site maps & handover")
    onClicked: {
        if (!card.navigation)
            return
        if (controller.opensPlan)
            card.navigation.open(Destination.TechnicianMapDetail, { map: controller.firstPlan })
        else
            card.navigation.open(Destination.TechnicianSitePlans, { project: card.project })
    }

    TechnicianMapShortcutController {
        id: controller
        workspace: card.workspace
        project: card.project
    }

    contentItem: RowLayout {
        spacing: Theme.spacing
        Rectangle {
            objectName: "planPreview"
            visible: controller.hasPlan
            // Set off the card in both styles: the page's fill, which is
            // near black in the dark style, would frame the plan in black.
            color: Theme.dark ? Theme.elevatedColor : Theme.canvasColor
            radius: 6
            Layout.preferredWidth: 72
            Layout.preferredHeight: 72
            Layout.alignment: Qt.AlignTop
            TarvelIcon {
                anchors.centerIn: parent
                symbol: "map"
                color: controller.loaded ? Theme.accentTint : Theme.mutedColor
                size: Math.round(Theme.title2Size * Theme.textScale)
            }
        }
        ColumnLayout {
            spacing: 4
            Layout.fillWidth: true
            TarvelText { text: qsTr("Site maps & handover"); semiBold: true; Layout.fillWidth: true }
            TechnicianCaption { visible: !controller.hasPlan; text: qsTr("No site plan uploaded") }
            TechnicianCaption {
                visible: controller.hasPlan && !controller.loaded
                text: controller.previewLine
            }
            TarvelText { visible: controller.hasPlan; text: controller.planTitle; Layout.fillWidth: true }
            TarvelText {
                visible: controller.hasPlan
                text: controller.openLine
                size: Theme.footnoteSize
                color: Theme.accentTint
                Layout.fillWidth: true
            }
            TechnicianCaption { visible: controller.hasPlan; text: controller.savedLine }
            TechnicianCaption {
                visible: controller.hasPlan && controller.geojson
                text: qsTr("Map background needs a connection.")
            }
            ErrorMessage { message: controller.error }
        }
        TarvelIcon {
            symbol: "chevron.right"
            color: Theme.mutedColor
            size: Math.round(Theme.captionSize * Theme.textScale)
        }
    }
    background: Item { FocusRing {} }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.TechnicianStore
import Pellard.TechnicianScreens

// The worker's assigned sites; a row opens the site's page.
TarvelScreen {
    id: screen

    required property TechnicianWorkspace workspace
    readonly property TechnicianSitesController model: controller

    objectName: "technicianSites"
    title: qsTr("Sites")

    TechnicianSitesController {
        id: controller
        workspace: screen.workspace
    }

    TechnicianScroll {
        pull: controller.pull

        TarvelSection {
            TarvelText {
                objectName: "noSites"
                visible: controller.sites.count === 0
                text: qsTr("No assigned sites. Ask your manager to check your site access.")
                color: Theme.mutedColor
                Layout.fillWidth: true
            }
            Repeater {
                model: controller.sites
                delegate: AbstractButton {
                    id: siteRow
                    required property string key
                    required property string title
                    required property string address
                    required property string planLine
                    required property bool hasPlans
                    required property bool demo
                    objectName: "site-" + key
                    Layout.fillWidth: true
                    implicitHeight: Math.max(Theme.minimumTapSize, implicitContentHeight)
                    Accessible.role: Accessible.Link
                    Accessible.name: title
                    onClicked: screen.navigation.open(Destination.TechnicianSiteOverview, { project: siteRow.key })
                    contentItem: Item {
                        implicitHeight: children[0].implicitHeight
                        Column {
                            width: parent.width - Math.round(Theme.captionSize * Theme.textScale) - Theme.spacingSmall
                            spacing: 5
                            topPadding: 4
                            bottomPadding: 4
                            TarvelText { width: parent.width; text: siteRow.title; semiBold: true; size: Theme.headlineSize }
                            TarvelText {
                                width: parent.width
                                visible: siteRow.address !== ""
                                text: siteRow.address
                                size: Theme.calloutSize
                                color: Theme.mutedColor
                            }
                            TarvelText {
                                width: parent.width
                                text: siteRow.planLine
                                size: Theme.captionSize
                                color: siteRow.hasPlans ? Theme.accentTint : Theme.mutedColor
                            }
                            TarvelText {
                                width: parent.width
                                visible: siteRow.demo
                                text: qsTr("Fictitious demonstration site")
                                size: Theme.captionSize
                                color: Theme.accentTint
                            }
                        }
                        TarvelIcon {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "chevron.right"
                            color: Theme.mutedColor
                            size: Math.round(Theme.captionSize * Theme.textScale)
                        }
                    }
                    background: Item { FocusRing {} }
                }
            }
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.TechnicianStore
import Pellard.TechnicianScreens

// "Site maps": a site's plans, each marked as saved or not, and the download
// of all of them for offline use.
TarvelScreen {
    id: screen

    required property TechnicianWorkspace workspace
    property string project
    readonly property TechnicianSitePlansController model: controller

    objectName: "technicianSitePlans"
    title: qsTr("Site maps")

    TechnicianSitePlansController {
        id: controller
        workspace: screen.workspace
        project: screen.project
    }

    TechnicianScroll {
        TarvelSection {
            TarvelText {
                objectName: "noPlans"
                visible: controller.plans.count === 0
                text: qsTr("No site plan uploaded. Ask your supervisor to add one.")
                color: Theme.mutedColor
                Layout.fillWidth: true
            }
            Repeater {
                model: controller.plans
                delegate: AbstractButton {
                    id: planRow
                    required property string key
                    required property string title
                    required property string savedLine
                    required property var plan
                    objectName: "plan-" + key
                    Layout.fillWidth: true
                    implicitHeight: Math.max(Theme.minimumTapSize, implicitContentHeight)
                    Accessible.role: Accessible.Link
                    Accessible.name: title
                    onClicked: screen.navigation.open(Destination.TechnicianMapDetail, { map: planRow.plan })
                    contentItem: RowLayout {
                        spacing: Theme.spacingSmall
                        ColumnLayout {
                            spacing: 4
                            Layout.fillWidth: true
                            TarvelText { text: planRow.title; semiBold: true; size: Theme.headlineSize; Layout.fillWidth: true }
                            TarvelText { text: planRow.savedLine; size: Theme.captionSize; color: Theme.mutedColor; Layout.fillWidth: true }
                        }
                        TarvelIcon {
                            symbol: "chevron.right"
                            color: Theme.mutedColor
                            size: Math.round(Theme.captionSize * Theme.textScale)
                        }
                    }
                    background: Item { FocusRing {} }
                }
            }
        }
        TarvelSection {
            visible: controller.plans.count > 0
            TechnicianButton {
                objectName: "downloadPlans"
                text: controller.busy ? qsTr("Downloading plans…") : qsTr("Download site plans")
                enabled: controller.canDownload
                onClicked: controller.download()
            }
            ErrorMessage { message: controller.error }
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.TechnicianStore
import Pellard.Maps
import Pellard.TechnicianScreens

// One site plan: the plan, whether it is saved on the device, the download of
// its site's plans, and its work areas with their crew handover.
TarvelScreen {
    id: screen

    required property TechnicianWorkspace workspace
    property var map: ({})
    readonly property TechnicianMapDetailController model: controller

    objectName: "technicianMapDetail"
    title: controller.title

    TechnicianMapDetailController {
        id: controller
        workspace: screen.workspace
        map: screen.map
    }

    TechnicianScroll {
        TarvelText {
            objectName: "planOutsideAccess"
            visible: !controller.inAccess
            text: qsTr("This plan is outside your current assigned access.")
            Layout.fillWidth: true
        }

        TarvelSection {
            visible: controller.inAccess
            WorkMapSurface {
                objectName: "planSurface"
                visible: controller.loaded
                map: controller.shownMap
                image: controller.image
                areas: controller.areaRecords
                Layout.fillWidth: true
                Layout.preferredHeight: 370
            }
            RowLayout {
                visible: controller.loading
                spacing: Theme.spacingSmall
                BusyIndicator { running: controller.loading }
                TarvelText { text: qsTr("Loading site plan…"); Layout.fillWidth: true }
            }
            TechnicianCaption { objectName: "planSaved"; text: controller.savedLine; size: Theme.captionSize }
            TechnicianCaption {
                visible: controller.geojson
                text: qsTr("Map background needs a connection.")
                size: Theme.captionSize
            }
            TechnicianButton {
                objectName: "downloadPlans"
                text: controller.busy ? qsTr("Downloading plans…") : qsTr("Download site plans")
                enabled: controller.canDownload
                onClicked: controller.download()
            }
            ErrorMessage { objectName: "planError"; message: controller.error }
        }

        TarvelSection {
            visible: controller.inAccess
            title: qsTr("Work areas & crew handover")
            TechnicianCaption {
                visible: controller.areas.count === 0
                text: qsTr("No marked work areas.")
            }
            Repeater {
                model: controller.areas
                delegate: Column {
                    id: areaRow
                    required property string title
                    required property string status
                    required property string dateCrew
                    required property string next
                    required property string constraints
                    required property string completed
                    property bool completedShown: false
                    spacing: 6
                    topPadding: 4
                    bottomPadding: 4
                    Layout.fillWidth: true
                    TarvelText { width: areaRow.width; text: areaRow.title; semiBold: true; size: Theme.headlineSize }
                    StatusLabel { text: areaRow.status }
                    TarvelText { width: areaRow.width; text: areaRow.dateCrew; size: Theme.footnoteSize; color: Theme.mutedColor }
                    TarvelText {
                        width: areaRow.width
                        visible: areaRow.next !== ""
                        text: qsTr("Next crew: ") + areaRow.next
                    }
                    TarvelText {
                        width: areaRow.width
                        visible: areaRow.constraints !== ""
                        text: qsTr("Constraints: ") + areaRow.constraints
                    }
                    TarvelTextButton {
                        visible: areaRow.completed !== ""
                        text: qsTr("Work completed")
                        Accessible.checked: areaRow.completedShown
                        onClicked: areaRow.completedShown = !areaRow.completedShown
                    }
                    TarvelText {
                        width: areaRow.width
                        visible: areaRow.completed !== "" && areaRow.completedShown
                        text: areaRow.completed
                    }
                }
            }
        }
    }
}

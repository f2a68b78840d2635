pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.Registers
import Pellard.Maps

// "Site maps": the shared plans of the screen's site, each opening its plan
// detail, and the upload of a new plan for members who may write, online.
TarvelScreen {
    id: page

    property Workspace workspace
    property string project
    readonly property SiteMapsController model: controller

    objectName: "SiteMapsView"
    title: qsTr("Site maps")

    SiteMapsController {
        id: controller
        workspace: page.workspace
        project: page.project
    }

    ForceRefresh {
        id: refresher
        workspace: page.workspace
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * Theme.spacingLarge
        boundsBehavior: Flickable.DragOverBounds
        enabled: !controller.busy
        ScrollBar.vertical: TarvelScrollBar {}
        onDragEnded: if (contentY < -80) refresher.run()

        ColumnLayout {
            id: column
            x: Theme.spacingLarge
            y: Theme.spacingLarge
            width: scroller.width - 2 * Theme.spacingLarge
            spacing: Theme.spacingLarge

            TarvelSection {
                visible: controller.showsScope
                ProjectScopePicker {
                    workspace: page.workspace
                    Layout.fillWidth: true
                }
            }

            TarvelSection {
                objectName: "sharedPlans"
                title: qsTr("Shared site plans")

                TarvelText {
                    objectName: "noPlans"
                    visible: controller.plans.count === 0
                    text: controller.emptyText
                    color: Theme.mutedColor
                    Layout.fillWidth: true
                }
                Repeater {
                    model: controller.plans
                    delegate: AbstractButton {
                        id: planRow
                        required property int index
                        required property string rowId
                        required property string title
                        required property string subtitle

                        objectName: "plan:" + rowId
                        implicitHeight: Math.max(Theme.minimumTapSize, implicitContentHeight + Theme.spacingSmall)
                        Layout.fillWidth: true
                        Accessible.role: Accessible.Link
                        Accessible.name: title
                        onClicked: if (page.navigation) page.navigation.open(Destination.SitePlan, { map: controller.planAt(index) })

                        contentItem: RowLayout {
                            spacing: Theme.spacingSmall
                            ColumnLayout {
                                spacing: Theme.spacingTight
                                Layout.fillWidth: true
                                TarvelText {
                                    text: planRow.title
                                    semiBold: true
                                    size: Theme.headlineSize
                                    Layout.fillWidth: true
                                }
                                TarvelText {
                                    text: planRow.subtitle
                                    size: Theme.footnoteSize
                                    color: Theme.mutedColor
                                    Layout.fillWidth: true
                                }
                            }
                            TarvelIcon {
                                symbol: "chevron.right"
                                color: Theme.mutedColor
                            }
                        }
                        background: Item { FocusRing {} }
                    }
                }
            }

            TarvelSection {
                objectName: "uploadSection"
                visible: controller.uploadShown
                title: qsTr("Upload a shared plan")

                TarvelTextField {
                    objectName: "planName"
                    label: qsTr("Plan name")
                    text: controller.name
                    onTextChanged: controller.name = text
                }
                TarvelTextButton {
                    objectName: "choosePlanFile"
                    text: qsTr("Choose image or map file")
                    enabled: !controller.busy
                    Layout.minimumHeight: Theme.minimumTapSize
                    onClicked: chooser.open()
                }
                TarvelText {
                    objectName: "planFilename"
                    visible: controller.hasPending
                    text: controller.filename
                    Layout.fillWidth: true
                }
                // Made only while a file waits: a hidden primary button
                // keeps re-laying itself out.
                Repeater {
                    model: controller.hasPending ? 1 : 0
                    delegate: TarvelPrimaryButton {
                        objectName: "uploadPlan"
                        text: controller.busy ? qsTr("Uploading…") : qsTr("Upload plan")
                        busy: controller.busy
                        enabled: controller.canUpload
                        Layout.fillWidth: true
                        onClicked: controller.startUpload()
                    }
                }
                ErrorMessage {
                    visible: controller.error !== ""
                    message: controller.error
                }
                Disclosure {
                    objectName: "fileRequirements"
                    title: qsTr("File requirements")
                    TarvelText {
                        text: qsTr("Up to 5 MB. Use a JPEG or PNG image, or a GeoJSON file in WGS84 longitude and latitude. Image coordinates use pixels; scale and coordinate system are not inferred.")
                        size: Theme.footnoteSize
                        color: Theme.mutedColor
                        Layout.fillWidth: true
                    }
                }
            }
        }
    }

    TarvelFileDialog {
        id: chooser
        kind: FileChooserFolder.Documents
        title: qsTr("Choose image or map file")
        nameFilters: [qsTr("Plan files (*.png *.jpg *.jpeg *.json *.geojson)")]
        onAccepted: controller.importPlan(selectedFile)
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.Maps

// One site plan: the plan with its work areas, their crew handover state, the
// history of handovers, the site download, the GeoJSON export and the
// work-area editor.
TarvelScreen {
    id: page

    property Workspace workspace
    property var map: ({})
    readonly property SiteMapDetailController model: controller

    objectName: "SiteMapDetail"
    title: controller.title

    SiteMapDetailController {
        id: controller
        workspace: page.workspace
        // QJsonObject, which the engine converts but Qt 6.4's qmltypes do not declare.
        map: page.map // qmllint disable type
        onSharingChanged: sharing ? shareSheet.open() : shareSheet.close()
    }

    // A fresh editor for each opening, gone once it closes.
    function openEditor(area) {
        const editor = editorComponent.createObject(page, { area: area }) as AreaEditor
        editor.open()
    }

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
            width: scroller.width - 2 * Theme.spacingLarge
            spacing: Theme.spacingLarge

            TarvelSection {
                WorkMapSurface {
                    objectName: "planSurface"
                    map: controller.shownMap
                    image: controller.image
                    areas: controller.areas
                    Layout.fillWidth: true
                    Layout.preferredHeight: 370
                }
                TarvelText {
                    objectName: "planCaption"
                    text: controller.caption
                    size: Theme.captionSize
                    color: Theme.mutedColor
                    Layout.fillWidth: true
                }
                TarvelTextButton {
                    objectName: "downloadSite"
                    visible: controller.online
                    enabled: !controller.downloading
                    text: controller.downloading ? qsTr("Downloading site…") : qsTr("Download site for offline work")
                    Layout.minimumHeight: Theme.minimumTapSize
                    onClicked: controller.download()
                }
            }

            TarvelSection {
                visible: controller.error !== ""
                ErrorMessage {
                    message: controller.error
                }
            }

            TarvelSection {
                objectName: "workAreas"
                title: qsTr("Work areas & crew handover")

                TarvelText {
                    objectName: "noWorkAreas"
                    visible: controller.areaRows.count === 0
                    text: qsTr("No marked work areas.")
                    color: Theme.mutedColor
                    Layout.fillWidth: true
                }
                Repeater {
                    model: controller.areaRows
                    delegate: AbstractButton {
                        id: areaButton
                        required property int index
                        required property string rowId
                        required property string title
                        required property string status
                        required property string when
                        required property string nextNotes
                        required property string constraints

                        objectName: "area:" + rowId
                        implicitHeight: Math.max(Theme.minimumTapSize, implicitContentHeight + Theme.spacingSmall)
                        Layout.fillWidth: true
                        Accessible.role: Accessible.Button
                        Accessible.name: title
                        onClicked: page.openEditor(controller.areaAt(index))

                        contentItem: ColumnLayout {
                            spacing: 5
                            RowLayout {
                                spacing: Theme.spacingSmall
                                Layout.fillWidth: true
                                TarvelText {
                                    text: areaButton.title
                                    semiBold: true
                                    size: Theme.headlineSize
                                    Layout.fillWidth: true
                                }
                                StatusLabel {
                                    text: areaButton.status
                                }
                            }
                            TarvelText {
                                text: areaButton.when
                                size: Theme.footnoteSize
                                color: Theme.mutedColor
                                Layout.fillWidth: true
                            }
                            TarvelText {
                                visible: areaButton.nextNotes !== ""
                                text: areaButton.nextNotes
                                size: Theme.subheadlineSize
                                Layout.fillWidth: true
                            }
                            TarvelText {
                                visible: areaButton.constraints !== ""
                                text: areaButton.constraints
                                size: Theme.subheadlineSize
                                Layout.fillWidth: true
                            }
                        }
                        background: Item { FocusRing {} }
                    }
                }
                TarvelTextButton {
                    objectName: "markNewArea"
                    visible: controller.canWrite
                    text: qsTr("Mark a new work area")
                    symbol: "plus"
                    Layout.fillWidth: true
                    onClicked: page.openEditor({})
                }
            }

            TarvelSection {
                objectName: "exportSection"
                visible: controller.exportable
                TarvelTextButton {
                    objectName: "exportGeoJSON"
                    text: qsTr("Export GeoJSON")
                    symbol: "square.and.arrow.up"
                    Layout.fillWidth: true
                    onClicked: controller.exportPlan()
                }
            }

            TarvelSection {
                objectName: "handoverHistory"
                title: qsTr("Handover history")
                Repeater {
                    model: controller.handovers
                    delegate: Disclosure {
                        id: handover
                        required property string rowId
                        required property string heading
                        required property string area
                        required property string status
                        required property string completed
                        required property string next
                        required property string constraints

                        objectName: "handover:" + rowId
                        title: heading
                        DetailRow { title: qsTr("Area"); value: handover.area }
                        DetailRow { title: qsTr("Status"); value: handover.status }
                        DetailRow { title: qsTr("Work completed"); value: handover.completed }
                        DetailRow { title: qsTr("Next crew"); value: handover.next }
                        DetailRow { title: qsTr("Constraints"); value: handover.constraints }
                    }
                }
            }
        }
    }

    Component {
        id: editorComponent
        AreaEditor {
            workspace: page.workspace
            map: controller.shownMap
            image: controller.image
            onClosed: destroy()
        }
    }

    ShareSheet {
        id: shareSheet
        objectName: "planShare"
        items: controller.sharing ? [controller.shareURL] : []
        onClosed: controller.removeExport()
    }
}

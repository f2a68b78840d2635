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

    // The list's header and footer are made by the list in a context of its
    // own, which this Qt refuses for components bound to their file ("Cannot
    // instantiate bound component outside its creation context"), so this
    // file's components look up the page's ids at run time.
    // qmllint disable unqualified

    // The page is one list: only the work-area rows in view are made, so a
    // plan of thousands of areas opens as quickly as one of a few. The
    // sections above the rows are the list's header, those below its footer;
    // the rows sit on the card of the "Work areas & crew handover" section,
    // which the header begins and the footer ends.
    ListView {
        id: list
        objectName: "planDetailList"
        readonly property real cardWidth: width - 2 * Theme.spacingLarge
        readonly property real rowWidth: cardWidth - 2 * Theme.spacingLarge

        anchors.fill: parent
        topMargin: Theme.spacingLarge
        bottomMargin: Theme.spacingLarge
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: TarvelScrollBar {}
        model: controller.areaRows

        header: planHeader
        footer: planFooter

        delegate: CardSlice {
            id: areaRow
            required property int index
            required property string rowId
            required property string title
            required property string status
            required property string when
            required property string nextNotes
            required property string constraints
            // The rows' spacing on the card, above every row but the first.
            readonly property real gap: index > 0 ? Theme.spacingSmall : 0

            x: Theme.spacingLarge
            width: list.cardWidth
            height: gap + areaButton.implicitHeight

            AbstractButton {
                id: areaButton
                objectName: "area:" + areaRow.rowId
                x: Theme.spacingLarge
                y: areaRow.gap
                width: list.rowWidth
                implicitHeight: Math.max(Theme.minimumTapSize, implicitContentHeight + Theme.spacingSmall)
                Accessible.role: Accessible.Button
                Accessible.name: areaRow.title
                onClicked: page.openEditor(controller.areaAt(areaRow.index))

                contentItem: ColumnLayout {
                    spacing: 5
                    RowLayout {
                        spacing: Theme.spacingSmall
                        Layout.fillWidth: true
                        TarvelText {
                            text: areaRow.title
                            semiBold: true
                            size: Theme.headlineSize
                            Layout.fillWidth: true
                        }
                        StatusLabel {
                            text: areaRow.status
                        }
                    }
                    TarvelText {
                        text: areaRow.when
                        size: Theme.footnoteSize
                        color: Theme.mutedColor
                        Layout.fillWidth: true
                    }
                    TarvelText {
                        visible: areaRow.nextNotes !== ""
                        text: areaRow.nextNotes
                        size: Theme.subheadlineSize
                        Layout.fillWidth: true
                    }
                    TarvelText {
                        visible: areaRow.constraints !== ""
                        text: areaRow.constraints
                        size: Theme.subheadlineSize
                        Layout.fillWidth: true
                    }
                }
                background: Item { FocusRing {} }
            }
        }
    }

    Component {
        id: planHeader
        ColumnLayout {
            x: Theme.spacingLarge
            width: list.cardWidth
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

            Column {
                objectName: "workAreas"
                Layout.fillWidth: true

                TarvelSectionHeader {
                    width: parent.width
                    text: qsTr("Work areas & crew handover")
                }
                CardSlice {
                    roundTop: true
                    width: parent.width
                    height: Theme.spacing + (noAreas.visible ? noAreas.implicitHeight : 0)
                    TarvelText {
                        id: noAreas
                        objectName: "noWorkAreas"
                        visible: controller.areaRows.count === 0
                        x: Theme.spacingLarge
                        y: Theme.spacing
                        width: list.rowWidth
                        text: qsTr("No marked work areas.")
                        color: Theme.mutedColor
                    }
                }
            }
        }
    }

    Component {
        id: planFooter
        ColumnLayout {
            x: Theme.spacingLarge
            width: list.cardWidth
            spacing: Theme.spacingLarge

            CardSlice {
                roundBottom: true
                Layout.fillWidth: true
                Layout.preferredHeight: (markNewArea.visible ? Theme.spacingSmall + markNewArea.height : 0) + Theme.spacing
                TarvelTextButton {
                    id: markNewArea
                    objectName: "markNewArea"
                    visible: controller.canWrite
                    x: Theme.spacingLarge
                    y: Theme.spacingSmall
                    width: list.rowWidth
                    text: qsTr("Mark a new work area")
                    symbol: "plus"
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

    // qmllint enable unqualified

    ShareSheet {
        id: shareSheet
        objectName: "planShare"
        items: controller.sharing ? [controller.shareURL] : []
        onClosed: controller.removeExport()
    }
}

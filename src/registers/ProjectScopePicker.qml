pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.Registers

// The site choice of the site-scoped screens: a button naming the chosen
// site that opens the list of "All sites" and every site.
AbstractButton {
    id: picker

    property Workspace workspace

    objectName: "siteScope"
    implicitWidth: picker.contentItem.implicitWidth
    implicitHeight: Math.max(Theme.minimumTapSize, picker.contentItem.implicitHeight)
    Layout.fillWidth: true
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Site")
    Accessible.description: scope.selectedName
    onClicked: chooser.open()

    function choose(site: string) {
        scope.choose(site)
        chooser.close()
    }

    ProjectScopePickerController {
        id: scope
        workspace: picker.workspace
    }

    // One grid, no layout inside another: a wrapped name in nested layouts
    // has them place each other again without end. "Site", the name and the
    // chevron side by side, or the name under "Site" at the accessibility
    // sizes with the chevron beside both.
    contentItem: GridLayout {
        columns: Theme.accessibilityText ? 2 : 3
        rowSpacing: 4
        columnSpacing: Theme.spacingSmall

        TarvelText {
            text: qsTr("Site")
            size: Theme.subheadlineSize
            wrapMode: Text.NoWrap
            Layout.row: 0
            Layout.column: 0
            Layout.fillWidth: Theme.accessibilityText
        }
        TarvelText {
            objectName: "siteScopeName"
            text: scope.selectedName
            size: Theme.subheadlineSize
            semiBold: Theme.accessibilityText
            horizontalAlignment: Theme.accessibilityText ? Text.AlignLeft : Text.AlignRight
            Layout.row: Theme.accessibilityText ? 1 : 0
            Layout.column: Theme.accessibilityText ? 0 : 1
            Layout.fillWidth: true
        }
        TarvelIcon {
            symbol: "chevron.down"
            color: Theme.mutedColor
            Layout.row: 0
            Layout.column: Theme.accessibilityText ? 1 : 2
            Layout.rowSpan: Theme.accessibilityText ? 2 : 1
            Layout.alignment: Qt.AlignVCenter
        }
    }
    background: Item { FocusRing {} }

    TarvelSheet {
        id: chooser
        objectName: "siteChooser"
        title: qsTr("Choose site")

        Flickable {
            clip: true
            contentHeight: options.implicitHeight
            implicitHeight: options.implicitHeight
            ScrollBar.vertical: TarvelScrollBar {}
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                id: options
                width: parent.width
                spacing: 0

                SiteOption {
                    label: qsTr("All sites")
                    siteID: ""
                    selected: scope.selectedProject
                    onChosen: site => picker.choose(site)
                }
                Repeater {
                    model: scope.sites
                    SiteOption {
                        required property string title
                        required property string recordId
                        label: title
                        siteID: recordId
                        selected: scope.selectedProject
                        onChosen: site => picker.choose(site)
                    }
                }
            }
        }
    }

    // One entry of the chooser: its title, and a checkmark on the chosen one.
    component SiteOption: AbstractButton {
        id: option

        property string label
        property string siteID
        property string selected
        readonly property bool current: siteID === selected
        signal chosen(string site)

        objectName: "siteOption:" + siteID
        implicitHeight: Math.max(Theme.minimumTapSize, option.contentItem.implicitHeight + 2 * Theme.spacingSmall)
        Layout.fillWidth: true
        leftPadding: Theme.spacingLarge
        rightPadding: Theme.spacingLarge
        Accessible.role: Accessible.Button
        Accessible.name: option.label
        Accessible.checked: current
        onClicked: chosen(siteID)

        contentItem: RowLayout {
            spacing: Theme.spacingSmall

            TarvelText {
                text: option.label
                size: Theme.subheadlineSize
                color: Theme.accentTint
                Layout.fillWidth: true
            }
            TarvelIcon {
                symbol: "checkmark"
                color: Theme.accentTint
                visible: option.current
            }
        }
        background: Rectangle {
            color: option.down ? Theme.dividerColor : "transparent"
            FocusRing {}
        }
    }
}

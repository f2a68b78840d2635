pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A single-choice picker: the title, the chosen entry's title in the accent
// tint (or "Choose…") and a chevron; a tap opens a menu of the entries.
// `choices` holds {id, title} entries; `selection` is the chosen id (empty
// for none). Choosing emits `chosen(id)`; the owner stores it in `selection`.
AbstractButton {
    id: choiceMenu

    property string title
    property string selection
    property var choices: []
    readonly property string selectedTitle: state_.selectedTitle
    readonly property bool stacked: Theme.accessibilityText

    signal chosen(string id)

    padding: 0
    implicitHeight: Math.max(Theme.minimumTapSize, label.implicitHeight)
    Layout.fillWidth: true
    Accessible.role: Accessible.ComboBox
    Accessible.name: title
    Accessible.description: selectedTitle
    onClicked: entries.popup(choiceMenu, choiceMenu.width - entries.width, choiceMenu.height)

    ChoiceList {
        id: state_
        choices: choiceMenu.choices
        selection: choiceMenu.selection
    }

    contentItem: RowLayout {
        id: label
        spacing: 8

        GridLayout {
            columns: choiceMenu.stacked ? 1 : 2
            rowSpacing: Theme.spacingTight
            columnSpacing: 8
            Layout.fillWidth: true

            TarvelText {
                text: choiceMenu.title
                size: Theme.subheadlineSize
                Layout.fillWidth: true
                Accessible.ignored: true
            }
            TarvelText {
                objectName: "selectedTitle"
                text: choiceMenu.selectedTitle
                size: Theme.subheadlineSize
                color: Theme.accentTint
                horizontalAlignment: choiceMenu.stacked ? Text.AlignLeft : Text.AlignRight
                Layout.fillWidth: choiceMenu.stacked
                Layout.maximumWidth: choiceMenu.stacked ? -1 : choiceMenu.availableWidth * 0.6
                Accessible.ignored: true
            }
        }
        TarvelIcon {
            symbol: "chevron.down"
            color: Theme.accentTint
            size: Theme.calloutSize * Theme.textScale
            Layout.alignment: Qt.AlignVCenter
        }
    }
    background: Item {}

    Menu {
        id: entries

        background: Rectangle {
            implicitWidth: 220
            radius: Theme.cardRadius
            color: Theme.elevatedColor
            border.color: Theme.dividerColor
        }

        Instantiator {
            model: choiceMenu.choices
            delegate: MenuItem {
                required property var modelData
                objectName: "choice:" + modelData.id
                text: modelData.title
                font.family: Theme.regularFamily
                font.weight: Theme.regularWeight
                font.pixelSize: Math.round(Theme.subheadlineSize * Theme.textScale)
                Accessible.selected: modelData.id === choiceMenu.selection
                onTriggered: choiceMenu.chosen(modelData.id)
            }
            onObjectAdded: (index, object) => entries.insertItem(index, object)
            onObjectRemoved: (index, object) => entries.removeItem(object)
        }
    }
}

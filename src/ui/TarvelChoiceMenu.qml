pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A single-choice picker: the title, the chosen entry's title in the accent
// tint (or "Choose…") and a chevron; a tap opens a menu of the entries at
// the picker: below it, or above it where the window has more room there,
// never over it, and scrolling within the room it has.
// `choices` holds {id, title} entries; `selection` is the chosen id (empty
// for none). Choosing emits `chosen(id)`; the owner stores it in `selection`.
// While `inError` (the owner shows the field's message) the title and the
// chevron are drawn in the danger colour.
AbstractButton {
    id: choiceMenu

    property string title
    property string selection
    property var choices: []
    property bool inError: false
    readonly property string selectedTitle: state_.selectedTitle
    readonly property bool stacked: Theme.accessibilityText

    signal chosen(string id)

    padding: 0
    implicitHeight: Math.max(Theme.minimumTapSize, label.implicitHeight)
    Layout.fillWidth: true
    Accessible.role: Accessible.ComboBox
    Accessible.name: title
    Accessible.description: selectedTitle
    onClicked: {
        entries.place()
        entries.open()
    }

    ChoiceList {
        id: state_
        choices: choiceMenu.choices
        selection: choiceMenu.selection
    }

    // One grid, no layout inside another: wrapped texts in nested layouts
    // have them place each other again without end. Side by side: title,
    // choice, chevron; stacked: the choice under the title, the chevron
    // beside both.
    contentItem: GridLayout {
        id: label
        columns: choiceMenu.stacked ? 2 : 3
        rowSpacing: Theme.spacingTight
        columnSpacing: 8

        TarvelText {
            text: choiceMenu.title
            size: Theme.subheadlineSize
            color: choiceMenu.inError ? Theme.dangerColor : Theme.textColor
            Layout.row: 0
            Layout.column: 0
            Layout.fillWidth: true
            Accessible.ignored: true
        }
        TarvelText {
            id: selectedText
            objectName: "selectedTitle"
            text: choiceMenu.selectedTitle
            size: Theme.subheadlineSize
            color: Theme.accentTint
            horizontalAlignment: choiceMenu.stacked ? Text.AlignLeft : Text.AlignRight
            Layout.row: choiceMenu.stacked ? 1 : 0
            Layout.column: choiceMenu.stacked ? 0 : 1
            Layout.fillWidth: choiceMenu.stacked
            // The natural width, which wrapping does not change: measured by
            // an unwrapped copy laid out as the text is (the font's advance
            // can fall a pixel short and break a word).
            Layout.preferredWidth: Math.ceil(selectedNatural.implicitWidth) + leftPadding + rightPadding
            Layout.maximumWidth: choiceMenu.stacked ? -1 : choiceMenu.availableWidth * 0.6
            Accessible.ignored: true

            Text {
                id: selectedNatural
                visible: false
                font: selectedText.font
                text: choiceMenu.selectedTitle
            }
        }
        TarvelIcon {
            symbol: "chevron.down"
            color: choiceMenu.inError ? Theme.dangerColor : Theme.accentTint
            size: Theme.calloutSize * Theme.textScale
            Layout.row: 0
            Layout.column: choiceMenu.stacked ? 1 : 2
            Layout.rowSpan: choiceMenu.stacked ? 2 : 1
            Layout.alignment: Qt.AlignVCenter
        }
    }
    background: Item {
        FocusRing {}
    }

    Menu {
        id: entries

        // Which side of the picker the menu opens on, and the height the
        // window leaves it there.
        property bool below: true
        property real room: implicitHeight
        // Right-aligned with the picker, as wide as the picker (long entries,
        // "Task · " and a task's title, wrap rather than end cut) and never
        // wider than the window.
        readonly property real windowWidth: choiceMenu.Window.window ? choiceMenu.Window.window.width : 0

        // Chooses the side with room for every entry (below first), else the
        // side with more room, and the height the menu may take there.
        function place() {
            const window = choiceMenu.Window.window
            if (!window) {
                below = true
                room = implicitHeight
                return
            }
            const top = choiceMenu.mapToItem(null, 0, 0).y
            const roomBelow = window.height - (top + choiceMenu.height) - 2 * margins
            const roomAbove = top - 2 * margins
            below = roomBelow >= implicitHeight || roomBelow >= roomAbove
            room = Math.max(0, below ? roomBelow : roomAbove)
        }

        // The entries' height is known once they are laid out in the open menu.
        onImplicitHeightChanged: {
            if (visible)
                place()
        }

        width: Math.min(Math.max(260, choiceMenu.width), windowWidth > 0 ? windowWidth - 2 * margins : Infinity)
        height: Math.min(implicitHeight, room)
        x: choiceMenu.width - width
        y: below ? choiceMenu.height + margins : -(height + margins)
        margins: Theme.spacingTight
        topPadding: Theme.spacingTight
        bottomPadding: Theme.spacingTight
        background: Rectangle {
            radius: Theme.cardRadius
            color: Theme.elevatedColor
            border.color: Theme.dividerColor
        }
        // The entries scroll whenever the menu is shorter than they are (the
        // style's list scrolls only past the window's height).
        contentItem: ListView {
            id: entryList
            implicitHeight: contentHeight
            model: entries.contentModel
            interactive: contentHeight > height
            // Every entry laid out, those out of sight too (a menu holds a
            // few dozen at most): the list knows its whole height, and each
            // entry its place, before it scrolls to them.
            cacheBuffer: 100000
            clip: true
            currentIndex: entries.currentIndex
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: TarvelScrollBar {}
        }

        Instantiator {
            model: choiceMenu.choices
            // The entries look as the site chooser's do: the title in the
            // accent tint across the row, a check mark on the chosen one.
            delegate: MenuItem {
                id: entry
                required property var modelData
                readonly property bool current: modelData.id === choiceMenu.selection
                objectName: "choice:" + modelData.id
                text: modelData.title
                font.family: Theme.regularFamily
                font.weight: Theme.regularWeight
                font.pixelSize: Math.round(Theme.subheadlineSize * Theme.textScale)
                Accessible.selected: current
                Accessible.checked: current
                // Long entries wrap rather than end in "…"; the text's
                // height is the entry's, the check mark sits at its end.
                contentItem: TarvelText {
                    text: entry.text
                    size: Theme.subheadlineSize
                    color: Theme.accentTint
                    verticalAlignment: Text.AlignVCenter
                    rightPadding: chosenMark.width + Theme.spacingSmall
                    Accessible.ignored: true
                    TarvelIcon {
                        id: chosenMark
                        objectName: "choiceChosen"
                        symbol: "checkmark"
                        color: Theme.accentTint
                        visible: entry.current
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                background: Rectangle {
                    color: entry.down || entry.highlighted ? Theme.dividerColor : Theme.clearColor
                    FocusRing {}
                }
                // Closed before the owner hears of the pick: storing it may
                // rebuild the entries, and the menu would stay open.
                onTriggered: {
                    const id = modelData.id
                    entries.close()
                    choiceMenu.chosen(id)
                }
            }
            onObjectAdded: (index, object) => entries.insertItem(index, object)
            onObjectRemoved: (index, object) => entries.removeItem(object)
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// The top navigation strip: one item per choice, sharing the width equally.
// The item equal to `selection` shows its caption SemiBold in the accent tint
// with a 2-high underline. A tap emits `chosen(choice)`; the owner stores the
// choice, which comes back through the `selection` binding.
Rectangle {
    id: navigation

    property var selection
    property var choices: []
    // The caption of a choice.
    property var title: function (choice) { return String(choice) }

    signal chosen(var choice)

    function caption(choice) {
        const titleOf = title
        return titleOf(choice)
    }

    objectName: "workspaceNavigation"
    color: Theme.surfaceColor
    implicitHeight: row.implicitHeight
    Layout.fillWidth: true
    Accessible.role: Accessible.PageTabList

    RowLayout {
        id: row
        spacing: 0
        anchors {
            left: parent.left
            right: parent.right
            verticalCenter: parent.verticalCenter
            leftMargin: Theme.spacingSmall
            rightMargin: Theme.spacingSmall
        }

        Repeater {
            model: navigation.choices

            delegate: AbstractButton {
                id: item

                required property var modelData
                readonly property bool selected: modelData === navigation.selection

                text: navigation.caption(modelData)
                padding: 0
                implicitHeight: Math.max(Theme.minimumTapSize, caption.implicitHeight)
                Layout.preferredWidth: row.width / Math.max(1, navigation.choices.length)
                Layout.alignment: Qt.AlignVCenter
                Accessible.role: Accessible.PageTab
                Accessible.name: text
                Accessible.selected: selected
                onClicked: navigation.chosen(modelData)

                contentItem: TarvelText {
                    id: caption
                    text: item.text
                    size: Theme.calloutSize
                    textScale: Theme.barTextScale
                    semiBold: item.selected
                    color: item.selected ? Theme.accentTint : Theme.mutedColor
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    leftPadding: 4
                    rightPadding: 4
                    topPadding: 8
                    bottomPadding: 8
                    Accessible.ignored: true
                }
                background: Item {
                    Rectangle {
                        objectName: "selectionUnderline"
                        visible: item.selected
                        color: Theme.accentTint
                        height: 2
                        anchors {
                            left: parent.left
                            right: parent.right
                            bottom: parent.bottom
                        }
                    }
                }
            }
        }
    }
}

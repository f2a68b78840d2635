pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A search row: the magnifying glass, the field and, while there is text, a
// clear button; on the canvas colour in a rounded rectangle. Typing filters
// at once; the return key only gives the focus up.
Rectangle {
    id: search

    property alias text: field.text
    property alias placeholderText: field.placeholderText
    property alias fieldName: field.objectName
    property string label
    property string clearLabel: qsTr("Clear search")
    // Whether clearing also gives the focus up.
    property bool clearDropsFocus: false

    function dropFocus() { field.focus = false }

    color: Theme.canvasColor
    radius: Theme.controlRadius
    implicitHeight: Math.max(Theme.minimumTapSize, row.implicitHeight)
    Layout.fillWidth: true

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: Theme.spacing
        spacing: Theme.spacingSmall

        TarvelIcon {
            symbol: "magnifyingglass"
            color: Theme.mutedColor
            Layout.alignment: Qt.AlignVCenter
        }
        TextField {
            id: field
            font.family: Theme.regularFamily
            font.weight: Theme.regularWeight
            font.pixelSize: Math.round(Theme.subheadlineSize * Theme.textScale)
            color: Theme.textColor
            placeholderTextColor: Theme.mutedColor
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            background: Item {}
            leftPadding: 0
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            Accessible.name: search.label
            onAccepted: field.focus = false
        }
        AbstractButton {
            objectName: field.objectName + "Clear"
            visible: field.text !== ""
            implicitWidth: Theme.minimumTapSize
            implicitHeight: Theme.minimumTapSize
            Accessible.role: Accessible.Button
            Accessible.name: search.clearLabel
            onClicked: {
                field.text = ""
                if (search.clearDropsFocus)
                    field.focus = false
            }
            contentItem: Item {
                TarvelIcon {
                    anchors.centerIn: parent
                    symbol: "xmark.circle.fill"
                    color: Theme.mutedColor
                }
            }
            background: Item { FocusRing {} }
        }
    }
}

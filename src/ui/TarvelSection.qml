import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A titled section of a grouped list: the heading, then the content on a
// rounded card. Content items are laid out in a column.
Column {
    id: section

    property string title
    default property alias content: body.data

    Layout.fillWidth: true

    TarvelSectionHeader {
        width: section.width
        text: section.title
        visible: section.title !== ""
    }
    Pane {
        width: section.width
        leftPadding: Theme.spacingLarge
        rightPadding: Theme.spacingLarge
        topPadding: Theme.spacing
        bottomPadding: Theme.spacing

        background: Rectangle {
            color: Theme.cardColor
            radius: Theme.cardRadius
        }
        contentItem: ColumnLayout {
            id: body
            spacing: Theme.spacingSmall
        }
    }
}

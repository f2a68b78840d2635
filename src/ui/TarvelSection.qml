import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A titled section of a grouped list: the heading, then the content on a
// rounded card. Content items are laid out in a column. The card is never
// narrower than one point: a column leaves rows of no width out, and would
// report no height to a layout placing it before its width is known, which
// then never lays it out.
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
        width: Math.max(1, section.width)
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

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A titled section of a grouped list: the heading, then the content on a
// rounded card; a section with nothing to show (no shown row with a height)
// shows its heading alone. Content items are laid out in a column. The card is never
// narrower than one point: a column leaves rows of no width out, and would
// report no height to a layout placing it before its width is known, which
// then never lays it out.
Column {
    id: section

    property string title
    default property alias content: body.data

    // Whether a row of the card is shown with a height (its column has none
    // when every row is hidden or empty; a repeater is no row).
    readonly property bool hasContent: body.implicitHeight > 0

    Layout.fillWidth: true

    TarvelSectionHeader {
        width: section.width
        text: section.title
        visible: section.title !== ""
    }
    Pane {
        // Kept shown while empty, so its rows keep reporting whether they show.
        opacity: section.hasContent ? 1 : 0
        height: section.hasContent ? implicitHeight : 0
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

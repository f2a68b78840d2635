import QtQuick
import QtQuick.Layouts
import Pellard.Ui

// A title-and-value row in a column layout: the row takes the column's width
// and its height follows the row's own (stacked at large text sizes).
Column {
    id: detailRow

    property string title
    property string value

    Layout.fillWidth: true

    InfoRow {
        width: detailRow.width
        title: detailRow.title
        value: detailRow.value
    }
}

import QtQuick
import QtQuick.Layouts
import Pellard.Ui

// A task of a site page: its title, its status and due date, its notes.
ColumnLayout {
    id: row

    required property string title
    required property string line
    required property string notes

    spacing: 4
    Layout.fillWidth: true

    TarvelText { text: row.title; semiBold: true; Layout.fillWidth: true }
    TechnicianCaption { text: row.line }
    TarvelText { text: row.notes; visible: text !== ""; Layout.fillWidth: true }
}

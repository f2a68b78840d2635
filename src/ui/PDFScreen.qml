pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A PDF held in memory, its pages one under the other, each scaled to the
// viewer's width. Bytes that are no readable PDF show a note saying so.
Rectangle {
    id: screen

    property alias pdfData: pdfPages.pdfData
    readonly property int pageCount: pdfPages.pageCount

    color: Theme.canvasColor
    implicitWidth: 640
    implicitHeight: 2000
    Layout.fillWidth: true
    Layout.fillHeight: true

    PDFPages {
        id: pdfPages
    }

    TarvelEmpty {
        objectName: "pdfUnreadable"
        anchors.fill: parent
        visible: pdfPages.unreadable
        title: qsTr("This document cannot be shown.")
        message: qsTr("The file is not a readable PDF document.")
        symbol: "doc.questionmark"
    }

    ListView {
        id: view
        anchors.fill: parent
        clip: true
        model: pdfPages
        spacing: Theme.spacing
        topMargin: Theme.spacing
        bottomMargin: Theme.spacing
        ScrollBar.vertical: TarvelScrollBar {}

        delegate: PDFPageImage {
            required property int index
            required property real pageWidth
            required property real pageHeight

            pages: pdfPages
            page: index
            x: Theme.spacing
            width: view.width - 2 * Theme.spacing
            height: pageWidth > 0 ? width * pageHeight / pageWidth : 0
        }
    }
}

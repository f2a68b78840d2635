import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Registers

// One safety document of a diary: a button that fetches it through the
// reader and shows it full-screen in the PDF viewer; a failure stays under
// the button until the next tap.
Column {
    id: button

    property alias reader: document.reader
    property alias queryName: document.queryName
    property alias queryValue: document.queryValue
    property alias filename: document.filename
    // Base64 of a copy held on this device, opened without a request.
    property alias localData: document.localData
    property string label

    spacing: 6
    Layout.fillWidth: true

    DiarySafetyDocument {
        id: document
        onPreviewChanged: previewing ? viewer.open() : viewer.close()
    }

    TarvelTextButton {
        text: document.loading ? qsTr("Opening document…") : button.label
        enabled: !document.loading
        horizontalAlignment: Text.AlignLeft
        width: button.width
        onClicked: document.open()
    }
    ErrorMessage {
        width: button.width
        message: document.error
    }

    Popup {
        id: viewer
        parent: Overlay.overlay
        x: 0
        y: 0
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
        modal: true
        Overlay.modal: TarvelBackdrop {}
        padding: 0
        closePolicy: Popup.CloseOnEscape
        onClosed: document.closePreview()

        contentItem: ColumnLayout {
            spacing: 0

            TarvelBar {
                title: document.preview.name
                Layout.fillWidth: true
                leadingItems: [
                    TarvelBarButton {
                        text: qsTr("Close")
                        onClicked: viewer.close()
                    }
                ]
            }
            PDFScreen {
                pdfData: document.preview.data
            }
        }
    }
}

import QtQuick
import QtQuick.Controls

ApplicationWindow {
    width: 1024
    height: 768
    visible: true
    title: "Pellard Tarvel"

    Label {
        anchors.centerIn: parent
        text: "Opening Pellard Tarvel…"
        font.pixelSize: 20
    }
}

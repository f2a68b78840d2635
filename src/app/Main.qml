pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Pellard.App

ApplicationWindow {
    id: window

    required property PellardTarvelApp app

    width: 1024
    height: 768
    visible: true
    title: qsTr("Pellard Tarvel")

    SceneContent {
        anchors.fill: parent
        app: window.app
    }
}

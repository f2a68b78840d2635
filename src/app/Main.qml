pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Pellard.App

// The controls' template of an application window, coloured as the controls'
// basic style colours it: the first screen loads no controls style.
T.ApplicationWindow {
    id: window

    required property PellardTarvelApp app

    width: 1024
    height: 768
    visible: true
    color: palette.window
    title: qsTr("Pellard Tarvel")

    SceneContent {
        anchors.fill: parent
        app: window.app
    }
}

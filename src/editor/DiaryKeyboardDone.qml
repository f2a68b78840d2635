import QtQuick
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Editor

// The bar above the keyboard while a text of the diary's safety stage is
// typed: a flexible space, then "Done", which ends the typing and so hides
// the on-screen keyboard.
Rectangle {
    id: bar

    // A diary at its safety stage.
    property bool active

    objectName: "diaryKeyboardBar"
    visible: bar.active && keyboard.typing
    color: Theme.surfaceColor
    implicitHeight: done.implicitHeight + 2 * Theme.spacingSmall
    Layout.fillWidth: true

    KeyboardDone {
        id: keyboard
    }
    Rectangle {
        width: parent.width
        height: 1
        color: Theme.dividerColor
    }
    RowLayout {
        x: Theme.spacingLarge
        y: Theme.spacingSmall
        width: parent.width - 2 * Theme.spacingLarge

        Item {
            Layout.fillWidth: true
        }
        TarvelTextButton {
            id: done
            objectName: "diarySafetyKeyboardDone"
            text: qsTr("Done")
            semiBold: true
            Layout.minimumHeight: Theme.minimumTapSize
            onClicked: keyboard.finish()
        }
    }
}

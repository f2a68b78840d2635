pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// An hour-and-minute field with its label and error line: the time is typed
// ("14:05", "9.30", "1405", "9") or stepped with the hour and minute steppers;
// `value` is "HH:mm" ("" for none), in the 24-hour clock.
// Until the column is given a width its rows keep their natural width: a
// column leaves rows of no width out, and would report no height to the
// layout placing it.
Column {
    id: picker

    property string label
    property alias value: times.value
    readonly property alias text: input.text
    readonly property alias error: times.error
    // Label and frame in the danger colour: while the typed text does not
    // read, or while the owner's check of the field failed.
    property bool inError: error !== ""

    // The member typed or set a time ("" when cleared).
    signal edited(string value)

    spacing: Theme.spacingTight
    Layout.preferredWidth: input.width
    Layout.fillWidth: true

    TimeFieldModel {
        id: times
        onValueChanged: input.text = value
        onEdited: value => picker.edited(value)
    }

    FieldLabel {
        width: picker.width > 0 ? picker.width : implicitWidth
        text: picker.label
        inError: picker.inError
    }
    Flow {
        width: picker.width > 0 ? picker.width : implicitWidth
        spacing: Theme.spacingSmall

        TarvelInput {
            id: input
            inError: picker.inError
            objectName: "timeText"
            frameWidth: 120
            width: Math.max(implicitWidth, 120 * Theme.textScale)
            text: times.value
            placeholderText: qsTr("HH:mm")
            inputMethodHints: Qt.ImhTime
            Accessible.name: picker.label
            Accessible.description: times.error
            onEditingFinished: times.commit(text)
        }
        TarvelStepper {
            objectName: "hourSpin"
            from: 0
            to: 23
            value: times.shownHour
            caption: qsTr("Hour")
            Accessible.name: qsTr("Hour")
            onValueModified: times.choose(value, times.shownMinute)
        }
        TarvelStepper {
            objectName: "minuteSpin"
            from: 0
            to: 59
            value: times.shownMinute
            caption: qsTr("Minute")
            Accessible.name: qsTr("Minute")
            onValueModified: times.choose(times.shownHour, value)
        }
    }
    ErrorMessage {
        width: picker.width > 0 ? picker.width : implicitWidth
        message: times.error
    }
}

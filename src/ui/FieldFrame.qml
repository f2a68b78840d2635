import QtQuick
import Pellard.Ui

// The frame of a text input (the background of a field): in the danger colour
// and thicker while the field is in error, tinted while the input has the
// focus, else the controls' border; none while `framed` is false (a text that
// cannot be edited reads as text).
Rectangle {
    // The input the frame is drawn around.
    required property Item owner
    property bool inError: false
    property bool framed: true

    objectName: "fieldFrame"
    color: Theme.clearColor
    border.width: inError && framed ? 2 : 1
    border.color: !framed ? Theme.clearColor
                : inError ? Theme.dangerColor
                : owner.activeFocus ? Theme.accentTint : Theme.controlBorderColor
    radius: Theme.controlRadius
}

import QtQuick
import QtQuick.Templates as T
import Pellard.Ui

// The keyboard focus mark of a control, put in its background: a ring in the
// accent tint along the control's edge, shown while the control holds the
// focus from the keyboard (Tab, Shift+Tab), not after a tap.
Rectangle {
    objectName: "focusRing"
    // The control whose background holds the ring.
    readonly property T.Control control: parent ? parent.parent as T.Control : null

    anchors.fill: parent
    radius: Theme.controlRadius
    color: "transparent"
    border.width: 2
    border.color: Theme.accentTint
    visible: control !== null && control.visualFocus
}

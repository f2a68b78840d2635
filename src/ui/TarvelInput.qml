import QtQuick
import QtQuick.Controls
import Pellard.Ui

// The one-line text input of every field: body text in the label colour, the
// muted placeholder, the text inset 10 as in the multi-line boxes beside it,
// at least as high as a tap. The theme's own frame, tinted while it has the
// focus: the style's white field would hold light text in the dark appearance.
// A number input (its hints ask for digits or numbers) selects what it holds
// when it takes the focus, so typing replaces a prefilled value. While
// `inError` the frame is drawn in the danger colour.
TextField {
    id: input

    // The frame's width when nothing else sets the input's width.
    property real frameWidth: 200
    property bool inError: false
    readonly property bool numeric: (inputMethodHints & (Qt.ImhFormattedNumbersOnly | Qt.ImhDigitsOnly)) !== 0

    onActiveFocusChanged: {
        if (activeFocus && numeric)
            selectAll()
    }

    font: Theme.bodyFont
    color: Theme.textColor
    placeholderTextColor: Theme.mutedColor
    leftPadding: 10
    rightPadding: 10
    implicitHeight: Math.max(Theme.minimumTapSize, contentHeight + topPadding + bottomPadding)
    background: FieldFrame {
        implicitWidth: input.frameWidth
        owner: input
        inError: input.inError
    }
}

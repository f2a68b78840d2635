import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A multi-line text entry of the editor's rows: the label above, then a box
// of three to eight lines that grows with its text. Only what the member
// types is reported through `edited`.
Column {
    id: entry

    property string label
    property alias text: area.text
    readonly property alias area: area

    signal edited(string text)

    // Puts the input focus in the box.
    function takeFocus() {
        area.forceActiveFocus()
    }

    spacing: Theme.spacingTight
    // The layout gives the width; the text's own width never feeds back.
    Layout.fillWidth: true
    Layout.preferredWidth: 1

    TarvelText {
        width: entry.width
        text: entry.label
        size: Theme.subheadlineSize
        color: Theme.mutedColor
        Accessible.ignored: true
    }
    TextArea {
        id: area

        readonly property real lineHeight: lines.lineSpacing

        width: entry.width
        placeholderText: entry.label
        placeholderTextColor: Theme.mutedColor
        wrapMode: TextEdit.Wrap
        font: Theme.bodyFont
        color: Theme.textColor
        height: Math.min(Math.max(implicitHeight, 3 * lineHeight + topPadding + bottomPadding),
                         8 * lineHeight + topPadding + bottomPadding)
        Accessible.name: entry.label
        // A note that cannot be edited (a locked diary) reads as text, not
        // as an input: no frame.
        background: Rectangle {
            color: Theme.clearColor
            border.color: !area.enabled || area.readOnly ? Theme.clearColor
                        : area.activeFocus ? Theme.accentTint : Theme.controlBorderColor
            radius: Theme.controlRadius
        }
        onTextChanged: {
            if (activeFocus)
                entry.edited(text)
        }

        FontMetrics {
            id: lines
            font: area.font
        }
    }
}

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A labelled text row of the commercial forms: one line (the shared text
// field) or several, growing from 3 to 8 lines. The label is also the
// placeholder; every keystroke reports the whole text through edited(text).
// A one-line row shows `error` under it, drawn in error, and scrolls it into
// sight in `revealIn` when it appears. Until the column is given a width the
// label keeps its natural width: a column leaves rows of no width out, and a
// section holding only a multi-line row would show none.
Column {
    id: field

    property string label
    property string text
    property bool multiline: false
    property bool autocorrect: true
    property int inputHints: Qt.ImhNone
    property string error
    property ScrollIntoView revealIn: null

    signal edited(string text)

    spacing: Theme.spacingTight
    Layout.fillWidth: true

    TarvelTextField {
        visible: !field.multiline
        width: field.width
        label: field.label
        placeholderText: field.label
        text: field.text
        error: field.error
        revealIn: field.revealIn
        inputMethodHints: field.inputHints | (field.autocorrect ? Qt.ImhNone : Qt.ImhNoPredictiveText)
        onEdited: text => field.edited(text)
    }
    TarvelText {
        visible: field.multiline
        width: field.width > 0 ? field.width : implicitWidth
        text: field.label
        size: Theme.subheadlineSize
        color: Theme.mutedColor
        Accessible.ignored: true
    }
    TextArea {
        id: area
        readonly property real lineHeight: fontMetrics.lineSpacing
        visible: field.multiline
        width: field.width
        text: field.text
        placeholderText: field.label
        placeholderTextColor: Theme.mutedColor
        wrapMode: TextEdit.Wrap
        font: Theme.bodyFont
        color: Theme.textColor
        height: Math.min(Math.max(implicitHeight, 3 * lineHeight + topPadding + bottomPadding),
                         8 * lineHeight + topPadding + bottomPadding)
        Accessible.name: field.label
        background: Rectangle {
            color: Theme.clearColor
            border.color: Theme.controlBorderColor
            radius: Theme.controlRadius
        }
        onTextChanged: {
            if (activeFocus)
                field.edited(text)
        }

        FontMetrics {
            id: fontMetrics
            font: area.font
        }
    }
}

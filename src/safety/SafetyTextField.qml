import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A labelled safety text: the title in muted type, sized as every field's
// label (TarvelTextField), above a field that grows from one to eight lines.
// The field carries the title as its placeholder and accessible name and
// `identifier` as its objectName; every keystroke reports the whole text
// through edited(text).
Column {
    id: field

    property string title
    property string identifier
    property string text

    signal edited(string text)

    spacing: Theme.spacingTight
    topPadding: 4
    bottomPadding: 4
    Layout.fillWidth: true

    TarvelText {
        width: field.width
        text: field.title
        size: Theme.subheadlineSize
        color: Theme.mutedColor
        Accessible.ignored: true
    }
    TextArea {
        id: area
        readonly property real lineHeight: metrics.lineSpacing
        objectName: field.identifier
        width: field.width
        text: field.text
        placeholderText: field.title
        placeholderTextColor: Theme.mutedColor
        wrapMode: TextEdit.Wrap
        font: Theme.bodyFont
        color: Theme.textColor
        // As high as a one-line text field at least, as the other forms' fields.
        height: Math.min(Math.max(implicitHeight, lineHeight + topPadding + bottomPadding, Theme.minimumTapSize),
                         8 * lineHeight + topPadding + bottomPadding)
        Accessible.name: field.title
        background: Rectangle {
            color: Theme.clearColor
            border.color: area.activeFocus ? Theme.accentTint : Theme.controlBorderColor
            radius: Theme.controlRadius
        }
        onTextChanged: {
            if (activeFocus)
                field.edited(text)
        }

        FontMetrics {
            id: metrics
            font: area.font
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A labelled text field of the commercial forms, one line or growing from 3
// to 8 lines. The label is also the placeholder; every keystroke reports the
// whole text through edited(text).
ColumnLayout {
    id: field

    property string label
    property string text
    property bool multiline: false
    property bool autocorrect: true
    property int inputHints: Qt.ImhNone

    signal edited(string text)

    spacing: Theme.spacingTight
    Layout.fillWidth: true

    TarvelText {
        text: field.label
        size: 13
        color: Theme.mutedColor
        Layout.fillWidth: true
        Accessible.ignored: true
    }
    TextField {
        visible: !field.multiline
        text: field.text
        placeholderText: field.label
        font.family: Theme.regularFamily
        font.pixelSize: Math.round(16 * Theme.textScale)
        color: Theme.textColor
        inputMethodHints: field.inputHints | (field.autocorrect ? Qt.ImhNone : Qt.ImhNoPredictiveText)
        Layout.fillWidth: true
        Accessible.name: field.label
        onTextEdited: field.edited(text)
    }
    TextArea {
        id: area
        visible: field.multiline
        text: field.text
        placeholderText: field.label
        wrapMode: TextEdit.Wrap
        font.family: Theme.regularFamily
        font.pixelSize: Math.round(16 * Theme.textScale)
        color: Theme.textColor
        readonly property real lineHeight: Math.round(16 * Theme.textScale) * 1.3
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(Math.max(implicitHeight, 3 * lineHeight + topPadding + bottomPadding),
                                         8 * lineHeight + topPadding + bottomPadding)
        Accessible.name: field.label
        onTextChanged: {
            if (activeFocus)
                field.edited(text)
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Pellard.Ui

// The content of an empty list or screen: the symbol (the empty tray when
// it names none of the table's), the title and the message, centred in the room it is given; no actions.
Item {
    id: empty

    property string title
    property string message
    property string symbol

    implicitWidth: column.implicitWidth + 2 * Theme.spacingExtraLarge
    implicitHeight: column.implicitHeight + 2 * Theme.spacingExtraLarge
    Layout.fillWidth: true
    Layout.fillHeight: true

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(parent.width - 2 * Theme.spacingExtraLarge, 560)
        spacing: Theme.spacingSmall

        TarvelIcon {
            objectName: "emptySymbol"
            // A name without an icon of its own shows the empty tray.
            symbol: Symbols.isKnown(empty.symbol) ? empty.symbol : "tray"
            size: Theme.emptySymbolSize * Theme.textScale
            color: Theme.mutedColor
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: Theme.spacingSmall
        }
        TarvelText {
            text: empty.title
            size: Theme.title2Size
            semiBold: true
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
            Accessible.role: Accessible.Heading
        }
        TarvelText {
            text: empty.message
            size: Theme.bodySize
            color: Theme.mutedColor
            horizontalAlignment: Text.AlignHCenter
            visible: text !== ""
            Layout.fillWidth: true
        }
    }
}

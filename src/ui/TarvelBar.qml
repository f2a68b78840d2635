import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// The navigation bar of every screen and sheet: opaque surface colour with no
// hairline, the title SemiBold 18 in the centre, a back button when
// `showsBack`, and bar buttons on either side. The title stays readable at
// every text size: when the buttons' texts leave it too little room, the
// buttons show their symbols alone, and a title still too long wraps.
ToolBar {
    id: bar

    property string title
    property bool showsBack: false
    property alias leadingItems: leadingSlot.data
    property alias trailingItems: trailing.data

    signal back()

    // True when the buttons with their texts leave the title less room than
    // it needs; the buttons then show their symbols alone.
    readonly property bool crowded: fit.crowded

    BarFit {
        id: fit
        leading: leadingSlot
        trailing: trailing
        back: backButton
        titleWidth: headingWidth.implicitWidth
        available: bar.availableWidth
        spacing: Theme.spacingSmall
    }

    leftPadding: Theme.spacingSmall
    rightPadding: Theme.spacingSmall

    background: Rectangle {
        implicitHeight: Theme.minimumTapSize + Theme.spacingSmall
        color: Theme.surfaceColor
    }

    contentItem: Item {
        implicitHeight: Math.max(Theme.minimumTapSize + Theme.spacingSmall, heading.implicitHeight,
                                 leading.implicitHeight, trailing.implicitHeight)

        RowLayout {
            id: leading
            spacing: 0
            anchors {
                left: parent.left
                verticalCenter: parent.verticalCenter
            }

            TarvelBarButton {
                id: backButton
                objectName: "barBack"
                text: qsTr("Back")
                symbol: "chevron.backward"
                visible: bar.showsBack
                onClicked: bar.back()
            }
            RowLayout {
                id: leadingSlot
                spacing: 0
            }
        }
        // The title on one line, never shown: its width is the room the
        // title needs (a wrapping title's own implicit width follows the
        // width it is given).
        TarvelText {
            id: headingWidth
            visible: false
            text: bar.title
            size: Theme.barTitleSize
            textScale: Theme.barTextScale
            semiBold: true
            wrapMode: Text.NoWrap
        }
        TarvelText {
            id: heading
            text: bar.title
            size: Theme.barTitleSize
            textScale: Theme.barTextScale
            semiBold: true
            elide: Text.ElideRight
            wrapMode: Text.Wrap
            maximumLineCount: 2
            horizontalAlignment: Text.AlignHCenter
            width: Math.min(Math.ceil(headingWidth.implicitWidth) + 1, parent.width - 2 * Math.max(leading.width, trailing.width) - 2 * Theme.spacingSmall)
            anchors.centerIn: parent
            Accessible.role: Accessible.Heading
        }
        RowLayout {
            id: trailing
            spacing: 0
            anchors {
                right: parent.right
                verticalCenter: parent.verticalCenter
            }
        }
    }
}

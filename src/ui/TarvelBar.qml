import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// The navigation bar of every screen and sheet: opaque surface colour with no
// hairline, the title SemiBold 18 in the centre, a back button when
// `showsBack`, and bar buttons on either side.
ToolBar {
    id: bar

    property string title
    property bool showsBack: false
    property alias leadingItems: leadingSlot.data
    property alias trailingItems: trailing.data

    signal back()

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
        TarvelText {
            id: heading
            text: bar.title
            size: Theme.barTitleSize
            semiBold: true
            elide: Text.ElideRight
            wrapMode: Text.NoWrap
            horizontalAlignment: Text.AlignHCenter
            width: Math.min(implicitWidth, parent.width - 2 * Math.max(leading.width, trailing.width) - 2 * Theme.spacingSmall)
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

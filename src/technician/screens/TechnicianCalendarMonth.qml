pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.TechnicianScreens

// The calendar's month page: the month with its neighbours one tap away, the
// weekday headings and the days, the chosen one filled, today ringed and a
// dot under each day with planned visits. Tapping a day chooses it.
ColumnLayout {
    id: page

    required property TechnicianCalendarController calendar

    spacing: Theme.spacingSmall
    Layout.fillWidth: true
    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("Choose date")

    RowLayout {
        Layout.fillWidth: true
        TarvelBarButton {
            objectName: "previousMonth"
            symbol: "chevron.backward"
            Accessible.name: qsTr("Previous month")
            onClicked: page.calendar.showMonth(-1)
        }
        TarvelText {
            objectName: "calendarMonth"
            text: page.calendar.monthTitle
            semiBold: true
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        TarvelBarButton {
            objectName: "nextMonth"
            symbol: "chevron.right"
            Accessible.name: qsTr("Next month")
            onClicked: page.calendar.showMonth(1)
        }
    }
    GridLayout {
        columns: 7
        columnSpacing: 0
        rowSpacing: Theme.spacingTight
        Layout.fillWidth: true

        Repeater {
            model: page.calendar.weekdays
            delegate: TarvelText {
                required property string modelData
                text: modelData
                size: Theme.captionSize
                color: Theme.mutedColor
                wrapMode: Text.NoWrap
                horizontalAlignment: Text.AlignHCenter
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Accessible.ignored: true
            }
        }
        Repeater {
            model: page.calendar.days
            delegate: AbstractButton {
                id: cell
                required property string key
                required property string day
                required property bool inMonth
                required property bool today
                required property bool chosen
                required property bool hasVisits
                required property string accessibleName

                objectName: "day:" + key
                text: day
                // The day and its mark centred in a cell at least a tap high.
                topPadding: Math.max(Theme.spacingTight, (Theme.minimumTapSize - implicitContentHeight) / 2)
                bottomPadding: topPadding
                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Accessible.role: Accessible.Button
                Accessible.name: accessibleName
                Accessible.checkable: true
                Accessible.checked: chosen
                onClicked: page.calendar.choose(cell.key)

                background: Item {
                    Rectangle {
                        anchors.centerIn: parent
                        width: Math.min(parent.width, parent.height)
                        height: width
                        radius: width / 2
                        color: cell.chosen ? Theme.brandColor : Theme.clearColor
                        border.color: cell.today && !cell.chosen ? Theme.accentTint : Theme.clearColor
                        border.width: 2
                    }
                    FocusRing {}
                }
                contentItem: Column {
                    spacing: 2
                    TarvelText {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: cell.text
                        size: Theme.subheadlineSize
                        semiBold: cell.today || cell.chosen
                        wrapMode: Text.NoWrap
                        color: cell.chosen ? Theme.onInkColor : cell.inMonth ? Theme.textColor : Theme.mutedColor
                        Accessible.ignored: true
                    }
                    Rectangle {
                        objectName: "visitDot"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 5
                        height: 5
                        radius: 2.5
                        // Kept in the layout while hidden, so every day sits at one height.
                        color: !cell.hasVisits ? Theme.clearColor : cell.chosen ? Theme.onInkColor : Theme.accentTint
                    }
                }
            }
        }
    }
}

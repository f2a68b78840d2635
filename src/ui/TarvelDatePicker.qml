import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui

// A date field with its label, a calendar button and the error line. The
// date is typed ("5 Mar 2025", "5/3/2025" or "2025-03-05") or picked on a
// month calendar; `value` is "yyyy-MM-dd" ("" for none).
// Until the column is given a width its rows keep their natural width: a
// column leaves rows of no width out, and would report no height to the
// layout placing it.
Column {
    id: picker

    property string label
    property alias value: dates.value
    readonly property alias text: input.text
    readonly property alias error: dates.error
    // Label and frame in the danger colour: while the typed text does not
    // read, or while the owner's check of the field failed.
    property bool inError: error !== ""

    // The member typed or picked a date ("" when cleared).
    signal edited(string value)

    spacing: Theme.spacingTight
    Layout.preferredWidth: entry.implicitWidth
    Layout.fillWidth: true

    DateFieldModel {
        id: dates
        onValueChanged: input.text = text
        onEdited: value => picker.edited(value)
    }

    FieldLabel {
        width: picker.width > 0 ? picker.width : implicitWidth
        text: picker.label
        inError: picker.inError
    }
    RowLayout {
        id: entry
        width: picker.width > 0 ? picker.width : implicitWidth
        spacing: Theme.spacingSmall

        TarvelInput {
            id: input
            inError: picker.inError
            objectName: "dateText"
            text: dates.text
            placeholderText: qsTr("d MMM yyyy")
            inputMethodHints: Qt.ImhDate
            Accessible.name: picker.label
            Accessible.description: dates.error
            Layout.fillWidth: true
            onEditingFinished: dates.commit(text)
        }
        TarvelBarButton {
            id: calendarButton
            objectName: "openCalendar"
            symbol: "calendar"
            Accessible.name: qsTr("Choose date")
            onClicked: calendar.open()
        }
    }
    ErrorMessage {
        width: picker.width > 0 ? picker.width : implicitWidth
        message: dates.error
    }

    // The month opens under the field (label, date and error line), its
    // right edge under the calendar button's, so it never covers the field;
    // short of room its days take shorter rows. Only where even the shortest
    // month does not fit below does it open above the label, if the window
    // has more room there.
    Popup {
        id: calendar
        objectName: "calendarPopup"
        property bool below: true
        // The height the window leaves the month on its side.
        property real room: 0
        readonly property real gap: Theme.spacingTight
        // The button's top in the field.
        readonly property real buttonTop: entry.y + calendarButton.y
        parent: calendarButton
        x: calendarButton.width - width
        y: below ? picker.height - buttonTop + gap : -(buttonTop + height + gap)
        width: Math.max(300, Math.min(picker.width, 420))
        height: Math.min(naturalHeight, Math.max(room, shortestHeight))
        // Its height with days a tap high, and with the shortest days (a
        // line of their text and a little): the grid's own height follows
        // the height it is given, so neither is read from it.
        readonly property real otherParts: topPadding + bottomPadding + monthBar.implicitHeight
                                           + dayNames.implicitHeight + 2 * Theme.spacingSmall
        readonly property real naturalHeight: otherParts + monthGrid.tallest
        readonly property real shortestHeight: otherParts + monthGrid.shortest
        padding: Theme.spacing
        margins: Theme.spacingSmall
        modal: true
        Overlay.modal: TarvelBackdrop {}
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onAboutToShow: {
            dates.showChosenMonth()
            const window = picker.Window.window
            if (!window) {
                calendar.below = true
                calendar.room = calendar.naturalHeight
                return
            }
            const top = picker.mapToItem(null, 0, 0).y
            const roomBelow = window.height - (top + picker.height) - calendar.gap - calendar.margins
            const roomAbove = top - calendar.gap - calendar.margins
            calendar.below = roomBelow >= calendar.shortestHeight || roomBelow >= roomAbove
            calendar.room = calendar.below ? roomBelow : roomAbove
        }

        background: Rectangle {
            color: Theme.elevatedColor
            radius: Theme.cardRadius
            border.color: Theme.dividerColor
        }

        contentItem: ColumnLayout {
            spacing: Theme.spacingSmall

            RowLayout {
                id: monthBar
                Layout.fillWidth: true
                TarvelBarButton {
                    objectName: "previousMonth"
                    symbol: "chevron.backward"
                    Accessible.name: qsTr("Previous month")
                    onClicked: dates.showMonth(-1)
                }
                TarvelText {
                    text: dates.monthTitle
                    textScale: Theme.barTextScale
                    semiBold: true
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                TarvelBarButton {
                    objectName: "nextMonth"
                    symbol: "chevron.right"
                    Accessible.name: qsTr("Next month")
                    onClicked: dates.showMonth(1)
                }
            }
            DayOfWeekRow {
                id: dayNames
                // Qt 6.4's qmltypes declare no QLocale, so qmllint cannot type this property.
                locale: Qt.locale("en_AU") // qmllint disable type
                Layout.fillWidth: true
                delegate: TarvelText {
                    required property string shortName
                    text: shortName
                    size: Theme.captionSize
                    textScale: Theme.barTextScale
                    color: Theme.mutedColor
                    horizontalAlignment: Text.AlignHCenter
                }
            }
            MonthGrid {
                id: monthGrid
                objectName: "monthGrid"
                // Six rows of days a tap high, or of a day's text and a little.
                // Seven columns fit the popup's width only while the days' text
                // grows no more than the window's bars do.
                readonly property real tallest: 6 * Theme.minimumTapSize + 5 * spacing
                readonly property real shortest: 6 * Theme.subheadlineSize * Theme.barTextScale * 1.3 + 5 * spacing
                month: dates.shownMonth
                year: dates.shownYear
                // (As for the day-of-week row.)
                locale: Qt.locale("en_AU") // qmllint disable type
                Layout.fillWidth: true
                // The grid sizes its days to its height.
                Layout.fillHeight: true
                Layout.preferredHeight: tallest
                Layout.minimumHeight: shortest

                // Qt 6.4's MonthGrid sets context properties on its delegates,
                // which a bound component refuses, so this file is not bound and
                // the delegate reaches `dates` and `calendar` through its context
                // (qmllint takes that for unqualified access).
                delegate: AbstractButton {
                    id: cell
                    required property int year
                    required property int month
                    required property int day
                    required property bool today
                    // Reads value so the binding follows the chosen date.
                    readonly property bool chosen: dates.value !== "" && dates.isChosenDay(cell.year, cell.month, cell.day) // qmllint disable unqualified

                    objectName: "day:" + cell.year + "-" + (cell.month + 1) + "-" + cell.day
                    implicitHeight: Theme.minimumTapSize
                    text: cell.day
                    opacity: cell.month === dates.shownMonth ? 1 : 0.4 // qmllint disable unqualified
                    Accessible.name: cell.text
                    onClicked: {
                        dates.chooseDay(cell.year, cell.month, cell.day) // qmllint disable unqualified
                        calendar.close() // qmllint disable unqualified
                    }
                    // A round mark, however short the rows.
                    background: Item {
                        Rectangle {
                            anchors.centerIn: parent
                            width: Math.min(parent.width, parent.height)
                            height: width
                            radius: width / 2
                            color: cell.chosen ? Theme.accentTint : Theme.clearColor
                            border.color: cell.today && !cell.chosen ? Theme.accentTint : Theme.clearColor
                        }
                    }
                    contentItem: TarvelText {
                        text: cell.text
                        size: Theme.subheadlineSize
                        textScale: Theme.barTextScale
                        semiBold: cell.today || cell.chosen
                        color: cell.chosen ? Theme.onInkColor : Theme.textColor
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        wrapMode: Text.NoWrap
                    }
                }
            }
        }
    }
}

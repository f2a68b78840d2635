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

    TarvelText {
        width: picker.width > 0 ? picker.width : implicitWidth
        text: picker.label
        size: Theme.subheadlineSize
        color: Theme.mutedColor
        visible: text !== ""
        Accessible.ignored: true
    }
    RowLayout {
        id: entry
        width: picker.width > 0 ? picker.width : implicitWidth
        spacing: Theme.spacingSmall

        TarvelInput {
            id: input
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

    // The month opens at its button, its edge under the button's: below the
    // field where the window has room, else above the whole field, so it
    // never covers the field's label.
    Popup {
        id: calendar
        objectName: "calendarPopup"
        property bool below: true
        parent: calendarButton
        x: calendarButton.width - width
        y: below ? calendarButton.height + Theme.spacingTight
                 : -(entry.y + calendarButton.y + height + Theme.spacingTight)
        width: Math.max(300, Math.min(picker.width, 420))
        padding: Theme.spacing
        margins: Theme.spacingSmall
        modal: true
        Overlay.modal: TarvelBackdrop {}
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onAboutToShow: {
            dates.showChosenMonth()
            const window = calendarButton.Window.window
            const bottom = calendarButton.mapToItem(null, 0, calendarButton.height).y
            below = !window || bottom + implicitHeight + 2 * Theme.spacingSmall <= window.height
        }

        background: Rectangle {
            color: Theme.elevatedColor
            radius: Theme.cardRadius
            border.color: Theme.dividerColor
        }

        contentItem: ColumnLayout {
            spacing: Theme.spacingSmall

            RowLayout {
                Layout.fillWidth: true
                TarvelBarButton {
                    objectName: "previousMonth"
                    symbol: "chevron.backward"
                    Accessible.name: qsTr("Previous month")
                    onClicked: dates.showMonth(-1)
                }
                TarvelText {
                    text: dates.monthTitle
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
                // Qt 6.4's qmltypes declare no QLocale, so qmllint cannot type this property.
                locale: Qt.locale("en_AU") // qmllint disable type
                Layout.fillWidth: true
                delegate: TarvelText {
                    required property string shortName
                    text: shortName
                    size: Theme.captionSize
                    color: Theme.mutedColor
                    horizontalAlignment: Text.AlignHCenter
                }
            }
            MonthGrid {
                objectName: "monthGrid"
                month: dates.shownMonth
                year: dates.shownYear
                // (As for the day-of-week row.)
                locale: Qt.locale("en_AU") // qmllint disable type
                Layout.fillWidth: true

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
                    background: Rectangle {
                        radius: height / 2
                        color: cell.chosen ? Theme.accentTint : Theme.clearColor
                        border.color: cell.today && !cell.chosen ? Theme.accentTint : Theme.clearColor
                    }
                    contentItem: TarvelText {
                        text: cell.text
                        size: Theme.subheadlineSize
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

pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.TechnicianField

// "Crew attendance": the crew rows of the visit and the import of the planned
// crew, the visit's crew or the previous visit's crew.
TarvelSection {
    id: section

    required property TechnicianDiaryController diary

    objectName: "crewSection"
    title: qsTr("Crew attendance")

    ErrorMessage {
        objectName: "crewError"
        message: section.diary.crewError
    }
    TarvelDatePicker {
        objectName: "plannedCrewDate"
        label: qsTr("Planned crew date")
        value: section.diary.crew.importDate
        onEdited: value => { if (value !== "") section.diary.crew.importDate = value }
    }
    TarvelText {
        objectName: "currentVisit"
        text: section.diary.crew.visitLine
        visible: section.diary.crew.hasVisit
        Layout.fillWidth: true
    }
    TarvelTextButton {
        objectName: "previewPlannedCrew"
        // Across the section: a long label wraps in it at a large text.
        Layout.fillWidth: true
        text: section.diary.crew.hasVisit ? qsTr("Preview this visit’s crew") : qsTr("Preview planned crew")
        onClicked: section.diary.crew.hasVisit ? section.diary.crew.previewVisitCrew() : section.diary.crew.previewPlannedCrew()
    }
    TarvelTextButton {
        objectName: "previewSiteRoster"
        Layout.fillWidth: true
        text: qsTr("Preview whole site roster")
        visible: section.diary.crew.hasVisit
        onClicked: section.diary.crew.previewPlannedCrew()
    }
    TarvelTextButton {
        objectName: "previewPreviousCrew"
        Layout.fillWidth: true
        text: section.diary.crew.previousCrewLabel
        visible: section.diary.crew.previousCrewLabel !== ""
        onClicked: section.diary.crew.previewPreviousCrew()
    }

    ColumnLayout {
        objectName: "crewPreview"
        visible: section.diary.crew.hasPreview
        spacing: Theme.spacingTight
        Layout.fillWidth: true

        TarvelText {
            objectName: "previewSummary"
            text: section.diary.crew.previewSummary
            Layout.fillWidth: true
        }
        Repeater {
            model: section.diary.crew.previewRows
            delegate: TarvelText {
                required property string line
                text: line
                size: Theme.subheadlineSize
                Layout.fillWidth: true
            }
        }
        TarvelText {
            objectName: "previewTotal"
            text: section.diary.crew.previewTotal
            size: Theme.subheadlineSize
            Layout.fillWidth: true
        }
        TarvelText {
            objectName: "previewSplit"
            text: section.diary.crew.previewSplit
            size: Theme.subheadlineSize
            color: Theme.mutedColor
            visible: text !== ""
            Layout.fillWidth: true
        }
        TarvelTextButton {
            objectName: "addPreviewedCrew"
            text: qsTr("Add previewed crew")
            onClicked: section.diary.crew.addPreviewedCrew()
        }
    }

    Repeater {
        model: section.diary.crew.crewRows
        delegate: ColumnLayout {
            id: crewRow
            required property int index
            required property string title
            required property string start
            required property bool startInError
            required property string finish
            required property bool finishInError
            required property string breakText
            required property bool breakInError
            spacing: Theme.spacingTight
            Layout.fillWidth: true

            TarvelText {
                text: crewRow.title
                semiBold: true
                Layout.fillWidth: true
            }
            // Side by side, or stacked at the large text sizes; each field
            // with its label above it, drawn in error where a save refused
            // it (the section says why, above the rows).
            GridLayout {
                columns: Theme.accessibilityText ? 1 : 3
                columnSpacing: Theme.spacingSmall
                rowSpacing: Theme.spacingSmall
                Layout.fillWidth: true
                TarvelTextField {
                    objectName: "crewStart-" + crewRow.index
                    label: qsTr("Start")
                    placeholderText: qsTr("HH:mm")
                    text: crewRow.start
                    inError: crewRow.startInError
                    Layout.preferredWidth: 1
                    onEdited: text => section.diary.crew.setRowText(crewRow.index, "start_time", text, false)
                }
                TarvelTextField {
                    objectName: "crewFinish-" + crewRow.index
                    label: qsTr("Finish")
                    placeholderText: qsTr("HH:mm")
                    text: crewRow.finish
                    inError: crewRow.finishInError
                    Layout.preferredWidth: 1
                    onEdited: text => section.diary.crew.setRowText(crewRow.index, "finish_time", text, false)
                }
                DiaryNumberField {
                    objectName: "crewBreak-" + crewRow.index
                    label: qsTr("Break minutes")
                    value: crewRow.breakText
                    inError: crewRow.breakInError
                    inputMethodHints: Qt.ImhDigitsOnly
                    Layout.preferredWidth: 1
                    onCommitted: text => section.diary.crew.setRowText(crewRow.index, "break_minutes", text, true)
                }
            }
            TarvelTextButton {
                text: qsTr("Remove crew member")
                color: Theme.dangerColor
                onClicked: section.diary.crew.removeCrewMember(crewRow.index)
            }
        }
    }

    TarvelTextButton {
        id: addButton
        objectName: "addCrewMember"
        text: qsTr("Add crew member")
        // Opens under the button, or above it where the window has no room
        // below: beside its button, inside the window.
        onClicked: {
            const bottom = addButton.mapToItem(null, 0, addButton.height).y
            const fitsBelow = bottom + crewMenu.implicitHeight <= addButton.Window.height
            crewMenu.popup(addButton, 0, fitsBelow ? addButton.height : -crewMenu.implicitHeight)
        }

        Menu {
            id: crewMenu
            objectName: "crewMenu"

            background: Rectangle {
                objectName: "crewMenuFrame"
                implicitWidth: 220
                radius: Theme.cardRadius
                color: Theme.elevatedColor
                border.color: Theme.dividerColor
            }
            // A crew longer than the window scrolls, its bar drawn.
            contentItem: ListView {
                implicitHeight: contentHeight
                model: crewMenu.contentModel
                interactive: contentHeight > height
                clip: true
                currentIndex: crewMenu.currentIndex
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: TarvelScrollBar {}
            }

            Instantiator {
                model: section.diary.crew.crewMenu
                delegate: MenuItem {
                    required property string id
                    required property string title
                    objectName: "crewChoice:" + id
                    text: title
                    font.family: Theme.regularFamily
                    font.weight: Theme.regularWeight
                    font.pixelSize: Math.round(Theme.subheadlineSize * Theme.textScale)
                    // Closed before the row is added: adding it rebuilds the
                    // entries, and the menu would stay open.
                    onTriggered: {
                        const chosen = id
                        crewMenu.close()
                        section.diary.crew.addCrewMember(chosen)
                    }
                }
                onObjectAdded: (index, object) => crewMenu.insertItem(index, object)
                onObjectRemoved: (index, object) => crewMenu.removeItem(object)
            }
        }
    }
}

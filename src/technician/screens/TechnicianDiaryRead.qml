pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Registers
import Pellard.TechnicianStore
import Pellard.TechnicianScreens

// One server diary, read-only: the visit's heading, its notes, the safety
// review with its documents, the crew attendance, the work completed and the
// photographs, each opened on request.
TarvelScreen {
    id: screen

    required property TechnicianWorkspace workspace
    // The server diary, as the worker profile holds it.
    property var record: ({})
    readonly property TechnicianDiaryReadController model: controller

    objectName: "technicianDiaryRead"
    title: qsTr("Site diary")

    TechnicianDiaryReadController {
        id: controller
        workspace: screen.workspace
        record: screen.record
    }

    TechnicianScroll {
        TarvelSection {
            TarvelText {
                objectName: "diarySite"
                text: controller.siteName
                semiBold: true
                size: Theme.headlineSize
                Layout.fillWidth: true
            }
            TarvelText {
                objectName: "diaryDate"
                text: controller.dateLine
                color: Theme.mutedColor
                Layout.fillWidth: true
            }
            TarvelText {
                objectName: "diaryAuthor"
                visible: text !== ""
                text: controller.authorLine
                color: Theme.mutedColor
                Layout.fillWidth: true
            }
        }
        Repeater {
            model: controller.notes
            delegate: TarvelSection {
                id: note
                required property string key
                required title
                required property string text
                objectName: "note-" + key
                TarvelText {
                    text: note.text
                    Layout.fillWidth: true
                }
            }
        }
        DiarySafetySummary {
            objectName: "diarySafety"
            review: controller.safetyReview
            reader: controller.safetyReader
        }
        TarvelSection {
            objectName: "diaryAttendance"
            title: qsTr("Crew attendance")
            Repeater {
                model: controller.attendance
                delegate: TarvelText {
                    required property string key
                    required property string line
                    objectName: "attendance-" + key
                    text: line
                    Layout.fillWidth: true
                }
            }
        }
        TarvelSection {
            objectName: "diaryActivities"
            title: qsTr("Work completed")
            Repeater {
                model: controller.activities
                delegate: TarvelText {
                    required property string key
                    required property string line
                    objectName: "activity-" + key
                    text: line
                    Layout.fillWidth: true
                }
            }
        }
        TarvelSection {
            objectName: "diaryPhotos"
            title: qsTr("Photographs")
            Repeater {
                model: controller.photos
                delegate: FieldDiaryPhoto {
                    required property string key
                    required caption
                    objectName: "photo-" + key
                    workspace: screen.workspace
                    photoId: key
                }
            }
        }
    }
}

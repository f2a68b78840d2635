pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Pellard.Ui
import Pellard.TechnicianStore
import Pellard.TechnicianScreens

// The Diaries tab: the working site, a new visit's diary, the diaries kept on
// this device and the server's diaries of the working site.
TarvelScreen {
    id: screen

    required property TechnicianWorkspace workspace
    readonly property TechnicianDiariesController model: controller
    // The outcome of the diary editor's last save (none while no workspace is set).
    readonly property string lastFieldSave: screen.workspace ? screen.workspace.lastFieldSave : ""

    objectName: "technicianDiaries"
    title: qsTr("Diaries")

    TechnicianDiariesController {
        id: controller
        workspace: screen.workspace
    }

    TechnicianScroll {
        pull: controller.pull

        TarvelSection {
            TechnicianSiteChoice {
                workspace: screen.workspace
                Layout.fillWidth: true
            }
        }
        TarvelSection {
            title: qsTr("Record a visit")
            TechnicianButton {
                objectName: "recordVisit"
                text: qsTr("Record visit")
                enabled: controller.recordEnabled
                onClicked: screen.navigation.open(Destination.TechnicianDiaryEditor, { source: {}, quick: true })
            }
        }
        TarvelSection {
            visible: screen.lastFieldSave !== ""
            TechnicianCaption {
                objectName: "fieldDraftStatus"
                text: screen.lastFieldSave
            }
        }
        TarvelSection {
            title: qsTr("Device drafts")
            Repeater {
                model: controller.drafts
                delegate: TechnicianLink {
                    id: draft
                    required property string key
                    required property string label
                    required property var record
                    required property bool quick
                    objectName: "draft-" + key
                    text: label
                    onClicked: screen.navigation.open(Destination.TechnicianDiaryEditor,
                                                      { source: draft.record, quick: draft.quick })
                }
            }
        }
        TarvelSection {
            title: qsTr("Site diaries")
            TarvelText {
                objectName: "noDiaries"
                visible: controller.diaries.count === 0
                text: qsTr("No diaries recorded for this selection.")
                color: Theme.mutedColor
                Layout.fillWidth: true
            }
            Repeater {
                model: controller.diaries
                delegate: TechnicianLink {
                    id: row
                    required property string key
                    required property string label
                    required property bool editable
                    required property var diary
                    objectName: "diary-" + key
                    text: label
                    onClicked: row.editable
                        ? screen.navigation.open(Destination.TechnicianDiaryEditor, { source: row.diary, quick: false })
                        : screen.navigation.open(Destination.TechnicianDiaryRead, { record: row.diary })
                }
            }
        }
    }
}

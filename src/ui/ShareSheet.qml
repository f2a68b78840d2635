pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Pellard.Ui

// The desktop share sheet over `items` (file URLs): save a copy in a folder
// the user chooses, open with the default application, or copy the path.
TarvelSheet {
    id: sheet

    property var items: []

    title: qsTr("Share")

    component Action: AbstractButton {
        id: action
        property string symbol
        implicitHeight: Math.max(Theme.minimumTapSize, label.implicitHeight)
        Layout.fillWidth: true
        Accessible.role: Accessible.Button
        Accessible.name: text
        contentItem: Item {
            implicitHeight: label.implicitHeight
            TarvelLabel {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                text: action.text
                symbol: action.symbol
                color: Theme.accentTint
            }
        }
        background: Item {}
    }

    ShareController {
        id: share
        items: sheet.items
    }

    // The files and the actions scroll when the sheet is shorter than them
    // (a small window, the largest text).
    Flickable {
        objectName: "shareContent"
        clip: true
        contentWidth: width
        contentHeight: shareColumn.implicitHeight
        implicitHeight: contentHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: TarvelScrollBar {}
        Layout.fillWidth: true
        Layout.fillHeight: true

        ColumnLayout {
            id: shareColumn
            width: parent.width
            spacing: Theme.spacing

            TarvelSection {
                Layout.margins: Theme.spacingLarge
                Layout.bottomMargin: 0

                Repeater {
                    model: share.fileNames
                    delegate: TarvelLabel {
                        required property string modelData
                        text: modelData
                        symbol: "doc"
                        semiBold: true
                        Layout.fillWidth: true
                    }
                }
            }
            TarvelSection {
                Layout.leftMargin: Theme.spacingLarge
                Layout.rightMargin: Theme.spacingLarge

                Action {
                    objectName: "shareSaveCopy"
                    text: qsTr("Save a copy…")
                    symbol: "folder"
                    onClicked: folderDialog.open()
                }
                Action {
                    objectName: "shareOpen"
                    text: qsTr("Open with the default application")
                    symbol: "arrow.up.forward.app"
                    onClicked: share.openWithDefaultApplication()
                }
                Action {
                    objectName: "shareCopyPath"
                    text: qsTr("Copy file path")
                    symbol: "doc.on.doc"
                    onClicked: share.copyPath()
                }
            }
            TarvelText {
                text: share.message
                size: Theme.calloutSize
                color: Theme.mutedColor
                visible: text !== ""
                Layout.fillWidth: true
                Layout.leftMargin: Theme.spacingExtraLarge
                Layout.rightMargin: Theme.spacingExtraLarge
            }
            ErrorMessage {
                message: share.error
                Layout.leftMargin: Theme.spacingExtraLarge
                Layout.rightMargin: Theme.spacingExtraLarge
            }
            Item {
                implicitHeight: Theme.spacingLarge
            }
        }
    }

    // Opens in the folder last saved in (Documents at first), shown from the
    // folder above with it chosen: Open saves there at once.
    FolderDialog {
        id: folderDialog
        title: qsTr("Save a copy in")
        currentFolder: saveFolder.folder
        onVisibleChanged: {
            if (folderDialog.visible)
                saveFolder.offerFolder(folderDialog)
        }
        onAccepted: {
            saveFolder.remember([folderDialog.selectedFolder])
            share.saveCopy(folderDialog.selectedFolder)
        }

        FileChooserFolder {
            id: saveFolder
            kind: FileChooserFolder.Documents
        }
    }
}

import QtQuick
import QtQuick.Dialogs
import Pellard.Ui

// The file chooser of every screen: it opens where FileChooserFolder says for
// its `kind` (Pictures or Documents at first, then the folder last chosen
// from) and keeps the folder of what was chosen.
FileDialog {
    id: dialog

    property alias kind: place.kind

    currentFolder: place.folder
    onAccepted: place.remember(dialog.selectedFiles)

    FileChooserFolder {
        id: place
    }
}

import QtQuick
import QtQuick.Dialogs
import Pellard.Ui

// The file chooser of every screen: it opens where FileChooserFolder says for
// its `kind` (Pictures or Documents at first, then the folder last chosen
// from) and keeps the folder of what was chosen. The file shown highlighted
// in a folder (the first one, at first and in every folder gone into) is the
// chosen one, so Open (or Enter) takes it at once. The filter box shows each
// filter by its name ("Images"), which fits it.
FileDialog {
    id: dialog

    property alias kind: place.kind

    currentFolder: place.folder
    onAccepted: place.remember(dialog.selectedFiles)
    onVisibleChanged: {
        if (dialog.visible)
            place.readyFileChooser(dialog)
    }

    FileChooserFolder {
        id: place
    }
}

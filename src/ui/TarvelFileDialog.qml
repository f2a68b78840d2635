import QtQuick
import QtQuick.Dialogs
import Pellard.Ui

// The file chooser of every screen: it opens where FileChooserFolder says for
// its `kind` (Pictures or Documents at first, then the folder last chosen
// from) and keeps the folder of what was chosen. The file shown highlighted
// in a folder is the chosen one, so Open (or Enter) takes it at once. The
// filter box shows each filter by its name ("Images"), which fits it.
FileDialog {
    id: dialog

    property alias kind: place.kind

    currentFolder: place.folder
    onAccepted: place.remember(dialog.selectedFiles)
    onVisibleChanged: {
        if (dialog.visible)
            place.showFilterNames(dialog)
    }

    // Follows the folder shown; a file the person picks replaces it. A
    // folder without such a file leaves the choice alone.
    readonly property url firstFile: place.firstFile(dialog.currentFolder, dialog.nameFilters)
    Binding {
        target: dialog
        property: "selectedFile"
        value: dialog.firstFile
        when: String(dialog.firstFile) !== ""
        restoreMode: Binding.RestoreNone
    }

    FileChooserFolder {
        id: place
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.TechnicianStore
import Pellard.TechnicianScreens

// The "Saved work" sheet of the technician tabs: the saved-work panel,
// scrolling when it is taller than the window.
TarvelSheet {
    id: sheet

    required property TechnicianWorkspace workspace

    objectName: "savedWorkSheet"
    title: qsTr("Saved work")

    Flickable {
        id: flick
        clip: true
        contentWidth: width
        contentHeight: panel.implicitHeight + 2 * Theme.spacingLarge
        implicitHeight: contentHeight
        boundsBehavior: Flickable.StopAtBounds
        Layout.fillWidth: true
        Layout.fillHeight: true
        ScrollBar.vertical: TarvelScrollBar {}

        TechnicianOfflineWork {
            id: panel
            workspace: sheet.workspace
            x: Theme.spacingLarge
            y: Theme.spacingLarge
            width: flick.width - 2 * Theme.spacingLarge
        }
    }
}

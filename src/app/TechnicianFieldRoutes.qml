pragma ComponentBehavior: Bound

import QtQuick
import Pellard.Ui
import Pellard.TechnicianScreens
import Pellard.TechnicianField

// The technician tabs' routes with those of the field work (the diary
// editor, the site safety page, SWMS), which are built above the tabs'
// module. The technician frame uses it, and so do the screen tests, so a
// screen under test opens what the application opens.
TechnicianRoutes {
    id: table

    Route {
        destination: Destination.TechnicianDiaryEditor
        screen: Component { TechnicianDiaryEditor { workspace: table.workspace } }
    }
    Route {
        destination: Destination.FieldSafety
        screen: Component { FieldSafetyView { technician: table.workspace } }
    }
    Route {
        destination: Destination.SwmsEditor
        screen: Component { FieldSWMSEditor { technician: table.workspace } }
    }
}

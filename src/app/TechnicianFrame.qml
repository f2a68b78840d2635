pragma ComponentBehavior: Bound

import QtQuick
import Pellard.Ui
import Pellard.TechnicianScreens

// The technician tabs over the routes of the field work, made when a worker's
// tabs are first shown (SceneContent).
TechnicianTabs {
    id: frame

    routes: TechnicianFieldRoutes { workspace: frame.workspace }
}

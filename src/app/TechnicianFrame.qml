pragma ComponentBehavior: Bound

import QtQuick
import Pellard.Ui
import Pellard.TechnicianScreens
import Pellard.TechnicianField

// The technician tabs over the routes of the field work, made when a worker's
// tabs are first shown (SceneContent).
TechnicianTabs {
    id: frame

    // The screens of the field work join this table as they are built.
    routes: TechnicianRoutes {
        workspace: frame.workspace
        Route {
            destination: Destination.TechnicianDiaryEditor
            screen: Component { TechnicianDiaryEditor { workspace: frame.workspace } }
        }
        Route {
            destination: Destination.FieldSafety
            screen: Component { FieldSafetyView { technician: frame.workspace } }
        }
        Route {
            destination: Destination.SwmsEditor
            screen: Component { FieldSWMSEditor { technician: frame.workspace } }
        }
    }
}

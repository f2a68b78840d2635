pragma ComponentBehavior: Bound

import QtQuick
import Pellard.Ui
import Pellard.TechnicianStore
import Pellard.TechnicianScreens

// The screens the technician tabs push. The application adds the routes of
// the screens built above this module (the diary editor, the site safety
// page, photos, issues, the More menu…; TechnicianFieldRoutes).
RouteTable {
    id: table

    property TechnicianWorkspace workspace

    Route {
        destination: Destination.TechnicianVisit
        screen: Component { TechnicianVisit { workspace: table.workspace } }
    }
    Route {
        destination: Destination.TechnicianSites
        screen: Component { TechnicianSites { workspace: table.workspace } }
    }
    Route {
        destination: Destination.TechnicianSiteOverview
        screen: Component { TechnicianSiteOverview { workspace: table.workspace } }
    }
    Route {
        destination: Destination.TechnicianSitePlans
        screen: Component { TechnicianSitePlans { workspace: table.workspace } }
    }
    Route {
        destination: Destination.TechnicianMapDetail
        screen: Component { TechnicianMapDetail { workspace: table.workspace } }
    }
    Route {
        destination: Destination.TechnicianTimesheets
        screen: Component { TechnicianTimesheets { workspace: table.workspace } }
    }
    Route {
        destination: Destination.TechnicianIssues
        screen: Component { TechnicianIssues { workspace: table.workspace } }
    }
    Route {
        destination: Destination.TechnicianPhotos
        screen: Component { TechnicianPhotos { workspace: table.workspace } }
    }
    Route {
        destination: Destination.TechnicianMore
        screen: Component { TechnicianMore { workspace: table.workspace } }
    }
    Route {
        destination: Destination.TechnicianDiaries
        screen: Component { TechnicianDiaries { workspace: table.workspace } }
    }
    Route {
        destination: Destination.TechnicianSite
        screen: Component { TechnicianSite { workspace: table.workspace } }
    }
    Route {
        destination: Destination.TechnicianCalendar
        screen: Component { TechnicianCalendar { workspace: table.workspace } }
    }
    Route {
        destination: Destination.TechnicianDiaryRead
        screen: Component { TechnicianDiaryRead { workspace: table.workspace } }
    }
}

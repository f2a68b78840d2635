pragma ComponentBehavior: Bound

import QtQuick
import Pellard.Ui
import Pellard.Workspace

// The screens and sheets a company member's navigation stacks show, one route
// per destination; the record page comes with its parts (RecordPage.qml). The
// company tabs use it, and so do the screen tests, so a screen under test
// opens what the application opens. Each screen is named by its file and
// compiled when first shown, so the first page of the tabs loads only what it
// shows.
RouteTable {
    id: table

    required property Workspace workspace

    Route {
        destination: Destination.Register
        source: "qrc:/qt/qml/Pellard/Registers/RegisterView.qml"
        properties: ({ workspace: table.workspace })
    }
    Route {
        destination: Destination.CrewCalendar
        source: "qrc:/qt/qml/Pellard/Registers/CrewCalendarView.qml"
        properties: ({ workspace: table.workspace })
    }
    Route {
        destination: Destination.RecordDetail
        source: "qrc:/qt/qml/Pellard/Tabs/RecordPage.qml"
        properties: ({ workspace: table.workspace })
    }
    Route {
        destination: Destination.SiteMaps
        source: "qrc:/qt/qml/Pellard/Maps/SiteMapsView.qml"
        properties: ({ workspace: table.workspace })
    }
    Route {
        destination: Destination.SitePlan
        source: "qrc:/qt/qml/Pellard/Maps/SiteMapDetail.qml"
        properties: ({ workspace: table.workspace })
    }
    Route {
        destination: Destination.SiteSafety
        source: "qrc:/qt/qml/Pellard/Safety/SiteSafetyOperations.qml"
        properties: ({ workspace: table.workspace })
    }
    Route {
        destination: Destination.RecordEditor
        source: "qrc:/qt/qml/Pellard/Editor/RecordEditorSheet.qml"
        properties: ({ workspace: table.workspace })
    }
    Route {
        destination: Destination.Report
        source: "qrc:/qt/qml/Pellard/Reports/ReportsView.qml"
        properties: ({ workspace: table.workspace })
    }
    Route {
        destination: Destination.Analytics
        source: "qrc:/qt/qml/Pellard/Reports/AnalyticsView.qml"
        properties: ({ workspace: table.workspace })
    }
    Route {
        destination: Destination.PlantImport
        source: "qrc:/qt/qml/Pellard/Reports/PlantImportView.qml"
        properties: ({ workspace: table.workspace })
    }
    Route {
        destination: Destination.AppSupport
        source: "qrc:/qt/qml/Pellard/Diagnostics/DiagnosticsView.qml"
        properties: ({ workspace: table.workspace })
    }
    Route {
        destination: Destination.Commercial
        source: "qrc:/qt/qml/Pellard/Commercial/CommercialView.qml"
        properties: ({ workspace: table.workspace })
    }
    Route {
        destination: Destination.PeopleAccess
        source: "qrc:/qt/qml/Pellard/Admin/PeopleAccessView.qml"
        properties: ({ workspace: table.workspace })
    }
    Route {
        destination: Destination.CompanyProfile
        source: "qrc:/qt/qml/Pellard/Admin/CompanyView.qml"
        properties: ({ workspace: table.workspace })
    }
    Route {
        destination: Destination.SyncCentre
        source: "qrc:/qt/qml/Pellard/SyncCentre/SyncCentre.qml"
        properties: ({ workspace: table.workspace })
    }
    Route {
        destination: Destination.SubmissionReview
        source: "qrc:/qt/qml/Pellard/SyncCentre/SubmissionReview.qml"
        properties: ({ workspace: table.workspace })
    }
    Route {
        destination: Destination.MapSubmissionCorrection
        source: "qrc:/qt/qml/Pellard/SyncCentre/MapSubmissionCorrection.qml"
        properties: ({ workspace: table.workspace })
    }
    Route {
        destination: Destination.AreaEditor
        source: "qrc:/qt/qml/Pellard/Maps/AreaEditor.qml"
        properties: ({ workspace: table.workspace })
    }
    Route {
        destination: Destination.CommercialDocument
        source: "qrc:/qt/qml/Pellard/Commercial/CommercialDetail.qml"
    }
    Route {
        destination: Destination.CommercialSettings
        source: "qrc:/qt/qml/Pellard/Commercial/CommercialSettings.qml"
    }
    Route {
        destination: Destination.WorkerAccess
        source: "qrc:/qt/qml/Pellard/Admin/WorkerAccessEditor.qml"
        properties: ({ workspace: table.workspace })
    }
    Route {
        destination: Destination.FieldSafety
        source: "qrc:/qt/qml/Pellard/TechnicianField/FieldSafetyView.qml"
        properties: ({ workspace: table.workspace, manager: true })
    }
    Route {
        destination: Destination.FieldDocumentPublisher
        source: "qrc:/qt/qml/Pellard/TechnicianField/FieldDocumentPublisherView.qml"
        properties: ({ workspace: table.workspace })
    }
    Route {
        destination: Destination.AccountSettings
        source: "qrc:/qt/qml/Pellard/Admin/SettingsView.qml"
        properties: ({ workspace: table.workspace })
    }
    Route {
        destination: Destination.SwmsEditor
        source: "qrc:/qt/qml/Pellard/TechnicianField/FieldSWMSEditor.qml"
        properties: ({ workspace: table.workspace, manager: true })
    }
}

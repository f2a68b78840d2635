pragma ComponentBehavior: Bound

import QtQuick
import Pellard.Ui
import Pellard.Workspace
import Pellard.Registers
import Pellard.Reports
import Pellard.SyncCentre
import Pellard.Editor
import Pellard.Diagnostics
import Pellard.Commercial
import Pellard.Admin
import Pellard.Safety
import Pellard.Maps
import Pellard.TechnicianField

// The screens and sheets a company member's navigation stacks show, one route
// per destination, with the parts the record page is given (the site overview
// and a safety record's management). The company tabs use it, and so do the
// screen tests, so a screen under test opens what the application opens.
RouteTable {
    id: table

    required property Workspace workspace

    Route {
        destination: Destination.Register
        screen: Component { RegisterView { workspace: table.workspace } }
    }
    Route {
        destination: Destination.CrewCalendar
        screen: Component { CrewCalendarView { workspace: table.workspace } }
    }
    Route {
        destination: Destination.RecordDetail
        screen: Component {
            RecordDetail {
                id: recordPage
                workspace: table.workspace
                siteOverview: Component {
                    SiteOverview {
                        workspace: table.workspace
                        siteId: recordPage.recordId
                        navigation: recordPage.navigation
                        onPhotosRequested: recordPage.detail.showingSitePhotos = true
                    }
                }
                safetyRecordSection: Component {
                    SafetyRecordManagement {
                        workspace: table.workspace
                        // QJsonObject, which the engine converts but Qt 6.4's qmltypes do not declare.
                        record: recordPage.detail.record // qmllint disable type
                    }
                }
            }
        }
    }
    Route {
        destination: Destination.SiteMaps
        screen: Component { SiteMapsView { workspace: table.workspace } }
    }
    Route {
        destination: Destination.SitePlan
        screen: Component { SiteMapDetail { workspace: table.workspace } }
    }
    Route {
        destination: Destination.SiteSafety
        screen: Component { SiteSafetyOperations { workspace: table.workspace } }
    }
    Route {
        destination: Destination.RecordEditor
        screen: Component { RecordEditorSheet { workspace: table.workspace } }
    }
    Route {
        destination: Destination.Report
        screen: Component { ReportsView { workspace: table.workspace } }
    }
    Route {
        destination: Destination.Analytics
        screen: Component { AnalyticsView { workspace: table.workspace } }
    }
    Route {
        destination: Destination.PlantImport
        screen: Component { PlantImportView { workspace: table.workspace } }
    }
    Route {
        destination: Destination.AppSupport
        screen: Component { DiagnosticsView { workspace: table.workspace } }
    }
    Route {
        destination: Destination.Commercial
        screen: Component { CommercialView { workspace: table.workspace } }
    }
    Route {
        destination: Destination.PeopleAccess
        screen: Component { PeopleAccessView { workspace: table.workspace } }
    }
    Route {
        destination: Destination.CompanyProfile
        screen: Component { CompanyView { workspace: table.workspace } }
    }
    Route {
        destination: Destination.SyncCentre
        screen: Component { SyncCentre { workspace: table.workspace } }
    }
    Route {
        destination: Destination.SubmissionReview
        screen: Component { SubmissionReview { workspace: table.workspace } }
    }
    Route {
        destination: Destination.MapSubmissionCorrection
        screen: Component { MapSubmissionCorrection { workspace: table.workspace } }
    }
    Route {
        destination: Destination.AreaEditor
        screen: Component { AreaEditor { workspace: table.workspace } }
    }
    Route {
        destination: Destination.CommercialDocument
        screen: Component { CommercialDetail {} }
    }
    Route {
        destination: Destination.CommercialSettings
        screen: Component { CommercialSettings {} }
    }
    Route {
        destination: Destination.WorkerAccess
        screen: Component { WorkerAccessEditor { workspace: table.workspace } }
    }
    Route {
        destination: Destination.FieldSafety
        screen: Component { FieldSafetyView { workspace: table.workspace; manager: true } }
    }
    Route {
        destination: Destination.FieldDocumentPublisher
        screen: Component { FieldDocumentPublisherView { workspace: table.workspace } }
    }
    Route {
        destination: Destination.AccountSettings
        screen: Component { SettingsView { workspace: table.workspace } }
    }
    Route {
        destination: Destination.SwmsEditor
        screen: Component { FieldSWMSEditor { workspace: table.workspace; manager: true } }
    }
}

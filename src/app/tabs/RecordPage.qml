pragma ComponentBehavior: Bound

import QtQuick
import Pellard.Registers
import Pellard.Maps
import Pellard.Safety

// The record page as the company tabs show it, with the parts it is given:
// the site overview and a safety record's management.
RecordDetail {
    id: recordPage

    siteOverview: Component {
        SiteOverview {
            workspace: recordPage.workspace
            siteId: recordPage.recordId
            navigation: recordPage.navigation
            onPhotosRequested: recordPage.detail.showingSitePhotos = true
        }
    }
    safetyRecordSection: Component {
        SafetyRecordManagement {
            workspace: recordPage.workspace
            // QJsonObject, which the engine converts but Qt 6.4's qmltypes do not declare.
            record: recordPage.detail.record // qmllint disable type
        }
    }
}

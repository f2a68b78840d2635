import QtQuick
import Pellard.Ui

// The sheet a NavigationStack shows for a sheet destination that is not
// built yet: a sheet naming it.
TarvelSheet {
    id: sheet
    property Navigation navigation
    property string detail

    TarvelEmpty {
        objectName: "sheetPlaceholder"
        title: sheet.title
        message: sheet.detail !== "" ? sheet.detail : qsTr("This screen is not available in this version.")
        symbol: "wrench"
    }
}

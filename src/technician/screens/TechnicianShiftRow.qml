import QtQuick
import QtQuick.Layouts
import Pellard.Ui

// One planned visit of the calendar: the site, the times and task, then the
// address and notes when it has them; read as one element.
ColumnLayout {
    id: row

    property string siteName
    property string timeLine
    property string address
    property string notes
    property string accessibleName

    spacing: Theme.spacingTight
    Layout.fillWidth: true
    Layout.topMargin: Theme.spacingTight
    Layout.bottomMargin: Theme.spacingTight
    Accessible.role: Accessible.StaticText
    Accessible.name: row.accessibleName

    TarvelText {
        objectName: "shiftSite"
        text: row.siteName
        semiBold: true
        size: Theme.bodySize
        Layout.fillWidth: true
        Accessible.ignored: true
    }
    TarvelText {
        objectName: "shiftTimes"
        text: row.timeLine
        size: Theme.calloutSize
        color: Theme.mutedColor
        Layout.fillWidth: true
        Accessible.ignored: true
    }
    TarvelText {
        objectName: "shiftAddress"
        text: row.address
        size: Theme.calloutSize
        visible: text !== ""
        Layout.fillWidth: true
        Accessible.ignored: true
    }
    TarvelText {
        objectName: "shiftNotes"
        text: row.notes
        size: Theme.calloutSize
        visible: text !== ""
        Layout.fillWidth: true
        Accessible.ignored: true
    }
}

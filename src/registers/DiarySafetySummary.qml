pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Registers

// The read-only safety review of a diary: linked SWMS versions with their
// documents, the JSA steps and attached PDF, and the day's safety notes.
TarvelSection {
    id: summary

    // The review, a JSON object.
    property var review: ({})
    property DiarySafetyReader reader

    title: qsTr("Site safety · SWMS & JSA")

    DiarySafetyContent {
        id: content
        // QJsonObject, which the engine converts but Qt 6.4's qmltypes do not declare.
        review: summary.review // qmllint disable type
    }

    TarvelText {
        text: qsTr("No SWMS linked to this diary.")
        visible: content.showsNoSwms
        Layout.fillWidth: true
    }
    Repeater {
        model: content.swms

        delegate: Column {
            required property string title
            required property string value
            required property string note
            required property string rowId

            spacing: 6
            Layout.fillWidth: true

            DiarySafetyDocumentButton {
                width: parent.width
                reader: summary.reader
                label: parent.title
                filename: parent.rowId
                queryName: "ref"
                queryValue: parent.note
            }
            TarvelText {
                text: parent.value
                size: Theme.footnoteSize
                color: Theme.mutedColor
                width: parent.width
            }
        }
    }
    TarvelText {
        text: qsTr("No JSA recorded for this diary.")
        visible: content.showsNoJsa
        Layout.fillWidth: true
    }
    Repeater {
        model: content.steps

        delegate: Column {
            required property string title
            required property string value
            required property string note
            required property string status

            spacing: 6
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.bottomMargin: 8

            TarvelText {
                text: parent.title
                semiBold: true
                width: parent.width
            }
            TarvelText {
                text: parent.value
                width: parent.width
            }
            TarvelText {
                text: parent.note
                width: parent.width
            }
            TarvelText {
                text: parent.status
                width: parent.width
            }
        }
    }
    DiarySafetyDocumentButton {
        visible: content.hasAttachment
        reader: summary.reader
        label: content.attachmentLabel
        filename: content.attachmentFilename
        queryName: "attachment"
        queryValue: content.attachmentId
        localData: content.attachmentLocalData
    }
    Repeater {
        model: content.notes

        delegate: TarvelText {
            required property string title
            text: title
            Layout.fillWidth: true
        }
    }
}

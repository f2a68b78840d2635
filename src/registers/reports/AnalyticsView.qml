pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Workspace
import Pellard.Registers
import Pellard.Reports

// "Performance": site completion, each task's production and labour and,
// for administrators and managers, recorded costs against budget.
TarvelScreen {
    id: screen

    required property Workspace workspace
    readonly property AnalyticsViewController model: analytics

    objectName: "AnalyticsView"
    title: qsTr("Performance")

    AnalyticsViewController {
        id: analytics
        workspace: screen.workspace
    }

    // A scale label under or beside a chart.
    // A chart's rows and scale are drawn to a fixed height per row: their
    // text grows no more than the window's bars do.
    component ScaleText: TarvelText {
        size: Theme.captionSize
        textScale: Theme.barTextScale
        color: Theme.mutedColor
        wrapMode: Text.NoWrap
    }

    RefreshPage {
        anchors.fill: parent
        workspace: screen.workspace

        TarvelSection {
            ProjectScopePicker {
                workspace: screen.workspace
            }
        }

        TarvelSection {
            objectName: "projectCompletion"
            title: qsTr("Project completion")

            TarvelText {
                objectName: "noProjects"
                text: qsTr("No project records yet.")
                color: Theme.mutedColor
                visible: !analytics.hasProjects
                Layout.fillWidth: true
            }
            // Horizontal bars of "progress" on a fixed scale of 0 to 100.
            Item {
                id: completionChart
                objectName: "completionChart"
                // No chart without data: an empty scale says nothing.
                visible: analytics.hasProjects
                readonly property real labelWidth: Math.round(width * 0.4)
                readonly property real plotWidth: width - labelWidth
                readonly property real axisHeight: axisProbe.implicitHeight + Theme.spacingTight
                readonly property real plotHeight: height - axisHeight
                readonly property real rowHeight: plotHeight / Math.max(1, analytics.completion.count)
                implicitHeight: analytics.completionChartHeight
                Layout.fillWidth: true
                Layout.preferredHeight: analytics.completionChartHeight
                Accessible.role: Accessible.Chart
                Accessible.name: qsTr("Project completion from submitted work records")

                ScaleText {
                    id: axisProbe
                    visible: false
                    text: "100"
                }
                Repeater {
                    model: 5
                    Item {
                        id: tick
                        required property int index
                        x: completionChart.labelWidth + completionChart.plotWidth * tick.index / 4
                        height: completionChart.height
                        Rectangle {
                            width: 1
                            height: completionChart.plotHeight
                            color: Theme.dividerColor
                        }
                        ScaleText {
                            text: String(tick.index * 25)
                            y: completionChart.plotHeight + Theme.spacingTight
                            x: tick.index === 4 ? -implicitWidth : (tick.index === 0 ? 0 : -implicitWidth / 2)
                        }
                    }
                }
                Repeater {
                    model: analytics.completion
                    Item {
                        id: bar
                        required property int index
                        required property string title
                        required property real fraction
                        required property string valueText
                        objectName: "completionBar"
                        y: index * completionChart.rowHeight
                        width: completionChart.width
                        height: completionChart.rowHeight
                        Accessible.role: Accessible.StaticText
                        Accessible.name: title + ", " + valueText

                        TarvelText {
                            text: bar.title
                            size: Theme.captionSize
                            textScale: Theme.barTextScale
                            wrapMode: Text.NoWrap
                            elide: Text.ElideRight
                            width: completionChart.labelWidth - Theme.spacingSmall
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Rectangle {
                            x: completionChart.labelWidth
                            width: completionChart.plotWidth * bar.fraction
                            height: Math.min(28, bar.height * 0.6)
                            anchors.verticalCenter: parent.verticalCenter
                            color: Theme.accentTint
                            radius: 3
                        }
                    }
                }
            }
        }

        TarvelSection {
            objectName: "labourProduction"
            title: qsTr("Labour & production")

            Repeater {
                model: analytics.tasks
                DisclosureGroup {
                    id: task
                    required property string title
                    required property var fields
                    objectName: "taskPerformance"
                    text: title
                    Repeater {
                        model: task.fields
                        InfoRow {
                            required property var modelData
                            title: modelData.title
                            value: modelData.value
                            Layout.fillWidth: true
                        }
                    }
                }
            }
            TarvelTextButton {
                objectName: "productivityReport"
                text: qsTr("Detailed productivity report")
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                onClicked: screen.navigation.openReport("productivity")
            }
        }

        TarvelSection {
            objectName: "recordedCosts"
            title: qsTr("Recorded costs · AUD")
            // Without sites there are no figures to chart.
            visible: analytics.showsCosts && analytics.costs.count > 0

            RowLayout {
                spacing: Theme.spacingLarge
                Layout.fillWidth: true
                Rectangle {
                    implicitWidth: 10
                    implicitHeight: 10
                    color: Theme.mutedColor
                    opacity: 0.4
                }
                ScaleText {
                    text: qsTr("Budget")
                }
                Rectangle {
                    implicitWidth: 10
                    implicitHeight: 10
                    color: Theme.accentTint
                }
                ScaleText {
                    text: qsTr("Actual")
                }
                Item { Layout.fillWidth: true }
                ScaleText {
                    objectName: "costScale"
                    text: analytics.costScaleText
                }
            }
            // Budget and actual cost side by side for each site; the scale
            // runs from 0 to the largest figure.
            Item {
                id: costChart
                objectName: "costChart"
                readonly property real labelHeight: labelProbe.implicitHeight * 2 + Theme.spacingTight
                readonly property real plotHeight: height - labelHeight
                readonly property real groupWidth: width / Math.max(1, analytics.costs.count)
                implicitHeight: 230
                Layout.fillWidth: true
                Layout.preferredHeight: 230
                Accessible.role: Accessible.Chart
                Accessible.name: qsTr("Recorded costs against budget")

                ScaleText {
                    id: labelProbe
                    visible: false
                    text: "0"
                }
                Rectangle {
                    y: costChart.plotHeight
                    width: costChart.width
                    height: 1
                    color: Theme.dividerColor
                }
                Repeater {
                    model: analytics.costs
                    Item {
                        id: group
                        required property int index
                        required property string title
                        required property real budgetFraction
                        required property real actualFraction
                        objectName: "costGroup"
                        readonly property real barWidth: Math.min(36, width * 0.3)
                        x: index * costChart.groupWidth
                        width: costChart.groupWidth
                        height: costChart.height

                        Rectangle {
                            x: group.width / 2 - group.barWidth
                            y: costChart.plotHeight - height
                            width: group.barWidth
                            height: costChart.plotHeight * group.budgetFraction
                            color: Theme.mutedColor
                            opacity: 0.4
                        }
                        Rectangle {
                            x: group.width / 2
                            y: costChart.plotHeight - height
                            width: group.barWidth
                            height: costChart.plotHeight * group.actualFraction
                            color: Theme.accentTint
                        }
                        TarvelText {
                            y: costChart.plotHeight + Theme.spacingTight
                            width: group.width
                            text: group.title
                            size: Theme.captionSize
                            color: Theme.mutedColor
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            maximumLineCount: 2
                        }
                    }
                }
            }
            Repeater {
                model: analytics.costs
                DisclosureGroup {
                    id: site
                    required property string title
                    required property var fields
                    objectName: "siteCosts"
                    text: title
                    Repeater {
                        model: site.fields
                        InfoRow {
                            required property var modelData
                            title: modelData.title
                            value: modelData.value
                            Layout.fillWidth: true
                        }
                    }
                }
            }
            TarvelText {
                text: qsTr("Operational cost tracking. These figures do not establish revenue, profit, payroll or tax obligations.")
                size: Theme.footnoteSize
                color: Theme.mutedColor
                Layout.fillWidth: true
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Pellard.Ui
import Pellard.Maps

// The one view that draws a site plan. An image plan (the plan's
// "source_type" is "image") is drawn on a zoomable, scrollable canvas in
// pixel coordinates, y counted from the bottom; any other plan on a map in
// longitude and latitude. The caller gives the plan record (with
// "_source_features" on a prepared geographic plan), the decoded picture of an
// image plan, the work areas and the points being marked; while `drawing` is
// on, a tap reports its plan coordinate through `tapped` ([x, y] or
// [longitude, latitude]). With `interactive` off the surface takes no input.
Item {
    id: surface

    property var map: ({})
    property var image
    property var areas: []
    property var vertices: []
    property bool drawing: false
    property bool interactive: true
    readonly property bool imagePlan: canvas.imagePlan
    // A press on the surface is under way: the gesture is the plan's, and a
    // view scrolling the surface leaves it alone.
    readonly property bool pressed: press.active

    signal tapped(var point)

    objectName: "workMapSurface"
    clip: true
    enabled: interactive

    PointHandler {
        id: press
    }

    // --- Image plan ---------------------------------------------------------
    Flickable {
        id: scroller
        objectName: "planScroller"
        visible: surface.imagePlan
        width: surface.width
        height: Math.max(0, surface.height - canvas.zoomBarHeight)
        contentWidth: Math.max(width, canvas.width)
        contentHeight: Math.max(height, canvas.height)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: TarvelScrollBar {}
        ScrollBar.horizontal: TarvelScrollBar {}

        PlanCanvas {
            id: canvas
            objectName: "planCanvas"
            readonly property real zoomBarHeight: 44
            x: Math.max(0, (scroller.width - width) / 2)
            width: implicitWidth
            height: implicitHeight
            map: surface.map
            image: surface.image
            areas: surface.areas
            vertices: surface.vertices
            accent: Theme.accentTint
            placeholder: Theme.surfaceColor
            offered: Qt.size(surface.width, surface.height)
            zoom: zoomSlider.value

            Column {
                anchors.centerIn: parent
                visible: !canvas.imageShown
                spacing: Theme.spacingSmall

                BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    running: parent.visible
                }
                TarvelText {
                    objectName: "planLoading"
                    text: qsTr("Loading plan…")
                    color: Theme.mutedColor
                }
            }

            TapHandler {
                enabled: surface.drawing && surface.imagePlan
                onTapped: eventPoint => surface.tapped(canvas.planPoint(eventPoint.position.x, eventPoint.position.y))
            }
        }
    }

    // A bar of fixed height: its symbols grow as the bars' texts do.
    RowLayout {
        objectName: "planZoomBar"
        visible: surface.imagePlan
        y: scroller.height
        x: 8
        width: surface.width - 16
        height: canvas.zoomBarHeight
        spacing: Theme.spacingSmall
        Accessible.name: qsTr("Plan zoom")

        TarvelIcon {
            symbol: "minus.magnifyingglass"
            size: Theme.headlineSize * Theme.barTextScale
            color: Theme.mutedColor
        }
        TarvelSlider {
            id: zoomSlider
            objectName: "planZoom"
            from: 1
            to: 5
            value: 1
            Layout.fillWidth: true
            Accessible.name: qsTr("Plan zoom")
        }
        TarvelIcon {
            symbol: "plus.magnifyingglass"
            size: Theme.headlineSize * Theme.barTextScale
            color: Theme.mutedColor
        }
    }

    // --- Geographic plan --------------------------------------------------------
    GeoMapView {
        id: geo
        objectName: "geoMap"
        visible: !surface.imagePlan
        anchors.fill: parent
        map: visible ? surface.map : ({})
        areas: visible ? surface.areas : []
        vertices: visible ? surface.vertices : []
        accent: Theme.accentTint
        background: Theme.surfaceColor
        lineColor: Theme.dividerColor
        labelColor: Theme.textColor
        font: Theme.bodyFont

        property real lastScale: 1
        property real lastRotation: 0
        property vector2d lastTranslation: Qt.vector2d(0, 0)

        DragHandler {
            target: null
            enabled: !surface.imagePlan
            onActiveChanged: geo.lastTranslation = Qt.vector2d(0, 0)
            onTranslationChanged: {
                geo.pan(translation.x - geo.lastTranslation.x, translation.y - geo.lastTranslation.y)
                geo.lastTranslation = translation
            }
        }
        PinchHandler {
            target: null
            enabled: !surface.imagePlan
            onActiveChanged: {
                geo.lastScale = 1
                geo.lastRotation = 0
            }
            onScaleChanged: {
                geo.zoomBy(scale / geo.lastScale, centroid.position.x, centroid.position.y)
                geo.lastScale = scale
            }
            onRotationChanged: {
                geo.rotateBy(rotation - geo.lastRotation)
                geo.lastRotation = rotation
            }
        }
        WheelHandler {
            target: null
            enabled: !surface.imagePlan
            onWheel: event => geo.wheel(event.angleDelta.y, point.position.x, point.position.y)
        }
        TapHandler {
            enabled: surface.drawing && !surface.imagePlan
            onTapped: eventPoint => {
                const coordinate = geo.coordinateAt(eventPoint.position.x, eventPoint.position.y)
                if (coordinate.length === 2)
                    surface.tapped(coordinate)
            }
        }
    }
}

#pragma once

#include "foundation/model/json.h"
#include "foundation/model/work_geometry.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <optional>

// The geometry of drawing a site plan: what is drawn and in which order, the
// image plan's layout and tap mapping, and the Web-Mercator projection of
// geographic plans with the region a map first shows.
namespace plan {

// One thing drawn on a plan: its title and its shape, with the shape's
// coordinates read once: every ring of a polygon type (also as `polygons`),
// the positions of any other.
struct Drawable {
    QString title;
    WorkGeometry geometry;
    QList<WorkGeometry::Path> paths;
    QList<WorkGeometry::Polygon> polygons;

    bool isPolygon() const { return geometry.type.contains(QLatin1String("Polygon")); }
};

// The work areas first, then the plan's own "_source_features", each whose
// "geometry" parses; later items are drawn above earlier ones.
QList<Drawable> drawables(const Record &plan, const QJsonArray &areas);

// A position is drawn only when it holds exactly two numbers.
inline bool drawable(const WorkGeometry::Position &position) { return position.size() == 2; }

// Reads marked points ([x, y] lists) as WorkGeometry::readPosition does: a
// point with a member that is not a number is empty (skipped, its place kept).
QList<WorkGeometry::Position> readPoints(const JSONValue &value);

// --- Image plans ------------------------------------------------------------
// The zoom bar's height, taken from the offered height at every zoom.
inline constexpr double zoomBarHeight = 44;
inline constexpr double minimumZoom = 1;
inline constexpr double maximumZoom = 5;

// W and H: the plan's "width" and "height" in pixels, at least 1 each.
QSizeF imagePlanSize(const Record &plan);
// Points per plan pixel: the whole plan fits the offered width and the offered
// height less the zoom bar at zoom 1. A zoom outside 1…5 or not a number is
// brought into that range; the result is never negative or NaN.
double imagePlanScale(const QSizeF &offered, const QSizeF &plan, double zoom);
// Plan (x, y), y counted upwards from the bottom edge, to a canvas point.
QPointF canvasPoint(const WorkGeometry::Position &position, const QSizeF &plan, double scale);
// A tap at (tx, ty) points from the drawing area's top-left corner to the plan
// coordinate [x, y], each clamped to the plan and 0 when not a number.
WorkGeometry::Position imagePlanTap(QPointF tap, const QSizeF &plan, double scale);

// --- Geographic plans -------------------------------------------------------
struct Region {
    double latitude = 0;
    double longitude = 0;
    double latitudeSpan = 0;
    double longitudeSpan = 0;
    bool operator==(const Region &) const = default;
};
// The region a map first shows: every drawable position of every path of the
// items (marked points excluded), with a margin of 40 %, at least 0.002
// degrees each way; central Perth spanning 0.1 degrees when there is none.
Region initialRegion(const QList<Drawable> &items);

// Web Mercator in world units: the whole world is the square 0…1, x east and
// y south. Latitudes beyond ±85.0511 are held at that limit.
inline constexpr double maximumLatitude = 85.05112877980659;
QPointF project(double longitude, double latitude);
// The inverse; longitudes wrap into −180…180.
std::pair<double, double> unproject(QPointF world);

// The zoom level (world = 256 · 2^zoom points) at which the region fills the
// viewport, within minimumMapZoom…maximumMapZoom; never NaN.
inline constexpr double minimumMapZoom = 1;
inline constexpr double maximumMapZoom = 19;
double fitZoom(const Region &region, const QSizeF &viewport);
double clampMapZoom(double zoom);

// --- Coordinates entering the app -------------------------------------------
// A longitude within ±180 and a latitude within ±90, both finite.
bool validLongitudeLatitude(double longitude, double latitude);
// A whole text read as a number in the C locale ("." decimals, an exponent
// allowed, no surrounding space); none for anything else or a non-finite one.
std::optional<double> coordinateNumber(const QString &text);
// A position marking may hold: two finite numbers, and on a geographic plan a
// longitude and latitude within the earth (any pixel position on an image plan).
bool markablePosition(double x, double y, bool imagePlan);
// Whether a geometry holds only positions that marking could have made: every
// position of a GeoJSON geometry with coordinates ("Point", "MultiPoint",
// "LineString", "MultiLineString", "Polygon", "MultiPolygon") is a list of
// exactly two JSON numbers that markablePosition accepts, at the depth its type
// has. Any other type (a "GeometryCollection" holds no coordinates) has no
// positions to check and is not accepted.
bool markableGeometry(const WorkGeometry &geometry, bool imagePlan);

} // namespace plan

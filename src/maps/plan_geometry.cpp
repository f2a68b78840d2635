/*
 * Works out shapes, scales and regions from records and plain numbers, keeping no state but a
 * constant table of geometry types. Image plans use pixels counted from the bottom left:
 * imagePlanScale gives the scale, canvasPoint goes to the canvas and imagePlanTap comes back, and
 * both must be given the same size and scale. Geographic plans use longitude before latitude:
 * initialRegion finds the area, fitZoom projects its corners to choose a zoom, and unproject
 * reverses project. The remaining functions check numbers and positions before they are accepted.
 */
#include "plan_geometry.h"

#include <QJsonArray>
#include <QHash>
#include <charconv>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace plan {

QList<Drawable> drawables(const Record &plan, const QJsonArray &areas)
{
    const QJsonArray features = plan.value(QLatin1String("_source_features")).toArray();
    QList<Drawable> items;
    items.reserve(areas.size() + features.size());
    const auto add = [&](const JSONValue &value) {
        const Record record = value.toObject();
        std::optional<WorkGeometry> geometry = WorkGeometry::parse(record.value(QLatin1String("geometry")));
        if (!geometry)
            return;
        Drawable item{recordTitle(record), std::move(*geometry), {}, {}};
        if (item.isPolygon()) {
            // Rings are kept twice, grouped and flat: two polygons, the first with one hole, give
            // two entries in polygons and three in paths.
            item.polygons = WorkGeometry::polygons(item.geometry);
            for (const WorkGeometry::Polygon &polygon : std::as_const(item.polygons))
                item.paths.append(polygon);
        } else {
            item.paths = WorkGeometry::paths(item.geometry);
        }
        items.append(std::move(item));
    };
    for (const JSONValue &area : areas)
        add(area);
    for (const JSONValue &feature : features)
        add(feature);
    return items;
}

QList<WorkGeometry::Position> readPoints(const JSONValue &value)
{
    QList<WorkGeometry::Position> points;
    for (const JSONValue &element : value.toArray())
        points.append(WorkGeometry::readPosition(element));
    return points;
}

QSizeF imagePlanSize(const Record &plan)
{
    const auto side = [&](const char *key) {
        const double value = fieldNumber(plan, QLatin1String(key));
        // A side of 0, below 0 or not finite becomes 1, which keeps the divisions in
        // imagePlanScale defined.
        return std::isfinite(value) ? std::max(value, 1.0) : 1.0;
    };
    return {side("width"), side("height")};
}

double imagePlanScale(const QSizeF &offered, const QSizeF &plan, double zoom)
{
    // std::clamp would let NaN through, so it is replaced first; an infinite zoom also becomes the
    // minimum, not the maximum.
    if (!std::isfinite(zoom))
        zoom = minimumZoom;
    zoom = std::clamp(zoom, minimumZoom, maximumZoom);
    // The tighter side decides: 800 by 644 offered to a 1000 by 1200 plan gives min(0.8, 600 /
    // 1200) = 0.5, and zoom 2 then gives a scale of 1.
    const double fit = std::min(offered.width() / plan.width(), (offered.height() - zoomBarHeight) / plan.height());
    // An offered height of 44 or less leaves no room under the zoom bar, so the scale is 0.
    return std::isfinite(fit) && fit > 0 ? fit * zoom : 0;
}

QPointF canvasPoint(const WorkGeometry::Position &position, const QSizeF &plan, double scale)
{
    // Canvas y grows downwards, so it is flipped: on a plan 100 high at scale 2, y 30 lands at
    // (100 - 30) * 2 = 140.
    return {position.value(0) * scale, (plan.height() - position.value(1)) * scale};
}

WorkGeometry::Position imagePlanTap(QPointF tap, const QSizeF &plan, double scale)
{
    const double w = plan.width() * scale;
    const double h = plan.height() * scale;
    // At scale 0 the divisions give infinity or NaN. Infinity is clamped to an edge, but NaN would
    // pass through std::clamp, so it is caught first.
    const auto bounded = [](double value, double limit) {
        return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, limit);
    };
    // Undoes canvasPoint: with height 100 and scale 2, a tap at y 140 gives (1 - 140 / 200) * 100
    // = 30.
    return {bounded(tap.x() / w * plan.width(), plan.width()), bounded((1 - tap.y() / h) * plan.height(), plan.height())};
}

Region initialRegion(const QList<Drawable> &items)
{
    double minLat = 0, maxLat = 0, minLon = 0, maxLon = 0;
    bool any = false;
    for (const Drawable &item : items) {
        for (const WorkGeometry::Path &path : item.paths) {
            for (const WorkGeometry::Position &position : path) {
                // The length check must come first, because the indexing after it needs two
                // members.
                if (!drawable(position) || !validLongitudeLatitude(position[0], position[1]))
                    continue;
                const double lon = position[0], lat = position[1];
                // The first accepted position sets all four bounds; starting from the zeros would
                // stretch the region to latitude 0 and longitude 0.
                minLat = any ? std::min(minLat, lat) : lat;
                maxLat = any ? std::max(maxLat, lat) : lat;
                minLon = any ? std::min(minLon, lon) : lon;
                maxLon = any ? std::max(maxLon, lon) : lon;
                any = true;
            }
        }
    }
    if (!any)
        return Region{-31.95, 115.86, 0.1, 0.1};
    // Latitudes from -32.00 to -31.90 give the centre -31.95 and a span of 0.10 * 1.4 = 0.14. A
    // single point has no extent and gets the 0.002 minimum.
    return Region{(minLat + maxLat) * 0.5, (minLon + maxLon) * 0.5, std::max((maxLat - minLat) * 1.4, 0.002),
                  std::max((maxLon - minLon) * 1.4, 0.002)};
}

QPointF project(double longitude, double latitude)
{
    // Held short of the poles, where the tangent and 1 / cosine below grow without limit.
    const double lat = std::clamp(latitude, -maximumLatitude, maximumLatitude) * std::numbers::pi / 180;
    const double x = (longitude + 180) / 360;
    const double y = (1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / std::numbers::pi) / 2;
    return {x, y};
}

std::pair<double, double> unproject(QPointF world)
{
    double longitude = world.x() * 360 - 180;
    // fmod keeps the sign of its first argument, hence the correction for negatives. World x 1.25
    // gives 270, then 450 mod 360 = 90, and finally -90. Exactly 180 comes out as -180.
    longitude = std::fmod(longitude + 180, 360);
    if (longitude < 0)
        longitude += 360;
    longitude -= 180;
    const double latitude = std::atan(std::sinh(std::numbers::pi * (1 - 2 * world.y()))) * 180 / std::numbers::pi;
    return {longitude, latitude};
}

double clampMapZoom(double zoom)
{
    return std::isnan(zoom) ? minimumMapZoom : std::clamp(zoom, minimumMapZoom, maximumMapZoom);
}

double fitZoom(const Region &region, const QSizeF &viewport)
{
    const QPointF northWest = project(region.longitude - region.longitudeSpan / 2, region.latitude + region.latitudeSpan / 2);
    const QPointF southEast = project(region.longitude + region.longitudeSpan / 2, region.latitude - region.latitudeSpan / 2);
    // Sizes are in points at zoom 0. A region half the world wide measures 128, so a viewport 1024
    // wide gives log2(1024 / 128) = 3 if height allows as much. A zero extent divides to infinity,
    // which clampMapZoom brings down to the maximum.
    const double width = std::abs(southEast.x() - northWest.x()) * 256;
    const double height = std::abs(southEast.y() - northWest.y()) * 256;
    return clampMapZoom(std::log2(std::min(viewport.width() / width, viewport.height() / height)));
}

bool validLongitudeLatitude(double longitude, double latitude)
{
    return std::isfinite(longitude) && std::isfinite(latitude) && std::abs(longitude) <= 180 && std::abs(latitude) <= 90;
}

bool markablePosition(double x, double y, bool imagePlan)
{
    return imagePlan ? std::isfinite(x) && std::isfinite(y) : validLongitudeLatitude(x, y);
}

namespace {

// Lists nested `depth` deep above positions, each position markable.
bool markablePositions(const JSONValue &value, int depth, bool imagePlan)
{
    if (!value.isArray())
        return false;
    const QJsonArray list = value.toArray();
    // At depth 0 the value is itself a position. A third member, such as a height, makes it fail.
    if (depth == 0)
        return list.size() == 2 && list[0].isDouble() && list[1].isDouble()
               && markablePosition(list[0].toDouble(), list[1].toDouble(), imagePlan);
    // Each level strips one list: a Polygon starts at 2, its rings are checked at 1 and their
    // positions at 0. An empty list above the positions passes, as there is nothing in it to
    // refuse.
    return std::all_of(list.begin(), list.end(),
                       [&](const QJsonValue &each) { return markablePositions(each, depth - 1, imagePlan); });
}

} // namespace

bool markableGeometry(const WorkGeometry &geometry, bool imagePlan)
{
    // Each type with the depth of lists above its positions.
    static const QHash<QString, int> depths{
        {QStringLiteral("Point"), 0},           {QStringLiteral("MultiPoint"), 1},
        {QStringLiteral("LineString"), 1},      {QStringLiteral("MultiLineString"), 2},
        {QStringLiteral("Polygon"), 2},         {QStringLiteral("MultiPolygon"), 3},
    };
    const auto depth = depths.constFind(geometry.type);
    return depth != depths.constEnd() && markablePositions(geometry.coordinates, *depth, imagePlan);
}

std::optional<double> coordinateNumber(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    double value = 0;
    const char *end = bytes.constData() + bytes.size();
    const auto [stop, failure] = std::from_chars(bytes.constData(), end, value);
    // from_chars skips no leading space and stops at the first character it cannot use, so "12.5m"
    // fails on the end check. It does read "inf" and "nan", which the finite check turns away.
    if (bytes.isEmpty() || failure != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace plan

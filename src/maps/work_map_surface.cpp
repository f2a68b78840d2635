/*
 * Paints plans and their features in two items that share their inputs: PlanCanvas draws over a
 * scaled picture, GeoMapView over a world that can be panned, zoomed and turned. The shared
 * setters store an input and emit inputsChanged, which both items answer with a repaint. Features
 * come from a list built on first use and dropped when the map or the areas change. Each view has
 * one conversion from positions to item points and its inverse for pointer input, and the two must
 * stay in step. The geographic camera follows the features until it is first moved, and missing
 * tiles are filled in by later repaints.
 */
#include "work_map_surface.h"

#include "plan_features.h"
#include "tile_cache.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <cmath>

namespace {

const QColor markRed(0xd9, 0x30, 0x25);

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// The marked points as one open red line, with a dot when there is one.
template<typename Map>
void drawMarkedLine(QPainter *painter, const QList<WorkGeometry::Position> &points, Map toPoint)
{
    // An unusable first position drops the whole line, while later unusable ones are merely
    // skipped and their neighbours joined.
    if (points.isEmpty() || !plan::drawable(points.first()))
        return;
    QPainterPath line(toPoint(points.first()));
    for (qsizetype i = 1; i < points.size(); ++i)
        if (plan::drawable(points[i]))
            line.lineTo(toPoint(points[i]));
    painter->strokePath(line, QPen(markRed, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A path with no segment leaves nothing to stroke, so a single point needs its own dot, 10
    // points across.
    if (points.size() == 1) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(markRed);
        painter->drawEllipse(toPoint(points.first()), 5, 5);
    }
}

// Each polygon as one path of all its rings; a ring starts only at a
// drawable first position, and positions that are not drawable are skipped.
template<typename Map, typename Usable>
QPainterPath polygonPath(const WorkGeometry::Polygon &polygon, Map toPoint, Usable usable)
{
    QPainterPath path;
    // With the odd-even rule an inner ring cuts a hole whichever way it winds: a spot inside both
    // rings is enclosed twice, an even number, and stays unfilled.
    path.setFillRule(Qt::OddEvenFill);
    for (const WorkGeometry::Path &ring : polygon) {
        if (ring.isEmpty() || !usable(ring.first()))
            continue;
        path.moveTo(toPoint(ring.first()));
        for (qsizetype i = 1; i < ring.size(); ++i)
            if (usable(ring[i]))
                path.lineTo(toPoint(ring[i]));
        path.closeSubpath();
    }
    return path;
}

} // namespace

// --- PlanCanvas -------------------------------------------------------------

WorkMapItem::WorkMapItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void WorkMapItem::setMap(const QJsonObject &map)
{
    if (m_map == map)
        return;
    m_map = map;
    // Dropped before the signal, because GeoMapView's handler reads the drawables at once to place
    // its camera and would otherwise fit the previous map.
    m_drawables.reset();
    emit inputsChanged();
    mapReplaced();
}

void WorkMapItem::setAreas(const QJsonArray &areas)
{
    if (m_areas == areas)
        return;
    m_areas = areas;
    m_drawables.reset();
    emit inputsChanged();
}

// The list is built on first use after a change and kept between repaints. The returned reference
// holds only until setMap or setAreas drops the list.
const QList<plan::Drawable> &WorkMapItem::drawables() const
{
    if (!m_drawables)
        m_drawables = plan::drawables(m_map, m_areas);
    return *m_drawables;
}

// The drawables are kept here: they depend on the map and the areas alone, and the marked points
// are read afresh at each paint.
void WorkMapItem::setVertices(const QJsonArray &vertices)
{
    if (m_vertices == vertices)
        return;
    m_vertices = vertices;
    emit inputsChanged();
}

void WorkMapItem::setAccent(const QColor &color)
{
    if (m_accent == color)
        return;
    m_accent = color;
    emit inputsChanged();
}

PlanCanvas::PlanCanvas(QQuickItem *parent)
    : WorkMapItem(parent)
{
    connect(this, &PlanCanvas::inputsChanged, this, [this] { update(); });
}

void PlanCanvas::setImageValue(const QVariant &image)
{
    // A value that is not an image clears the picture, and paint then fills the plan's area with
    // the placeholder colour.
    m_image = image.canConvert<QImage>() ? image.value<QImage>() : QImage();
    emit inputsChanged();
}

bool PlanCanvas::imagePlan() const
{
    return isImagePlan(m_map);
}

void PlanCanvas::setPlaceholder(const QColor &color)
{
    if (m_placeholder == color)
        return;
    m_placeholder = color;
    emit inputsChanged();
}

void PlanCanvas::setOffered(const QSizeF &offered)
{
    if (m_offered == offered)
        return;
    m_offered = offered;
    relayout();
}

void PlanCanvas::setZoom(double zoom)
{
    // NaN would pass through std::clamp unchanged and never compare equal to itself, so values
    // that are not finite become the minimum zoom instead.
    zoom = std::isfinite(zoom) ? std::clamp(zoom, plan::minimumZoom, plan::maximumZoom) : plan::minimumZoom;
    if (m_zoom == zoom)
        return;
    m_zoom = zoom;
    relayout();
}

double PlanCanvas::planScale() const
{
    return plan::imagePlanScale(m_offered, plan::imagePlanSize(m_map), m_zoom);
}

// Must run after each change to the offered size or the zoom, since both enter planScale. A plan
// of 1000 by 500 at scale 0.4 gets an implicit size of 400 by 200, the same rectangle that paint
// fills.
void PlanCanvas::relayout()
{
    const QSizeF size = plan::imagePlanSize(m_map);
    const double s = planScale();
    setImplicitSize(size.width() * s, size.height() * s);
    emit layoutChanged();
    update();
}

QVariantList PlanCanvas::planPoint(qreal x, qreal y) const
{
    // Uses the same plan size and scale as paint, so a tap is read against the picture as it is
    // drawn.
    const WorkGeometry::Position point = plan::imagePlanTap({x, y}, plan::imagePlanSize(m_map), planScale());
    return {point[0], point[1]};
}

void PlanCanvas::paint(QPainter *painter)
{
    const QSizeF size = plan::imagePlanSize(m_map);
    const double s = planScale();
    const QRectF area(0, 0, size.width() * s, size.height() * s);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_image.isNull())
        painter->fillRect(area, m_placeholder);
    else
        painter->drawImage(area, m_image);

    // Features and marks share this conversion, which keeps them aligned with the picture at each
    // zoom.
    const auto toPoint = [&](const WorkGeometry::Position &position) { return plan::canvasPoint(position, size, s); };
    for (const plan::Drawable &item : drawables()) {
        if (item.isPolygon()) {
            for (const WorkGeometry::Polygon &polygon : item.polygons) {
                const QPainterPath path = polygonPath(polygon, toPoint, plan::drawable);
                painter->fillPath(path, withAlpha(m_accent, 0.18));
                painter->strokePath(path, QPen(m_accent, 2));
            }
            continue;
        }
        for (const WorkGeometry::Path &path : item.paths) {
            // As with polygon rings, a path whose first position is not drawable is left out
            // entirely.
            if (path.isEmpty() || !plan::drawable(path.first()))
                continue;
            QPainterPath line(toPoint(path.first()));
            for (qsizetype i = 1; i < path.size(); ++i)
                if (plan::drawable(path[i]))
                    line.lineTo(toPoint(path[i]));
            const QColor colour = withAlpha(m_accent, 0.7);
            painter->strokePath(line, QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            if (path.size() == 1) {
                painter->setPen(Qt::NoPen);
                painter->setBrush(colour);
                painter->drawEllipse(toPoint(path.first()), 5, 5);
            }
        }
    }
    // Drawn last so that the points being marked lie above the plan's own features.
    drawMarkedLine(painter, plan::readPoints(m_vertices), toPoint);
}

// --- GeoMapView ---------------------------------------------------------------

GeoMapView::GeoMapView(QQuickItem *parent)
    : WorkMapItem(parent)
    , m_tileAddress(TileCache::configuredAddress())
{
    // The camera is placed before the repaint is asked for, as new features may move it while it
    // is still automatic.
    connect(this, &GeoMapView::inputsChanged, this, [this] {
        placeCameraOnce();
        update();
    });
    // Each arrival repaints the view, and drawTiles then asks again for what it needs and finds
    // the new tile held.
    connect(TileCache::shared(), &TileCache::tileArrived, this, [this] { update(); });
}

// Setters for plain values: an equal value is ignored, a new one emits inputsChanged, which
// repaints and also refits a camera that has not been moved.
#define GEO_SETTER(name, member, type)      \
    void GeoMapView::name(type value)       \
    {                                       \
        if (member == value)                \
            return;                         \
        member = value;                     \
        emit inputsChanged();               \
    }
GEO_SETTER(setBackground, m_background, const QColor &)
GEO_SETTER(setLineColor, m_line, const QColor &)
GEO_SETTER(setLabelColor, m_label, const QColor &)
GEO_SETTER(setFont, m_font, const QFont &)
GEO_SETTER(setTileAddress, m_tileAddress, const QString &)
#undef GEO_SETTER

double GeoMapView::worldSize() const
{
    // The side of the whole world in view points: 256 at zoom 0 and doubled by each level, so 1024
    // at zoom 2.
    return 256 * std::exp2(m_zoom);
}

// World positions lie in a unit square. The offset from the camera's centre is scaled, turned by
// the bearing and placed from the middle of the item. At zoom 1 (512 points) without a turn, a
// position 0.25 right of the centre lands 128 points right of the middle.
QPointF GeoMapView::toView(QPointF world) const
{
    const QPointF centre = plan::project(m_longitude, m_latitude);
    QTransform turn;
    turn.rotate(m_bearing);
    return QPointF(width() / 2, height() / 2) + turn.map((world - centre) * worldSize());
}

// The exact inverse of toView: the turn is undone before the scale is divided out. Panning,
// zooming about a point and picking coordinates rely on the two agreeing.
QPointF GeoMapView::toWorld(QPointF view) const
{
    const QPointF centre = plan::project(m_longitude, m_latitude);
    QTransform turn;
    turn.rotate(-m_bearing);
    return centre + turn.map(view - QPointF(width() / 2, height() / 2)) / worldSize();
}

QVariantList GeoMapView::coordinateAt(qreal x, qreal y) const
{
    const QPointF world = toWorld({x, y});
    // A y outside 0 to 1 lies above or below the world and yields an empty list; x is left to the
    // longitude check below.
    if (!std::isfinite(world.x()) || !std::isfinite(world.y()) || world.y() < 0 || world.y() > 1)
        return {};
    const auto [longitude, latitude] = plan::unproject(world);
    if (!plan::validLongitudeLatitude(longitude, latitude))
        return {};
    return {longitude, latitude};
}

void GeoMapView::pan(qreal dx, qreal dy)
{
    // The new centre is the world point now lying dx, dy before the middle. In a view 400 wide, a
    // pan of 50 takes the point at x 150 and brings it to 200, so the map follows the drag.
    const QPointF world = toWorld(QPointF(width() / 2 - dx, height() / 2 - dy));
    if (!std::isfinite(world.x()) || !std::isfinite(world.y()))
        return;
    const auto [longitude, latitude] = plan::unproject({world.x(), std::clamp(world.y(), 0.0, 1.0)});
    m_longitude = longitude;
    m_latitude = std::clamp(latitude, -plan::maximumLatitude, plan::maximumLatitude);
    // From here on neither new inputs nor a resize refits the camera, until resetCamera.
    m_moved = true;
    emit cameraChanged();
    update();
}

// A factor of 2 adds one zoom level. Zero or a negative factor has no usable logarithm and is
// ignored.
void GeoMapView::zoomBy(qreal factor, qreal x, qreal y)
{
    if (!std::isfinite(factor) || factor <= 0)
        return;
    // Taken before the zoom changes. A point 100 right of the middle would move to 200 at factor
    // 2, and the pan below brings it back by 100. Measuring the shift afterwards keeps this right
    // when the zoom was clamped.
    const QPointF anchor = toWorld({x, y});
    m_zoom = plan::clampMapZoom(m_zoom + std::log2(factor));
    // Keep the anchor under the same point of the view.
    const QPointF moved = toView(anchor);
    m_moved = true;
    pan(x - moved.x(), y - moved.y());
}

// The exponential undoes the logarithm in zoomBy, so equal turns of the wheel change the zoom by
// equal amounts at each level, and opposite turns cancel.
void GeoMapView::wheel(qreal angleDelta, qreal x, qreal y)
{
    // One notch (120) zooms half a level.
    zoomBy(std::exp2(angleDelta / 240), x, y);
}

void GeoMapView::rotateBy(qreal degrees)
{
    if (!std::isfinite(degrees))
        return;
    // Keeps the bearing between -360 and 360 with its sign: 350 plus 20 becomes 10, and -350 minus
    // 20 becomes -10.
    m_bearing = std::fmod(m_bearing + degrees, 360.0);
    m_moved = true;
    emit cameraChanged();
    update();
}

void GeoMapView::resetCamera()
{
    // Cleared first, because placeCameraOnce returns early while the camera counts as moved.
    m_moved = false;
    m_bearing = 0;
    placeCameraOnce();
    update();
}

void GeoMapView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // The map may be set before the item has a size, when no zoom can be fitted; this call places
    // the camera once there is one.
    placeCameraOnce();
}

// Fits the camera to the features at each call until the camera is moved, so it can run many
// times. The bearing is left as it is.
void GeoMapView::placeCameraOnce()
{
    if (m_moved || width() <= 0 || height() <= 0)
        return;
    const plan::Region region = plan::initialRegion(drawables());
    m_latitude = region.latitude;
    m_longitude = region.longitude;
    m_zoom = plan::fitZoom(region, size());
    emit cameraChanged();
}

void GeoMapView::drawTiles(QPainter *painter)
{
    if (!TileCache::usableAddress(m_tileAddress))
        return;
    // Tiles exist at whole levels only, so the nearest is drawn stretched: zoom 12.4 uses level
    // 12, each 256-point tile covering about 338 points.
    const int z = int(std::clamp(std::round(m_zoom), 0.0, plan::maximumMapZoom));
    const int count = 1 << z;
    double minX = 1, minY = 1, maxX = 0, maxY = 0;
    // All four corners are needed because a turned view covers a larger upright box of the world
    // than two opposite corners show.
    for (const QPointF corner : {QPointF(0, 0), QPointF(width(), 0), QPointF(0, height()), QPointF(width(), height())}) {
        const QPointF world = toWorld(corner);
        minX = std::min(minX, world.x());
        maxX = std::max(maxX, world.x());
        minY = std::min(minY, world.y());
        maxY = std::max(maxY, world.y());
    }
    const int firstX = int(std::floor(minX * count)), lastX = int(std::floor(maxX * count));
    // Rows stop at the world's top and bottom edges. Columns are not limited, since the world
    // repeats sideways.
    const int firstY = std::max(0, int(std::floor(minY * count))), lastY = std::min(count - 1, int(std::floor(maxY * count)));
    // The limit stays below the 512 images the cache holds. A view needing more than the cache can
    // hold would evict its own tiles and request them again at each repaint.
    if ((lastX - firstX + 1) * (lastY - firstY + 1) > 400)
        return;
    TileCache *cache = TileCache::shared();
    for (int ty = firstY; ty <= lastY; ++ty) {
        for (int tx = firstX; tx <= lastX; ++tx) {
            // The remainder keeps the sign in C++, hence the added count: with 4 columns, -1
            // becomes 3 and 5 becomes 1. Placement below uses the unwrapped column, so a repeated
            // tile lands in its own copy of the world.
            const int wrapped = ((tx % count) + count) % count;
            const QImage image = cache->tile(m_tileAddress, z, wrapped, ty);
            if (image.isNull())
                continue;
            const QPointF topLeft = toView(QPointF(double(tx) / count, double(ty) / count));
            const QPointF topRight = toView(QPointF(double(tx + 1) / count, double(ty) / count));
            const QPointF bottomLeft = toView(QPointF(double(tx) / count, double(ty + 1) / count));
            // The tile's square, turned with the map.
            QTransform place(topRight.x() - topLeft.x(), topRight.y() - topLeft.y(), bottomLeft.x() - topLeft.x(),
                             bottomLeft.y() - topLeft.y(), topLeft.x(), topLeft.y());
            painter->save();
            // The picture is first shrunk to a unit square and then laid along the tile's two
            // edges, so its pixel size does not matter.
            painter->setTransform(QTransform::fromScale(1.0 / image.width(), 1.0 / image.height()) * place, true);
            // Slightly larger than the tile so that no seam shows between tiles.
            painter->drawImage(QRectF(-0.5, -0.5, image.width() + 1, image.height() + 1), image);
            painter->restore();
        }
    }
}

void GeoMapView::drawGraticule(QPainter *painter)
{
    // Lines about a hundred points apart, at a round number of degrees.
    static const double steps[] = {0.0001, 0.0002, 0.0005, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05,
                                   0.1,    0.2,    0.5,    1,     2,     5,     10,   20,   30};
    // Picks the first step at least 90 points wide. At zoom 8 a point spans about 0.0055 degrees,
    // so 0.2 gives 36 points and 0.5 gives 91, and 0.5 is taken. When none is wide enough, as at
    // zoom 0, the largest step serves.
    const double degreesPerPoint = 360.0 / worldSize();
    double step = steps[std::size(steps) - 1];
    for (double candidate : steps)
        if (candidate / degreesPerPoint >= 90) {
            step = candidate;
            break;
        }
    double minLon = 180, maxLon = -180, minLat = 90, maxLat = -90;
    for (const QPointF corner : {QPointF(0, 0), QPointF(width(), 0), QPointF(0, height()), QPointF(width(), height())}) {
        const QPointF world = toWorld(corner);
        // Computed straight from x, so it may pass 180 and the lines run on into the repeated
        // world: x 1.1 gives 216.
        const double lon = world.x() * 360 - 180;
        const auto [unused, lat] = plan::unproject({0.5, std::clamp(world.y(), 0.0, 1.0)});
        minLon = std::min(minLon, lon);
        maxLon = std::max(maxLon, lon);
        minLat = std::min(minLat, lat);
        maxLat = std::max(maxLat, lat);
    }
    painter->setPen(QPen(m_line, 1));
    // One counter bounds both loops: at most 200 meridians and 400 lines in total, which leaves at
    // least 200 for the parallels.
    int lines = 0;
    // Starting at a multiple of the step ties the lines to fixed degrees while the map is panned:
    // from 12.3 with step 5 the first line is at 10.
    for (double lon = std::floor(minLon / step) * step; lon <= maxLon && lines < 200; lon += step, ++lines) {
        const double x = (lon + 180) / 360;
        painter->drawLine(toView({x, plan::project(0, maxLat).y()}), toView({x, plan::project(0, minLat).y()}));
    }
    for (double lat = std::floor(minLat / step) * step; lat <= maxLat && lines < 400; lat += step, ++lines) {
        const double y = plan::project(0, lat).y();
        painter->drawLine(toView({(minLon + 180) / 360, y}), toView({(maxLon + 180) / 360, y}));
    }
}

void GeoMapView::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->fillRect(boundingRect(), m_background);
    // Drawn below the tiles, so the grid serves as the ground wherever a tile is not held yet.
    drawGraticule(painter);
    drawTiles(painter);

    const auto toPoint = [&](const WorkGeometry::Position &position) {
        return toView(plan::project(position[0], position[1]));
    };
    // Positions outside the earth's longitudes and latitudes are never drawn.
    const auto geographic = [](const WorkGeometry::Position &position) {
        return plan::drawable(position) && plan::validLongitudeLatitude(position[0], position[1]);
    };
    const QFontMetricsF metrics(m_font);
    painter->setFont(m_font);
    // Labels beside their markers, drawn once every area and line is: no
    // later line runs across them.
    QList<std::pair<QRectF, QString>> labels;
    // With inside set, the label is drawn in white within a circle that grows with the font;
    // otherwise the circle has radius 7 and the label is only queued for the later pass.
    const auto marker = [&](QPointF at, const QColor &colour, const QString &label, bool inside) {
        painter->setPen(QPen(Qt::white, 2));
        painter->setBrush(colour);
        const double radius = inside ? std::max(10.0, metrics.height() * 0.6) : 7;
        painter->drawEllipse(at, radius, radius);
        if (label.isEmpty())
            return;
        if (inside) {
            painter->setPen(Qt::white);
            painter->drawText(QRectF(at.x() - radius, at.y() - radius, 2 * radius, 2 * radius), Qt::AlignCenter, label);
            return;
        }
        labels.append({QRectF(at.x() + radius + 3, at.y() - metrics.height() / 2, metrics.horizontalAdvance(label) + 8,
                              metrics.height()),
                       label});
    };

    for (const plan::Drawable &item : drawables()) {
        if (item.isPolygon()) {
            for (const WorkGeometry::Polygon &polygon : item.polygons) {
                const QPainterPath path = polygonPath(polygon, toPoint, geographic);
                painter->fillPath(path, withAlpha(m_accent, 0.2));
                painter->strokePath(path, QPen(m_accent, 2));
            }
            continue;
        }
        for (const WorkGeometry::Path &path : item.paths) {
            // Unusable positions are filtered out first, so a line here begins at its first usable
            // position instead of being dropped as in PlanCanvas.
            QList<QPointF> points;
            for (const WorkGeometry::Position &position : path)
                if (geographic(position))
                    points.append(toPoint(position));
            if (item.geometry.type == QLatin1String("Point")) {
                if (!points.isEmpty())
                    marker(points.first(), m_accent, item.title, false);
                continue;
            }
            if (points.size() < 2)
                continue; // a line of one coordinate shows nothing
            QPainterPath line(points.first());
            for (qsizetype i = 1; i < points.size(); ++i)
                line.lineTo(points[i]);
            painter->strokePath(line, QPen(m_accent, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        }
    }
    for (const auto &[box, label] : labels) {
        painter->setPen(Qt::NoPen);
        // A mostly opaque box in the background colour keeps the text readable over tiles and
        // lines.
        painter->setBrush(withAlpha(m_background, 0.85));
        painter->drawRoundedRect(box, 4, 4);
        painter->setPen(m_label);
        painter->drawText(box, Qt::AlignCenter, label);
    }
    const QList<WorkGeometry::Position> vertices = plan::readPoints(m_vertices);
    // Numbers follow the place in the full list, so a vertex that is not drawn leaves a gap: with
    // the second of three unusable, 1 and 3 appear.
    for (qsizetype i = 0; i < vertices.size(); ++i)
        if (geographic(vertices[i]))
            marker(toPoint(vertices[i]), markRed, QString::number(i + 1), true);
}

/*
 * Holds a GeoJSON geometry as its type name and raw coordinates, and unpacks the coordinates into
 * positions, paths and polygons only when asked. Reading is lenient: parsing checks only that the
 * type is a string and that coordinates are present, and a level that is not an array later reads
 * as an empty list. Building from points is strict and throws when there are too few.
 */
#include "work_geometry.h"

#include "tarvel_error.h"

namespace {

const QString typeKey = QStringLiteral("type");
const QString coordinatesKey = QStringLiteral("coordinates");

// An array is read element by element; anything else is an empty level.
template<typename Read>
auto readList(const JSONValue &value, Read read)
{
    // The element type follows from the reader, so the same helper serves each depth: with path as
    // reader it gives a list of rings.
    QList<decltype(read(JSONValue()))> list;
    const QJsonArray array = value.toArray();
    list.reserve(array.size());
    for (const JSONValue &element : array)
        list.append(read(element));
    return list;
}

WorkGeometry::Path path(const JSONValue &value)
{
    return readList(value, WorkGeometry::readPosition);
}

WorkGeometry::Polygon polygon(const JSONValue &value)
{
    return readList(value, path);
}

QJsonArray positionJSON(const WorkGeometry::Position &position)
{
    QJsonArray array;
    for (double x : position)
        array.append(x);
    return array;
}

} // namespace

std::optional<WorkGeometry> WorkGeometry::fromJSON(const JSONValue &value)
{
    const Record object = value.toObject();
    const JSONValue type = object.value(typeKey);
    if (!type.isString() || !object.contains(coordinatesKey))
        return std::nullopt;
    return WorkGeometry{type.toString(), object.value(coordinatesKey)};
}

Record WorkGeometry::toJSON() const
{
    // Undefined coordinates are written as null, because a JSON object drops a key given an
    // undefined value and fromJSON refuses an object without that key.
    return Record{{typeKey, type}, {coordinatesKey, coordinates.isUndefined() ? JSONValue() : coordinates}};
}

std::optional<WorkGeometry> WorkGeometry::parse(const JSONValue &value)
{
    // A string member holds the JSON text; an object member is the geometry itself.
    // (The display text of any other kind never reads as a JSON object.)
    if (value.isString()) {
        try {
            return fromJSON(json::parse(value.toString().toUtf8()));
        } catch (const TarvelError &) {
            return std::nullopt;
        }
    }
    return fromJSON(value);
}

QList<WorkGeometry::Path> WorkGeometry::paths(const WorkGeometry &geometry)
{
    // A point becomes a path of one position, which is itself empty when the coordinates cannot be
    // read.
    if (geometry.type == QLatin1String("Point"))
        return {Path{WorkGeometry::readPosition(geometry.coordinates)}};
    if (geometry.type == QLatin1String("LineString"))
        return {path(geometry.coordinates)};
    if (geometry.type == QLatin1String("Polygon"))
        return polygon(geometry.coordinates);
    if (geometry.type == QLatin1String("MultiPolygon")) {
        QList<Path> rings;
        // Flattens one level: polygons of two rings and one ring give three paths, no longer
        // grouped by polygon as polygons() keeps them.
        for (const Polygon &each : readList(geometry.coordinates, polygon))
            rings.append(each);
        return rings;
    }
    return {};
}

QList<WorkGeometry::Polygon> WorkGeometry::polygons(const WorkGeometry &geometry)
{
    if (geometry.type == QLatin1String("Polygon"))
        return {polygon(geometry.coordinates)};
    if (geometry.type == QLatin1String("MultiPolygon"))
        return readList(geometry.coordinates, polygon);
    return {};
}

WorkGeometry WorkGeometry::make(const QString &type, const QList<Position> &points)
{
    // Any type other than Point and LineString is built as a Polygon and needs three points.
    const qsizetype minimum = type == QLatin1String("Point") ? 1 : type == QLatin1String("LineString") ? 2 : 3;
    if (points.size() < minimum)
        throw TarvelError::message(
            QStringLiteral("Mark at least %1 %2.").arg(minimum).arg(minimum == 1 ? "point" : "points"));
    if (type == QLatin1String("Point"))
        return WorkGeometry{type, positionJSON(points.first())};
    QJsonArray line;
    for (const Position &point : points)
        line.append(positionJSON(point));
    if (type == QLatin1String("LineString"))
        return WorkGeometry{type, line};
    // A ring must end where it starts: A, B, C is written as A, B, C, A, while A, B, C, A stays as
    // it is.
    if (points.first() != points.last())
        line.append(positionJSON(points.first()));
    return WorkGeometry{QStringLiteral("Polygon"), QJsonArray{line}};
}

WorkGeometry::Position WorkGeometry::readPosition(const JSONValue &value)
{
    Position numbers;
    const QJsonArray members = value.toArray();
    numbers.reserve(members.size());
    for (const JSONValue &member : members) {
        const std::optional<double> number = json::readableNumber(member);
        // One unreadable member empties the whole position; skipping it would shift later numbers
        // onto the wrong axis.
        if (!number)
            return {};
        numbers.append(*number);
    }
    return numbers;
}

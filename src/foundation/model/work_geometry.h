#pragma once

#include "json.h"

#include <QList>
#include <optional>

// A work area marked on a site plan, stored in records as a small GeoJSON-shaped
// geometry: "Point", "LineString", "Polygon" or "MultiPolygon" (any other type is
// carried unchanged), with its coordinates kept as JSON so that any shape is
// written back as it came.
struct WorkGeometry {
    using Position = QList<double>;
    using Path = QList<Position>;
    using Polygon = QList<Path>; // rings

    QString type;
    JSONValue coordinates; // null when the JSON holds null

    // Reads the JSON form: an object with a text "type" and a "coordinates"
    // member of any kind; other keys are ignored. Nothing when that fails.
    static std::optional<WorkGeometry> fromJSON(const JSONValue &value);
    Record toJSON() const;

    // Reads a record member holding the geometry as JSON text or as an object;
    // nothing when it holds neither.
    static std::optional<WorkGeometry> parse(const JSONValue &value);
    // The coordinate lists to draw, read leniently: a level that is not an array
    // is empty, and a position is read as readPosition does.
    static QList<Path> paths(const WorkGeometry &geometry);
    static QList<Polygon> polygons(const WorkGeometry &geometry);
    // Builds a geometry from marked points: a "Point" from the first, a
    // "LineString" from all, and a closed "Polygon" ring for any other type.
    // Throws TarvelError "Mark at least N point(s)." when there are too few.
    static WorkGeometry make(const QString &type, const QList<Position> &points);
    // One position: its numbers, a bool as 1 or 0 and a numeric text parsed.
    // A member that cannot be read as a number (a word, null, an object, an
    // array) makes the whole position empty, so it is skipped wherever
    // positions are drawn or measured, never taken as 0. Not an array: empty.
    static Position readPosition(const JSONValue &value);

    friend bool operator==(const WorkGeometry &a, const WorkGeometry &b)
    {
        return a.type == b.type && json::equal(a.coordinates, b.coordinates);
    }
};

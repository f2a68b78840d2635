/*
 * Pins down how a work geometry is read from JSON, taken apart into paths and polygons, built from
 * marked points and compared. Most tests are tables whose rows run through one loop, with a scoped
 * trace naming the row that failed. Expected JSON is written with sorted keys and no spaces,
 * because made geometries are compared as the bytes that json::sorted gives.
 */
#include "foundation/model/tarvel_error.h"
#include "foundation/model/work_geometry.h"

#include "model_test_support.h"

#include <gtest/gtest.h>

using Position = WorkGeometry::Position;
using Path = WorkGeometry::Path;
using Polygon = WorkGeometry::Polygon;

namespace {

// A text that does not read as a geometry fails the test but does not end it: an empty geometry
// stands in, so the caller's remaining checks still run.
WorkGeometry geometry(const char *json)
{
    const auto read = WorkGeometry::fromJSON(json::parse(json));
    EXPECT_TRUE(read.has_value()) << json;
    return read.value_or(WorkGeometry{});
}

} // namespace

TEST(WorkGeometry, ParsesTextOrObjectMembers)
{
    const char *text = R"({"type":"Polygon","coordinates":[[[1,2],[3,4],[5,6],[1,2]]],"name":"ignored"})";
    const auto fromText = WorkGeometry::parse(QString::fromLatin1(text));
    const auto fromObject = WorkGeometry::parse(json::parse(text));
    ASSERT_TRUE(fromText && fromObject);
    EXPECT_EQ(*fromText, *fromObject);
    EXPECT_EQ(fromText->type, QStringLiteral("Polygon"));

    // A null member counts as present, so this parses and keeps its null, while the list below
    // shows that leaving out "coordinates" is refused.
    const auto nullCoordinates = WorkGeometry::parse(QStringLiteral(R"({"type":"Point","coordinates":null})"));
    ASSERT_TRUE(nullCoordinates);
    EXPECT_TRUE(nullCoordinates->coordinates.isNull());
    EXPECT_EQ(json::sorted(nullCoordinates->toJSON()), QByteArray(R"({"coordinates":null,"type":"Point"})"));

    // Refused are values that are neither an object nor the text of one, and objects lacking a
    // coordinates member or a type that is a string. Text is decoded only once, so JSON text
    // holding a quoted geometry is refused, and so is a geometry wrapped in a list.
    const JSONValue none[] = {
        JSONValue(3), JSONValue(""), JSONValue("not json"), JSONValue(true), JSONValue(),
        json::parse(R"({"type":"Point"})"),
        json::parse(R"({"coordinates":[1,2]})"),
        json::parse(R"({"type":1,"coordinates":[1,2]})"),
        JSONValue(R"("{\"type\":\"Point\",\"coordinates\":[1,2]}")"),
        json::parse(R"([{"type":"Point","coordinates":[1,2]}])"),
    };
    for (const JSONValue &value : none) {
        SCOPED_TRACE(json::sorted(value).toStdString());
        EXPECT_FALSE(WorkGeometry::parse(value).has_value());
    }
}

TEST(WorkGeometry, PathsAndPolygons)
{
    const struct {
        const char *json;
        // Unreadable positions stay in place as empty ones: the seven entries of the first
        // LineString give seven positions. One bad coordinate empties the whole position, so
        // ["x",-31.9] gives {} and not {-31.9}. Numeric strings are read, "2.5" as 2.5 and "0x10"
        // as 16.
        QList<Path> paths;
        // Polygons keep their rings grouped, while paths lists the same rings flat: the
        // MultiPolygon with one ring and then two gives two polygons but three paths. A member
        // that is not a list, like the 1 in [1,[[[4,4]]]], becomes an empty polygon and adds no
        // path.
        QList<Polygon> polygons;
    } cases[] = {
        {R"({"type":"Point","coordinates":[115.8,-31.9]})", {{{115.8, -31.9}}}, {}},
        {R"({"type":"Point","coordinates":5})", {{{}}}, {}},
        {R"({"type":"LineString","coordinates":[[0,0],[1,"2.5"],[null,{}],[true," 3"],7,["x",-31.9],[true,"1e999"]]})",
         {{{0, 0}, {1, 2.5}, {}, {}, {}, {}, {}}}, {}},
        {R"({"type":"LineString","coordinates":"x"})", {{}}, {}},
        {R"({"type":"Polygon","coordinates":[[[0,0],[1,0],[0,1]],[[2,2],["0x10",2]]]})",
         {{{0, 0}, {1, 0}, {0, 1}}, {{2, 2}, {16, 2}}},
         {{{{0, 0}, {1, 0}, {0, 1}}, {{2, 2}, {16, 2}}}}},
        {R"({"type":"Polygon","coordinates":{}})", {}, {{}}},
        {R"({"type":"MultiPolygon","coordinates":[[[[0,0],[1,1]]],[[[2,2]],[[3,3]]]]})",
         {{{0, 0}, {1, 1}}, {{2, 2}}, {{3, 3}}},
         {{{{0, 0}, {1, 1}}}, {{{2, 2}}, {{3, 3}}}}},
        {R"({"type":"MultiPolygon","coordinates":[1,[[[4,4]]]]})", {{{4, 4}}}, {{}, {{{4, 4}}}}},
        {R"({"type":"MultiPolygon","coordinates":null})", {}, {}},
        {R"({"type":"Circle","coordinates":[1,2]})", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.json);
        const WorkGeometry g = geometry(c.json);
        EXPECT_EQ(WorkGeometry::paths(g), c.paths);
        EXPECT_EQ(WorkGeometry::polygons(g), c.polygons);
    }
}

TEST(WorkGeometry, MakeFromMarkedPoints)
{
    const Position a{1, 2}, b{3, 4}, c{5, 6};
    // A Point takes the first mark and drops the rest. A ring is closed by repeating its first
    // position unless the last already equals it; {1,2,0} differs from {1,2} by its third number,
    // so that ring is still closed. Type names other than Point and LineString, such as "area",
    // come out as Polygon.
    const struct {
        const char *type;
        QList<Position> points;
        const char *json;
    } cases[] = {
        {"Point", {a, b, c}, R"({"coordinates":[1,2],"type":"Point"})"},
        {"LineString", {a, b}, R"({"coordinates":[[1,2],[3,4]],"type":"LineString"})"},
        {"Polygon", {a, b, c}, R"({"coordinates":[[[1,2],[3,4],[5,6],[1,2]]],"type":"Polygon"})"},
        {"Polygon", {a, b, c, a}, R"({"coordinates":[[[1,2],[3,4],[5,6],[1,2]]],"type":"Polygon"})"},
        {"Polygon", {a, b, c, {1, 2, 0}}, R"({"coordinates":[[[1,2],[3,4],[5,6],[1,2,0],[1,2]]],"type":"Polygon"})"},
        {"MultiPolygon", {a, b, c}, R"({"coordinates":[[[1,2],[3,4],[5,6],[1,2]]],"type":"Polygon"})"},
        {"area", {a, b, c}, R"({"coordinates":[[[1,2],[3,4],[5,6],[1,2]]],"type":"Polygon"})"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.type);
        const WorkGeometry made = WorkGeometry::make(QString::fromLatin1(k.type), k.points);
        EXPECT_EQ(json::sorted(made.toJSON()), QByteArray(k.json));
        // parse returns an optional, which is unequal to made when empty, so a failed parse fails
        // here too.
        EXPECT_EQ(WorkGeometry::parse(made.toJSON()), made);
        EXPECT_EQ(WorkGeometry::parse(QString::fromUtf8(json::sorted(made.toJSON()))), made);
    }

    // "Other" needs three points because unknown types follow the polygon rule.
    const struct {
        const char *type;
        QList<Position> points;
        const char *message;
    } errors[] = {
        {"Point", {}, "Mark at least 1 point."},
        {"LineString", {a}, "Mark at least 2 points."},
        {"Polygon", {a, b}, "Mark at least 3 points."},
        {"Other", {}, "Mark at least 3 points."},
    };
    for (const auto &e : errors) {
        SCOPED_TRACE(e.type);
        // If make threw nothing, errorOf would return "(no error)", which matches none of the
        // messages.
        EXPECT_EQ(errorOf([&] { WorkGeometry::make(QString::fromLatin1(e.type), e.points); }),
                  QString::fromLatin1(e.message));
    }
}

TEST(WorkGeometry, Equality)
{
    // Numbers compare by value, so 2.0 equals 2, and the order of the members does not matter.
    EXPECT_EQ(geometry(R"({"type":"Point","coordinates":[1,2.0]})"), geometry(R"({"coordinates":[1.0,2],"type":"Point"})"));
    EXPECT_NE(geometry(R"({"type":"Point","coordinates":[1,2]})"), geometry(R"({"type":"Point","coordinates":[2,1]})"));
    EXPECT_NE(geometry(R"({"type":"Point","coordinates":[1,2]})"), geometry(R"({"type":"point","coordinates":[1,2]})"));
    // A numeric string is not equal to its number here, although paths reads both alike.
    EXPECT_NE(geometry(R"({"type":"Point","coordinates":[1,2]})"), geometry(R"({"type":"Point","coordinates":["1",2]})"));
}

// The rules of drawing a plan: prepared features, what is drawn in which
// order, the image plan's layout and taps, the projection of geographic plans
// and the region a map opens on, and the coordinates the app accepts.

#include "maps/plan_features.h"
#include "maps/plan_geometry.h"
#include "foundation/model/tarvel_error.h"
#include "support/test_support.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {

Record object(const char *text)
{
    return json::parseObject(QByteArray(text));
}

} // namespace

// The six elements cover a full feature, an empty one, a bare number, a numeric name, a null name
// and a blank name. A fallback name counts from 1, so index 1 becomes "Plan feature 2". The number
// 12 turns into text, null counts as no name, and two spaces are kept untrimmed.
TEST(PlanFeatures, NamesEveryElementAndKeepsGeometryAsItCame)
{
    const Record plan = object(R"({"id":"m1","source_type":"geojson","_source_features":[1]})");
    const Record prepared = prepareSourceFeatures(plan, R"({"type":"FeatureCollection","features":[
        {"type":"Feature","properties":{"name":"Bed A"},"geometry":{"type":"Point","coordinates":[1,2]}},
        {"properties":{}}, 5, {"properties":{"name":12},"geometry":"text"}, {"properties":{"name":null}},
        {"properties":{"name":"  "},"geometry":{"type":"GeometryCollection","geometries":[]}}]})");
    const QJsonArray features = prepared.value("_source_features").toArray();
    // The checks below go by position, so a dropped element would shift each later name; a wrong
    // count ends the test here.
    ASSERT_EQ(features.size(), 6);
    const char *names[] = {"Bed A", "Plan feature 2", "Plan feature 3", "12", "Plan feature 5", "  "};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(features[i].toObject().value("name").toString(), names[i]) << i;
    // A missing key would read as undefined, for which isNull() is false, so the prepared feature
    // has to carry an explicit null.
    EXPECT_TRUE(features[1].toObject().value("geometry").isNull());
    EXPECT_TRUE(features[2].toObject().value("geometry").isNull());
    // Geometry given as text is passed on undecoded at this stage; drawables is where such text
    // gets parsed or dropped.
    EXPECT_EQ(features[3].toObject().value("geometry").toString(), "text");
    EXPECT_EQ(features[5].toObject().value("geometry").toObject().value("type").toString(), "GeometryCollection");
    EXPECT_EQ(plan.value("_source_features").toArray().size(), 1) << "the caller's record is unchanged";

    // Anything without a "features" array gives an empty list, present.
    for (const char *bytes : {R"({"type":"Feature","geometry":null})", "{}", "[1,2]", R"({"features":{}})"}) {
        // The plan already holds [1], so an empty result also shows that the old list is replaced
        // and not left behind.
        const Record other = prepareSourceFeatures(plan, bytes);
        // Checked apart from emptiness because toArray() on a missing value is empty too.
        EXPECT_TRUE(other.value("_source_features").isArray()) << bytes;
        EXPECT_TRUE(other.value("_source_features").toArray().isEmpty()) << bytes;
    }
    // Bytes that are not JSON at all throw, unlike JSON of the wrong shape above. The length of 6
    // counts the bytes without the closing zero.
    EXPECT_THROW(prepareSourceFeatures(plan, QByteArray("\x89PNG\r\n", 6)), TarvelError);
}

// The plan's source_type decides what is acceptable: an image plan may hold a picture or features,
// while a geographic plan holding a picture is an error. That error comes back inside the content,
// not as an exception.
TEST(PlanFeatures, ReadsAPictureOrFeaturesOffTheWindowsThread)
{
    // Unequal sides let the size check catch a swapped width and height. The fill is needed
    // because a new QImage starts with undefined pixels.
    QImage picture(4, 3, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    const QByteArray geojson = R"({"features":[{"properties":{"name":"Bed A"}}]})";
    const Record imagePlan = object(R"({"id":"m1","source_type":"image"})");
    const Record geoPlan = object(R"({"id":"m2","source_type":"geojson"})");

    struct Case {
        const char *name;
        Record plan;
        QByteArray bytes;
        bool image;
        int features; // -1: none prepared
        bool error;
    };
    const Case cases[] = {
        {"a picture", imagePlan, png, true, -1, false},
        {"an image plan holding features", imagePlan, geojson, false, 1, false},
        {"a geographic plan", geoPlan, geojson, false, 1, false},
        {"a geographic plan holding a picture", geoPlan, png, false, -1, true},
    };
    for (const Case &c : cases) {
        const PlanContent content = runTask(readPlanContent(c.plan, c.bytes));
        EXPECT_EQ(!content.image.isNull(), c.image) << c.name;
        if (c.image)
            EXPECT_EQ(content.image.size(), QSize(4, 3)) << c.name;
        // An empty prepared record maps to -1, which keeps "nothing prepared" distinct from a
        // prepared list with no features.
        EXPECT_EQ(content.prepared.isEmpty() ? -1 : int(content.prepared.value("_source_features").toArray().size()),
                  c.features)
            << c.name;
        EXPECT_EQ(!content.error.isEmpty(), c.error) << c.name;
    }
}

// An array, a number, broken JSON and empty text all give an empty object, and a missing field
// reads as empty text, so neither case needs a check by the caller.
TEST(PlanFeatures, HandoverTextReadsAsAnObjectOrNothing)
{
    EXPECT_EQ(jsonObject(R"({"status":"Completed"})").value("status").toString(), "Completed");
    EXPECT_EQ(fieldText(jsonObject(R"({"status":"Completed"})"), "next_notes"), "");
    for (const char *text : {"[1]", "5", "{oops", ""})
        EXPECT_TRUE(jsonObject(QString::fromUtf8(text)).isEmpty()) << text;
}

// Five candidates go in and two come out: the number 7, the text "not json" and the area without a
// geometry are skipped. Bed precedes Lawn although the areas are the second argument.
TEST(PlanGeometry, AreasComeFirstAndUnreadableGeometryIsDropped)
{
    const Record plan = object(R"({"_source_features":[{"name":"Lawn","geometry":{"type":"Point","coordinates":[3,4]}},
        7, {"name":"Bad","geometry":"not json"}]})");
    // This geometry is JSON inside a string, while Lawn's is an object; both forms must be
    // readable.
    const QJsonArray areas{object(R"({"name":"Bed","geometry":"{\"type\":\"LineString\",\"coordinates\":[[0,0],[1,1]]}"})"),
                           object(R"({"name":"No shape"})")};
    const QList<plan::Drawable> items = plan::drawables(plan, areas);
    // Indexing a QList past its end is undefined, so the count has to hold before the items are
    // read.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].title, "Bed");
    EXPECT_EQ(items[0].geometry.type, "LineString");
    EXPECT_EQ(items[1].title, "Lawn");
    EXPECT_TRUE(plan::drawables(object(R"({"_source_features":"x"})"), {}).isEmpty());
}

TEST(PlanGeometry, ImagePlanLayoutAndTapsAtTheCorners)
{
    // A zero width and a height that is not a number each become 1, which leaves no zero side to
    // divide by.
    EXPECT_EQ(plan::imagePlanSize(object(R"({"width":0,"height":"abc"})")), QSizeF(1, 1));
    const QSizeF size = plan::imagePlanSize(object(R"({"width":800,"height":400})"));
    ASSERT_EQ(size, QSizeF(800, 400));
    // Offered 400 × 244: the plan fits 400 wide and 200 high at zoom 1.
    const double s = plan::imagePlanScale({400, 244}, size, 1);
    EXPECT_DOUBLE_EQ(s, 0.5);
    // Zoom multiplies the fitted scale, 5 × 0.5 = 2.5, and a zoom that is NaN counts as 1.
    EXPECT_DOUBLE_EQ(plan::imagePlanScale({400, 244}, size, 5), 2.5);
    EXPECT_DOUBLE_EQ(plan::imagePlanScale({400, 244}, size, std::nan("")), 0.5);
    EXPECT_DOUBLE_EQ(plan::imagePlanScale({400, 30}, size, 1), 0) << "too little height gives no scale, never a negative one";

    // Taps are measured down from the top left, plan positions up from the bottom left. For {100,
    // 150}, x is 100 / 0.5 = 200 and y is 400 - 150 / 0.5 = 100. For {-20, 260} the same sums give
    // -40 and -120, both held at 0.
    struct Case { QPointF tap; double x, y; } cases[] = {
        {{0, 200}, 0, 0},       // bottom-left corner
        {{400, 0}, 800, 400},   // top-right corner
        {{0, 0}, 0, 400},       // top-left: y grows upwards
        {{100, 150}, 200, 100},
        {{-20, 260}, 0, 0},     // outside: clamped
    };
    for (const Case &c : cases) {
        const WorkGeometry::Position point = plan::imagePlanTap(c.tap, size, s);
        EXPECT_DOUBLE_EQ(point[0], c.x) << c.tap.x() << "," << c.tap.y();
        EXPECT_DOUBLE_EQ(point[1], c.y) << c.tap.x() << "," << c.tap.y();
    }
    const WorkGeometry::Position unscaled = plan::imagePlanTap({0, 0}, size, 0);
    EXPECT_EQ(unscaled, (WorkGeometry::Position{0, 0})) << "a tap on a plan without a scale is not a number: 0";
    // The inverse of the fourth tap: 200 × 0.5 = 100 across and (400 - 100) × 0.5 = 150 down.
    EXPECT_EQ(plan::canvasPoint({200, 100}, size, s), QPointF(100, 150));
}

TEST(PlanGeometry, InitialRegion)
{
    // The geometry goes in as the only area of an empty plan, so the region is computed from what
    // drawables keeps.
    const auto items = [](const char *geometry) {
        return plan::drawables(Record{}, QJsonArray{Record{{"geometry", json::parse(geometry)}}});
    };
    // Regions list latitude first, coordinates longitude first. The line from [115,-32] to
    // [116,-31] centres on -31.5, 115.5 and its span of 1 is widened by 1.4. A single point has no
    // extent and gets the smallest span, 0.002. With no usable position the fixed region around
    // -31.95, 115.86 is returned. In the last case the inner ring stretches both axes to 0..3,
    // giving 1.5 and 3 × 1.4 = 4.2.
    struct Case { const char *geometry; plan::Region region; } cases[] = {
        {"null", {-31.95, 115.86, 0.1, 0.1}},
        {R"({"type":"Point","coordinates":[115.8,-31.9]})", {-31.9, 115.8, 0.002, 0.002}},
        {R"({"type":"LineString","coordinates":[[115,-32],[116,-31]]})", {-31.5, 115.5, 1.4, 1.4}},
        // Positions with an altitude, MultiPoints and points off the earth do not count.
        {R"({"type":"LineString","coordinates":[[115,-32,10],[200,5]]})", {-31.95, 115.86, 0.1, 0.1}},
        {R"({"type":"MultiPoint","coordinates":[[1,2]]})", {-31.95, 115.86, 0.1, 0.1}},
        // A coordinate that is not a number is skipped, never read as 0.
        {R"({"type":"LineString","coordinates":[[115,-32],["x",-31],[116,"y"],[116,-31]]})", {-31.5, 115.5, 1.4, 1.4}},
        {R"({"type":"Polygon","coordinates":[[[115.8,-31.9],[null,-31.9],[115.8,{}]]]})", {-31.9, 115.8, 0.002, 0.002}},
        // Inner rings count as well.
        {R"({"type":"Polygon","coordinates":[[[0,0],[1,0],[1,1],[0,0]],[[2,2],[2,3],[3,3]]]})", {1.5, 1.5, 4.2, 4.2}},
    };
    for (const Case &c : cases) {
        const plan::Region region = plan::initialRegion(items(c.geometry));
        EXPECT_NEAR(region.latitude, c.region.latitude, 1e-9) << c.geometry;
        EXPECT_NEAR(region.longitude, c.region.longitude, 1e-9) << c.geometry;
        EXPECT_NEAR(region.latitudeSpan, c.region.latitudeSpan, 1e-9) << c.geometry;
        EXPECT_NEAR(region.longitudeSpan, c.region.longitudeSpan, 1e-9) << c.geometry;
    }
}

// The world is a unit square with x running east from -180 and y running down from the north:
// longitude 115.86 gives (115.86 + 180) / 360 = 0.821833.
TEST(PlanGeometry, ProjectionRoundTrips)
{
    struct Case { double longitude, latitude, x, y; } cases[] = {
        {0, 0, 0.5, 0.5},
        {-180, 0, 0, 0.5},
        {115.86, -31.95, 0.821833, 0.593743},
        {-74.006, 40.7128, 0.294428, 0.375981},
        {179.999, 85.0511, 0.999997, 0},
    };
    for (const Case &c : cases) {
        const QPointF world = plan::project(c.longitude, c.latitude);
        EXPECT_NEAR(world.x(), c.x, 1e-6) << c.longitude;
        EXPECT_NEAR(world.y(), c.y, 1e-5) << c.latitude;
        // Goes back from the computed point, not the table's rounded x and y, whose six decimals
        // could not meet the 1e-9 tolerance.
        const auto [longitude, latitude] = plan::unproject(world);
        EXPECT_NEAR(longitude, c.longitude, 1e-9);
        EXPECT_NEAR(latitude, c.latitude, 1e-4);
    }
    // Beyond the projection's limit a latitude is held at it, never infinite.
    EXPECT_DOUBLE_EQ(plan::project(0, 90).y(), plan::project(0, plan::maximumLatitude).y());
    // x = 1.25 is 1.25 × 360 - 180 = 270 degrees, which wraps to -90.
    EXPECT_NEAR(plan::unproject({1.25, 0.5}).first, -90, 1e-9) << "longitudes wrap";

    // The fitted zoom frames the region and is never NaN.
    EXPECT_NEAR(plan::fitZoom({0, 0, 0, 360}, {256, 256}), 1, 1e-9) << "held at the minimum";
    // 360 / 0.0878906 is about 4096, or 2 to the power 12, so this span fills 256 pixels at zoom
    // 12.
    EXPECT_NEAR(plan::fitZoom({0, 0, 0.0878906, 0.0878906}, {256, 256}), 12, 1e-3);
    // A region without extent would need endless zoom and gets the maximum; a view without size
    // gets the minimum.
    EXPECT_DOUBLE_EQ(plan::fitZoom({0, 0, 0, 0}, {256, 256}), plan::maximumMapZoom);
    EXPECT_DOUBLE_EQ(plan::fitZoom({0, 0, 1, 1}, {0, 0}), plan::minimumMapZoom);
    // Every ordered comparison with NaN is false, so limits tested by comparison alone could let
    // it through.
    EXPECT_DOUBLE_EQ(plan::clampMapZoom(std::nan("")), plan::minimumMapZoom);
}

TEST(PlanGeometry, CoordinatesAcceptedOnlyWithinTheEarthAndAsWholeNumbers)
{
    struct Case { const char *text; std::optional<double> value; } cases[] = {
        {"115.86", 115.86}, {"-31.95", -31.95}, {"1e2", 100}, {" 115.86", {}}, {"115.86 ", {}}, {"abc", {}},
        {"inf", {}}, {"nan", {}}, {"", {}}, {"1,5", {}}, {"0x10", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(plan::coordinateNumber(QString::fromUtf8(c.text)), c.value) << c.text;

    // The limits themselves are accepted, and the longitude is the first argument.
    EXPECT_TRUE(plan::validLongitudeLatitude(180, -90));
    EXPECT_FALSE(plan::validLongitudeLatitude(180.0001, 0));
    EXPECT_FALSE(plan::validLongitudeLatitude(0, 90.5));
    EXPECT_FALSE(plan::validLongitudeLatitude(std::numeric_limits<double>::infinity(), 0));
}

// Numeric text and booleans count as numbers, so ["1",true] is 1, 1. One unreadable member empties
// the whole position, even in third place, and the emptied entry stays in the list so that later
// points keep their index.
TEST(PlanGeometry, MarkedPointsReadLeniently)
{
    const QList<WorkGeometry::Position> points
        = plan::readPoints(json::parse(R"([["1",true,"x"],7,[2.5,false],["1",true]])"));
    ASSERT_EQ(points.size(), 4);
    EXPECT_TRUE(points[0].isEmpty()) << "a word is never read as 0";
    EXPECT_TRUE(points[1].isEmpty());
    EXPECT_EQ(points[2], (WorkGeometry::Position{2.5, 0}));
    EXPECT_EQ(points[3], (WorkGeometry::Position{1, 1}));
    EXPECT_TRUE(plan::readPoints(json::parse("5")).isEmpty());
}

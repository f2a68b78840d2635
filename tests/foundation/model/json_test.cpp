/*
 * Pins the JSON layer: reading one value, writing it with sorted keys, comparing values, showing
 * them as text and reading typed fields from a Record. Reader and writer are checked against each
 * other by round trips, and text or values they cannot handle surface as TarvelError. The field
 * helpers are lenient instead, turning what they cannot use into 0, an empty string or a default
 * title. The last test covers how errors describe themselves.
 */
#include "foundation/model/json.h"
#include "foundation/model/tarvel_error.h"

#include "model_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace {

// JSON text has no spelling for NaN or infinity, so these values can only be built in code.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Since json::parse throws on bad text, a mistyped literal in a table fails the test instead of
// quietly becoming null.
JSONValue p(const char *text)
{
    return json::parse(QByteArray(text));
}

} // namespace

TEST(JSONValue, ReadsEveryKindAtTheTop)
{
    // Bare scalars are accepted at the top level, not just arrays and objects, and blanks around a
    // value are ignored. The number 1 and the string "1" must stay different kinds.
    const struct {
        const char *text;
        QJsonValue::Type type;
    } cases[] = {
        {"true", QJsonValue::Bool},        {"1", QJsonValue::Double},    {"\"1\"", QJsonValue::String},
        {"null", QJsonValue::Null},        {" 2.5 ", QJsonValue::Double}, {"[]", QJsonValue::Array},
        {"{}", QJsonValue::Object},        {"[[1],{}]", QJsonValue::Array},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(p(c.text).type(), c.type);
    }
    EXPECT_EQ(p("1").toDouble(), 1.0);
    EXPECT_EQ(p("\"1\"").toString(), QStringLiteral("1"));
    EXPECT_TRUE(p("[]").toArray().isEmpty());
    EXPECT_TRUE(p("{}").toObject().isEmpty());
}

TEST(JSONValue, RejectsTextThatIsNotOneValue)
{
    // The whole text must be one value: "1]" and {"a":1}x begin with a valid value and still fail
    // because of what follows it. Single quotes and bare keys are JavaScript, not JSON.
    for (const char *text : {"", " ", "1 2", "1,2", "[1", "1]", "tru", "{\"a\":1}x", "'a'", "{a:1}"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(p(text), TarvelError);
    }
}

TEST(JSONValue, SortedOutputIsCompactAndByteStable)
{
    // Keys are sorted at the nested level too, so z,y inside c comes out as y,z, while arrays keep
    // their order.
    EXPECT_EQ(json::sorted(p(R"({"b":1,"a":[true,null,"x"],"c":{"z":2.5,"y":"t"}})")),
              QByteArray(R"({"a":[true,null,"x"],"b":1,"c":{"y":"t","z":2.5}})"));

    // The same content built in different ways gives the same bytes.
    QJsonObject inserted;
    // Keys go in as z, B, a and come out as B, a, z, because an uppercase letter has a lower
    // character code than a lowercase one.
    inserted.insert("z", 1.0);
    inserted.insert("B", QJsonArray{1e16, -3});
    inserted.insert("a", QJsonObject{{"n", 1e20}});
    // 1e16 fits a 64-bit integer and is written in full digits; 1e20 does not and takes the
    // exponent form. A whole number loses its fraction, so 1.0 becomes 1.
    const QByteArray expected = R"({"B":[10000000000000000,-3],"a":{"n":1e+20},"z":1})";
    EXPECT_EQ(json::sorted(inserted), expected);
    EXPECT_EQ(json::sorted(p(R"({ "a" : {"n":100000000000000000000}, "z":1.0, "B":[1e16,-3.0] })")), expected);
    EXPECT_EQ(json::sorted(p(expected)), expected);

    const struct {
        JSONValue value;
        QByteArray bytes;
    } scalars[] = {
        {JSONValue(1.0), "1"},
        {p("1.0"), "1"},
        {JSONValue(0.1), "0.1"},
        {JSONValue(true), "true"},
        {JSONValue(), "null"},
        {JSONValue(QJsonValue::Undefined), "null"},
        {JSONValue(QStringLiteral("a\"b\\/\n")), R"("a\"b\\/\n")"},
        {JSONValue(QStringLiteral("é")), "\"\xC3\xA9\""},
    };
    for (const auto &c : scalars) {
        SCOPED_TRACE(c.bytes.constData());
        EXPECT_EQ(json::sorted(c.value), c.bytes);
    }
}

// Values nested as deep as the reader takes are written and compared; deeper
// ones, which only code can build, fail with the format error (and compare
// unequal) instead of exhausting the stack.
TEST(JSONValue, SortedWriterStopsAtTheNestingLimit)
{
    // Builds exactly the given number of nested containers: the inner array is the first, and the
    // loop adds the rest, objects and arrays in turn, so that both kinds are walked. For 3 levels
    // the result is [{"a":[1]}].
    const auto nested = [](int levels) {
        JSONValue value = QJsonArray{1.0};
        for (int i = 1; i < levels; ++i)
            value = (i % 2) ? JSONValue(QJsonObject{{"a", value}}) : JSONValue(QJsonArray{value});
        return value;
    };
    // The limit itself is still allowed and one level more is not. What the writer produces at the
    // limit must also be readable again.
    const JSONValue deepest = nested(json::maximumNesting);
    EXPECT_TRUE(json::encodable(deepest));
    EXPECT_EQ(json::parse(json::sortedChecked(deepest)), deepest);
    const JSONValue tooDeep = nested(json::maximumNesting + 1);
    EXPECT_FALSE(json::encodable(tooDeep));
    // Equality walks no deeper either: what goes past the limit is equal to
    // nothing, so it is never taken as unchanged.
    EXPECT_TRUE(json::equal(deepest, nested(json::maximumNesting)));
    // Even a value compared with itself is unequal past the limit, so equality may not take a
    // shortcut for identical operands.
    EXPECT_FALSE(json::equal(tooDeep, tooDeep));
    EXPECT_FALSE(json::equal(tooDeep, nested(json::maximumNesting + 1)));
    const QString unwritable = QStringLiteral("The data couldn’t be written because it isn’t in the correct format.");
    const std::function<QByteArray(const JSONValue &)> writers[] = {
        [](const JSONValue &value) { return json::sorted(value); }, json::sortedChecked};
    for (const auto &write : writers) {
        try {
            write(tooDeep);
            // Without this a writer that returned normally would pass, since the expectation sits
            // in the catch block.
            ADD_FAILURE() << "wrote past the limit";
        } catch (const TarvelError &error) {
            EXPECT_EQ(error.errorDescription(), unwritable);
        }
    }
}

TEST(JSONValue, ValuesReadBackUnchanged)
{
    // The id is 2^53 + 1, which a double cannot hold exactly. The test therefore does not ask for
    // the original digits back, but for an equal value after one round trip and the same bytes
    // from a second writing.
    const QByteArray text = R"({"id":9007199254740993,"cents":-125,"rate":0.07,"tiny":1.5e-300,"list":[{"k":"v"}]})";
    const JSONValue value = p(text);
    EXPECT_TRUE(json::equal(p(json::sorted(value)), value));
    EXPECT_EQ(json::sorted(p(json::sorted(value))), json::sorted(value));
}

TEST(JSONValue, Equality)
{
    // Member order does not count but array order does, and a null member differs from a missing
    // one. Undefined equals null, in line with both being written as null. Numbers follow double
    // comparison, so -0.0 equals 0.0 and NaN does not equal itself.
    const struct {
        JSONValue a, b;
        bool equal;
    } cases[] = {
        {p(R"({"a":1,"b":[true]})"), p(R"({"b":[true],"a":1})"), true},
        {p("[1,2]"), p("[2,1]"), false},
        {p("[1,2]"), p("[1,2,3]"), false},
        {p("1"), p("1.0"), true},
        {JSONValue(1), JSONValue(1.0), true},
        {p("1"), p("\"1\""), false},
        {p("1"), p("true"), false},
        {p("null"), JSONValue(QJsonValue::Undefined), true},
        {p("null"), p("0"), false},
        {p("{}"), p("[]"), false},
        {p(R"({"a":null})"), p("{}"), false},
        {JSONValue(-0.0), JSONValue(0.0), true},
        {JSONValue(notANumber), JSONValue(notANumber), false},
        // Numbers compare as doubles, which cannot tell these two apart.
        {p("9007199254740993"), p("9007199254740992"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(json::sorted(c.a).toStdString() + " vs " + json::sorted(c.b).toStdString());
        EXPECT_EQ(json::equal(c.a, c.b), c.equal);
        // The swapped call catches a one-sided comparison, such as one that walks [1,2] and never
        // notices the extra element of [1,2,3].
        EXPECT_EQ(json::equal(c.b, c.a), c.equal);
    }
}

TEST(JSONValue, DisplayText)
{
    // Whole numbers are spelled out without an exponent, even 1e21, while a small fraction such as
    // 1e-7 keeps one. Strings pass through untrimmed. Arrays, objects, null and undefined have no
    // display text.
    const struct {
        JSONValue value;
        const char *text;
    } cases[] = {
        {JSONValue(3), "3"},
        {JSONValue(1500.0), "1500"},
        {JSONValue(-7), "-7"},
        {JSONValue(1e21), "1000000000000000000000"},
        {JSONValue(2.5), "2.5"},
        {JSONValue(0.1), "0.1"},
        {JSONValue(1.0 / 3), "0.3333333333333333"},
        {JSONValue(1e-7), "1e-07"},
        {JSONValue(inf), "inf"},
        {JSONValue(-inf), "-inf"},
        {JSONValue(notANumber), "nan"},
        {JSONValue(true), "Yes"},
        {JSONValue(false), "No"},
        {JSONValue(QStringLiteral("  spaced ")), "  spaced "},
        {p("[1]"), ""},
        {p(R"({"a":1})"), ""},
        {JSONValue(), ""},
        {JSONValue(QJsonValue::Undefined), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(json::text(c.value), QString::fromUtf8(c.text));
    }
}

TEST(JSONValue, LookupReadsOnlyObjectMembers)
{
    const JSONValue object = p(R"({"a":"x","n":null})");
    EXPECT_EQ(json::lookup(object, "a").toString(), QStringLiteral("x"));
    const JSONValue missing[] = {json::lookup(object, "b"),     json::lookup(object, "n"),
                                 json::lookup(p("[1]"), "a"),   json::lookup(p("\"a\""), "a"),
                                 json::lookup(JSONValue(), "a")};
    for (const JSONValue &value : missing) {
        // Qt reports a missing member as Undefined, for which isNull() is false, so lookup has to
        // turn it into a real null.
        EXPECT_TRUE(value.isNull());
        EXPECT_EQ(json::text(value), QString());
    }
}

TEST(RecordAccessors, FieldNumberCoercion)
{
    // Text counts only when all of it is a number: signs, a leading point, exponents and hex are
    // read (0x1A is 16 + 10 = 26), but blanks, units and commas give 0. The explicit length 2
    // keeps the NUL inside the string, where it would otherwise end the literal. 1e999 overflows a
    // double and also gives 0.
    const struct {
        JSONValue value;
        double number;
    } cases[] = {
        {JSONValue(7), 7},
        {JSONValue(-2.25), -2.25},
        {JSONValue(true), 1},
        {JSONValue(false), 0},
        {JSONValue(), 0},
        {JSONValue(QJsonValue::Undefined), 0},
        {p("[1]"), 0},
        {p(R"({"a":1})"), 0},
        {JSONValue("12.5"), 12.5},
        {JSONValue("-3"), -3},
        {JSONValue("+4"), 4},
        {JSONValue("1e3"), 1000},
        {JSONValue("0x1A"), 26},
        {JSONValue(".5"), 0.5},
        {JSONValue(""), 0},
        {JSONValue(" 12.5"), 0},
        {JSONValue("12.5 "), 0},
        {JSONValue("\t5"), 0},
        {JSONValue("\n5"), 0},
        {JSONValue("12 m"), 0},
        {JSONValue("1,000"), 0},
        {JSONValue("12,5"), 0},
        {JSONValue("five"), 0},
        {JSONValue(QString::fromUtf8("５")), 0},
        {JSONValue(QString::fromUtf8("5\0", 2)), 0},
        // Never a value that is not finite.
        {JSONValue("nan"), 0},
        {JSONValue("inf"), 0},
        {JSONValue("-infinity"), 0},
        {JSONValue("1e999"), 0},
        {JSONValue(inf), 0},
        {JSONValue(notANumber), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(json::sorted(c.value).toStdString());
        const double number = fieldNumber(Record{{"v", c.value}}, "v");
        EXPECT_EQ(number, c.number);
    }
    // A missing field reads as 0 too, so the result alone cannot tell an absent number from a real
    // zero.
    EXPECT_EQ(fieldNumber(Record{}, "v"), 0);
}

TEST(RecordAccessors, TitleAndID)
{
    // The title is the first candidate field whose display text is not empty: false counts, as
    // "No", and so do two blanks, while null, arrays and objects are passed over. The rows also
    // fix the order, with date before email and email before id. A field called title is not a
    // candidate.
    const struct {
        const char *record;
        const char *title;
    } cases[] = {
        {R"({"name":"", "caption":"Front bed"})", "Front bed"},
        {R"({"name":false, "caption":"Front bed"})", "No"},
        {R"({"id":7})", "7"},
        {R"({"email":"a@b.au", "id":7})", "a@b.au"},
        {R"({"date":"2024-03-05", "email":"a@b.au"})", "2024-03-05"},
        {R"({"botanical":"Acacia", "caption":"x"})", "Acacia"},
        {R"({"name":"  "})", "  "},
        {R"({"name":null, "title":"ignored"})", "Record"},
        {R"({"name":[1], "id":{}})", "Record"},
        {"{}", "Record"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(recordTitle(json::parseObject(c.record)), QString::fromUtf8(c.title));
    }
    // An ID is not trimmed, and a numeric one becomes its display text.
    EXPECT_EQ(recordID(Record{{"id", " abc-1 "}}), QStringLiteral(" abc-1 "));
    EXPECT_EQ(recordID(Record{{"id", 42}}), QStringLiteral("42"));
    EXPECT_EQ(recordID(Record{}), QString());
    EXPECT_EQ(fieldText(Record{{"n", 2.5}}, "n"), QStringLiteral("2.5"));
    EXPECT_EQ(fieldText(Record{}, "n"), QString());
}

TEST(TarvelError, DescribesItselfByItsTextAlone)
{
    // The dash and curly quotes show that what() carries UTF-8. The status is kept apart and does
    // not appear in the text.
    const TarvelError http = TarvelError::http(404, QStringLiteral("Not found – “site”"));
    EXPECT_TRUE(http.isHttp());
    EXPECT_EQ(http.status(), 404);
    EXPECT_EQ(http.errorDescription(), QStringLiteral("Not found – “site”"));
    EXPECT_EQ(QString::fromUtf8(http.what()), http.errorDescription());
    EXPECT_EQ(errorText(http), http.errorDescription());

    const TarvelError message = TarvelError::message(QStringLiteral("Mark at least 1 point."));
    EXPECT_FALSE(message.isHttp());
    EXPECT_EQ(errorText(message), QStringLiteral("Mark at least 1 point."));
    // A cancelled action has no text, which sets it apart from a failure that has something to
    // tell.
    EXPECT_EQ(errorText(CancelledError()), QString());
    EXPECT_EQ(errorText(std::runtime_error("disk full")), QStringLiteral("disk full"));
}

#include "foundation/model/stored_record.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/model/workspace_user.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

const char *const member = R"({"id":"u1","name":"Ana","email":"a@example.com","role":"manager",)"
                           R"("company_id":"c1","company_name":"Green Co","company_demo":0})";

QByteArray reply(const QByteArray &data)
{
    return QByteArray(R"({"changed":true,"revision":"r1","user":)") + member + R"(,"data":)" + data + "}";
}

// Every module of a reply read by fromReply, the records of its texts parsed.
QJsonObject modulesOf(const SyncResponse &read)
{
    QJsonObject modules;
    if (read.data)
        for (auto it = read.data->cbegin(); it != read.data->cend(); ++it)
            modules.insert(it.key(), it.value());
    for (auto it = read.recordTexts.cbegin(); it != read.recordTexts.cend(); ++it) {
        QJsonArray records;
        for (const QByteArrayView text : it.value())
            records.append(json::parseObject(text.toByteArray()));
        modules.insert(it.key(), records);
    }
    return modules;
}

std::string errorOf(const QByteArray &body, bool whole)
{
    try {
        if (whole)
            SyncResponse::fromJSON(json::parseObject(body));
        else
            SyncResponse::fromReply(body);
    } catch (const TarvelError &error) {
        return error.errorDescription().toStdString();
    }
    return "no error";
}

} // namespace

// A reply is read as the whole read reads it, the records of the modules that
// are lists of objects left as compact texts.
TEST(SyncReply, ReadsWhatTheWholeReadReads)
{
    struct Case {
        const char *name;
        QByteArray body;
        QStringList textModules; // the modules whose records stay texts
    };
    const Case cases[] = {
        {"plain records and a setting", reply(R"({"tasks":[{"id":"t1","n":2.5},{"id":"t2"}],"today":"2025-03-05"})"),
         {"tasks"}},
        {"escapes, brackets and quotes in strings",
         reply(R"({"tasks":[{"id":"t\"1","note":"a \\\"b\\\\","path":"C:\\","odd":"}]{["}]})"), {"tasks"}},
        {"a string ending in an escaped backslash", reply(R"({"tasks":[{"id":"x\\"},{"id":"y"}]})"), {"tasks"}},
        {"long strings with escapes on and across each sixteen bytes",
         reply(R"({"tasks":[{"id":"0123456789abcd\\","a":"0123456789abcde\"","b":"0123456789abcdef\\\"x\\",)"
               R"("c":"0123456789abcdefghijklmnopqrstu\"v\\w\/x\u0041yz0123456789\\"}]})"),
         {"tasks"}},
        {"nested objects and lists", reply(R"({"diaries":[{"id":"d1","crew":[{"id":"e1","hours":[1,2]}],"meta":{"a":{"b":[]}}}]})"),
         {"diaries"}},
        {"unicode written and escaped", reply(R"({"tasks":[{"id":"t1","name":"Pflanzbeet Süd ☘ 🌳","alt":"\u00fc\ud83c\udf33"}]})"),
         {"tasks"}},
        {"whitespace everywhere", QByteArray("{ \"changed\" : true ,\n \"revision\":\"r1\", \"user\" : ") + member
                                      + ",\n \"data\" : {\n  \"tasks\" : [ { \"id\" : \"t 1\" ,\t\"tags\" : [ \"a b\" , 1 ] } ,\r\n"
                                        "  {\"id\":\"t2\"} ] ,\n  \"today\" : \"x\" } }\n",
         {"tasks"}},
        {"an empty list", reply(R"({"tasks":[],"diaries":[{"id":"d1"}]})"), {"diaries", "tasks"}},
        {"a list with other values is a value", reply(R"({"mixed":[{"id":"a"},3,"x"],"ids":["a","b"]})"), {}},
        {"objects and numbers as modules", reply(R"({"settings":{"week_start":1},"count":3,"none":null})"), {}},
        {"no data", QByteArray(R"({"changed":false,"revision":"r1","user":)") + member + "}", {}},
        {"data null", QByteArray(R"({"changed":false,"revision":"r1","data":null,"user":)") + member + "}", {}},
        {"a repeated key is read whole", reply(R"({"tasks":[{"id":"a"}],"tasks":[{"id":"b"}]})"), {}},
        {"an escaped key is read whole", reply(R"({"t\u0061sks":[{"id":"a"}]})"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SyncResponse whole = SyncResponse::fromJSON(json::parseObject(c.body));
        const SyncResponse read = SyncResponse::fromReply(c.body);
        EXPECT_EQ(read.changed, whole.changed);
        EXPECT_EQ(read.revision, whole.revision);
        EXPECT_EQ(read.user, whole.user);
        ASSERT_EQ(read.data.has_value(), whole.data.has_value());
        EXPECT_EQ(QStringList(read.recordTexts.keys()), c.textModules);
        if (!whole.data)
            continue;
        QJsonObject expected;
        for (auto it = whole.data->cbegin(); it != whole.data->cend(); ++it)
            expected.insert(it.key(), it.value());
        EXPECT_EQ(modulesOf(read), expected);
        for (const QList<QByteArrayView> &texts : read.recordTexts)
            for (const QByteArrayView text : texts)
                EXPECT_EQ(text.toByteArray(), json::compacted(text));
    }
}

// What the reading here does not take in is read whole, which fails as it
// always did.
TEST(SyncReply, MalformedRepliesFailAsTheWholeRead)
{
    const QByteArray bodies[] = {
        "",
        "[]",
        reply(R"({"tasks":[{"id":"t1"}]})").chopped(1),
        reply(R"({"tasks":[{"id":"t1"}]})") + "x",
        reply(R"({"tasks":[{"id":"t1"]})"),
        reply(R"({"tasks":[{"id":"t1}]})"),
        reply(R"({"tasks" [{"id":"t1"}]})"),
        reply(R"({"tasks":[{"id":"t1"},]})"),
        reply(R"({"today":tru})"),
        reply(R"({"tasks":[{"id":"t1"}]})").replace("\"revision\":\"r1\",", ""),
        reply(R"([{"id":"t1"}])"),
    };
    for (const QByteArray &body : bodies) {
        SCOPED_TRACE(body.toStdString());
        const std::string expected = errorOf(body, true);
        EXPECT_NE(expected, "no error");
        EXPECT_EQ(errorOf(body, false), expected);
    }
}

// A member read from a record's text is what the parsed record holds, read
// without parsing when it is a plain string or a word.
TEST(StoredRecord, ReadsMembersAsTheParsedRecord)
{
    const QByteArray text = R"({"id":"t1","name":"Süd ☘","note":"a\"b","n":2.5,"big":12345678901234,"yes":true,)"
                            R"("no":false,"none":null,"list":[1,{"a":"]"}],"obj":{"id":"inner"},"":"empty key"})";
    const StoredRecord stored = StoredRecord::fromText(text);
    const Record parsed = json::parseObject(text);
    for (const QString &key : parsed.keys() + QStringList{"missing", "Id", "inner"}) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(stored.value(key), parsed.value(key));
        EXPECT_EQ(stored.value(key).type(), parsed.value(key).type());
    }
    EXPECT_EQ(recordTitle(stored), recordTitle(parsed));
    EXPECT_EQ(stored.record(), parsed);

    const quint64 before = StoredRecord::parseCount();
    for (const char *key : {"id", "name", "yes", "no", "none", "missing"})
        stored.value(QString::fromLatin1(key));
    EXPECT_EQ(StoredRecord::parseCount(), before);
    stored.value(u"n");
    EXPECT_EQ(StoredRecord::parseCount(), before + 1);

    // Several members at once read as each alone: in one pass while all are
    // plain, from one parse otherwise (a number, a repeated key).
    const auto readTogether = [](const StoredRecord &record, const Record &expected,
                                 std::initializer_list<QStringView> keys, quint64 parses) {
        const quint64 start = StoredRecord::parseCount();
        const QVarLengthArray<JSONValue, 4> read = record.values(keys);
        EXPECT_EQ(StoredRecord::parseCount(), start + parses);
        ASSERT_EQ(read.size(), qsizetype(keys.size()));
        qsizetype index = 0;
        for (const QStringView key : keys) {
            SCOPED_TRACE(key.toString().toStdString());
            EXPECT_EQ(read.at(index), expected.value(key));
            EXPECT_EQ(read.at(index++).type(), expected.value(key).type());
        }
    };
    readTogether(stored, parsed, {u"name", u"missing", u"yes", u"id", u"none"}, 0);
    readTogether(stored, parsed, {u"id", u"n"}, 1);
    const QByteArray repeated = R"({"a":"1","b":"x","a":"2"})";
    readTogether(StoredRecord::fromText(repeated), json::parseObject(repeated), {u"b", u"a"}, 1);
    EXPECT_EQ(stored.texts({u"id", u"yes", u"n"}),
              (QVarLengthArray<QString, 4>{"t1", json::text(parsed.value("yes")), json::text(parsed.value("n"))}));

    const StoredRecord copy = stored;
    EXPECT_TRUE(copy.isSameAs(stored));
    EXPECT_FALSE(StoredRecord::fromText(QByteArray(text.constData(), text.size())).isSameAs(stored));
    EXPECT_TRUE(StoredRecord(parsed).isSameAs(StoredRecord(json::parseObject(text))));
}

// Texts held from an earlier read only spare reading records through: the
// reply reads the same whichever texts are held, in whatever places.
TEST(SyncReply, HeldTextsReadTheSameRecords)
{
    const QByteArray body = reply(R"({"tasks":[{"id":"a","n":1},{"id":"b","s":"x]}\""},{"id":"c"}],"sites":[{"id":"p"}]})");
    const SyncResponse plain = SyncResponse::fromReply(body);
    ASSERT_EQ(plain.recordTexts.value("tasks").size(), 3);
    const SyncResponse::HeldTexts helds[] = {
        {{"tasks", {R"({"id":"a","n":1})", R"({"id":"b","s":"x]}\""})", R"({"id":"c"})"}}},
        {{"tasks", {R"({"id":"b","s":"x]}\""})", R"({"id":"a","n":1})"}}},
        {{"tasks", {R"({"id":"a","n":2})", R"({"id":"b"})", R"({"id":"c","n":1})", R"({"id":"d"})"}}},
        {{"tasks", {R"({"id":"a","n":1})"}}, {"sites", {R"({"id":"p"})", R"({"id":"q"})"}}, {"other", {R"({})"}}},
    };
    for (const SyncResponse::HeldTexts &held : helds) {
        const SyncResponse read = SyncResponse::fromReply(body, held);
        EXPECT_EQ(read.recordTexts, plain.recordTexts);
        EXPECT_EQ(read.data, plain.data);
    }
}

namespace {

// `levels` arrays, one in another.
QByteArray nested(int levels)
{
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

// What a reply reads as: the parts fromJSON takes and every module, records
// parsed; "refused" when the read, or parsing a record's text (which the
// workspace does when it takes the record in), fails.
QByteArray readAs(const QByteArray &body, bool whole, const SyncResponse::HeldTexts &held = {})
{
    try {
        const SyncResponse read = whole ? SyncResponse::fromJSON(json::parseObject(body)) : SyncResponse::fromReply(body, held);
        const Record parts{{"changed", read.changed}, {"revision", read.revision}, {"user", read.user.toJSON()},
                           {"data", read.data ? JSONValue(modulesOf(read)) : JSONValue()}};
        return json::sorted(parts);
    } catch (const TarvelError &) {
        return "refused";
    }
}

} // namespace

// The fast reading of a reply takes exactly what the parser takes, and
// refuses what it refuses, whatever the keys hold and however deep the
// values nest (a record stands in three levels: the reply, "data", its list).
TEST(SyncReply, AgreesWithTheParserOnEveryInput)
{
    // A reply with one more member beside the usual ones.
    const auto besides = [](const QByteArray &extra) {
        return QByteArray(R"({"changed":true,)") + extra + R"(,"revision":"r1","user":)" + member
               + R"(,"data":{"tasks":[{"id":"t1"}]}})";
    };
    const QByteArray deepRecord = "{\"id\":\"deep\",\"n\":" + nested(1021) + "}"; // 1022 levels
    const QByteArray deepestRecord = "{\"id\":\"deep\",\"n\":" + nested(1020) + "}";
    struct Case {
        const char *name;
        QByteArray body;
        bool refused;
    };
    const Case cases[] = {
        // Escaped keys: read whole, the escape decoded.
        {"an escaped reply key", QByteArray(reply(R"({"tasks":[]})")).replace("\"revision\"", "\"r\\u0065vision\""), false},
        {"an escaped module name", reply(R"({"t\u0061sks":[{"id":"t1"}],"tasks":[{"id":"t2"}]})"), false},
        {"escaped keys in a record", reply(R"({"tasks":[{"st\u0061tus":"Done","project\u005fid":"p1","id":"t1"}]})"), false},
        // Repeated keys: the parser takes the last.
        {"a repeated reply key", QByteArray(reply(R"({"tasks":[]})")).replace("\"revision\":\"r1\"", "\"revision\":\"r0\",\"revision\":\"r1\""), false},
        {"a repeated module", reply(R"({"tasks":[{"id":"a"}],"tasks":[{"id":"b"}]})"), false},
        {"a repeated key in a record", reply(R"({"tasks":[{"id":"a","status":"Open","status":"Done"}]})"), false},
        // Member names that are not UTF-8, and some that are.
        {"a reply key that is not UTF-8", besides("\"x\xff\":1"), true},
        {"a module name that is not UTF-8", reply("{\"t\xc3\":[{\"id\":\"a\"}]}"), true},
        {"an overlong module name", reply("{\"\xc0\xaf\":[{\"id\":\"a\"}]}"), true},
        {"a surrogate as a module name", reply("{\"\xed\xa0\x80\":1}"), true},
        {"a module name cut in a character", reply("{\"\xe2\x82\":[]}"), true},
        {"a record key that is not UTF-8", reply("{\"tasks\":[{\"id\":\"a\",\"\xfe\":1}]}"), true},
        {"a record value that is not UTF-8", reply("{\"tasks\":[{\"id\":\"a\x80\"}]}"), true},
        {"unicode module names", reply("{\"t\xc3\xa2" "ches\":[{\"id\":\"a\"}],\"\xef\xbf\xbe\":[],\"\xf0\x9f\x8c\xb3\":2}"), false},
        {"a control character and a nul in a name", reply(QByteArray("{\"a\x01\":1,\"b") + '\0' + "\":[{\"id\":\"x\"}]}"), false},
        // Nesting: 1024 levels in all, and one more.
        {"a record nested to the limit", reply("{\"tasks\":[" + deepestRecord + "]}"), false},
        {"a record nested past it", reply("{\"tasks\":[" + deepRecord + "]}"), true},
        {"a module value nested to the limit", reply("{\"grid\":" + nested(1022) + "}"), false},
        {"a module value nested past it", reply("{\"grid\":" + nested(1023) + "}"), true},
        {"a reply member nested to the limit", besides("\"x\":" + nested(1023)), false},
        {"a reply member nested past it", besides("\"x\":" + nested(1024)), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray whole = readAs(c.body, true);
        EXPECT_EQ(whole == "refused", c.refused) << whole.left(200).toStdString();
        EXPECT_EQ(readAs(c.body, false), whole);
    }

    // A record held from before is not read through again, unless it is
    // long enough to nest deeper than a reply takes.
    const QByteArray body = reply("{\"tasks\":[" + deepRecord + "," + deepestRecord + "]}");
    EXPECT_EQ(readAs(body, false, {{"tasks", {deepRecord, deepestRecord}}}), "refused");
    const QByteArray fine = reply("{\"tasks\":[" + deepestRecord + "]}");
    EXPECT_EQ(readAs(fine, false, {{"tasks", {deepestRecord}}}), readAs(fine, true));
}

// The fast readers of a stored record read exactly what the parsed record
// holds, on any text that parses: escaped and repeated keys, unicode keys,
// deep values.
TEST(StoredRecord, AgreesWithTheParser)
{
    const QByteArray texts[] = {
        R"({"st\u0061tus":"Done","project\u005fid":"p1","id":"t1","name":"Bed"})",
        R"({"status":"Open","st\u0061tus":"Done","id":"t1"})",
        R"({"st\u0061tus":"Done","status":"Open"})",
        R"({"status":"Open","status":"Done","id":"a","id":"b"})",
        R"({"\u0000":"nul","a\u0000":"b","id":"x"})",
        "{\"st\xc3\xa4tus\":\"x\",\"status\":\"y\",\"\xef\xbf\xbe\":\"z\"}",
        R"({"statuses":"x","tatus":"y","status":"z","project_id":null,"id":true})",
        R"({"status":"D\u006fne","project_id":"p\"1","id":"\\"})",
        R"({"id":"t1","deep":)" + nested(1023) + R"(,"status":"Open","project_id":"p1"})",
        R"({"list":[{"status":"inner"}],"obj":{"status":"inner","id":"i"},"status":"outer"})",
        R"({})",
    };
    const QStringList keys{"status", "project_id", "id", "name", "deep", "", "st\u00e4tus", QString(QChar(0)), "\ufffe"};
    for (const QByteArray &text : texts) {
        SCOPED_TRACE(text.left(120).toStdString());
        const Record parsed = json::parseObject(text);
        const StoredRecord stored = StoredRecord::fromText(text);
        for (const QString &key : keys) {
            SCOPED_TRACE(key.toStdString());
            EXPECT_EQ(stored.value(key), parsed.value(key));
            EXPECT_EQ(stored.value(key).type(), parsed.value(key).type());
            EXPECT_EQ(fieldText(stored, key), fieldText(parsed, key));
        }
        const QVarLengthArray<JSONValue, 4> together = stored.values({u"status", u"project_id", u"id"});
        EXPECT_EQ(together, (QVarLengthArray<JSONValue, 4>{parsed.value("status"), parsed.value("project_id"), parsed.value("id")}));
        const QVarLengthArray<QString, 4> read = stored.texts({u"id", u"status"});
        EXPECT_EQ(read, (QVarLengthArray<QString, 4>{fieldText(parsed, "id"), fieldText(parsed, "status")}));
        EXPECT_EQ(recordTitle(stored), recordTitle(parsed));
    }
}
// What is told of record texts without parsing them always agrees with the
// parser: a text taken as plainly an object's parses as one, and two texts
// taken as plainly different parse to different records. Texts the parser
// refuses, or that need it to tell, are never taken so.
TEST(StoredRecord, TellsPlainTextsAsTheParserDoes)
{
    struct Text {
        const char *text;
        bool plain;
    };
    const Text texts[] = {
        {R"({"id":"t1","name":"Mulch bed","n":-0.5,"m":10,"z":0,"yes":true,"no":false,"none":null})", true},
        {R"({})", true},
        {R"({"a":"x","list":[1]})", false},
        {R"({"a":{"b":1}})", false},
        {R"({"a":"say \"hi\""})", false},
        {R"({"a":"1","a":"2"})", false},
        {R"({"a":"Süd m² ☘ 😀","ü":1})", true},
        {"{\"a\":\"\xff\"}", false},
        {"{\"a\":\"\xc3\"}", false},
        {"{\"a\":\"\xc0\xaf\"}", false},
        {"{\"a\":\"\xed\xa0\x80\"}", false},
        {"{\"a\":\"\xf4\x90\x80\x80\"}", false},
        {R"({"a":tru})", false},
        {R"({"a":nul})", false},
        {R"({"a":01})", false},
        {R"({"a":1.})", false},
        {R"({"a":.5})", false},
        {R"({"a":-})", false},
        {R"({"a":1e999})", false},
        {R"({"a":1e3})", false},
        {"{\"a\":\"x\ny\"}", false},
        {"{\"a\":\"x\ty\"}", false},
        {R"({"a":"x",})", false},
        {R"(["a"])", false},
    };
    for (const Text &t : texts) {
        SCOPED_TRACE(t.text);
        EXPECT_EQ(StoredRecord::isPlainObjectText(t.text), t.plain);
        if (t.plain) {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(t.text, &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError);
            EXPECT_TRUE(document.isObject());
        }
    }

    struct Pair {
        const char *a;
        const char *b;
        bool differ; // plainly
    };
    const Pair pairs[] = {
        {R"({"id":"a","s":"Open"})", R"({"id":"a","s":"Done"})", true},
        {R"({"id":"a","s":"Open"})", R"({"s":"Open","id":"a"})", false},
        {R"({"id":"a"})", R"({"id":"a","s":"Open"})", true},
        {R"({"id":"a","t":"x"})", R"({"id":"a","s":"x"})", true},
        {R"({"id":"a","n":1})", R"({"id":"a","n":1.0})", false},
        {R"({"id":"a","n":1})", R"({"id":"a","n":"1"})", true},
        {R"({"id":"a","s":"x"})", R"({"id":"a","s":"\u0078"})", false},
        {R"({"id":"a","b":true})", R"({"id":"a","b":false})", true},
        {R"({"id":"a","b":null})", R"({"id":"a","b":false})", true},
        {R"({"id":"a","l":[1, 2]})", R"({"id":"a","l":[1,2]})", false},
        {R"({"id":"a","l":[1]})", R"({"id":"a","l":{"x":1}})", true},
        {R"({"id":"a","s":"1","s":"2"})", R"({"id":"a","s":"3"})", false},
    };
    for (const Pair &p : pairs) {
        SCOPED_TRACE(std::string(p.a) + " / " + p.b);
        const StoredRecord a = StoredRecord::fromText(p.a);
        const StoredRecord b = StoredRecord::fromText(p.b);
        EXPECT_EQ(StoredRecord::plainlyDiffer(a, b), p.differ);
        EXPECT_EQ(StoredRecord::plainlyDiffer(b, a), p.differ);
        if (p.differ) {
            EXPECT_NE(a.record(), b.record());
        }
    }
}

// Records parsed together read as each parsed alone, and each counts as one
// parse; a record held parsed is given as it is.
TEST(StoredRecord, RecordsParsedTogetherReadAsEachAlone)
{
    const QList<StoredRecord> stored = {
        StoredRecord::fromText(R"({"id":"a","n":2.5,"l":[1,{"x":"]"}]})"),
        StoredRecord(Record{{"id", "given"}}),
        StoredRecord::fromText(R"({"id":"b","s":"say \"hi\" ☘"})"),
        StoredRecord::fromText(R"({})"),
    };
    const quint64 before = StoredRecord::parseCount();
    const QList<Record> together = StoredRecord::records(stored);
    EXPECT_EQ(StoredRecord::parseCount() - before, 3u);
    ASSERT_EQ(together.size(), stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i)
        EXPECT_EQ(together.at(i), stored.at(i).record()) << i;
    EXPECT_EQ(StoredRecord::records({}), QList<Record>());
}

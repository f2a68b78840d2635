/*
 * Pins how mergeSiteData folds the data objects of several sites into one. Table cases go as JSON
 * text through object(), and the result is compared with the expected object as json::sorted text.
 * An array whose first element has an identity ("id", or "ref" for diary_safety_options) is joined
 * to the earlier records, and the first copy of an identity stays. Other values come from the last
 * site that has them, except that an empty array leaves earlier records in place. A last test
 * checks count and order over many overlapping sites.
 */
#include "workspace/site_merge.h"

#include <gtest/gtest.h>

namespace {

QJsonObject object(const char *text)
{
    return json::parseObject(QByteArray(text));
}

struct MergeCase {
    const char *name;
    std::vector<const char *> sites; // each site's "data"
    const char *expected;
};

void PrintTo(const MergeCase &c, std::ostream *os) { *os << c.name; }

class SiteMergeTest : public testing::TestWithParam<MergeCase> {};

TEST_P(SiteMergeTest, MergesSitesInOrder)
{
    QList<QJsonObject> data;
    for (const char *site : GetParam().sites)
        data.append(object(site));
    const QJsonObject merged = mergeSiteData(data);
    EXPECT_EQ(json::sorted(merged), json::sorted(object(GetParam().expected)))
        << json::sorted(merged).toStdString();
}

// Identity depends on the JSON type: 12 and 12.0 are one record while "12" is another. A missing
// id and a null id count as the same identity, so of three such records in one site the first
// stays.
const MergeCase mergeCases[] = {
    {"RecordsJoinByIdFirstWins",
     {R"({"tasks":[{"id":1,"n":"a"},{"id":2,"n":"first"}]})", R"({"tasks":[{"id":2,"n":"second"},{"id":3}]})"},
     R"({"tasks":[{"id":1,"n":"a"},{"id":2,"n":"first"},{"id":3}]})"},
    {"SafetyOptionsJoinByRef",
     {R"({"diary_safety_options":[{"ref":"r1","id":1}]})", R"({"diary_safety_options":[{"ref":"r1","id":2},{"ref":"r2","id":1}]})"},
     R"({"diary_safety_options":[{"ref":"r1","id":1},{"ref":"r2","id":1}]})"},
    {"NumberAndStringIdsDiffer",
     {R"({"tasks":[{"id":12}]})", R"({"tasks":[{"id":"12"},{"id":12.0}]})"},
     R"({"tasks":[{"id":12},{"id":"12"}]})"},
    {"MissingAndNullIdentityAreOne",
     {R"({"tasks":[{"id":1},{"n":"no id"},{"id":null},{"n":"again"}]})"},
     R"({"tasks":[{"id":1},{"n":"no id"}]})"},
    {"DuplicatesWithinOneSiteDropped",
     {R"({"tasks":[{"id":"a"},{"id":"a","n":2}]})"},
     R"({"tasks":[{"id":"a"}]})"},
    {"PlainValueTakenFromLastSite",
     {R"({"today":"2024-01-01","settings":{"a":1}})", R"({"today":"2024-01-02"})"},
     R"({"today":"2024-01-02","settings":{"a":1}})"},
    {"EmptyArrayKeepsEarlierRecords",
     {R"({"tasks":[{"id":1}]})", R"({"tasks":[]})"},
     R"({"tasks":[{"id":1}]})"},
    {"EmptyArrayReplacesPlainArray",
     {R"({"tags":["a","b"]})", R"({"tags":[]})"},
     R"({"tags":[]})"},
    {"PlainArrayReplacesRecords",
     {R"({"tasks":[{"id":1}]})", R"({"tasks":["x"]})"},
     R"({"tasks":["x"]})"},
    {"RecordsAppendToPlainArray",
     {R"({"tasks":["x"]})", R"({"tasks":[{"id":1},{"n":"no id"}]})"},
     R"({"tasks":["x",{"id":1}]})"},
    {"ArrayWhoseFirstLacksIdIsPlain",
     {R"({"tasks":[{"id":1}]})", R"({"tasks":[{"n":1},{"id":2}]})"},
     R"({"tasks":[{"n":1},{"id":2}]})"},
    {"NoSites", {}, R"({})"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SiteMergeTest, testing::ValuesIn(mergeCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SiteMerge, ManySitesOfManyRecordsStayLinear)
{
    // Twenty sites of 2,000 records each, half of them shared with the next site.
    QList<QJsonObject> data;
    for (int site = 0; site < 20; ++site) {
        QJsonArray tasks;
        for (int i = 0; i < 2000; ++i)
            tasks.append(QJsonObject{{"id", site * 1000 + i}});
        data.append(QJsonObject{{"tasks", tasks}});
    }
    const QJsonArray merged = mergeSiteData(data).value("tasks").toArray();
    // Site s holds ids s*1000 to s*1000+1999, so the twenty sites cover 0 to 20999 without a gap:
    // 40,000 records go in and 21,000 distinct ones come out. New records are appended in site
    // order, which puts 20999 last.
    ASSERT_EQ(merged.size(), 21000);
    EXPECT_EQ(merged.last().toObject().value("id").toInt(), 20999);
}

} // namespace

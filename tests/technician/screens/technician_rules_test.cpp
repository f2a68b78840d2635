// The rules the technician screens derive their lists and lines from.

#include "foundation/model/dates.h"
#include "technician/screens/saved_work.h"
#include "technician/screens/technician_rules.h"
#include "technician/screens/technician_site_page.h"

#include <gtest/gtest.h>

namespace {

// Each fixture is written as the JSON of a whole profile, so a test shows exactly which fields a
// rule reads, and the rules do their own filtering of foreign or malformed entries.
JSONValue profile(const char *jsonText) { return json::parseObject(QByteArray(jsonText)); }

// Reduces records to their ids in list order, duplicates included, so one comparison checks both
// which records a rule selected and how it sorted them.
QStringList ids(const QList<Record> &records)
{
    QStringList list;
    for (const Record &record : records)
        list.append(recordID(record));
    return list;
}

// The rules take the day as an argument, so a fixed one keeps the results independent of the
// clock. The dates in the fixtures are chosen around it: 1 March is past and 3 March is ahead.
const QString today = QStringLiteral("2026-03-02");

} // namespace

// The sort keys are start time, then site name, then id. "d" leads at 06:30 although Zamia is last
// by name; the other three start at 07:00, so Bold Park ("c") precedes Kings Park, whose two
// visits fall back to their ids, "a" before "b", against their order in the profile.
TEST(TechnicianToday, VisitsAreTodaysShiftsByStartSiteAndId)
{
    // The date must be text equal to the day. "f" carries a time after its date and "g" is a
    // number; with a 05:00 start either would head the list if it were let through.
    const JSONValue p = profile(R"({"shifts":[
        {"id":"b","date":"2026-03-02","start_time":"07:00","project_name":"Kings Park"},
        {"id":"a","date":"2026-03-02","start_time":"07:00","project_name":"Kings Park"},
        {"id":"c","date":"2026-03-02","start_time":"07:00","project_name":"Bold Park"},
        {"id":"d","date":"2026-03-02","start_time":"06:30","project_name":"Zamia"},
        {"id":"e","date":"2026-03-01","start_time":"06:00"},
        {"id":"f","date":"2026-03-02T07:00","start_time":"05:00"},
        {"id":"g","date":20260302,"start_time":"05:00"},
        "not an object"]})");
    EXPECT_EQ(ids(technician::todayVisits(p, today)), QStringList({"d", "c", "a", "b"}));
    // An absent profile gives an empty list, so callers need no check of their own before asking.
    EXPECT_TRUE(technician::todayVisits(JSONValue(QJsonValue::Undefined), today).isEmpty());
}

TEST(TechnicianToday, WorkIsOpenTasksDueByTodayOrNamedByAVisit)
{
    // "tomorrow-visit" and "tomorrow" share a due date, and only the first is named by the visit's
    // task_id, so only it is selected. "done" is long overdue yet left out because it is
    // completed, while "Blocked" and "Open" both count as open.
    const JSONValue p = profile(R"({
        "shifts":[{"id":"v","date":"2026-03-02","task_id":"tomorrow-visit"}],
        "tasks":[
          {"id":"tomorrow-visit","project_id":"s2","project_name":"Site two","name":"A","due_date":"2026-03-03","status":"Outstanding"},
          {"id":"tomorrow","project_id":"s1","name":"B","due_date":"2026-03-03","status":"Outstanding"},
          {"id":"yesterday","project_id":"s1","project_name":"Site one","name":"C","due_date":"2026-03-01","status":"Blocked"},
          {"id":"today","project_id":"s2","name":"D","due_date":"2026-03-02","status":"Outstanding"},
          {"id":"undated","project_id":"s3","name":"E","status":"Open"},
          {"id":"done","project_id":"s1","name":"F","due_date":"2026-02-01","status":"Completed"},
          {"id":"no-site","name":"G","due_date":"2026-03-02","status":"Outstanding"}]})");
    const QList<Record> work = technician::workForToday(p, today);
    // Sorted by due date, with a missing date ahead of every real one. The work.at() indexes
    // further down rely on this order.
    EXPECT_EQ(ids(work), QStringList({"undated", "yesterday", "today", "no-site", "tomorrow-visit"}));
    // Sections follow each site's earliest task; a task without a site forms its own.
    EXPECT_EQ(technician::workSites(work), QStringList({"s3", "s1", "s2", ""}));
    EXPECT_EQ(technician::workSectionTitle(work, "s1"), "Work for today · Site one");
    // A site that has work but no project_name leaves the title empty after its separator; the
    // word "Site" stands in only when no task in the list belongs to the site, as in the next
    // case.
    EXPECT_EQ(technician::workSectionTitle(work, "s3"), "Work for today · ");
    EXPECT_EQ(technician::workSectionTitle(work, "elsewhere"), "Work for today · Site");

    // A task without a due date counts as overdue and shows a dash for the date.
    EXPECT_EQ(technician::dueLine(work.at(0), today), "Overdue · — · Open");
    EXPECT_EQ(technician::dueLine(work.at(1), today), "Overdue · 1 Mar 2026 · Blocked");
    // Due on the day itself is not yet overdue; that starts the day after.
    EXPECT_EQ(technician::dueLine(work.at(2), today), "Due 2 Mar 2026 · Outstanding");
    EXPECT_EQ(technician::dueLine(work.at(4), today), "Due 3 Mar 2026 · Outstanding");
}

// Optional parts are joined so that no stray separator is left behind. A reason follows a name
// with a colon, but with no name it follows the kind with a dot: "Permit · Expired". The due date
// is the exception, as its absence is shown by a dash. Only a demo value of 1 marks a site as a
// demo; 2 does not.
TEST(TechnicianTexts, AMissingValueTakesItsSeparatorWithIt)
{
    const struct {
        QString shown;
        const char *expected;
    } cases[] = {
        {technician::dueLine(json::parseObject(R"({"due_date":"2026-03-03","status":"Open"})"), today), "Due 3 Mar 2026 · Open"},
        {technician::dueLine(json::parseObject(R"({"due_date":"2026-03-03"})"), today), "Due 3 Mar 2026"},
        {technician::dueLine(json::parseObject(R"({})"), today), "Overdue · —"},
        {technician::pendingItemText(json::parseObject(R"({"kind":"Induction","name":"Site induction","reason":"Not confirmed"})")),
         "Induction · Site induction: Not confirmed"},
        {technician::pendingItemText(json::parseObject(R"({"kind":"Induction","name":"Site induction"})")), "Induction · Site induction"},
        {technician::pendingItemText(json::parseObject(R"({"name":"Site induction","reason":"Expired"})")), "Site induction: Expired"},
        {technician::pendingItemText(json::parseObject(R"({"kind":"Permit","reason":"Expired"})")), "Permit · Expired"},
        {technician::pendingItemText(json::parseObject(R"({})")), ""},
        {technician::visitSiteName(json::parseObject(R"({"project_name":"Verge","demo":1})")), "Verge · Demo"},
        {technician::visitSiteName(json::parseObject(R"({"demo":1})")), "Demo"},
        {technician::visitSiteName(json::parseObject(R"({"project_name":"Verge","demo":2})")), "Verge"},
    };
    // The texts were already computed while the table was built, so the expected text is printed
    // on failure to tell the cases apart.
    for (const auto &c : cases)
        EXPECT_EQ(c.shown, QString::fromUtf8(c.expected)) << c.expected;
}

TEST(TechnicianToday, StartTaskCommandCarriesSiteTaskAndVersionAsText)
{
    // The numeric id must come out as the text "42", and the name must not be sent. The task's
    // updated_at travels as expected_updated_at.
    const Record task = json::parseObject(R"({"id":42,"project_id":"p-1","updated_at":"2026-03-01T02:00:00Z","name":"Edge"})");
    EXPECT_EQ(json::sorted(technician::startTaskRecord(task)),
              R"({"expected_updated_at":"2026-03-01T02:00:00Z","project_id":"p-1","task_id":"42"})");
    // Missing fields are sent as empty strings; the three keys are present whatever the task
    // holds.
    EXPECT_EQ(json::sorted(technician::startTaskRecord(Record())), R"({"expected_updated_at":"","project_id":"","task_id":""})");
}

TEST(TechnicianSites, SiteAccessDueWorkPlansAndDiaries)
{
    // Site 42 has a numeric id but is looked up by text, and the bare "x" must be passed over on
    // the way to it.
    const JSONValue p = profile(R"({
        "field":{"sites":["x",{"id":42,"name":"Numbered"},{"id":"p-1","name":"Kings Park","supervisor":"Sienna"}],
                 "diaries":[{"id":"d1","project_id":"p-1"},{"id":"d2","project_id":"p-2"}],
                 "map_areas":[{"id":"a1","map_id":"m1"},{"id":"a2","map_id":"m2"},{"id":"a3","map_id":"m1"}]},
        "tasks":[{"id":"late","project_id":"p-1","due_date":"2026-03-01","status":"Open"},
                 {"id":"now","project_id":"p-1","due_date":"2026-03-02","status":"Outstanding"},
                 {"id":"undated","project_id":"p-1","status":""},
                 {"id":"later","project_id":"p-1","due_date":"2026-03-03","status":"Open"},
                 {"id":"done","project_id":"p-1","due_date":"2026-03-01","status":"Completed"},
                 {"id":"other","project_id":"p-2","due_date":"2026-03-01","status":"Open"}]})");
    EXPECT_TRUE(technician::assignedSite(p, "42").has_value());
    EXPECT_FALSE(technician::assignedSite(p, "p-9").has_value());
    EXPECT_FALSE(technician::assignedSite(p, "").has_value());
    // Only sites under "field" grant access; a list at the top level of the profile is ignored.
    EXPECT_FALSE(technician::assignedSite(profile(R"({"sites":[{"id":"p-1"}]})"), "p-1").has_value());
    // Due work here keeps the profile's order, so "undated" comes last, unlike in the list for
    // today where it leads. Its empty status still counts as open.
    EXPECT_EQ(ids(technician::dueTasks(p, "p-1", today)), QStringList({"late", "now", "undated"}));
    // The full list of a site keeps later and completed tasks too; only the project decides.
    EXPECT_EQ(ids(technician::siteTasks(p, "p-1")), QStringList({"late", "now", "undated", "later", "done"}));
    EXPECT_EQ(ids(technician::siteDiaries(p, "p-1")), QStringList({"d1"}));
    EXPECT_EQ(ids(technician::planAreas(p, "m1")), QStringList({"a1", "a3"}));

    EXPECT_EQ(technician::planLine(0), "No site plan uploaded");
    EXPECT_EQ(technician::planLine(1), "1 site plan · maps & handover");
    EXPECT_EQ(technician::planLine(2), "2 site plans · maps & handover");
}

TEST(TechnicianSites, NewDiariesGetTheirOwnIdsAndTheVisitsSupervisor)
{
    const JSONValue p = profile(R"({"field":{"sites":[{"id":"p-1","supervisor":"Sienna Cole"}]}})");
    const Record visit = json::parseObject(R"({"id":"v1","project_id":"p-1","start_time":"07:00"})");
    // Two calls with identical input, to show that the id is made anew for each diary and not
    // derived from the visit.
    const Record first = technician::visitDiaryRecord(p, visit, today);
    const Record second = technician::visitDiaryRecord(p, visit, today);
    EXPECT_NE(recordID(first), recordID(second));
    // 36 characters is the length of a UUID written with hyphens and without braces: 32 digits and
    // 4 hyphens. The letters must be upper case.
    EXPECT_EQ(recordID(first).size(), 36);
    EXPECT_EQ(recordID(first), recordID(first).toUpper());
    EXPECT_EQ(fieldText(first, "supervisor"), "Sienna Cole");
    EXPECT_EQ(fieldText(first, "status"), "Draft");
    EXPECT_EQ(fieldText(first, "date"), today);
    EXPECT_EQ(first.value("_visit").toObject(), visit);
    const Record elsewhere = technician::visitDiaryRecord(p, json::parseObject(R"({"project_id":"p-9"})"), today);
    // For a site outside the profile the supervisor is present as an empty string. Comparing the
    // JSON value itself catches a missing key, which reading it as text could hide.
    EXPECT_EQ(elsewhere.value("supervisor"), QJsonValue(QString()));

    const Record site = technician::newDiaryRecord("p-1", today);
    // The exact key list shows that a diary started from a site, without a visit, carries neither
    // "supervisor" nor "_visit".
    EXPECT_EQ(site.keys(), QStringList({"date", "id", "project_id", "status"}));
    EXPECT_NE(recordID(site), recordID(technician::newDiaryRecord("p-1", today)));
}

TEST(TechnicianSites, DirectionsEncodeTheAddressStrictly)
{
    // Left unencoded, the "&" would end the daddr parameter and the "#" would start a fragment,
    // cutting the address short.
    EXPECT_EQ(technician::directionsLink("12 Fraser Ave & Lane #3, Perth?x=1").toString(QUrl::FullyEncoded),
              "https://maps.google.com/maps?daddr=12%20Fraser%20Ave%20%26%20Lane%20%233%2C%20Perth%3Fx%3D1");
}

TEST(TechnicianSavedWork, EntryTitlesByAction)
{
    // An empty date shows as a dash, whereas a photo without a caption keeps its bare prefix. Both
    // acknowledgement actions share one title.
    const struct {
        const char *action;
        const char *record;
        const char *title;
    } cases[] = {
        {"report_issue", R"({"name":"Broken tap"})", "Issue: Broken tap"},
        {"submit_timesheet", R"({"date":"2026-03-02"})", "Timesheet: 2 Mar 2026"},
        {"upload_photo", R"({})", "Photo: "},
        {"save_diary", R"({"date":""})", "Diary: —"},
        {"save_swms", R"({"title":"Chainsaw"})", "SWMS: Chainsaw"},
        {"acknowledge", R"({})", "SWMS acknowledgement"},
        {"acknowledge_swms", R"({})", "SWMS acknowledgement"},
        {"start_task", R"({})", "Task update"},
    };
    for (const auto &c : cases) {
        WorkerPendingCommand command;
        command.action = QString::fromLatin1(c.action);
        command.record = json::parseObject(c.record);
        EXPECT_EQ(technician::entryTitle(command), QString::fromUtf8(c.title)) << c.action;
    }
}

TEST(TechnicianSavedWork, UnconfirmedEntriesAndAccessWindow)
{
    const QDateTime now = QDateTime::fromString("2026-03-02T02:00:00Z", Qt::ISODate);
    WorkerOfflinePacket packet;
    packet.receivedAt = now.addSecs(30);
    packet.expiresAt = now.addSecs(3600);
    // Only "Confirmed" drops out; an entry that needs review still counts as unconfirmed, and the
    // order of the packet is kept.
    for (const char *state : {"Waiting to sync", "Confirmed", "Needs review"}) {
        WorkerPendingCommand command;
        command.id = QString::fromLatin1(state);
        command.state = QString::fromLatin1(state);
        packet.pending.append(command);
    }
    const QList<WorkerPendingCommand> open = technician::unconfirmed(packet);
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open.at(1).id, "Needs review");
    EXPECT_TRUE(technician::unconfirmed(std::nullopt).isEmpty());

    // Received 30 s ahead of the device clock still counts; expiry does not.
    EXPECT_TRUE(technician::accessWindowOpen(packet, now));
    // Moving the clock back 31 s puts the receipt 61 s ahead, beyond the tolerance for a slow
    // device clock.
    EXPECT_FALSE(technician::accessWindowOpen(packet, now.addSecs(-31)));
    // The end is exclusive: at the very moment of expiry the window is already closed.
    EXPECT_FALSE(technician::accessWindowOpen(packet, packet.expiresAt));
    EXPECT_FALSE(technician::accessWindowOpen(std::nullopt, now));
}

TEST(TechnicianLogin, InvitationModeOnlyFromTheFragment)
{
    EXPECT_TRUE(technician::isInvitationLink(QUrl("https://w.example/worker#invite=abc")));
    // The invite parameter need not come first in the fragment. The same parameter in the query,
    // as in the next case, does not count.
    EXPECT_TRUE(technician::isInvitationLink(QUrl("https://w.example/worker#x=1&invite=abc")));
    EXPECT_FALSE(technician::isInvitationLink(QUrl("https://w.example/worker?invite=abc")));
    EXPECT_FALSE(technician::isInvitationLink(QUrl("https://w.example/worker?site=p-1")));
    EXPECT_FALSE(technician::isInvitationLink(QUrl()));
}

TEST(TechnicianTabs, TabsInOrderAndByTitle)
{
    QStringList titles;
    for (const QVariant &tab : TechnicianTabsController::tabs())
        titles.append(TechnicianTabsController::titleOf(tab.toInt()));
    EXPECT_EQ(titles, QStringList({"Today", "Diaries", "Safety", "More"}));
    EXPECT_EQ(TechnicianTabsController::tabNamed("Safety"), TechnicianTabsController::Safety);
    // Titles are matched with their case, and an unknown one gives no tab instead of falling back
    // to the first.
    EXPECT_FALSE(TechnicianTabsController::tabNamed("today").has_value());
}

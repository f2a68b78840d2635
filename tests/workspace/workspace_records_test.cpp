/*
 * Checks what a workspace answers from the data it holds: lists of records, look-ups by id, values
 * as shown, and whether work may be written. The first tests set the user, data, connection and
 * downloads directly through the test access and run tables of cases over one workspace. The later
 * ones pass a series of syncs through one workspace, which keeps look-ups, record texts and parsed
 * records between them, and compare it with a fresh read. The steps of such a series depend on
 * their order, since each is judged against what the step before left.
 */
#include "workspace_fixture.h"

#include <QJsonDocument>

using fixture::object;
using fixture::site;
using fixture::user;
using Access = WorkspaceTestAccess;

namespace {

// A number id comes out as its text and a record without an id as an empty string, so the expected
// lists show both the order and the records without an id.
QStringList ids(const QList<Record> &records)
{
    QStringList out;
    for (const Record &record : records)
        out.append(json::text(record.value("id")));
    return out;
}

// Ids and project links are numbers in some records and text in others, because both must match.
// Project 9 links to project 7, and 12 and 7 have no link. The odd members are not lists, and the
// mixed one holds an entry that is not an object.
const char *siteData = R"({
    "projects": [{"id": 12, "name": "Twelve"}, {"id": "7", "name": "Seven"}, {"id": "8", "name": "Eight", "project_id": "8"},
                 {"id": "9", "name": "Nine", "project_id": "7"}],
    "tasks": [{"id": "t7", "project_id": "7"}, {"id": "t8", "project_id": 8}, {"id": "t12", "project_id": "12"},
              {"id": "tc", "title": "Company task"}],
    "employees": [{"id": "e1", "name": "Ana"}, {"id": "e2", "name": "Bo"}],
    "equipment": [{"id": "q1", "name": "Mower"}],
    "odd_number": 3, "odd_text": "x", "odd_object": {"id": 1},
    "mixed": [1, {"id": "a"}]
})";

using RecordsTest = WorkspaceTest;

TEST_F(RecordsTest, ModuleListsScopeAndCachedFilter)
{
    // One workspace serves all the cases, so each of them sets the cached state, the downloads and
    // the selection anew.
    Workspace &w = create();
    Access::setUser(w, user("manager"));
    Access::setData(w, object(siteData));

    struct Case {
        const char *name;
        bool cached;
        QList<OfflineSite> sites;
        QString selected;
        QString module;
        bool scoped;
        QStringList expected;
    };
    // Received at the present time of the clock, so its lease is running; its text id must match
    // the number id of project 12.
    const OfflineSite usable12 = site(QJsonValue("12"), clock, "manager");
    // Received nine hours before the clock, which the cases expect to be past the end of its
    // lease.
    const OfflineSite expired7 = site(QJsonValue("7"), clock.addSecs(-9 * 3600), "manager");
    // A scope keeps the records of the site and those without a link: for site 7 that is t7 and tc
    // among the tasks, and 12, 7 and 9 among the projects, where only 8 links elsewhere. Cached,
    // only sites with a usable download count; without one even company-wide records such as the
    // employees are left out, and with one they all show.
    const Case cases[] = {
        {"number member", false, {}, {}, "odd_number", false, {}},
        {"text member", false, {}, {}, "odd_text", false, {}},
        {"object member", false, {}, {}, "odd_object", false, {}},
        {"missing member", false, {}, {}, "nothing", false, {}},
        {"non-object element is an empty record", false, {}, {}, "mixed", false, {"", "a"}},
        {"online unscoped", false, {}, {}, "tasks", false, {"t7", "t8", "t12", "tc"}},
        {"scoped to 7", false, {}, "7", "tasks", true, {"t7", "tc"}},
        {"scoped flag off ignores selection", false, {}, "7", "tasks", false, {"t7", "t8", "t12", "tc"}},
        {"scoped sites keep those without project_id", false, {}, "7", "projects", true, {"12", "7", "9"}},
        {"cached without usable download: sites", true, {expired7}, {}, "projects", false, {}},
        {"cached without usable download: employees", true, {expired7}, {}, "employees", true, {}},
        {"cached number id matches text lease", true, {usable12, expired7}, {}, "projects", false, {"12"}},
        {"cached tasks of usable site and company", true, {usable12}, {}, "tasks", false, {"t12", "tc"}},
        {"cached company-wide records", true, {usable12}, {}, "employees", false, {"e1", "e2"}},
        {"cached and scoped", true, {usable12}, "12", "tasks", true, {"t12", "tc"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Access::setCached(w, c.cached);
        Access::setOfflineSites(w, c.sites);
        w.selectSite(c.selected);
        EXPECT_EQ(ids(w.records(c.module, c.scoped)), c.expected);
    }
}

// The site is written both on the submission and in its record, so the two agree. The id is given
// without the prefix under which the workspace shows it: "review" is looked up as "local:review".
LocalSubmission submission(const QString &id, const QString &entity, const QString &state, const QString &role,
                           const QString &project = QStringLiteral("7"))
{
    LocalSubmission s;
    s.id = id;
    s.entity = entity;
    s.state = state;
    s.role = role;
    s.project = project;
    s.record = QJsonObject{{"project_id", project}, {"title", "Pending " + id}};
    return s;
}

TEST_F(RecordsTest, PendingRecordsAndVisibility)
{
    Workspace &w = create();
    Access::setUser(w, user("supervisor"));
    QJsonObject data = object(siteData);
    // A record from the server under the same id as a waiting submission, to show which of the two
    // a look-up gives.
    data.insert("diaries", QJsonArray{QJsonObject{{"id", "local:synced"}, {"title", "From the server"}}});
    Access::setData(w, data);
    // Apart from the first, each submission differs in one point that decides the outcome: its
    // state, the role it was saved under, a record of the server with its id, or a site that is
    // not in the data.
    Access::setSubmissions(w, {
                                  submission("review", "diaries", "Needs review", "supervisor"),
                                  submission("done", "diaries", "Confirmed", "supervisor"),
                                  submission("old-role", "diaries", "Waiting for connection", "manager"),
                                  submission("synced", "diaries", "Saved on this device", "supervisor"),
                                  submission("gone", "diaries", "Saved on this device", "supervisor", "99"),
                              });

    struct Case {
        const char *module;
        const char *id;
        const char *title; // nullptr: none
    };
    // Confirmed work is no longer shown as pending, and work saved as a manager is not shown to a
    // supervisor. A look-up needs both the right module and the prefix, and for "local:synced" the
    // server's record comes before the one on the device.
    const Case cases[] = {
        {"diaries", "local:review", "Pending review"},
        {"diaries", "local:done", nullptr},
        {"tasks", "local:review", nullptr},
        {"diaries", "local:old-role", nullptr},
        {"diaries", "local:synced", "From the server"},
        {"diaries", "local:gone", nullptr}, // its site is not among the projects
        {"diaries", "review", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.module) + " " + c.id);
        const std::optional<Record> found = w.record(c.module, c.id);
        // Stops at a wrong presence, since the checks below read the record.
        ASSERT_EQ(found.has_value(), c.title != nullptr);
        if (!found)
            continue;
        EXPECT_EQ(found->value("title").toString(), c.title);
        EXPECT_EQ(found->value("id").toString(), c.id);
        // Only a record made from a submission carries the mark; on the server's record the member
        // is missing and reads as false.
        EXPECT_EQ(found->value("_pending").toBool(), QString(c.id) != "local:synced");
    }

    // While cached, a submission is visible only through a usable download of its site.
    Access::setCached(w, true);
    // A copy of the "review" submission, the first one set, so it stays valid while the state
    // around it changes.
    const LocalSubmission review = w.submissions().first();
    // A download of the right site and role that is past its lease, so only its age can hide the
    // submission.
    Access::setOfflineSites(w, {site(QJsonValue("7"), clock.addSecs(-9 * 3600), "supervisor")});
    EXPECT_FALSE(w.isSubmissionVisible(review));
    Access::setOfflineSites(w, {site(QJsonValue("7"), clock, "supervisor")});
    EXPECT_TRUE(w.isSubmissionVisible(review));
    // The usable download stays set, so the missing user alone decides.
    Access::setUser(w, std::nullopt);
    EXPECT_FALSE(w.isSubmissionVisible(review));
}

TEST_F(RecordsTest, DisplayValues)
{
    Workspace &w = create();
    Access::setUser(w, user("manager"));
    Access::setData(w, object(siteData));
    struct Case {
        const char *key;
        QJsonValue value;
        const char *expected;
    };
    // An id of another record is shown by that record's name, so q1 gives Mower and the number 12
    // gives Twelve; one that is not found gives Unavailable. The inspection id is shown as it
    // stands, even when empty, while the other empty values give a dash. True gives Yes, and a
    // date is written out with its month.
    const Case cases[] = {
        {"equipment_id", "q1", "Mower"},
        {"project_id", 12, "Twelve"},
        {"inspection_id", "", ""},
        {"inspection_id", "i9", "i9"},
        {"task_id", "", "—"},
        {"task_id", QJsonValue(), "—"},
        {"task_id", "t404", "Unavailable"},
        {"notes", "", "—"},
        {"quantity", 3, "3"},
        {"approved", true, "Yes"},
        {"start_date", "2024-03-05", "5 Mar 2024"},
        {"date_planted", "", "—"},
    };
    // The dash is not an ASCII character, so the expected text is read as UTF-8.
    for (const Case &c : cases)
        EXPECT_EQ(w.displayValue(c.key, c.value), QString::fromUtf8(c.expected)) << c.key;
}

TEST_F(RecordsTest, OfflineWriteRule)
{
    Workspace &w = create();
    Access::setUser(w, user("supervisor"));
    struct Case {
        const char *name;
        OfflineSite download;
        QString module;
        bool granted;
    };
    // A grant needs a write lease issued for the user's role, and projects are never granted. The
    // time of receipt may be up to 60 s ahead of the clock, but not 61. A lease of 3600 s still
    // holds at 3599 s and is over at 3600. A lease of three days is refused one day after its
    // receipt, and one of zero seconds at once.
    const Case cases[] = {
        {"write lease grants tasks", site(QJsonValue("7"), clock, "supervisor"), "tasks", true},
        {"never projects", site(QJsonValue("7"), clock, "supervisor"), "projects", false},
        {"read lease", site(QJsonValue("7"), clock, "supervisor", "read"), "diaries", false},
        {"issued for another role", site(QJsonValue("7"), clock, "manager"), "diaries", false},
        {"number site id matches", site(QJsonValue(7), clock, "supervisor"), "map_areas", true},
        {"received 59 s ahead", site(QJsonValue("7"), clock.addSecs(59), "supervisor"), "tasks", true},
        {"received 60 s ahead", site(QJsonValue("7"), clock.addSecs(60), "supervisor"), "tasks", true},
        {"received 61 s ahead", site(QJsonValue("7"), clock.addSecs(61), "supervisor"), "tasks", false},
        {"at its expiry", site(QJsonValue("7"), clock.addSecs(-3600), "supervisor", "write", 3600), "tasks", false},
        {"a second before expiry", site(QJsonValue("7"), clock.addSecs(-3599), "supervisor", "write", 3600), "tasks", true},
        {"lease longer than a day", site(QJsonValue("7"), clock.addSecs(-86400), "supervisor", "write", 3 * 86400), "tasks", false},
        {"zero lease", site(QJsonValue("7"), clock, "supervisor", "write", 0), "tasks", false},
    };
    for (const Case &c : cases) {
        // Replaces the download of the case before, so only this one can grant.
        Access::setOfflineSites(w, {c.download});
        EXPECT_EQ(w.canWriteOffline(c.module, "7"), c.granted) << c.name;
    }
    // The download is issued for the viewer role itself, so the refusal comes from the role and
    // not from a mismatch.
    Access::setOfflineSites(w, {site(QJsonValue("7"), clock, "viewer")});
    Access::setUser(w, user("viewer"));
    EXPECT_FALSE(w.canWriteOffline("tasks", "7")) << "viewers never write";
}

TEST_F(RecordsTest, WriteDecisionTable)
{
    Workspace &w = create();
    struct Case {
        bool online;
        const char *role;
        const char *module;
        bool grant; // a usable write download of the selected site for this role
        bool canWrite;
        bool canWriteModule;
    };
    // Online the download plays no part: a supervisor writes diaries without one. Offline it is
    // required. Being able to write does not open every module: a supervisor may write but not in
    // projects, nor an owner in employees, nor an admin offline in materials. A viewer is refused
    // in both states, even with a download.
    const Case cases[] = {
        {true, "viewer", "tasks", true, false, false},
        {true, "manager", "projects", false, true, true},
        {true, "supervisor", "projects", true, true, false},
        {true, "owner", "employees", true, true, false},
        {true, "supervisor", "diaries", false, true, true},
        {false, "viewer", "diaries", true, false, false},
        {false, "supervisor", "tasks", true, true, true},
        {false, "supervisor", "tasks", false, false, false},
        {false, "admin", "materials", true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.role) + " " + c.module + (c.online ? " online" : " offline"));
        Access::setUser(w, user(c.role));
        Access::setOnline(w, c.online);
        // Offline the general answer is about the selected site, so the site of the download has
        // to be selected.
        w.selectSite("7");
        // The download is issued for the role of the case, so a refusal never comes from a role
        // that differs.
        Access::setOfflineSites(w, c.grant ? QList<OfflineSite>{site(QJsonValue("7"), clock, c.role)} : QList<OfflineSite>{});
        EXPECT_EQ(w.canWrite(), c.canWrite);
        EXPECT_EQ(w.canWriteModule(c.module), c.canWriteModule);
    }
    // Offline without a selected site nothing matches.
    w.selectSite(QString());
    // The last case leaves an admin offline with a usable download, so only the selection is
    // missing here.
    EXPECT_FALSE(w.canWrite());
    Access::setUser(w, std::nullopt);
    // Back online, where no download is needed, so the missing user is the only reason left to
    // refuse.
    Access::setOnline(w, true);
    EXPECT_FALSE(w.canWriteModule("tasks"));
}

} // namespace

// Each sync is checked against a workspace that read the same data fresh: the
// records, the look-ups by id (kept per module across syncs) and whether the
// data was announced as changed.
TEST_F(RecordsTest, SyncsKeepLookupsAndListsAsAFreshReadHasThem)
{
    struct Step {
        const char *name;
        const char *data;
        bool changed;
    };
    // Each step is compared with the one before it. Numbers are compared by value, so 1 and 1.0
    // are no change, while the order of the records is part of the data. When an id moves, "b"
    // goes from the first place to the second and "c" takes the first: a look-up kept by place
    // would give the record of "c" for "b".
    const Step steps[] = {
        {"first read", R"({"tasks":[{"id":"a","n":1},{"id":"b","n":2}],"employees":[{"id":"e1","name":"Ana"}]})", true},
        {"the same data again", R"({"tasks":[{"id":"a","n":1},{"id":"b","n":2}],"employees":[{"id":"e1","name":"Ana"}]})", false},
        {"the same numbers written with a fraction",
         R"({"tasks":[{"id":"a","n":1.0},{"id":"b","n":2.0}],"employees":[{"id":"e1","name":"Ana"}]})", false},
        {"one record edited", R"({"tasks":[{"id":"a","n":1},{"id":"b","n":3}],"employees":[{"id":"e1","name":"Ana"}]})", true},
        {"records swapped", R"({"tasks":[{"id":"b","n":3},{"id":"a","n":1}],"employees":[{"id":"e1","name":"Ana"}]})", true},
        {"an id moved to another record",
         R"({"tasks":[{"id":"c","n":3},{"id":"b","n":1}],"employees":[{"id":"e1","name":"Ana"}]})", true},
        {"a repeated id: the first is found", R"({"tasks":[{"id":"c","n":3},{"id":"c","n":1}],"employees":[{"id":"e1","name":"Ana"}]})", true},
        {"another module only", R"({"tasks":[{"id":"c","n":3},{"id":"c","n":1}],"employees":[{"id":"e1","name":"Bo"}]})", true},
        {"a module gone, one added", R"({"employees":[{"id":"e1","name":"Bo"}],"diaries":[{"id":"a","n":5}]})", true},
        {"entries that are empty or not records",
         R"({"employees":[{"id":"e1","name":"Bo"}],"diaries":[{},{"id":"a","n":5},3]})", true},
        {"the same entries in other places", R"({"employees":[{"id":"e1","name":"Bo"}],"diaries":[{"id":"a","n":5},{},"3"]})",
         true},
        {"a module that is not a list", R"({"employees":[{"id":"e1","name":"Bo"}],"diaries":3})", true},
    };
    Workspace &w = create();
    Access::setUser(w, user("manager"));
    int changes = 0;
    QObject::connect(&w, &Workspace::dataChanged, [&changes] { ++changes; });
    for (const Step &step : steps) {
        // Looked up before the sync, so stale look-ups would show.
        for (const char *module : {"tasks", "employees", "diaries"})
            for (const char *id : {"a", "b", "c", "e1"})
                w.record(module, id);
        // Taken after the look-ups and just before the sync, so only the sync is counted.
        const int before = changes;
        Access::setData(w, object(step.data));
        // A change is announced once for the whole sync, however many records differ, and equal
        // data is not announced at all.
        EXPECT_EQ(changes - before, step.changed ? 1 : 0) << step.name;
        EXPECT_EQ(w.data(), object(step.data)) << step.name;

        // A new workspace for each step, with nothing kept from earlier data, gives the answers to
        // compare with.
        Workspace fresh(environment());
        Access::setUser(fresh, user("manager"));
        Access::setData(fresh, object(step.data));
        for (const char *module : {"tasks", "employees", "diaries"}) {
            // The ids are compared in order, so a list that kept its old order would fail too.
            EXPECT_EQ(ids(w.records(module, false)), ids(fresh.records(module, false))) << step.name << " " << module;
            for (const char *id : {"a", "b", "c", "e1"})
                EXPECT_EQ(w.record(module, id), fresh.record(module, id)) << step.name << " " << module << " " << id;
        }
    }
}

namespace {

// The body of a sync reply of the manager bringing `data`.
QByteArray syncReply(const QByteArray &data)
{
    // The data is joined in as text and not written out again, so the spaces, escapes and number
    // forms of a step reach the reader byte for byte. Each reply says it changed and has the same
    // revision, so a real change can be told only from the data.
    const QByteArray member = QJsonDocument(user("manager").toJSON()).toJson(QJsonDocument::Compact);
    return R"({"changed":true,"revision":"r1","user":)" + member + R"(,"data":)" + data + "}";
}

} // namespace

// Sync replies taken in from their bytes: a record whose text is the one held
// is kept without being read, one whose text differs is read and counts as a
// change only when it differs as JSON; what is held then equals a fresh read.
TEST_F(RecordsTest, SyncRepliesChangeOnlyTheRecordsThatDiffer)
{
    struct Step {
        const char *name;
        QByteArray data;
        bool changed;
        QStringList kept; // the "tasks" ids whose text stays the one held
    };
    const Step steps[] = {
        {"first read", R"({"tasks":[{"id":"a","n":1},{"id":"b","n":2,"s":"x"},{"id":"c"}],"today":"2025-03-05"})", true, {}},
        {"the same bytes", R"({"tasks":[{"id":"a","n":1},{"id":"b","n":2,"s":"x"},{"id":"c"}],"today":"2025-03-05"})", false,
         {"a", "b", "c"}},
        {"JSON-equal in other bytes",
         "{ \"today\" : \"2025-03-05\", \"tasks\" : [ {\"n\":1.0, \"id\":\"a\"},\n {\"s\":\"\\u0078\",\"id\":\"b\",\"n\":2e0},"
         " {\"id\":\"c\"} ] }",
         false, {"a", "b", "c"}},
        {"one changed among unchanged", R"({"tasks":[{"id":"a","n":1},{"id":"b","n":3,"s":"x"},{"id":"c"}],"today":"2025-03-05"})",
         true, {"a", "c"}},
        {"moved records keep their texts", R"({"tasks":[{"id":"c"},{"id":"a","n":1},{"id":"b","n":3,"s":"x"}],"today":"2025-03-05"})",
         true, {"a", "b", "c"}},
        {"a setting changed only", R"({"tasks":[{"id":"c"},{"id":"a","n":1},{"id":"b","n":3,"s":"x"}],"today":"2025-03-06"})", true,
         {"a", "b", "c"}},
        {"a record gone, one added", R"({"tasks":[{"id":"c"},{"id":"d","n":[1,{"x":"}"}]}],"today":"2025-03-06"})", true, {"c"}},
    };
    Workspace &w = create();
    Access::setUser(w, user("manager"));
    int changes = 0;
    QObject::connect(&w, &Workspace::dataChanged, [&changes] { ++changes; });
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        // The records held before the sync, by id rather than by place, so that a moved record is
        // compared with itself.
        QHash<QString, StoredRecord> before;
        for (const WorkspaceRecord &held : w.storedRecords("tasks", false))
            before.insert(held.id, held.record);
        const int changesBefore = changes;
        // The reply is read against the records now held and then applied, so the steps have to
        // run in this order on one workspace.
        Access::applySyncResponse(w, Access::readSyncReply(w, syncReply(step.data)));
        EXPECT_EQ(changes - changesBefore, step.changed ? 1 : 0);
        // Compared with a full parse of the same bytes, so a record kept by mistake would show as
        // a difference.
        EXPECT_EQ(w.data(), json::parseObject(step.data));
        QStringList kept;
        for (const WorkspaceRecord &held : w.storedRecords("tasks", false)) {
            // The id is checked first, because the hash gives a default record for one it does not
            // have.
            if (before.contains(held.id) && before.value(held.id).isSameAs(held.record))
                kept.append(held.id);
            // The look-up by id has to give the same record as the list, also after records have
            // moved.
            EXPECT_EQ(held.record.record(), w.record("tasks", held.id));
        }
        // The held records follow the order of the reply, such as c, a, b after the move, while
        // the expected ids are in alphabetical order.
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, step.kept);
    }
    // The date is a plain member beside the lists, and the last replies brought a new one.
    EXPECT_EQ(w.today(), "2025-03-06");
}

// Whole-record reads (records, recordList, scoped or not) parse a record at
// most once per change of it: the first read after a sync parses the records
// it brought, every later read none, and each read gives what a fresh parse
// of the held texts gives.
TEST_F(RecordsTest, WholeRecordReadsParseEachRecordOncePerChange)
{
    Workspace &w = create();
    Access::setUser(w, user("manager"));
    const auto sync = [&w](const QByteArray &data) {
        Access::applySyncResponse(w, Access::readSyncReply(w, syncReply(data)));
    };
    // The count is kept for all stored records together and only its growth during the read is
    // used, so parsing done between the reads does not matter.
    const auto parsedDuring = [](const std::function<void()> &read) {
        const quint64 before = StoredRecord::parseCount();
        read();
        return StoredRecord::parseCount() - before;
    };
    // Parses the held texts apart from the workspace's own parsed records, so a stale one among
    // those cannot agree with itself.
    const auto fresh = [&w](bool scoped) {
        QList<Record> parsed;
        for (const WorkspaceRecord &held : w.storedRecords("tasks", scoped))
            parsed.append(json::parseObject(held.record.text()));
        return parsed;
    };
    struct Step {
        const char *name;
        QByteArray data; // empty: no sync
        quint64 firstRead; // the records the first whole read parses
    };
    // Only new or edited records cost a parse: one edit gives 1, and three moved records with one
    // added also give 1. A change in the projects gives 0 for the tasks. When the module comes
    // back, its record is parsed again although its text is the one held before the module went.
    const Step steps[] = {
        {"first read", R"({"projects":[{"id":"p1"}],"tasks":[{"id":"a","n":1},{"id":"b","project_id":"p1"},{"id":"c","s":"x"}]})", 3},
        {"no sync", "", 0},
        {"one record edited", R"({"projects":[{"id":"p1"}],"tasks":[{"id":"a","n":2},{"id":"b","project_id":"p1"},{"id":"c","s":"x"}]})", 1},
        {"records moved, one added", R"({"projects":[{"id":"p1"}],"tasks":[{"id":"c","s":"x"},{"id":"d"},{"id":"a","n":2},{"id":"b","project_id":"p1"}]})", 1},
        {"another module changed", R"({"projects":[{"id":"p1","name":"One"}],"tasks":[{"id":"c","s":"x"},{"id":"d"},{"id":"a","n":2},{"id":"b","project_id":"p1"}]})", 0},
        {"the module gone", R"({"projects":[{"id":"p1"}]})", 0},
        {"the module back", R"({"projects":[{"id":"p1"}],"tasks":[{"id":"a","n":2}]})", 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        if (!step.data.isEmpty())
            sync(step.data);
        QList<Record> read;
        // The list is assigned inside the counted call and compared outside it, so the fresh parse
        // adds nothing to the count.
        EXPECT_EQ(parsedDuring([&] { read = w.records("tasks", false); }), step.firstRead);
        EXPECT_EQ(read, fresh(false));
        EXPECT_EQ(parsedDuring([&] { read = w.records("tasks", false); }), 0u);
        EXPECT_EQ(read, fresh(false));
        // The scoped read selects among the records already parsed, so it must not parse any
        // again.
        w.selectSite("p1");
        EXPECT_EQ(parsedDuring([&] { read = w.records("tasks", true); }), 0u);
        EXPECT_EQ(read, fresh(true));
        // The selection is cleared so that the next step starts without a site.
        w.selectSite(QString());
        QJsonArray list;
        EXPECT_EQ(parsedDuring([&] { list = w.recordList("tasks", false); }), 0u);
        // The list read last is the scoped one. The sizes agree because each task here belongs to
        // p1 or to no site.
        EXPECT_EQ(list.size(), read.size());
    }

    // Read after one change, the kept records stay parsed; after two changes
    // without a whole read in between, none does (no reader is left).
    sync(R"({"tasks":[{"id":"a","n":2},{"id":"b"}]})");
    // Record "a" has the text that was read in the last step, so only "b" is parsed.
    EXPECT_EQ(parsedDuring([&] { w.records("tasks", false); }), 1u);
    sync(R"({"tasks":[{"id":"a","n":4},{"id":"b"}]})");
    sync(R"({"tasks":[{"id":"a","n":5},{"id":"b"}]})");
    // Only "a" was edited, but two syncs passed without a whole read, so "b" has lost its parsed
    // form too. With one sync in between, the count would be 1.
    EXPECT_EQ(parsedDuring([&] { w.records("tasks", false); }), 2u);
}

// A reply whose new record does not read fails as the whole reply fails to
// read, and changes nothing held.
TEST_F(RecordsTest, SyncReplyWithAnUnreadableRecordChangesNothing)
{
    Workspace &w = create();
    Access::setUser(w, user("manager"));
    // Sets the state that has to survive: one record and a date, both of which the broken replies
    // could touch.
    Access::applySyncResponse(w, SyncResponse::fromReply(syncReply(R"({"tasks":[{"id":"a","n":1}],"today":"2025-03-05"})")));
    const QJsonObject held = w.data();
    // In the first two replies the record already held comes before the broken one, and each reply
    // brings another date, so a reply taken in only in part would show. In the third, the held
    // record itself is the broken one.
    for (const QByteArray data : {QByteArray(R"({"tasks":[{"id":"a","n":1},{"id":"b","n":}],"today":"x"})"),
                                  QByteArray(R"({"tasks":[{"id":"a","n":1},{"id":"b" "n":2}],"today":"x"})"),
                                  QByteArray(R"({"tasks":[{"id":"a","n":tru}],"today":"x"})")}) {
        SCOPED_TRACE(data.toStdString());
        const QByteArray body = syncReply(data);
        std::string expected;
        // Parsing the whole body gives the error text that the reading by records must give as
        // well.
        try {
            json::parseObject(body);
        } catch (const TarvelError &error) {
            expected = error.errorDescription().toStdString();
        }
        // Without an error here the reply would not be broken and there would be nothing to
        // compare with.
        ASSERT_FALSE(expected.empty());
        try {
            // Reading and applying stand in one try, since the error may come from either of them.
            Access::applySyncResponse(w, Access::readSyncReply(w, body));
            ADD_FAILURE() << "no error";
        } catch (const TarvelError &error) {
            EXPECT_EQ(error.errorDescription().toStdString(), expected);
        }
        // Checked after each reply, so a change is reported under the reply that caused it.
        EXPECT_EQ(w.data(), held);
    }
}

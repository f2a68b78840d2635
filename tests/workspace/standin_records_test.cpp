// The stand-in service's record changes, queued commands, photographs and
// company switch, as the workspace relies on them.

#include "foundation/model/tarvel_error.h"
#include "foundation/storage/keychain.h"
#include "foundation/transport/api_client.h"
#include "service/standin_service.h"
#include "support/test_support.h"
#include "workspace/submission_upload.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace {

// Default company of post() and leaseOf(), and the one whose stored records countWith() reads.
const QString company = QStringLiteral("c-greenline");

// Tests act as a member through signIn(), post() and command(), and look at the outcome either in
// the reply or directly in the service's records. The service is declared before the client, so it
// is destroyed after it.
class StandinRecordsTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The keychain must be installed before signIn(), which stores the session in it, and the
        // certificate must be trusted before the first request.
        setCurrentKeychain(std::make_shared<MemoryKeychain>());
        ASSERT_TRUE(trustCertificateFile(service.certificatePath()));
        signIn("supervisor@greenline.example");
    }
    void TearDown() override
    {
        // The client is dropped first so that none is alive once the keychain is gone.
        client.reset();
        setCurrentKeychain(nullptr);
    }

    // May be called again within a test to change member. It replaces the stored session and
    // rebuilds the client, but leaves kingsParkLease as it is. With an empty companyID the service
    // is left to choose the session's company.
    void signIn(const QString &email, const QString &companyID = {})
    {
        const QUrl origin = APIClient::validateOrigin(service.origin());
        client.reset();
        // A temporary client yields the account name, since the session must be stored before the
        // lasting client is made.
        const QString account = APIClient(origin, std::nullopt, "pellard_session").key();
        currentKeychain()->save(service.openSession(email, companyID).toUtf8(), account);
        client = std::make_unique<APIClient>(origin, std::nullopt, "pellard_session");
    }

    // POST as the signed-in member; the status (200 for success) and the body.
    std::pair<int, QByteArray> post(const QString &path, const QByteArray &body, const QString &key,
                                    const QString &type = "application/json", const QString &companyID = company)
    {
        RequestHeaders headers;
        headers.contentType = type;
        headers.companyID = companyID;
        // An empty key leaves the header unset instead of sending it empty, which is how the tests
        // make a request without an idempotency key.
        if (!key.isEmpty())
            headers.idempotencyKey = key;
        try {
            // Any success is reported as 200, so these tests do not tell one success code from
            // another. The body of a refusal is its message, ready to be compared.
            return {200, runTask(client->send(path, "POST", body, headers)).body};
        } catch (const TarvelError &error) {
            return {error.status(), error.errorDescription().toUtf8()};
        }
    }

    // The submission's id doubles as the idempotency key, so sending the same submission twice is
    // a repeat and not a second change.
    std::pair<int, QByteArray> command(const LocalSubmission &s) { return post(upload::commandsPath, upload::commandBody(s), s.id); }

    // The lease of a fresh download of the site by the signed-in member.
    QString leaseOf(const QString &project, const QString &companyID = company)
    {
        RequestHeaders headers;
        headers.companyID = companyID;
        // Errors are not caught here: a refused download throws out of the calling test instead of
        // giving an empty lease that would fail later for another reason.
        const QByteArray packet
            = runTask(client->send("/api/offline/bootstrap?project=" + project, "GET", std::nullopt, headers)).body;
        return json::text(json::lookup(json::lookup(json::parse(packet), "lease"), "id"));
    }

    // Builds a diary for p-kings-park as a starting point. Tests overwrite entity, project or
    // lease when they need another kind of change.
    LocalSubmission diary(const QString &id, const char *record, QStringList dependencies = {})
    {
        LocalSubmission s;
        s.id = id;
        s.entity = "diaries";
        s.project = "p-kings-park";
        // The lease is fetched on first use and then kept for the whole test, so it belongs to
        // whoever was signed in at that first call. A test that changes member afterwards must set
        // the lease itself if that matters.
        if (kingsParkLease.isEmpty())
            kingsParkLease = leaseOf(s.project);
        s.lease = kingsParkLease;
        s.record = json::parseObject(record);
        s.dependencies = dependencies;
        return s;
    }

    // Reads the service's own store, not a reply, so it shows what was really saved. A missing or
    // non-string field reads as empty text and would match an empty value.
    qsizetype countWith(const QString &module, const QString &key, const QString &value) const
    {
        qsizetype count = 0;
        for (const QJsonValue &record : service.records(company, module))
            count += record.toObject().value(key).toString() == value;
        return count;
    }

    standin::Service service;
    std::unique_ptr<APIClient> client;
    QString kingsParkLease;
};

TEST_F(StandinRecordsTest, RepeatedKeyIsAppliedOnceAndReplayed)
{
    const LocalSubmission s = diary("k-once", R"({"notes":"Once only"})");
    const auto first = command(s);
    ASSERT_EQ(first.first, 200) << first.second.toStdString();
    // A change applied whose answer was lost: the repeat gets the first answer.
    service.scriptReply(upload::commandsPath, {.status = 500, .afterService = true});
    EXPECT_EQ(command(s).first, 500);
    // The third send of the key. The scripted 500 answered one request, and now the stored answer
    // comes back: same server id, and still a single diary in the store.
    const auto replay = command(s);
    EXPECT_EQ(replay.first, 200);
    EXPECT_EQ(upload::commandServerID(replay.second), upload::commandServerID(first.second));
    EXPECT_EQ(countWith("diaries", "notes", "Once only"), 1);
}

TEST_F(StandinRecordsTest, LocalLinksResolveThroughConfirmedDependencies)
{
    // The same local text stands in a link field and in free text, to show that the field name and
    // not the value decides what is resolved.
    const LocalSubmission child = diary("k-child", R"({"task_id":"local:k-parent","notes":"local:k-parent"})", {"k-parent"});
    EXPECT_EQ(command(child).first, 424); // parent not confirmed yet
    LocalSubmission parent = diary("k-parent", R"({"name":"Edge bed 3"})");
    parent.entity = "tasks";
    // Confirming k-parent is what gives the local link a target: the service now has an id to put
    // in place of "local:k-parent".
    const QString parentID = upload::commandServerID(command(parent).second);
    ASSERT_FALSE(parentID.isEmpty());

    // The same submission with the same key, now accepted. The earlier 424 was therefore not kept
    // as the answer to this key, and a waiting child can simply be sent again.
    const auto reply = command(child);
    ASSERT_EQ(reply.first, 200) << reply.second.toStdString();
    const JSONValue result = json::lookup(json::parse(reply.second), "result");
    EXPECT_EQ(json::text(json::lookup(result, "task_id")), parentID);
    EXPECT_EQ(json::text(json::lookup(result, "notes")), "local:k-parent"); // free text stays
    EXPECT_EQ(json::text(json::lookup(result, "project_id")), "p-kings-park");

    // A link the command does not declare among its dependencies is refused.
    EXPECT_EQ(command(diary("k-undeclared", R"({"task_id":"local:k-parent"})")).first, 422);
}

// Queued work carries a lease the service issued for its site, and changes only
// records of that site: neither another site's lease nor the id of another
// site's record (directly or through a local link) moves a record.
TEST_F(StandinRecordsTest, QueuedWorkChangesOnlyRecordsOfItsLeasesSite)
{
    // All three leases are genuine and are collected before any case runs. The third needs a
    // session in the other company, so the supervisor signs in again afterwards to send the
    // commands.
    const QString kingsPark = leaseOf("p-kings-park");
    const QString swan = leaseOf("p-swan-foreshore");
    signIn("manager@greenline.example", "c-harbourside");
    const QString otherCompany = leaseOf("p-fremantle-port", "c-harbourside");
    signIn("supervisor@greenline.example");
    const QString invalid = "This site lease is not valid. Download the site again.";
    const QString otherSite = "This record belongs to another site.";

    // The local-link case below depends on this key. It has to be confirmed first, so that the
    // link resolves to a record of the other site and the refusal is about the site, not about a
    // parent still awaited.
    LocalSubmission swanTask = diary("k-swan-task", R"({"name":"Swan task"})");
    swanTask.entity = "tasks";
    swanTask.project = "p-swan-foreshore";
    swanTask.lease = swan;
    ASSERT_EQ(command(swanTask).first, 200);

    // The refusal text is compared for statuses other than 200. Its wording tells the three kinds
    // of 403 apart: a lease not valid for the company, work for a site other than the lease's, and
    // a record outside the site.
    const struct {
        const char *name;
        const char *entity;
        QString project;
        QString lease;
        const char *record;
        QStringList dependencies;
        int status;
        QString refusal;
    } cases[] = {
        {"a new record of the lease's site", "diaries", "p-kings-park", kingsPark, R"({"notes":"New"})", {}, 200, ""},
        {"a record of the lease's site", "tasks", "p-kings-park", kingsPark, R"({"id":"t-2","status":"Completed"})", {}, 200, ""},
        {"another site's record", "tasks", "p-kings-park", kingsPark, R"({"id":"t-3","status":"Completed"})", {}, 403, otherSite},
        {"another site's record by its local link", "tasks", "p-kings-park", kingsPark,
         R"({"id":"local:k-swan-task","status":"Completed"})", {"k-swan-task"}, 403, otherSite},
        {"a record without a site", "tasks", "p-kings-park", kingsPark, R"({"id":"t-10","status":"Completed"})", {}, 403, otherSite},
        {"another site's lease", "tasks", "p-kings-park", swan, R"({"id":"t-2","status":"Blocked"})", {}, 403,
         "This work is not for the site of its lease."},
        {"a lease the service never issued", "diaries", "p-kings-park", "lease-1", R"({"notes":"Made up"})", {}, 403, invalid},
        {"another company's lease", "diaries", "p-kings-park", otherCompany, R"({"notes":"Borrowed"})", {}, 403, invalid},
    };
    int key = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh key for each case, k-site-1 onwards, keeps one case from being answered with the
        // stored reply of another.
        LocalSubmission s = diary(QStringLiteral("k-site-%1").arg(++key), c.record, c.dependencies);
        s.entity = c.entity;
        s.project = c.project;
        s.lease = c.lease;
        // Read after the submission is built, because diary() may itself download a lease. Between
        // the two readings the command is the one request sent.
        const QString revision = service.revision(company);
        const auto reply = command(s);
        EXPECT_EQ(reply.first, c.status) << reply.second.toStdString();
        if (c.status != 200) {
            EXPECT_EQ(QString::fromUtf8(reply.second), c.refusal);
            EXPECT_EQ(service.revision(company), revision) << "a refused command changes nothing";
        }
    }
    // Checks the stored records once all cases have run. Task t-2 was set to Completed by an
    // accepted case and then to Blocked by a refused one, so Completed must remain.
    for (const QJsonValue &task : service.records(company, "tasks")) {
        const QJsonObject record = task.toObject();
        if (record.value("name") == "Swan task" || record.value("id") == "t-3") {
            EXPECT_EQ(record.value("project_id"), "p-swan-foreshore");
        } else if (record.value("id") == "t-2") {
            EXPECT_EQ(record.value("status"), "Completed") << "the other site's lease changed nothing";
        }
    }
}

// A diary keeps its linked SWMS versions under its review's "swms": the ones
// offered to its site, else the ones kept with it before; what a caller sends
// there is not taken.
TEST_F(StandinRecordsTest, DiaryKeepsItsLinkedSWMSVersions)
{
    // Turns a reply into "ref title" lines in the order the service kept them, so one list
    // comparison covers the choice, the titles and the order.
    const auto kept = [](const QByteArray &reply) {
        QStringList versions;
        const JSONValue review = json::lookup(json::lookup(json::parse(reply), "result"), "safety_review");
        for (const QJsonValue &version : json::lookup(review, "swms").toArray())
            versions.append(json::text(json::lookup(version, "ref")) + " " + json::text(json::lookup(version, "title")));
        return versions;
    };
    const auto first = command(diary("k-swms", R"({"safety_review":{
        "swms_refs":["swms-kp-saw-2","swms-sf-water-1","swms-never-offered","swms-kp-mulch-3"],
        "swms":[{"ref":"swms-never-offered","title":"Sent by the caller"}]}})"));
    ASSERT_EQ(first.first, 200) << first.second.toStdString();
    // Four refs were sent and two come back, in the order they were sent. The titles come from the
    // service, as the request gave none for these two.
    EXPECT_EQ(kept(first.second), QStringList({"swms-kp-saw-2 Chainsaw and pruning", "swms-kp-mulch-3 Mulching and edging"}))
        << "another site's version and one never offered are not kept";

    // The saw SWMS moves on to version 3: the diary keeps the version it linked.
    service.upsertRecord(company, "diary_safety_options",
                         json::parseObject(R"({"id":"opt-kp-saw-2","ref":"swms-kp-saw-3","project_id":"p-kings-park",
                                               "title":"Chainsaw and pruning v3","version":"3"})"));
    // Naming the first diary's id makes the next command a change of that diary. This is needed
    // for the test: swms-kp-saw-2 is no longer offered and can come only from what the diary
    // already holds.
    const QString id = upload::commandServerID(first.second);
    // The text behind qPrintable lives until the end of this full expression. That is long enough,
    // because diary() parses it into a record before returning.
    const auto again = command(diary("k-swms-again", qPrintable(QStringLiteral(
        R"({"id":"%1","safety_review":{"swms_refs":["swms-kp-saw-2","swms-kp-saw-3"]}})").arg(id))));
    ASSERT_EQ(again.first, 200) << again.second.toStdString();
    EXPECT_EQ(kept(again.second), QStringList({"swms-kp-saw-2 Chainsaw and pruning", "swms-kp-saw-3 Chainsaw and pruning v3"}));
}

TEST_F(StandinRecordsTest, PhotographIsStoredWithItsFields)
{
    LocalSubmission parent = diary("k-diary", R"({"notes":"Morning"})");
    // The diary is confirmed before the photograph is sent, so that "local:k-diary" in the form
    // has a server id to resolve to.
    const QString diaryID = upload::commandServerID(command(parent).second);
    // The content holds line breaks and a line that looks like a boundary, so the service must
    // split on the exact boundary of the request. The explicit length is needed because the bytes
    // are binary data, not text.
    const QByteArray jpeg = QByteArray("\xff\xd8 photo bytes \r\n--Tarvel-X\r\n \xff\xd9", 30);
    const QString boundary = upload::newBoundary();
    const QByteArray body
        = upload::multipartBody(boundary, {{"caption", "Bed 3"}, {"diary_id", "local:k-diary"}}, jpeg);
    // The boundary in the content type must be the one used to build the body, or the service
    // cannot find the parts.
    const auto reply = post(upload::photoPath, body, "k-photo", "multipart/form-data; boundary=" + boundary);
    ASSERT_EQ(reply.first, 200) << reply.second.toStdString();
    const Record photo = json::parseObject(reply.second);
    EXPECT_EQ(photo.value("diary_id").toString(), diaryID);
    EXPECT_EQ(photo.value("caption").toString(), "Bed 3");
    EXPECT_EQ(photo.value("file_name").toString(), "site-photo.jpg");
    // The digest is compared as lower-case hex over the photograph's bytes alone, so a stray line
    // break left by the multipart parsing would show here.
    EXPECT_EQ(photo.value("file_sha256").toString(),
              QCryptographicHash::hash(jpeg, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(countWith("photos", "caption", "Bed 3"), 1);
}

TEST_F(StandinRecordsTest, DirectSavesAndRefusals)
{
    // SetUp signs in a supervisor, who may not write employees, so a manager takes over for the
    // direct saves.
    signIn("manager@greenline.example");
    const auto saved = post("/api/data", R"({"action":"save","entity":"employees","record":{"name":"Ada"}})", "k-d1");
    ASSERT_EQ(saved.first, 200) << saved.second.toStdString();
    const QString id = json::text(json::lookup(json::lookup(json::parse(saved.second), "result"), "id"));
    EXPECT_EQ(countWith("employees", "name", "Ada"), 1);
    // The delete names the id the service returned for the save. It is a new change and so needs
    // its own key, k-d2; k-d1 is already used.
    const QByteArray remove = R"({"action":"delete","entity":"employees","record":{"id":")" + id.toUtf8() + "\"}}";
    EXPECT_EQ(post("/api/data", remove, "k-d2").first, 200);
    EXPECT_EQ(countWith("employees", "name", "Ada"), 0);

    // The action and role are fine here, so the missing idempotency key is what brings the 400.
    // The next line has a key but an action the service does not know.
    EXPECT_EQ(post("/api/data", R"({"action":"save","entity":"employees","record":{}})", "").first, 400);
    EXPECT_EQ(post("/api/data", R"({"action":"launch","entity":"employees","record":{}})", "k-d3").first, 400);
    // The session is in c-greenline while the header names c-harbourside, so the request is
    // refused although a manager may write employees.
    EXPECT_EQ(post("/api/data", R"({"action":"save","entity":"employees","record":{}})", "k-d4", "application/json",
                   "c-harbourside")
                  .first,
              403);
    signIn("viewer@greenline.example");
    EXPECT_EQ(post("/api/data", R"({"action":"save","entity":"employees","record":{}})", "k-d5").first, 403);
    // No earlier step of this test called diary(), so the lease is fetched here by the viewer. The
    // queue refuses the viewer just as the direct save does.
    EXPECT_EQ(command(diary("k-viewer", "{}")).first, 403);
}

// A change of an existing record that names "expected_updated_at" lands only
// on that version of the record, queued or direct; one made from an older
// copy is refused with 409, and the version a change made is returned with
// it. New records and changes that name no version are not checked.
TEST_F(StandinRecordsTest, ChangesNamingAnOldVersionAreRefused)
{
    const QString conflict = QStringLiteral("This record changed on the server. Refresh and try again.");
    const QString seeded = QStringLiteral("2024-05-02T01:20:00Z"); // t-1 as the sample data holds it
    QString made; // the version the last change of t-1 made
    // The rows build on each other and must stay in this order. The first change of t-1 uses up
    // the seeded version, so the next two naming it get 409. For df-1, null is accepted once
    // because it has no version yet, and refused after that change gave it one.
    const struct {
        const char *path; // the command queue, or the direct save
        const char *entity;
        const char *id;
        const char *expected; // "seeded", "made", JSON null or none
        int status;
    } cases[] = {
        {"commands", "tasks", "t-1", "seeded", 200},  {"commands", "tasks", "t-1", "seeded", 409},
        {"data", "tasks", "t-1", "seeded", 409},      {"commands", "tasks", "t-1", "made", 200},
        {"data", "tasks", "t-1", "made", 200},        {"data", "tasks", "t-1", "null", 409},
        {"data", "tasks", "t-1", nullptr, 200},       {"commands", "defects", "df-1", "null", 200},
        {"commands", "defects", "df-1", "null", 409}, {"commands", "tasks", "", "seeded", 200},
    };
    int key = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << ++key << " " << c.path << " " << c.id << " "
                                        << (c.expected ? c.expected : "none"));
        // A new key per row makes rows with equal content separate changes. With one shared key
        // the second row would be answered as a repeat of the first and would never reach the
        // version check.
        LocalSubmission s = diary("k-version-" + QString::number(key), R"({"notes":"Versioned"})");
        s.entity = c.entity;
        // An empty id leaves the field out and so makes a new record, for which the seeded version
        // in the last row is not checked.
        if (*c.id)
            s.record.insert("id", c.id);
        // A null pointer leaves the field out, so no version is checked. The text "null" sends
        // JSON null, which claims that the record has no version, and t-1 refuses that with 409.
        if (c.expected)
            s.record.insert("expected_updated_at", QByteArray(c.expected) == "seeded" ? JSONValue(seeded)
                                                   : QByteArray(c.expected) == "made" ? JSONValue(made)
                                                                                       : JSONValue());
        // The direct save carries the same record and key as the queued command would, so the two
        // paths differ in nothing that concerns the version.
        const QByteArray direct = json::sorted(Record{{"action", "save"}, {"entity", s.entity}, {"record", s.record}});
        const auto reply = QByteArray(c.path) == "commands" ? command(s) : post("/api/data", direct, s.id);
        EXPECT_EQ(reply.first, c.status) << reply.second.toStdString();
        if (reply.first == 409)
            EXPECT_EQ(reply.second, conflict);
        // Versions are followed for t-1 alone, since "made" in the table refers to it. Changes of
        // df-1 and the new task must not overwrite the value.
        if (reply.first == 200 && QByteArray(c.id) == "t-1") {
            const std::optional<JSONValue> version = upload::commandVersion(reply.second);
            ASSERT_TRUE(version);
            // Every accepted change has to produce a new version, even when the content is the
            // same. On the first pass made is still empty, so this asks for a version that is not
            // empty.
            EXPECT_NE(version->toString(), made);
            made = version->toString();
        }
    }
}

// Each module's write roles: sites, employees, materials and expenses belong to
// administrators and managers; a viewer writes nothing.
TEST_F(StandinRecordsTest, WritesFollowEachModulesRoles)
{
    // "managed" is the right to write projects, employees, materials and expenses, and "other" the
    // right to write plants and milestones.
    const struct {
        const char *role;
        bool managed;
        bool other;
    } cases[] = {
        {"admin", true, true},       {"manager", true, true}, {"owner", false, true},
        {"supervisor", false, true}, {"viewer", false, false},
    };
    int key = 0;
    for (const auto &c : cases) {
        // The role's name is also the start of the sample member's address, so a new row needs a
        // member with that address in the service's data.
        signIn(QString::fromLatin1(c.role) + "@greenline.example");
        for (const char *module : {"projects", "employees", "materials", "expenses", "plants", "milestones"}) {
            const bool allowed = QByteArray(module) == "plants" || QByteArray(module) == "milestones" ? c.other : c.managed;
            const QByteArray body = QByteArray(R"({"action":"save","entity":")") + module
                + R"(","record":{"name":"Probe","rate":99}})";
            // Five roles times six modules give thirty posts under the keys k-role-1 to k-role-30.
            // No post repeats another's key, so each answer is decided by the role.
            const auto reply = post("/api/data", body, "k-role-" + QString::number(++key));
            EXPECT_EQ(reply.first, allowed ? 200 : 403) << c.role << " saving " << module;
            if (!allowed)
                EXPECT_EQ(reply.second, "Your role cannot change records.") << c.role << " " << module;
        }
    }
    EXPECT_EQ(countWith("employees", "name", "Probe"), 2) << "only the administrator's and the manager's";
}

TEST_F(StandinRecordsTest, CompanySwitchMovesTheSession)
{
    signIn("manager@greenline.example");
    // The switch is sent under the header of the current company, post()'s default, and needs no
    // idempotency key, unlike a record change.
    EXPECT_EQ(post("/api/companies", R"({"action":"switch","company_id":"c-nowhere"})", "").first, 403);
    EXPECT_EQ(post("/api/companies", R"({"action":"switch","company_id":"c-harbourside"})", "").first, 200);
    // Sent without a company header, so the answer shows the company held by the session itself.
    const Record user = json::parseObject(runTask(client->send("/api/auth", "GET")).body).value("user").toObject();
    EXPECT_EQ(user.value("company_id").toString(), "c-harbourside");
    // Roles belong to a membership, not to the person: this manager of c-greenline is a supervisor
    // in c-harbourside.
    EXPECT_EQ(user.value("role").toString(), "supervisor");
    // The header must now name the new company.
    EXPECT_EQ(post("/api/companies", R"({"action":"switch","company_id":"c-greenline"})", "").first, 403);
}

} // namespace

// Saving records (queued and direct), photographs, the business date and the
// pending records, against the stand-in service.

#include "workspace_fixture.h"

#include "workspace/submission_upload.h"

#include <QCryptographicHash>

using Access = WorkspaceTestAccess;

namespace {

const QString savedText = QStringLiteral("Saved on this device. Open Sync Centre to check confirmation.");
const QString needSiteText = QStringLiteral("Download this site while connected before recording offline work.");
const QString needPhotoSiteText = QStringLiteral("Download the site before recording offline photos.");

using SaveTest = QueueTest;

TEST_F(SaveTest, SiteWorkOnlineIsQueuedThenConfirmedByTheFlush)
{
    Workspace &w = ready();
    const Record record = site(R"({"notes":"Mulched bed 3","date":"2025-03-05"})");

    const JSONValue reply = runTask(w.save("diaries", "save", record, "k-diary-online"));

    const QList<QJsonObject> stored = onService("diaries", "notes", "Mulched bed 3");
    ASSERT_EQ(stored.size(), 1);
    const QString serverID = json::text(stored.first().value("id"));
    EXPECT_EQ(json::sorted(reply), json::sorted(Record{{"ok", true}, {"result", Record{{"id", serverID}}}}));
    EXPECT_EQ(w.message(), QString()) << "confirmed work sets no message";
    EXPECT_EQ(find(w, "k-diary-online").state, SubmissionState::confirmed);
    EXPECT_EQ(find(w, "k-diary-online").serverID, serverID);

    // Through the queue, never "/api/data"; the lease is renewed first.
    EXPECT_TRUE(requestsTo("/api/data").isEmpty());
    const QList<standin::LoggedRequest> requests = service->requests();
    ASSERT_GE(requests.size(), 2);
    EXPECT_EQ(requests[0].path(), "/api/offline/bootstrap");
    const QList<standin::LoggedRequest> commands = requestsTo("/api/offline/commands");
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].header("Idempotency-Key"), "k-diary-online");
    EXPECT_EQ(commands[0].header("X-Company-ID"), company.toUtf8());
    EXPECT_EQ(commands[0].header("Content-Type"), "application/json");
    EXPECT_EQ(commands[0].body, upload::commandBody(find(w, "k-diary-online")));
}

TEST_F(SaveTest, SiteWorkSavedOverAConnectionThatHangsIsKeptAndSentOnce)
{
    Workspace &w = ready();
    shortenSyncBounds(*w.client());
    // Connected, but nothing is answered.
    const auto gate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply("*", {.gate = gate, .afterService = true, .times = standin::ScriptedReply::always});

    const JSONValue reply = runTask(w.save("diaries", "save", site(R"({"notes":"Saved on a weak signal"})"), "k-diary-hung"));
    EXPECT_EQ(json::sorted(reply), R"({"queued":true,"result":{"id":"local:k-diary-hung"}})");
    EXPECT_EQ(w.message(), savedText);
    EXPECT_FALSE(w.online());
    EXPECT_NE(find(w, "k-diary-hung").state, SubmissionState::confirmed);

    // Answered again: the submission goes under its key and is held once.
    service->clearScripts();
    gate->open();
    runTask(w.refresh(true));
    ASSERT_TRUE(w.online());
    EXPECT_EQ(find(w, "k-diary-hung").state, SubmissionState::confirmed);
    EXPECT_EQ(onService("diaries", "notes", "Saved on a weak signal").size(), 1);
}

TEST_F(SaveTest, SiteWorkThatCannotBeSentIsQueuedOnTheDevice)
{
    Workspace &w = ready();

    // Offline: stored and shown as a pending record at once.
    Access::setOnline(w, false);
    JSONValue reply = runTask(w.save("tasks", "save", site(R"({"title":"Edge beds"})"), "k-task-offline"));
    EXPECT_EQ(json::sorted(reply), R"({"queued":true,"result":{"id":"local:k-task-offline"}})");
    EXPECT_EQ(w.message(), savedText);
    const LocalSubmission queued = find(w, "k-task-offline");
    EXPECT_EQ(queued.state, SubmissionState::saved);
    EXPECT_EQ(queued.lease, json::text(json::lookup(json::lookup(w.offlineSites().first().packet, "lease"), "id")));
    EXPECT_FALSE(queued.lease.isEmpty());
    EXPECT_EQ(queued.role, "supervisor");
    EXPECT_EQ(queued.company, company);
    const std::optional<Record> pending = w.record("tasks", "local:k-task-offline");
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->value("_pending"), true);

    // Online, but the lease renewal meets a server failure: the usable
    // download carries the save into the cached view, and nothing is sent.
    Access::setOnline(w, true);
    w.setMessage({});
    service->scriptReply("/api/offline/bootstrap", {.status = 503, .body = R"({"error":"Down for upkeep."})",
                                                    .contentType = "application/json"});
    reply = runTask(w.save("diaries", "save", site(R"({"notes":"Renewal failed"})"), "k-diary-503"));
    EXPECT_EQ(json::sorted(reply), R"({"queued":true,"result":{"id":"local:k-diary-503"}})");
    EXPECT_EQ(w.message(), savedText);
    EXPECT_FALSE(w.online());
    EXPECT_TRUE(w.cached());
    EXPECT_TRUE(requestsTo("/api/offline/commands").isEmpty());
}

TEST_F(SaveTest, RefusedSaves)
{
    Workspace &w = ready();
    Access::setOnline(w, false);
    struct Case {
        const char *entity, *action, *record;
        std::string error;
    };
    const Case cases[] = {
        {"diaries", "save", R"({"notes":"No site"})", needSiteText.toStdString()},
        {"diaries", "save", R"({"project_id":"p-swan-foreshore"})", needSiteText.toStdString()},
        {"diaries", "delete", R"({"id":"d-1"})", "This action requires a connection. Your field work is retained."},
        {"plants", "save", R"({"botanical":"Acacia"})", "This action requires a connection. Your field work is retained."},
        {"projects", "save", R"({"name":"New site"})", "Your role cannot change records."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorOf(w.save(c.entity, c.action, fixture::object(c.record), "k-refused")), c.error)
            << c.entity << " " << c.record;
    EXPECT_TRUE(w.submissions().isEmpty());

    // The same key again: same work replies as the stored submission does,
    // different work is refused by the store.
    queue(w, "tasks", site(R"({"title":"Prune"})"), "k-same");
    Access::setOnline(w, false);
    EXPECT_EQ(json::sorted(runTask(w.save("tasks", "save", site(R"({"title":"Prune"})"), "k-same"))),
              R"({"queued":true,"result":{"id":"local:k-same"}})");
    EXPECT_EQ(errorOf(w.save("tasks", "save", site(R"({"title":"Mow"})"), "k-same")),
              "This submission already contains different work. Reopen the form to review it.");
    EXPECT_EQ(w.submissions().size(), 1);

    Access::setUser(w, std::nullopt);
    EXPECT_EQ(errorOf(w.save("diaries", "save", site(), "k-x")), "Sign in to continue.");
    EXPECT_TRUE(service->requests().isEmpty());
}

// A module the role may not write is refused before anything is sent or
// queued; the others go through.
TEST_F(SaveTest, EachModuleIsSavedOnlyByTheRolesThatMayWriteIt)
{
    const struct {
        const char *role;
        bool managed; // sites, employees, materials, expenses
        bool other;
    } cases[] = {
        {"admin", true, true},       {"manager", true, true}, {"owner", false, true},
        {"supervisor", false, true}, {"viewer", false, false},
    };
    const QString refused = QStringLiteral("Your role cannot change records.");
    for (const auto &c : cases) {
        Workspace &w = signIn(QString::fromLatin1(c.role) + "@greenline.example");
        for (const char *module : {"projects", "employees", "materials", "expenses", "plants", "diaries"}) {
            const bool managed = QByteArray(module) != "plants" && QByteArray(module) != "diaries";
            if (QByteArray(module) == "diaries" && c.other)
                continue; // site work of a writer needs its download; see the tests above
            service->clearRequests();
            const Record record = site(R"({"name":"Probe","rate":99})");
            const QString key = QStringLiteral("k-%1-%2").arg(QString::fromLatin1(c.role), QString::fromLatin1(module));
            if (managed ? c.managed : c.other) {
                EXPECT_NO_THROW(runTask(w.save(module, "save", record, key))) << c.role << " " << module;
                EXPECT_EQ(requestsTo("/api/data").size(), 1) << c.role << " " << module;
            } else {
                EXPECT_EQ(errorOf(w.save(module, "save", record, key)), refused.toStdString()) << c.role << " " << module;
                EXPECT_TRUE(service->requests().isEmpty()) << c.role << " " << module;
                EXPECT_TRUE(w.submissions().isEmpty()) << c.role << " " << module;
            }
        }
    }
}

TEST_F(SaveTest, OtherChangesArePostedDirectlyAndFollowedByARefresh)
{
    Workspace &w = ready(QStringLiteral("manager@greenline.example")); // sites belong to managers

    const JSONValue reply = runTask(w.save("projects", "save", fixture::object(R"({"name":"Bold Park"})"), "k-direct"));
    const QList<standin::LoggedRequest> posts = requestsTo("/api/data");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].body, R"({"action":"save","entity":"projects","record":{"name":"Bold Park"}})");
    EXPECT_EQ(posts[0].header("Idempotency-Key"), "k-direct");
    EXPECT_EQ(posts[0].header("X-Company-ID"), company.toUtf8());
    EXPECT_EQ(json::lookup(reply, "ok"), true);
    const QString id = json::text(json::lookup(json::lookup(reply, "result"), "id"));
    EXPECT_TRUE(w.record("projects", id).has_value()) << "the forced refresh brought the new site";
    EXPECT_EQ(requestsTo("/api/auth").size(), 1);

    // An empty reply is the empty object, after the refresh.
    service->clearRequests();
    service->scriptReply("/api/data", {.status = 200});
    EXPECT_EQ(json::sorted(runTask(w.save("diaries", "approve", site(R"({"id":"d-1"})"), "k-empty"))), "{}");
    EXPECT_EQ(requestsTo("/api/sync").size(), 1);

    // A refused change is the caller's error and nothing is refreshed.
    service->clearRequests();
    service->scriptReply("/api/data", {.status = 422, .body = R"({"error":"Name the site."})",
                                       .contentType = "application/json"});
    EXPECT_EQ(errorOf(w.save("projects", "save", Record{}, "k-422")), "Name the site.");
    EXPECT_TRUE(requestsTo("/api/sync").isEmpty());
}

TEST_F(SaveTest, PhotographsAreAlwaysQueuedAndSentAsMultipart)
{
    Workspace &w = ready();
    const QByteArray image("\xFF\xD8\xFF\xE0 photo \r\n--Tarvel-fake\r\n bytes");

    // A diary saved offline, and its photograph, which depends on it.
    queue(w, "diaries", site(R"({"notes":"Photo diary"})"), "k-ph-diary");
    queuePhoto(w, site(R"({"diary_id":"local:k-ph-diary","caption":"Bed 3 \"north\"","hazard":true})"), "k-ph", image);
    const LocalSubmission photo = find(w, "k-ph");
    EXPECT_EQ(photo.entity, "photos");
    EXPECT_EQ(photo.attachment, std::optional<QString>("photo:k-ph"));
    EXPECT_EQ(photo.dependencies, QStringList{"k-ph-diary"});
    EXPECT_EQ(photo.state, SubmissionState::saved);

    runTask(w.flushSubmissions());

    const QString diaryID = json::text(onService("diaries", "notes", "Photo diary").value(0).value("id"));
    const QList<QJsonObject> photos = onService("photos", "caption", "Bed 3 \"north\"");
    ASSERT_EQ(photos.size(), 1);
    EXPECT_EQ(json::text(photos[0].value("diary_id")), diaryID) << "the link was sent as the diary's server id";
    EXPECT_EQ(photos[0].value("hazard"), "Yes");
    EXPECT_EQ(photos[0].value("file_name"), "site-photo.jpg");
    EXPECT_EQ(photos[0].value("file_sha256"),
              QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex()));
    EXPECT_EQ(find(w, "k-ph").state, SubmissionState::confirmed);
    EXPECT_EQ(find(w, "k-ph").serverID, json::text(photos[0].value("id")));
    EXPECT_NE(errorOf(store->readAsset("photo:k-ph", *w.user(), w.originText())), "no error")
        << "the sealed photograph is removed once confirmed";

    const QList<standin::LoggedRequest> posts = requestsTo("/api/photo");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_TRUE(posts[0].header("Content-Type").startsWith("multipart/form-data; boundary=Tarvel-"));
    EXPECT_EQ(posts[0].header("Idempotency-Key"), "k-ph");
    EXPECT_TRUE(requestsTo("/api/data").isEmpty());

    // Online too, a photograph goes through the queue: renewed lease, then the flush.
    service->clearRequests();
    runTask(w.savePhoto(image, site(R"({"caption":"Online"})"), "k-ph-online"));
    EXPECT_EQ(find(w, "k-ph-online").state, SubmissionState::confirmed);
    EXPECT_EQ(service->requests().value(0).path(), "/api/offline/bootstrap");
}

TEST_F(SaveTest, RefusedPhotographs)
{
    Workspace &w = ready();
    Access::setOnline(w, false);
    EXPECT_EQ(errorOf(w.savePhoto("JPEG", fixture::object(R"({"caption":"No site"})"), "k-p1")),
              needPhotoSiteText.toStdString());
    // The download expired a moment ago.
    const QDateTime now = clock;
    clock = w.offlineSites().first().expiry();
    EXPECT_EQ(errorOf(w.savePhoto("JPEG", site(), "k-p2")), needPhotoSiteText.toStdString());
    clock = now;
    // The same key with another image is refused by the store.
    queuePhoto(w, site(), "k-p3", "IMAGE-ONE");
    Access::setOnline(w, false);
    EXPECT_NE(errorOf(w.savePhoto("IMAGE-TWO", site(), "k-p3")), "no error");
    EXPECT_EQ(w.submissions().size(), 1);
    Access::setUser(w, std::nullopt);
    EXPECT_EQ(errorOf(w.savePhoto("JPEG", site(), "k-p4")), "Sign in to save this photograph.");
}

TEST_F(SaveTest, BusinessDateAndPendingRecords)
{
    Workspace &w = create();
    Access::setUser(w, fixture::user("supervisor"));
    clock = QDateTime::fromString("2025-03-05T17:30:00Z", Qt::ISODate); // 01:30 on the 6th in Perth
    EXPECT_EQ(w.today(), "2025-03-06");
    Access::setData(w, fixture::object(R"({"today":"2025-03-01","projects":[{"id":"7"}],"tasks":[{"id":"t1","project_id":"7"}]})"));
    EXPECT_EQ(w.today(), "2025-03-01");
    Access::setCached(w, true);
    EXPECT_EQ(w.today(), "2025-03-06") << "the device date while cached";
    Access::setCached(w, false);

    auto queued = [](const QString &id, const QString &state, const char *record) {
        LocalSubmission s;
        s.id = id;
        s.role = "supervisor";
        s.project = "7";
        s.entity = "tasks";
        s.state = state;
        s.record = fixture::object(record);
        return s;
    };
    Access::setSubmissions(w, {queued("new", SubmissionState::waiting, R"({"title":"New"})"),
                               queued("review", SubmissionState::needsReview, R"({"title":"Review"})"),
                               queued("edit", SubmissionState::saved, R"({"id":"t1","title":"Edit"})"),
                               queued("done", SubmissionState::confirmed, R"({"title":"Done"})")});
    const QList<Record> tasks = w.recordsWithPending("tasks");
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_EQ(tasks[0].value("id"), "t1");
    EXPECT_EQ(tasks[1].value("id"), "local:new");
    EXPECT_EQ(tasks[1].value("_pending"), true);
    EXPECT_EQ(tasks[1].value("title"), "New");
    EXPECT_EQ(w.recordsWithPending("projects"), w.records("projects", false));

    // Work recorded under another role stays hidden.
    Access::setUser(w, fixture::user("manager"));
    EXPECT_EQ(w.recordsWithPending("tasks").size(), 1);
}

} // namespace

namespace {

// A record changed on the device and not yet confirmed reads as the member
// last saved it: its newest queued change over the server's copy, marked
// pending. A second change made from it keeps the first, and the flush never
// lands the older change after the newer one.
TEST_F(SaveTest, ASecondChangeOfARecordKeepsTheFirst)
{
    Workspace &w = ready();
    const Record server = *w.record("tasks", "t-1");
    EXPECT_FALSE(w.pendingUpdate("tasks", "t-1"));
    EXPECT_EQ(w.recordAsSaved("tasks", "t-1"), server) << "nothing queued: the server's copy";

    Record first = server;
    first.remove("updated_at");
    first.insert("name", "Mulch the western beds twice");
    first.insert("expected_updated_at", server.value("updated_at"));
    queue(w, "tasks", first, "first-change");

    EXPECT_EQ(w.record("tasks", "t-1"), server) << "the synced record itself is unchanged";
    Record shown = *w.recordAsSaved("tasks", "t-1");
    EXPECT_EQ(shown.value("name"), "Mulch the western beds twice");
    EXPECT_EQ(shown.value("_pending"), true);
    EXPECT_EQ(shown.value("updated_at"), server.value("updated_at")) << "the version the change was made from";
    EXPECT_FALSE(shown.contains("expected_updated_at"));

    // The second change starts from what the first left.
    Record second = Workspace::withSavedChange(server, *w.pendingUpdate("tasks", "t-1"));
    second.remove("updated_at");
    second.insert("status", "Completed");
    second.insert("expected_updated_at", server.value("updated_at"));
    queue(w, "tasks", second, "second-change");
    shown = *w.recordAsSaved("tasks", "t-1");
    EXPECT_EQ(shown.value("name"), "Mulch the western beds twice");
    EXPECT_EQ(shown.value("status"), "Completed");

    // Which queued changes count: those of the module's record with that
    // server id still to be sent, that the member may see.
    EXPECT_FALSE(w.pendingUpdate("diaries", "t-1"));
    EXPECT_FALSE(w.pendingUpdate("tasks", "t-2"));
    EXPECT_FALSE(w.pendingUpdate("tasks", ""));
    EXPECT_FALSE(w.recordAsSaved("tasks", "no-such-task"));

    // The first change meets a server fault and waits; the second waits for it.
    service->scriptReply("/api/offline/commands",
                         {.status = 503, .body = R"({"error":"Try again soon."})", .contentType = "application/json"});
    runTask(w.flushSubmissions());
    EXPECT_EQ(keysSentTo("/api/offline/commands"), QStringList{"first-change"});
    EXPECT_EQ(find(w, "second-change").state, SubmissionState::saved) << "not sent before the first";
    EXPECT_EQ(w.recordAsSaved("tasks", "t-1")->value("status"), "Completed");

    clock = clock.addSecs(3600);
    service->clearRequests();
    runTask(w.flushSubmissions());
    EXPECT_EQ(keysSentTo("/api/offline/commands"), (QStringList{"first-change", "second-change"}));
    const QList<QJsonObject> onServer = onService("tasks", "id", "t-1");
    ASSERT_EQ(onServer.size(), 1);
    EXPECT_EQ(onServer[0].value("name"), "Mulch the western beds twice");
    EXPECT_EQ(onServer[0].value("status"), "Completed");

    // Confirmed and synced: the server's copy again, with no marker.
    EXPECT_FALSE(w.pendingUpdate("tasks", "t-1"));
    EXPECT_FALSE(w.recordAsSaved("tasks", "t-1")->contains("_pending"));
    EXPECT_EQ(w.recordAsSaved("tasks", "t-1")->value("status"), "Completed");

    // A change the service refused is reviewed in the Sync Centre against
    // the server's copy: it is not laid over the record.
    Record refused = *w.record("tasks", "t-1");
    refused.insert("name", "Refused name");
    queue(w, "tasks", refused, "refused-change");
    service->scriptReply("/api/offline/commands",
                         {.status = 409, .body = R"({"error":"This record changed on the server."})",
                          .contentType = "application/json"});
    runTask(w.flushSubmissions());
    ASSERT_EQ(find(w, "refused-change").state, SubmissionState::needsReview);
    EXPECT_FALSE(w.pendingUpdate("tasks", "t-1"));
    EXPECT_EQ(w.recordAsSaved("tasks", "t-1")->value("name"), "Mulch the western beds twice");

    // A change under another role is not the member's to see.
    queue(w, "tasks", second, "third-change");
    ASSERT_TRUE(w.pendingUpdate("tasks", "t-1"));
    Access::setUser(w, fixture::user("manager", w.user()->id, w.user()->company_id));
    EXPECT_FALSE(w.pendingUpdate("tasks", "t-1"));
}

// Two changes of one record made offline, the application started again
// between them, both land on a service that checks the version each names:
// the later one is sent with the version the earlier one's confirmation
// returned. That version is stored with it, so it still lands when its own
// upload fails first and the application starts again before it is sent.
TEST_F(SaveTest, TwoOfflineChangesOfARecordBothLandOnTheVersionTheFirstMade)
{
    const Record server = *ready().record("tasks", "t-1");
    Record first = server;
    first.remove("updated_at");
    first.insert("name", "Mulch the western beds, first change");
    first.insert("expected_updated_at", server.value("updated_at"));
    queue(*workspace, "tasks", first, "restart-first-change");

    // Started again without a connection; the second change starts from the
    // first, on the copy both were made from.
    workspace.reset();
    service->scriptReply("/api/auth", {.drop = true, .times = standin::ScriptedReply::always});
    Workspace &offline = create();
    runTask(offline.start());
    ASSERT_FALSE(offline.online());
    Record second = *offline.recordAsSaved("tasks", "t-1");
    EXPECT_EQ(second.value("name"), "Mulch the western beds, first change");
    EXPECT_EQ(second.value("updated_at"), server.value("updated_at"));
    second.remove("_pending");
    second.remove("updated_at");
    second.insert("status", "Completed");
    second.insert("expected_updated_at", server.value("updated_at"));
    queue(offline, "tasks", second, "restart-second-change");

    // Connected again: the first lands, the second's upload fails.
    service->clearScripts();
    service->clearRequests();
    service->scriptReply(upload::commandsPath, {});
    service->scriptReply(upload::commandsPath,
                         {.status = 503, .body = R"({"error":"Try again soon."})", .contentType = "application/json"});
    runTask(offline.refresh(true));
    ASSERT_EQ(find(offline, "restart-first-change").state, SubmissionState::confirmed);
    ASSERT_EQ(find(offline, "restart-second-change").state, SubmissionState::waiting);
    const QList<standin::LoggedRequest> sent = requestsTo("/api/offline/commands");
    ASSERT_EQ(sent.size(), 2);
    const QList<QJsonObject> afterFirst = onService("tasks", "id", "t-1");
    ASSERT_EQ(afterFirst.size(), 1);
    const JSONValue made = afterFirst[0].value("updated_at");
    EXPECT_NE(made, server.value("updated_at"));
    EXPECT_EQ(json::lookup(json::lookup(json::parse(sent[1].body), "record"), "expected_updated_at"), made)
        << "sent on the version the first change made";

    // Started again: the version stays with the stored change, which lands.
    workspace.reset();
    clock = clock.addSecs(3600);
    service->clearRequests();
    Workspace &again = signIn(supervisor);
    const LocalSubmission landed = find(again, "restart-second-change");
    EXPECT_EQ(landed.state, SubmissionState::confirmed) << landed.error.toStdString();
    const QList<QJsonObject> onServer = onService("tasks", "id", "t-1");
    ASSERT_EQ(onServer.size(), 1);
    EXPECT_EQ(onServer[0].value("name"), "Mulch the western beds, first change");
    EXPECT_EQ(onServer[0].value("status"), "Completed");
    EXPECT_EQ(keysSentTo("/api/offline/commands"), QStringList{"restart-second-change"})
        << "each change sent until it landed, once";
}

} // namespace

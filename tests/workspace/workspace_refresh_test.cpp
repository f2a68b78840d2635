#include "workspace/record_list_model.h"
#include "workspace_fixture.h"

#include <QSignalSpy>

using Access = WorkspaceTestAccess;

namespace {

const QString supervisor = QStringLiteral("supervisor@greenline.example");
const QByteArray kingsPark = "p-kings-park";

// Collects the lines written to the "workspace" log.
class WorkspaceLog {
public:
    // The list is static and outlives each instance, so it is emptied here; otherwise a case in a
    // loop would see the lines of the case before it.
    WorkspaceLog()
    {
        lines().clear();
        m_previous = qInstallMessageHandler(&WorkspaceLog::handle);
    }
    ~WorkspaceLog() { qInstallMessageHandler(m_previous); }
    static QStringList &lines()
    {
        // Qt's message handler is a plain function pointer with no object behind it, so the lines
        // must be kept where a static function can reach them.
        static QStringList collected;
        return collected;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &text)
    {
        // The category can be null and is a C string, so it is compared by content through
        // QByteArray, not by pointer. Messages of other categories are dropped while this handler
        // is installed.
        if (context.category && QByteArray(context.category) == "workspace")
            lines().append(text);
    }
    QtMessageHandler m_previous;
};

using RefreshTest = WorkspaceTest;

TEST_F(RefreshTest, ForcedRunProbesAndSyncsEverything)
{
    Workspace &w = signIn(supervisor);
    const QList<standin::LoggedRequest> requests = service->requests();
    // Signing in already performs a full run, so the requests checked here are its probe and its
    // data request.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].target, "/api/auth");
    EXPECT_FALSE(requests[0].hasHeader("X-Company-ID"));
    EXPECT_EQ(requests[1].target, "/api/sync");
    EXPECT_EQ(requests[1].header("X-Company-ID"), "c-greenline");

    EXPECT_EQ(w.user()->role, "supervisor");
    EXPECT_EQ(w.revision(), service->revision("c-greenline"));
    EXPECT_FALSE(w.records("projects", false).isEmpty());
    EXPECT_TRUE(w.online());
    EXPECT_FALSE(w.cached());
    EXPECT_EQ(w.lastSync(), clock);
    EXPECT_TRUE(w.message().isNull());
    EXPECT_FALSE(w.loading());
    EXPECT_FALSE(w.refreshing());
    // A successful run also marks the member on the device, under the service's origin; the
    // failures further down check when that mark is taken away.
    const std::optional<WorkspaceUser> marked = loadOfflineUser(w.originText());
    ASSERT_TRUE(marked.has_value()) << "the member may work offline on this device";
    EXPECT_EQ(*marked, *w.user());

    // A forced run asks for the full data even when a revision is known.
    service->clearRequests();
    runTask(w.refresh(true));
    EXPECT_EQ(requestsTo("/api/auth").size(), 1);
    EXPECT_EQ(requestsTo("/api/sync").value(0).target, "/api/sync");
}

TEST_F(RefreshTest, UnforcedRunSyncsByRevision)
{
    Workspace &w = signIn(supervisor);
    const QJsonObject data = w.data();
    // Without this the two sign-in requests would be counted along with the single one expected
    // below.
    service->clearRequests();
    QSignalSpy dataChanged(&w, &Workspace::dataChanged);

    runTask(w.refresh(false));
    const QList<standin::LoggedRequest> requests = service->requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].target, "/api/sync?revision=" + service->revision("c-greenline").toUtf8());
    EXPECT_EQ(requests[0].header("X-Company-ID"), "c-greenline");
    EXPECT_EQ(dataChanged.count(), 0) << "a reply without data leaves the data";
    EXPECT_EQ(w.data(), data);

    // The revision goes through the query encoding.
    service->scriptReply("/api/sync", {200, R"({"changed":false,"revision":"r 2&x","user":)" +
                                                 json::sorted(w.user()->toJSON()) + "}",
                                       "application/json"});
    // This run takes the scripted reply and stores its revision; the next one has to send it back.
    // In "r 2&x" the space becomes %20 and the ampersand %26, since a bare ampersand would end the
    // revision parameter.
    runTask(w.refresh(false));
    EXPECT_EQ(w.revision(), "r 2&x");
    service->clearRequests();
    runTask(w.refresh(false));
    EXPECT_EQ(service->requests().value(0).target, "/api/sync?revision=r%202%26x");
}

TEST_F(RefreshTest, UnforcedRunWithoutUserProbesFirst)
{
    // Here the workspace has a session but no user yet, so even an unforced run must probe first.
    // It holds no revision either, hence the plain "/api/sync".
    Workspace &w = createSignedIn(supervisor);
    runTask(w.refresh(false));
    ASSERT_EQ(service->requests().size(), 2);
    EXPECT_EQ(service->requests()[0].target, "/api/auth");
    EXPECT_EQ(service->requests()[1].target, "/api/sync");
    EXPECT_TRUE(w.user().has_value());
}

TEST_F(RefreshTest, SecondCallDuringARunReturnsAtOnce)
{
    Workspace &w = signIn(supervisor);
    service->clearRequests();
    const auto gate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply("/api/sync", {.gate = gate});
    auto first = w.refresh(true);
    EXPECT_TRUE(w.loading());
    // The first run must be held at the service before the second call is made, or the two might
    // not overlap.
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    auto second = w.refresh(true);
    // The second task is finished without the event loop turning: it neither waits for the first
    // run nor sends anything, as the single sync request below confirms.
    EXPECT_TRUE(second.isReady());
    gate->open();
    runTask(std::move(first));
    EXPECT_EQ(requestsTo("/api/sync").size(), 1);
    EXPECT_FALSE(w.loading());
}

// Each failure of the data request, with a usable download of one site.
TEST_F(RefreshTest, FailuresOfTheDataRequest)
{
    // The logged code is 0 when the failure is not an HTTP error status: a dropped connection, or
    // a 200 whose body is an array and not the expected object.
    struct Case {
        const char *name;
        standin::ScriptedReply reply;
        int loggedCode;
        const char *message; // nullptr: the reply's own text
        bool signedOut;
        bool sessionForgotten;
        bool cachedView;
    };
    // The cases form three groups. 401 and 403 end the session and empty the view; 404 keeps the
    // synced data; 503, a dropped connection and an unreadable body switch to the downloads. The
    // 404 body is not JSON, so its message is built from the status.
    const Case cases[] = {
        {"401", {401, R"({"error":"Your session has ended. Sign in again."})", "application/json"}, 401,
         "Your session has ended. Sign in again.", true, true, false},
        {"403", {403, R"({"error":"You do not have access to this company."})", "application/json"}, 403,
         "You do not have access to this company.", true, true, false},
        {"404", {404, "not json", "text/plain"}, 404, "Request failed (404). Please retry.", false, false, false},
        {"503", {503, R"({"error":"Down for maintenance."})", "application/json"}, 503, "Down for maintenance.", false,
         false, true},
        {"transport", {.drop = true, .times = standin::ScriptedReply::always}, 0, "Cannot reach your workspace. Check your connection and retry.", false, false,
         true},
        {"unreadable", {200, "[1, 2]", "application/json"}, 0, nullptr, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own setup, so a forgotten session or a lasting script does not reach
        // the next. Google Test also calls both functions around the whole body, so they must bear
        // being run twice in a row.
        SetUp();
        Workspace &w = signIn(supervisor);
        runTask(w.downloadSite(kingsPark));
        ASSERT_EQ(w.offlineSites().size(), 1);
        w.selectSite(kingsPark);
        // Copied before the failing run, because a sign-out clears the user while the store still
        // needs a member to look up the download.
        const WorkspaceUser member = *w.user();

        // Installed after sign-in and download, so the single line expected below can come from
        // the failing run alone.
        WorkspaceLog log;
        service->scriptReply("/api/sync", c.reply);
        runTask(w.refresh(true));

        EXPECT_FALSE(w.online());
        EXPECT_FALSE(w.loading());
        EXPECT_FALSE(w.refreshing());
        if (c.message)
            EXPECT_EQ(w.message(), c.message);
        else
            EXPECT_FALSE(w.message().isEmpty());
        EXPECT_EQ(WorkspaceLog::lines(), QStringList{QStringLiteral("Workspace refresh failed; HTTP code %1").arg(c.loggedCode)});
        EXPECT_EQ(w.user().has_value(), !c.signedOut);
        EXPECT_EQ(w.client()->hasSession(), !c.sessionForgotten);
        EXPECT_EQ(loadOfflineUser(w.originText()).has_value(), !c.signedOut);
        EXPECT_EQ(w.cached(), c.cachedView);
        if (c.signedOut) {
            EXPECT_TRUE(w.data().isEmpty());
            EXPECT_TRUE(w.revision().isEmpty());
            EXPECT_TRUE(w.offlineSites().isEmpty());
        } else if (c.cachedView) {
            // The downloaded site stands in for the company data.
            EXPECT_EQ(w.records("projects", false).size(), 1);
            EXPECT_EQ(w.records("tasks", false).size(), 4);
            EXPECT_EQ(w.selectedProject(), kingsPark);
        } else {
            // Three projects tell the synced data from the cached view, which would show just the
            // one downloaded site.
            EXPECT_EQ(w.records("projects", false).size(), 3) << "the synced data stays";
        }
        // The stored download outlives every failure.
        EXPECT_EQ(runTask(store->loadSites(member, w.originText())).items.size(), 1);
        TearDown();
    }
}

TEST_F(RefreshTest, ProbeFailuresAndServerFailureWithoutUser)
{
    // An empty probe body cannot be read: the run fails with code 0.
    Workspace &w = createSignedIn(supervisor);
    WorkspaceLog log;
    service->scriptReply("/api/auth", {200, "", "application/json"});
    runTask(w.refresh(true));
    EXPECT_FALSE(w.online());
    EXPECT_FALSE(w.message().isEmpty());
    EXPECT_FALSE(w.cached()) << "no user: no downloads to show";
    EXPECT_EQ(WorkspaceLog::lines(), QStringList{"Workspace refresh failed; HTTP code 0"});

    // A 503 probe without a user shows nothing either, and a later success leaves the failure behind.
    service->scriptReply("/api/auth", {503, "", ""});
    // The scripted 503 serves one request, so the run after this one gets the service's normal
    // answer.
    runTask(w.refresh(true));
    EXPECT_FALSE(w.cached());
    runTask(w.refresh(true));
    EXPECT_TRUE(w.online());
    EXPECT_TRUE(w.message().isNull());
}

TEST_F(RefreshTest, LateReplyAfterSignOutIsDropped)
{
    // The sign-out is tried at both points where a run waits: during the probe and during the data
    // request.
    for (const char *path : {"/api/auth", "/api/sync"}) {
        SCOPED_TRACE(path);
        Workspace &w = signIn(supervisor);
        // A marker: a late reply treated as a success would clear the message, and one treated as
        // a failure would replace it.
        w.setMessage("Before");
        const auto gate = std::make_shared<standin::ReleaseGate>();
        service->scriptReply(path, {.gate = gate});
        auto running = w.refresh(true);
        ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
        // Sign-out completes while the reply is still held, and the gate opens afterwards; the
        // reverse order would not test a late reply.
        runTask(w.signOut());
        gate->open();
        runTask(std::move(running));
        EXPECT_FALSE(w.user().has_value());
        EXPECT_TRUE(w.data().isEmpty());
        EXPECT_TRUE(w.revision().isEmpty());
        EXPECT_EQ(w.message(), "Before");
        EXPECT_TRUE(w.online());
        EXPECT_FALSE(w.loading());
        EXPECT_FALSE(w.refreshing());
    }
}

TEST_F(RefreshTest, RoleChangeForgetsTheOldRolesWork)
{
    Workspace &w = signIn("manager@greenline.example");
    runTask(w.downloadSite(kingsPark));
    w.selectSite(kingsPark);
    ASSERT_EQ(w.offlineSites().size(), 1);

    // The same member's session now carries another role in the same company.
    Access::setUser(w, fixture::user("owner", w.user()->id, w.user()->company_id));
    // Created after the role is overwritten, so it counts the refresh's signals alone. The probe
    // answers "manager" while the workspace holds "owner", which is what makes the run see a
    // change of role.
    QSignalSpy sites(&w, &Workspace::offlineSitesChanged);
    runTask(w.refresh(true));
    EXPECT_EQ(w.user()->role, "manager");
    EXPECT_GE(sites.count(), 2) << "emptied, then read back from the device";
    // The download was made for the role "manager", which the member has again.
    EXPECT_EQ(w.offlineSites().size(), 1);
    EXPECT_EQ(w.selectedProject(), "") << "no site is selected after a change of role";
    EXPECT_EQ(w.records("projects", false).size(), 3);
}

TEST_F(RefreshTest, SyncDropsDownloadsOfUnlistedSitesAndTheirSelection)
{
    Workspace &w = signIn(supervisor);
    runTask(w.downloadSite(kingsPark));
    w.selectSite(kingsPark);
    ASSERT_EQ(w.offlineSites().size(), 1);

    // The reply names the same user and role but lists just "p-swan-foreshore", so the download of
    // "p-kings-park" goes because its site is unlisted, not because the role changed.
    QJsonObject reply{{"changed", true}, {"revision", "r-new"}, {"user", w.user()->toJSON()},
                      {"data", QJsonObject{{"projects", QJsonArray{QJsonObject{{"id", "p-swan-foreshore"}}}}}}};
    service->scriptReply("/api/sync", {200, json::sorted(reply), "application/json"});
    runTask(w.refresh(true));
    EXPECT_EQ(w.selectedProject(), "");
    EXPECT_TRUE(w.offlineSites().isEmpty());
    // Read from the store itself: the download must be gone from the device, not merely from the
    // workspace's list.
    EXPECT_TRUE(runTask(store->loadSites(*w.user(), w.originText())).items.isEmpty());
}

// Downloads that can no longer be read are removed like readable ones once
// their site is no longer listed; that of a listed site stays for the next
// download to replace.
TEST_F(RefreshTest, SyncDropsUnreadableDownloadsOfUnlistedSitesOnly)
{
    Workspace &w = signIn(supervisor);
    runTask(w.downloadSite(kingsPark));
    const WorkspaceUser user = *w.user();
    // Both downloads are saved under a key that is lost afterwards, so the store can still list
    // them by id but not read them.
    underLostKey(user, [&] {
        for (const char *id : {"p-gone", "p-swan-foreshore"})
            runTask(store->saveSite(fixture::site(QJsonValue(id), clock, "supervisor"), user, w.originText()));
    });

    QJsonObject reply{{"changed", true}, {"revision", "r-new"}, {"user", user.toJSON()},
                      {"data", QJsonObject{{"projects", QJsonArray{QJsonObject{{"id", QString(kingsPark)}},
                                                                   QJsonObject{{"id", "p-swan-foreshore"}}}}}}};
    service->scriptReply("/api/sync", {200, json::sorted(reply), "application/json"});
    runTask(w.refresh(true));
    const StoredList<OfflineSite> stored = runTask(store->loadSites(user, w.originText()));
    // Of three stored downloads two remain: "p-kings-park" is readable and listed,
    // "p-swan-foreshore" unreadable but listed. "p-gone" is unlisted and has been removed.
    ASSERT_EQ(stored.items.size(), 1);
    EXPECT_EQ(stored.items[0].id(), QString(kingsPark));
    ASSERT_EQ(stored.unreadable.size(), 1);
    EXPECT_EQ(stored.unreadable[0].id, "p-swan-foreshore");
    EXPECT_EQ(w.offlineSites().size(), 1);
}

TEST_F(RefreshTest, CachedViewAsksForTheFullDataOnceReachable)
{
    Workspace &w = signIn(supervisor);
    runTask(w.downloadSite(kingsPark));
    service->scriptReply("/api/sync", {.drop = true, .times = standin::ScriptedReply::always});
    runTask(w.refresh(false));
    ASSERT_TRUE(w.cached());
    // The dropped connection is scripted to last, so it must be cleared before the service can be
    // reached again.
    service->clearScripts();
    service->clearRequests();
    runTask(w.refresh(false));
    // The run is unforced, yet it names no revision. A reply of "unchanged" would carry no data,
    // and the view would stay at the one downloaded site.
    EXPECT_EQ(requestsTo("/api/sync").value(0).target, "/api/sync");
    EXPECT_FALSE(w.cached());
    EXPECT_EQ(w.records("projects", false).size(), 3);
}

} // namespace

// An open register reads the records once per refresh that changed them, and
// not at all when a forced refresh brought nothing new.
TEST_F(RefreshTest, ARefreshReadsAnOpenRegisterOnceAtMost)
{
    Workspace &w = signIn(supervisor);
    RecordListModel tasks;
    tasks.setModule("tasks");
    tasks.setWorkspace(&w);
    QSignalSpy records(&w, &Workspace::recordsChanged);

    // A forced run fetches the full data again, so the silence must come from comparing it with
    // what is held, not from a reply without data.
    runTask(w.refresh(true));
    EXPECT_EQ(records.count(), 0) << "nothing changed";

    QJsonObject task = service->records("c-greenline", "tasks").first().toObject();
    task.insert("name", "Renamed on the service");
    // Changed on the service behind the workspace's back, so the new name can reach the open
    // register through the next refresh alone.
    service->upsertRecord("c-greenline", "tasks", task);
    runTask(w.refresh(true));
    EXPECT_EQ(records.count(), 1);
    EXPECT_EQ(tasks.rows().first().value("name").toString(), "Renamed on the service");
}

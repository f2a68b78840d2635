/*
 * Runs site downloads from request to stored copy against a scripted service, a real store and a
 * clock the tests move by hand. A download asks for the site's packet, then for the plans it
 * lists, and replaces the stored copy only when all of that succeeds. The stored lease then
 * decides what can be read and written offline. Scripted replies are queued by path ahead of the
 * call that is to receive them, and changes of the clock reach the cached state through
 * applyOfflineSites, so the order of steps within a test matters.
 */
#include "workspace_fixture.h"

#include <QFile>
#include <QSignalSpy>

using Access = WorkspaceTestAccess;

namespace {

const QString supervisor = QStringLiteral("supervisor@greenline.example");
const QString kingsPark = QStringLiteral("p-kings-park");
const QString swanForeshore = QStringLiteral("p-swan-foreshore");

// A packet as the service would send it for the site, listing the given plans.
standin::ScriptedReply packet(const QString &projectID, const QStringList &plans, const QString &role = "supervisor",
                              double leaseMilliseconds = 8 * 3600 * 1000.0)
{
    QJsonArray maps;
    for (const QString &plan : plans)
        maps.append(QJsonObject{{"id", plan}, {"project_id", projectID}});
    // The tests vary the distance between the two times: by default the lease ends at 28805000,
    // eight hours after 5000. A length of 0 makes both times equal, and -1000 puts the end at
    // 4000, before the issue.
    const QJsonObject body{
        {"lease", QJsonObject{{"id", "lease-x"}, {"project_id", projectID}, {"issued_at", 5000.0},
                              {"expires_at", 5000.0 + leaseMilliseconds}, {"access", "write"}}},
        {"user", QJsonObject{{"role", role}}},
        {"data", QJsonObject{{"projects", QJsonArray{QJsonObject{{"id", projectID}}}}, {"site_maps", maps}}},
    };
    return {200, json::sorted(body), "application/json"};
}

using SitesTest = WorkspaceTest;

TEST_F(SitesTest, DownloadStoresThePacketAndEveryPlan)
{
    Workspace &w = signIn(supervisor);
    QSignalSpy progress(&w, &Workspace::transferProgressChanged);
    QSignalSpy downloading(&w, &Workspace::downloadingChanged);
    // Drops whatever signing in requested, so the log below can be checked by exact size and
    // position.
    service->clearRequests();

    runTask(w.downloadSite(kingsPark));

    ASSERT_EQ(w.offlineSites().size(), 1);
    const OfflineSite &site = w.offlineSites().first();
    EXPECT_EQ(site.id(), kingsPark);
    EXPECT_EQ(site.receivedAt, clock);
    EXPECT_EQ(site.mapIDs, (QStringList{"m-kp-1", "m-kp-2"}));
    EXPECT_EQ(w.transferProgress(), 1.0);
    EXPECT_FALSE(w.downloading());
    // Once when the flag goes up and once when it comes down.
    EXPECT_EQ(downloading.count(), 2);
    EXPECT_EQ(progress.count(), 2) << "0.5 after the first plan, 1 after the second";

    const QList<standin::LoggedRequest> requests = service->requests();
    // One request for the packet, then one for each of its two plans, in the order listed.
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].target, "/api/offline/bootstrap?project=p-kings-park");
    EXPECT_EQ(requests[1].target, "/api/site-maps?id=m-kp-1");
    for (const standin::LoggedRequest &request : requests)
        EXPECT_EQ(request.header("X-Company-ID"), "c-greenline");

    // The plan opens from the service online and from the device offline, with the same bytes.
    const QByteArray online = runTask(w.openSitePlan("m-kp-1"));
    EXPECT_TRUE(online.contains("FeatureCollection"));
    Access::setOnline(w, false);
    EXPECT_EQ(runTask(w.openSitePlan("m-kp-1")), online);
}

TEST_F(SitesTest, DownloadRefusals)
{
    Workspace &w = signIn(supervisor);
    const std::string refusal = "Connect and choose a site to download it.";
    EXPECT_EQ(errorOf(w.downloadSite(QString())), refusal);
    Access::setOnline(w, false);
    EXPECT_EQ(errorOf(w.downloadSite(kingsPark)), refusal);
    // The connection is back before the sign-out, so the last attempt does not merely repeat the
    // offline case.
    Access::setOnline(w, true);
    runTask(w.signOut());
    EXPECT_EQ(errorOf(w.downloadSite(kingsPark)), refusal);
    EXPECT_FALSE(w.downloading());
    EXPECT_EQ(w.transferProgress(), 0.0);
    // The refusals come before any request is made, not as an answer from the service.
    EXPECT_TRUE(requestsTo("/api/offline/bootstrap").isEmpty());
}

TEST_F(SitesTest, QueryValuesAreEncoded)
{
    Workspace &w = signIn(supervisor);
    service->clearRequests();
    // Both ids are made up and both calls fail; what counts is the target each one sent.
    // Unencoded, the & would end the project value and start a second parameter, and the ? and /
    // would change how the plan id is read.
    EXPECT_NE(errorOf(w.downloadSite("a b&c=d")), "no error");
    EXPECT_NE(errorOf(w.openSitePlan("m/1?x")), "no error");
    ASSERT_EQ(service->requests().size(), 2);
    EXPECT_EQ(service->requests()[0].target, "/api/offline/bootstrap?project=a%20b%26c%3Dd");
    EXPECT_EQ(service->requests()[1].target, "/api/site-maps?id=m%2F1%3Fx");
}

// A reply that cannot stand for the requested site never replaces its download.
TEST_F(SitesTest, UnusableRepliesKeepThePreviousDownload)
{
    Workspace &w = signIn(supervisor);
    runTask(w.downloadSite(kingsPark));
    const OfflineSite before = w.offlineSites().first();
    // With the clock moved on, a reply stored by mistake would carry a later receivedAt than
    // `before`.
    clock = clock.addSecs(10);

    struct Case {
        const char *name;
        standin::ScriptedReply reply;
        // Null where the wording is left open and any error will do.
        const char *error;
    };
    const Case cases[] = {
        {"empty body", {200, "", "application/json"}, "The server sent an empty site download. Your earlier download is kept."},
        {"empty object", {200, "{}", "application/json"},
         "The server sent an empty site download. Your earlier download is kept."},
        {"another site", packet(swanForeshore, {}),
         "The server sent the download of another site. Your earlier download is kept."},
        {"zero lease", packet(kingsPark, {}, "supervisor", 0),
         "The server sent a site lease that has already ended. Your earlier download is kept."},
        {"lease ends before", packet(kingsPark, {}, "supervisor", -1000),
         "The server sent a site lease that has already ended. Your earlier download is kept."},
        {"not JSON", {200, "<html>", "text/html"}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service->scriptReply("/api/offline/bootstrap", c.reply);
        const std::string error = errorOf(w.downloadSite(kingsPark));
        if (c.error)
            EXPECT_EQ(error, c.error);
        else
            EXPECT_NE(error, "no error");
        EXPECT_FALSE(w.downloading());
        // Read back from the store instead of the workspace's own list, so the check covers what a
        // later start would find.
        const QList<OfflineSite> stored = runTask(store->loadSites(*w.user(), w.originText())).items;
        ASSERT_EQ(stored.size(), 1);
        EXPECT_EQ(stored.first(), before);
    }
}

TEST_F(SitesTest, FailingPlanFailsTheDownloadAndKeepsTheEarlierOne)
{
    Workspace &w = signIn(supervisor);
    runTask(w.downloadSite(kingsPark));
    const OfflineSite before = w.offlineSites().first();

    // Four plans are listed and the first two get a scripted reply, so the download stops at the
    // third with 2 of 4 done. That is the 0.5 expected below: progress stays where the failure
    // left it.
    service->scriptReply("/api/offline/bootstrap", packet(kingsPark, {"m-kp-1", "m-kp-2", "m-kp-1b", "m-kp-2b"}));
    service->scriptReply("/api/site-maps", {});
    service->scriptReply("/api/site-maps", {});
    // The third plan is unknown to the service: 404.
    EXPECT_EQ(errorOf(w.downloadSite(kingsPark)), "This site plan no longer exists.");
    EXPECT_EQ(w.transferProgress(), 0.5);
    EXPECT_FALSE(w.downloading());
    // The two plans that did arrive leave no trace in the record, which still equals the earlier
    // download.
    EXPECT_EQ(runTask(store->loadSites(*w.user(), w.originText())).items, QList<OfflineSite>{before});
}

TEST_F(SitesTest, OverlappingDownloadsKeepTheFlagUntilTheLastEnds)
{
    Workspace &w = signIn(supervisor);
    const auto gate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply("/api/offline/bootstrap", {.gate = gate});
    auto slow = w.downloadSite(kingsPark);
    // The slow request must have reached the service before the second download starts, or the
    // second could take the gated reply meant for the first.
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    auto fast = w.downloadSite(swanForeshore);
    runTask(std::move(fast));
    EXPECT_TRUE(w.downloading()) << "the first download is still running";
    gate->open();
    runTask(std::move(slow));
    EXPECT_FALSE(w.downloading());
    EXPECT_EQ(w.offlineSites().size(), 2);
}

TEST_F(SitesTest, SignOutDuringAPlanCancelsTheDownload)
{
    Workspace &w = signIn(supervisor);
    // Copied before the sign-out, because the store is asked for this member's data afterwards,
    // when the workspace no longer has a user.
    const WorkspaceUser member = *w.user();
    // The plan arrives after the sign-out, as the service sent it before.
    const auto gate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply("/api/site-maps", {200, "plan", "application/octet-stream", {}, gate});
    auto running = w.downloadSite(kingsPark);
    // Once a plan request waits at the gate, the packet has been accepted and the download is
    // under way, so the sign-out falls in its middle.
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    runTask(w.signOut());
    gate->open();
    // The plan itself arrives with status 200, so it is the sign-out that ends the task, and as a
    // cancellation.
    EXPECT_EQ(errorOf(std::move(running)), "cancelled");
    EXPECT_FALSE(w.downloading());
    EXPECT_TRUE(runTask(store->loadSites(member, w.originText())).items.isEmpty());
    // The plan that came late must not be written for the member who left, either as a site record
    // or as a file.
    EXPECT_FALSE(QFile::exists(store->assetURL("map:m-kp-1", member, w.originText())));
}

TEST_F(SitesTest, LeaseLifeOnTheInjectedClock)
{
    Workspace &w = signIn(supervisor);
    w.selectSite(kingsPark);
    runTask(w.downloadSite(kingsPark));
    const QDateTime received = clock;
    const QDateTime expiry = received.addSecs(8 * 3600);
    ASSERT_EQ(w.offlineSites().first().expiry(), expiry);

    struct Case {
        QDateTime at;
        bool usable;
    };
    // The lease holds from 60 seconds before the time of receipt, which tolerates a clock set back
    // slightly, up to but not including the expiry: one millisecond before it still counts, the
    // expiry itself does not.
    const Case cases[] = {
        {received.addSecs(-61), false},
        {received.addSecs(-60), true},
        {received, true},
        {expiry.addMSecs(-1), true},
        {expiry, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.at.toString(Qt::ISODateWithMs).toStdString());
        clock = c.at;
        // Asked before applyOfflineSites, while the cached state is still that of the previous
        // case, so this answer has to come from the clock directly.
        EXPECT_EQ(w.canWriteOffline("tasks", kingsPark), c.usable);
        w.applyOfflineSites();
        EXPECT_EQ(w.hasUsableOfflineSite(), c.usable);
        // The one downloaded site appears among the cached projects while its lease holds and
        // disappears with it.
        EXPECT_EQ(w.records("projects", false).size(), c.usable ? 1 : 0);
        EXPECT_EQ(w.canWriteModule("diaries"), c.usable);
    }

    // While cached, the usable test of the banner follows offlineNow, not the clock.
    clock = received;
    // The last case left the cached state expired; applying at the time of receipt makes the site
    // usable again before the clock jumps.
    w.applyOfflineSites();
    clock = expiry;
    EXPECT_TRUE(w.hasUsableOfflineSite());
    Access::setOfflineNow(w, expiry);
    EXPECT_FALSE(w.hasUsableOfflineSite());
}

TEST_F(SitesTest, SiteAccessConfirmationAndRenewal)
{
    Workspace &w = signIn(supervisor);
    runTask(w.downloadSite(kingsPark));
    const QString unavailable = "Server unavailable. Work is being saved on this device.";

    // A refusal fails even with a usable download.
    service->scriptReply("/api/offline/bootstrap", {403, R"({"error":"No access to this site."})", "application/json"});
    EXPECT_EQ(errorOf(w.confirmSiteAccess(kingsPark)), "No access to this site.");
    // A refusal is an answer from the service, so it must not switch the workspace to its cached
    // data as a failure does.
    EXPECT_FALSE(w.cached());

    // A server failure is tolerated while the download is usable ...
    service->scriptReply("/api/offline/bootstrap", {503, R"({"error":"Down."})", "application/json"});
    EXPECT_EQ(errorOf(w.confirmSiteAccess(kingsPark)), "no error");
    EXPECT_TRUE(w.cached());
    EXPECT_FALSE(w.online());
    EXPECT_EQ(w.message(), unavailable);

    // ... but not once it has expired.
    clock = clock.addSecs(9 * 3600);
    // Nine hours on, the eight-hour lease has ended, so the same 503 now comes through with the
    // service's own words.
    service->scriptReply("/api/offline/bootstrap", {503, R"({"error":"Down."})", "application/json"});
    EXPECT_EQ(errorOf(w.confirmSiteAccess(kingsPark)), "Down.");

    // A renewal whose plans are all stored fetches no plan and keeps only the listed ids.
    service->clearRequests();
    // m-kp-1 is already stored from the first download, so this packet alone is enough to renew
    // the lease.
    service->scriptReply("/api/offline/bootstrap", packet(kingsPark, {"m-kp-1"}));
    runTask(w.renewSiteAccess(kingsPark));
    EXPECT_TRUE(requestsTo("/api/site-maps").isEmpty());
    EXPECT_EQ(w.offlineSites().first().mapIDs, QStringList{"m-kp-1"});
    EXPECT_EQ(w.offlineSites().first().receivedAt, clock);
    // Dropping m-kp-2 from the list does not delete its file.
    EXPECT_TRUE(QFile::exists(store->assetURL("map:m-kp-2", *w.user(), w.originText())));

    // A new plan id means a full download; so does a site never downloaded,
    // which offline fails as a download does.
    Access::setOnline(w, true);
    // The service's own packet lists m-kp-2 again. Its file is still on the device, but the stored
    // record no longer names it, so the renewal becomes a full download and fetches both plans.
    runTask(w.renewSiteAccess(kingsPark));
    EXPECT_EQ(requestsTo("/api/site-maps").size(), 2);
    EXPECT_EQ(w.offlineSites().first().mapIDs, (QStringList{"m-kp-1", "m-kp-2"}));
    Access::setOnline(w, false);
    // With no earlier download to renew, the call takes the download's path and meets its refusal
    // while offline.
    EXPECT_EQ(errorOf(w.renewSiteAccess(swanForeshore)), "Connect and choose a site to download it.");
    runTask(w.signOut());
    EXPECT_EQ(errorOf(w.renewSiteAccess(kingsPark)), "Sign in to check site access.");
}

TEST_F(SitesTest, OpeningPlans)
{
    Workspace &w = signIn(supervisor);
    runTask(w.downloadSite(kingsPark));
    const QString notDownloaded = "Download this site plan while connected.";

    // Online, a failing service is reported even though the plan is stored.
    service->scriptReply("/api/site-maps", {.drop = true, .times = standin::ScriptedReply::always});
    EXPECT_EQ(QString::fromStdString(errorOf(w.openSitePlan("m-kp-1"))),
              "Cannot reach your workspace. Check your connection and retry.");

    Access::setOnline(w, false);
    // Offline, the device clock decides, even while cached with a lagging offlineNow.
    w.applyOfflineSites();
    // A day before the clock lies outside the lease, so the plan below would be refused if
    // offlineNow were consulted.
    Access::setOfflineNow(w, clock.addSecs(-24 * 3600));
    EXPECT_FALSE(runTask(w.openSitePlan("m-kp-2")).isEmpty());
    EXPECT_EQ(QString::fromStdString(errorOf(w.openSitePlan("m-sf-1"))),
              notDownloaded);
    // Exactly the expiry, which no longer counts as usable, so a plan that opened a moment ago is
    // refused.
    clock = clock.addSecs(8 * 3600);
    EXPECT_EQ(QString::fromStdString(errorOf(w.openSitePlan("m-kp-2"))),
              notDownloaded);

    // A listed plan whose file is gone reports the file error, not the download sentence.
    clock = clock.addSecs(-8 * 3600);
    // The clock is back inside the lease, which leaves the missing file as the only reason to
    // fail.
    ASSERT_TRUE(QFile::remove(store->assetURL("map:m-kp-2", *w.user(), w.originText())));
    const QString missing =
        QString::fromStdString(errorOf(w.openSitePlan("m-kp-2")));
    EXPECT_NE(missing, notDownloaded);
    EXPECT_NE(missing, "no error");

    runTask(w.signOut());
    EXPECT_EQ(QString::fromStdString(errorOf(w.openSitePlan("m-kp-1"))),
              "Sign in to open this plan.");
}

TEST_F(SitesTest, WritePermissionPerRoleOnlineAndFromTheLease)
{
    struct Case {
        const char *email;
        bool sites;   // online: may write "projects"
        bool anyWrite; // online: canWrite
        bool offlineTasks; // cached, from the download's lease
    };
    // Online, only admin and manager may write projects; the owner may not, though other writing
    // is open to that role. The viewer may write nothing, online or from a lease.
    const Case cases[] = {
        {"owner@greenline.example", false, true, true},
        {"admin@greenline.example", true, true, true},
        {"manager@greenline.example", true, true, true},
        {"supervisor@greenline.example", false, true, true},
        {"viewer@greenline.example", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.email);
        Workspace &w = signIn(c.email);
        w.selectSite(kingsPark);
        EXPECT_EQ(w.canWriteModule("projects"), c.sites);
        EXPECT_EQ(w.canWrite(), c.anyWrite);
        runTask(w.downloadSite(kingsPark));
        // Switches from the online rules to those of the lease just downloaded, so the same
        // questions are now answered from the cache.
        w.applyOfflineSites();
        EXPECT_EQ(w.canWriteModule("tasks"), c.offlineTasks);
        EXPECT_EQ(w.canWrite(), c.offlineTasks);
        // Projects stay closed offline for every role, including the two that may write them
        // online.
        EXPECT_FALSE(w.canWriteModule("projects"));
    }
}

} // namespace

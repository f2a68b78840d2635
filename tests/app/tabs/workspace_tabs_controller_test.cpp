/*
 * Checks the controller behind the company tabs without drawing any screen: which section is
 * selected, when the demonstration and offline banners show, and when the sections lock. Some
 * tests set a workspace's user, connection, cached view, downloads and offline clock through
 * WorkspaceTestAccess and read the controller back. Others sign in to the fixture's service and
 * script its replies, so the same states arise from real requests. Lease times are written as
 * offsets from the fixture's `clock`. Signal spies are made after the starting state is in place,
 * so they count only the changes a test is about.
 */
#include "app/tabs/workspace_tabs_controller.h"

#include "ui/symbols.h"
#include "workspace/workspace_fixture.h"

#include <QSignalSpy>

namespace {

// The two texts offlineText() gives while offline: the first when a usable download is held, the
// second when none is. They are compared in full, so a change of wording has to be made here too.
const QString keepsWork = QStringLiteral("Offline · saved work will sync when connected");
const QString connect = QStringLiteral("Connect to open or refresh downloaded sites");

using WorkspaceTabsTest = WorkspaceTest;

TEST_F(WorkspaceTabsTest, SectionsInChooserOrderWithTheirTitlesAndSymbols)
{
    // A row's position doubles as the index given to tabTitle() and tabSymbol(), so the rows must
    // stay in chooser order.
    const std::tuple<MainTab, const char *, const char *> expected[] = {
        {MainTab::Today, "Today", "house.fill"},
        {MainTab::Sites, "Sites", "map"},
        {MainTab::Calendar, "Calendar", "calendar"},
        {MainTab::Workspace, "Workspace", "line.3.horizontal"},
    };
    // Stops here if the number of sections differs, before the loop reads allMainTabs() by
    // position.
    ASSERT_EQ(allMainTabs().size(), 4);
    ASSERT_EQ(WorkspaceTabsController::tabs(), (QVariantList{0, 1, 2, 3}));
    for (int i = 0; i < 4; ++i) {
        const auto &[tab, title, symbol] = expected[i];
        EXPECT_EQ(allMainTabs().at(i), tab);
        EXPECT_EQ(WorkspaceTabsController::tabTitle(i), QString::fromUtf8(title));
        EXPECT_EQ(WorkspaceTabsController::tabSymbol(i), QString::fromUtf8(symbol));
        EXPECT_TRUE(Symbols::isKnown(QString::fromUtf8(symbol))) << symbol;
    }
    // One past the last section gives an empty title.
    EXPECT_EQ(WorkspaceTabsController::tabTitle(4), QString());

    WorkspaceTabsController tabs;
    EXPECT_EQ(tabs.selected(), MainTab::Today);
    QSignalSpy changes(&tabs, &WorkspaceTabsController::selectedChanged);
    tabs.setSelectedIndex(2);
    EXPECT_EQ(tabs.selected(), MainTab::Calendar);
    // Choosing the same index again, or one outside 0 to 3, leaves the selection alone and emits
    // nothing. The spy therefore counts one change, from Today to Calendar.
    tabs.setSelectedIndex(2);
    tabs.setSelectedIndex(7);
    tabs.setSelectedIndex(-1);
    EXPECT_EQ(tabs.selected(), MainTab::Calendar);
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(WorkspaceTabsTest, DemoBannerOnlyForADemonstrationCompany)
{
    Workspace &w = create();
    WorkspaceTabsController tabs;
    tabs.setWorkspace(&w);
    EXPECT_FALSE(tabs.showsDemoBanner()) << "nobody signed in";
    // Only the value 1 marks a demonstration company; 2 and -1 do not, although both are nonzero.
    // One controller serves all the rows and the last returns to 1, so the banner has to follow
    // each change of user in both directions.
    for (const auto &[demo, shown] : {std::pair{1, true}, {0, false}, {2, false}, {-1, false}, {1, true}}) {
        WorkspaceUser member = fixture::user(QStringLiteral("manager"));
        member.company_demo = demo;
        WorkspaceTestAccess::setUser(w, member);
        EXPECT_EQ(tabs.showsDemoBanner(), shown) << demo;
    }
    WorkspaceTestAccess::setUser(w, std::nullopt);
    EXPECT_FALSE(tabs.showsDemoBanner());
}

TEST_F(WorkspaceTabsTest, BannerAndLockFollowConnectionCachedViewAndDownloads)
{
    enum Download { None, Usable, Expired, NotYet };
    struct Case {
        const char *name;
        bool online;
        bool cached;
        Download download;
        bool banner;
        QString text;
        bool locked;
    };
    // The rule behind the rows: the banner follows the connection alone, the text depends on
    // whether a download is usable, and the lock needs the cached view without a usable download.
    // Live data held while offline never locks.
    const Case cases[] = {
        {"online", true, false, None, false, {}, false},
        {"online with a download", true, false, Usable, false, {}, false},
        {"offline, live data, no download", false, false, None, true, connect, false},
        {"offline, live data, usable download", false, false, Usable, true, keepsWork, false},
        {"offline, live data, expired download", false, false, Expired, true, connect, false},
        {"cached, usable download", false, true, Usable, true, keepsWork, false},
        {"cached, expired download", false, true, Expired, true, connect, true},
        {"cached, download received later", false, true, NotYet, true, connect, true},
        {"cached, no download", false, true, None, true, connect, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Workspace &w = create();
        WorkspaceTestAccess::setUser(w, fixture::user(QStringLiteral("supervisor")));
        WorkspaceTabsController tabs;
        tabs.setWorkspace(&w);
        // The offline clock reads the same time as the workspace's clock.
        WorkspaceTestAccess::setOfflineNow(w, clock);
        QList<OfflineSite> sites;
        // Under the fixture's 8-hour lease, a download from one hour ago has seven hours left, and
        // one from nine hours ago ended an hour ago. NotYet is stamped 61 seconds ahead of the
        // clock and counts as unusable, although its lease has not run out.
        if (c.download == Usable)
            sites << fixture::site("p1", clock.addSecs(-3600), QStringLiteral("supervisor"));
        else if (c.download == Expired)
            sites << fixture::site("p1", clock.addSecs(-9 * 3600), QStringLiteral("supervisor"));
        else if (c.download == NotYet)
            sites << fixture::site("p1", clock.addSecs(61), QStringLiteral("supervisor"));
        // The controller is already attached here, so the expectations also show that it follows
        // later changes and does not just read the state once in setWorkspace().
        WorkspaceTestAccess::setOfflineSites(w, sites);
        WorkspaceTestAccess::setOnline(w, c.online);
        WorkspaceTestAccess::setCached(w, c.cached);

        EXPECT_EQ(tabs.showsOfflineBanner(), c.banner);
        EXPECT_EQ(tabs.offlineText(), c.text);
        EXPECT_EQ(tabs.locked(), c.locked);
    }
}

TEST_F(WorkspaceTabsTest, LockFollowsTheOfflineClockPastTheLastLease)
{
    Workspace &w = create();
    WorkspaceTestAccess::setUser(w, fixture::user(QStringLiteral("supervisor")));
    const QDateTime received = clock.addSecs(-3600);
    // With both received an hour before `clock`, p1's two-hour lease ends at clock + 3600 and p2's
    // 3630 seconds end at clock + 30.
    WorkspaceTestAccess::setOfflineSites(w, {fixture::site("p1", received, QStringLiteral("supervisor"), "write", 2 * 3600),
                                             fixture::site("p2", received, QStringLiteral("supervisor"), "write", 3600 + 30)});
    WorkspaceTestAccess::setOnline(w, false);
    WorkspaceTestAccess::setCached(w, true);
    WorkspaceTestAccess::setOfflineNow(w, clock);

    WorkspaceTabsController tabs;
    tabs.setWorkspace(&w);
    ASSERT_FALSE(tabs.locked());
    QSignalSpy locks(&tabs, &WorkspaceTabsController::lockedChanged);
    QSignalSpy texts(&tabs, &WorkspaceTabsController::offlineTextChanged);

    // p2's lease ends first; p1 keeps the pages open.
    WorkspaceTestAccess::setOfflineNow(w, clock.addSecs(60));
    EXPECT_FALSE(tabs.locked());
    // One second before p1's lease ends, the pages are still open.
    WorkspaceTestAccess::setOfflineNow(w, received.addSecs(2 * 3600 - 1));
    EXPECT_FALSE(tabs.locked());
    EXPECT_EQ(locks.count(), 0);

    // The end of a lease is exclusive: at exactly 7200 seconds after receipt the download is no
    // longer usable.
    WorkspaceTestAccess::setOfflineNow(w, received.addSecs(2 * 3600));
    EXPECT_TRUE(tabs.locked());
    EXPECT_EQ(tabs.offlineText(), connect);
    EXPECT_EQ(locks.count(), 1);
    EXPECT_EQ(texts.count(), 1);

    // Another tick changes nothing; a new usable download opens the pages again.
    WorkspaceTestAccess::setOfflineNow(w, received.addSecs(2 * 3600 + 1));
    EXPECT_EQ(locks.count(), 1);
    // Received at the second p1's lease ended, p3 is one second old on the offline clock, which
    // now stands at 7201.
    WorkspaceTestAccess::setOfflineSites(w, {fixture::site("p3", received.addSecs(2 * 3600), QStringLiteral("supervisor"))});
    EXPECT_FALSE(tabs.locked());
    EXPECT_EQ(tabs.offlineText(), keepsWork);
}

TEST_F(WorkspaceTabsTest, ReconnectKeepsTheLockUntilTheServiceAnswers)
{
    Workspace &w = signIn("manager@greenline.example");
    WorkspaceTabsController tabs;
    tabs.setWorkspace(&w);
    ASSERT_FALSE(tabs.showsOfflineBanner());

    // The service stops answering: the next refresh fails into the cached view.
    service->scriptReply(QStringLiteral("*"), {.status = 503, .body = R"({"error":"Down for maintenance."})",
                                               .contentType = "application/json", .times = standin::ScriptedReply::always});
    tabs.retryRefresh();
    ASSERT_TRUE(waitUntil([&] { return !w.loading(); }));
    // Also guards the wait above, which would pass at once if the refresh had not started.
    ASSERT_TRUE(w.cached());
    EXPECT_TRUE(tabs.showsOfflineBanner());
    // Nothing was downloaded in this test, so the cached view has no lease to keep it open.
    EXPECT_TRUE(tabs.locked());

    // Empties the request log so that the count below covers this retry alone.
    service->clearRequests();
    tabs.retryRefresh();
    ASSERT_TRUE(waitUntil([&] { return !w.loading(); }));
    EXPECT_TRUE(tabs.locked()) << "still unreachable";
    EXPECT_EQ(requestsTo("/api/auth").size(), 1) << "a forced refresh probes the session";

    service->clearScripts();
    tabs.retryRefresh();
    tabs.retryRefresh(); // a second press while the first runs changes nothing
    // Waits for online() as well, because loading() also ends after a failed refresh.
    ASSERT_TRUE(waitUntil([&] { return !w.loading() && w.online(); }));
    EXPECT_FALSE(tabs.locked());
    EXPECT_FALSE(tabs.showsOfflineBanner());
    EXPECT_TRUE(tabs.showsDemoBanner()) << "the sample company is a demonstration company";
}

// A save that ends offline (the service stops answering) leaves the member
// where they were: with a usable download the sections never lock on the way
// into the cached view, not even for a moment (a lock starts every section's
// stack again from its root).
TEST_F(WorkspaceTabsTest, ASaveThatEndsOfflineNeverLocksTheSections)
{
    Workspace &w = signIn("manager@greenline.example");
    // Puts the download ten minutes after the workspace's start. A lease check still using the
    // starting time would take it for a download received later, which locks the cached view.
    clock = clock.addSecs(600); // the site is downloaded a while after the start
    runTask(w.downloadSite(QStringLiteral("p-kings-park")));
    ASSERT_EQ(w.offlineSiteCount(), 1);
    WorkspaceTabsController tabs;
    tabs.setWorkspace(&w);
    QSignalSpy locks(&tabs, &WorkspaceTabsController::lockedChanged);
    std::vector<bool> lockedWhenCached;
    // Samples the lock at the very moment the cached view begins. Qt runs direct slots in the
    // order they were connected, so whatever the controller connected in setWorkspace() has
    // already run.
    QObject::connect(&w, &Workspace::cachedChanged, &tabs, [&] { lockedWhenCached.push_back(tabs.locked()); });

    service->scriptReply(QStringLiteral("*"), {.drop = true, .times = standin::ScriptedReply::always});
    Record task = *w.record(QStringLiteral("tasks"), QStringLiteral("t-1"));
    task.insert(QStringLiteral("name"), QStringLiteral("Mulch the western beds, saved offline"));
    const JSONValue reply = runTask(w.save(QStringLiteral("tasks"), QStringLiteral("save"), task, QStringLiteral("offline-save")));
    // With the service gone, the save is answered as queued instead of failing.
    EXPECT_EQ(reply.toObject().value(QStringLiteral("queued")), true);
    runTask(w.refresh(true)); // the refresh loop's next turn
    ASSERT_TRUE(w.cached());
    // One entry means cachedChanged came once, and `false` that the sections were open at that
    // moment. The spy's zero below rules out a short lock before or after it.
    EXPECT_EQ(lockedWhenCached, std::vector<bool>{false});
    EXPECT_FALSE(tabs.locked());
    EXPECT_EQ(locks.count(), 0);
    EXPECT_TRUE(tabs.showsOfflineBanner());
}

TEST_F(WorkspaceTabsTest, LockAndSignOutEndsTheSessionAndKeepsStoredWork)
{
    Workspace &w = signIn("manager@greenline.example", QStringLiteral("c-harbourside"));
    WorkspaceTabsController tabs;
    tabs.setWorkspace(&w);
    EXPECT_FALSE(tabs.showsDemoBanner());
    // A copy, because signing out clears w.user() and the stored download is looked up for this
    // member afterwards.
    const WorkspaceUser member = *w.user();
    runTask(store->saveSite(fixture::site("p-h1", clock, member.role), member, w.originText()));

    tabs.lockAndSignOut();
    ASSERT_TRUE(waitUntil([&] { return !w.user(); }));
    EXPECT_FALSE(tabs.showsDemoBanner());
    // Waited for separately, since the user can be gone before the service has seen the DELETE.
    EXPECT_TRUE(waitUntil([&] { return requestsTo("/api/auth").constLast().method == "DELETE"; }));
    // The download stays on the device for the same member.
    EXPECT_EQ(runTask(store->loadSites(member, w.originText())).items.size(), 1);
}

TEST_F(WorkspaceTabsTest, ForgetsAWorkspaceThatGoesAway)
{
    // Owned by the test, so that it can be destroyed while the controller is still alive.
    auto w = std::make_unique<Workspace>(environment());
    WorkspaceTestAccess::setOnline(*w, false);
    WorkspaceTabsController tabs;
    tabs.setWorkspace(w.get());
    ASSERT_TRUE(tabs.showsOfflineBanner());
    w.reset();
    EXPECT_EQ(tabs.workspace(), nullptr);
    EXPECT_FALSE(tabs.showsOfflineBanner());
    // With no workspace left, both calls must simply return; reaching the end of the test is the
    // check.
    tabs.retryRefresh();
    tabs.lockAndSignOut();
}

} // namespace

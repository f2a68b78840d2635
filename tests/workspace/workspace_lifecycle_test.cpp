// The workspace over time: launch start, refresh loop, offline clock,
// sign-out, discarding unconfirmed work and the company switch.

#include "workspace_fixture.h"

#include "foundation/model/export_files.h"
#include "foundation/model/task_cancellation.h"

#include <QDir>
#include <QFile>
#include <QTest>

using Access = WorkspaceTestAccess;
using namespace std::chrono_literals;

namespace {

// The account of the tests that switch companies: it signs in at c-greenline and is a supervisor
// at c-harbourside, so a switch shows in both the company and the role.
const QString manager = QStringLiteral("manager@greenline.example");

// Adds to the queue fixture a sleep that takes no time, so that the periods of the loops are
// checked without waiting for them, and an export file left over for the start to remove.
class LifecycleTest : public QueueTest {
protected:
    // A sleeper that records each period and cancels the task after `calls` sleeps.
    Workspace::Sleeper recorder(std::vector<std::chrono::milliseconds> &periods, int calls,
                                std::shared_ptr<TaskCancellation> cancellation, std::function<void(int)> onCall = {})
    {
        // The vector is captured by reference and must outlive the loop. Nothing is awaited here,
        // so a sleep ends at once and the loop runs on until the cancellation stops it.
        return [&periods, calls, cancellation, onCall](std::chrono::milliseconds period) -> QCoro::Task<void> {
            periods.push_back(period);
            // The period is already added, so the callback gets the number of this sleep counted
            // from 1, and it runs before any cancellation.
            if (onCall)
                onCall(int(periods.size()));
            // Cancels during the last sleep, not after it: with 5 calls the loop records five
            // periods but makes only the four passes between them.
            if (int(periods.size()) >= calls)
                cancellation->cancel();
            co_return;
        };
    }

    // Returns nothing because ASSERT_TRUE needs a void function. A failure there ends this helper,
    // not the test that called it.
    static void leaveExportFile()
    {
        // Opening a file for writing does not create its folder, so the folder is made first.
        QDir().mkpath(exportFolderPath());
        QFile file(exportFolderPath() + "/Pellard-Tarvel-left-over.csv");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a,b\n");
    }
};

TEST_F(LifecycleTest, StartWithoutAStoredSessionContactsNothing)
{
    // Left before the workspace exists, as by an earlier run, so that the check at the end shows
    // the launch removed it.
    leaveExportFile();
    Workspace &w = create();
    EXPECT_TRUE(w.starting());
    runTask(w.start());
    EXPECT_FALSE(w.starting());
    EXPECT_FALSE(w.user().has_value());
    EXPECT_TRUE(service->requests().isEmpty());
    EXPECT_FALSE(QFile::exists(exportFolderPath() + "/Pellard-Tarvel-left-over.csv"));
}

TEST_F(LifecycleTest, StartShowsTheDeviceWorkOfTheOfflineMemberWhileRefreshing)
{
    // An earlier session left the member allowed offline, a download and
    // its site chosen.
    ready().selectSite(kingsPark);
    // Destroys the first workspace, so that the next one knows only what was stored on the device
    // and in the keychain.
    workspace.reset();
    Workspace &w = create();
    const auto gate = std::make_shared<standin::ReleaseGate>();
    // The gate keeps the refresh open for as long as the test looks at the stored view; once
    // released, the connection is dropped instead of answered, so the refresh fails as it would
    // without a network.
    service->scriptReply("/api/auth", {.gate = gate, .drop = true, .times = standin::ScriptedReply::always});

    // The task is kept instead of run to its end, because the checks below look at the workspace
    // halfway through its start.
    QCoro::Task<void> start = w.start();
    ASSERT_TRUE(waitUntil([&] { return !w.starting(); }));
    // The request has reached the service and is held there, so what is checked next is seen
    // during the refresh and not before it.
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    EXPECT_TRUE(w.loading()) << "the refresh is still under way";
    ASSERT_TRUE(w.user().has_value());
    EXPECT_EQ(w.user()->email, supervisor);
    EXPECT_TRUE(w.cached());
    EXPECT_EQ(w.offlineSites().size(), 1);
    EXPECT_FALSE(w.records("projects", false).isEmpty());
    EXPECT_EQ(w.selectedProject(), kingsPark) << "restored with the stored work";
    gate->open();
    runTask(std::move(start));
    // The failed refresh takes the workspace offline but leaves the stored member and view in
    // place.
    EXPECT_FALSE(w.online());
    EXPECT_TRUE(w.user().has_value());
    EXPECT_TRUE(w.cached());
}

TEST_F(LifecycleTest, AHeldStartRefreshesOnceReleasedAfterShowingTheStoredMember)
{
    // Without an offline member there is nothing to show first: the refresh
    // runs at once.
    {
        Workspace &w = createSignedIn(supervisor);
        // The hold is set before the start, which looks at it once the stored view is up. Here it
        // must not block: runTask would not return if the start waited for a release.
        w.holdStartRefresh();
        runTask(w.start());
        EXPECT_FALSE(w.starting());
        EXPECT_TRUE(w.online());
    }
    // With one the stored view shows and the refresh waits for the release.
    ready();
    workspace.reset();
    Workspace &w = create();
    w.holdStartRefresh();
    QCoro::Task<void> start = w.start();
    ASSERT_TRUE(waitUntil([&] { return !w.starting(); }));
    ASSERT_TRUE(w.user().has_value());
    EXPECT_TRUE(w.cached());
    // The start has shown its view but is not finished: without the hold the refresh would be
    // under way here, as in the test before this one.
    EXPECT_FALSE(w.loading()) << "refreshing before the release";
    w.releaseStartRefresh();
    runTask(std::move(start));
    EXPECT_TRUE(w.online());
    EXPECT_FALSE(w.cached());
    w.releaseStartRefresh(); // released again: nothing more
    EXPECT_FALSE(w.loading());
}

// A site chosen that is not downloaded is not in the stored view the next
// start shows first: it comes back with the start's sync, which holds it.
TEST_F(LifecycleTest, ASiteChosenButNotDownloadedIsRestoredByTheStartsSync)
{
    Workspace &earlier = ready();
    QString other;
    // Picks a site other than the downloaded one. The ids are compared as text, since a project's
    // id may come as a number.
    for (const Record &project : earlier.records("projects", false))
        if (json::text(project.value("id")) != kingsPark)
            other = json::text(project.value("id"));
    // With no other site the id would be empty and equal to an empty selection, so the last check
    // would pass without showing anything.
    ASSERT_FALSE(other.isEmpty());
    earlier.selectSite(other);
    workspace.reset();

    Workspace &w = create();
    w.holdStartRefresh();
    QCoro::Task<void> start = w.start();
    ASSERT_TRUE(waitUntil([&] { return !w.starting(); }));
    ASSERT_TRUE(w.cached());
    EXPECT_EQ(w.selectedProject(), QString());
    w.releaseStartRefresh();
    runTask(std::move(start));
    ASSERT_TRUE(w.online());
    EXPECT_EQ(w.selectedProject(), other);
}

// The keychain counting the writes of each account's item.
class WriteCountingKeychain : public MemoryKeychain {
public:
    void save(const QByteArray &data, const QString &account) override
    {
        // Counts by the part of the account before the first colon, so that items of one kind add
        // up whatever follows it.
        ++writes[account.section(u':', 0, 0)];
        MemoryKeychain::save(data, account);
    }
    QHash<QString, int> writes; // by the account's kind ("offline-active", ...)
};

TEST_F(LifecycleTest, RefreshesStoreTheOfflineMemberOnlyWhenItChanged)
{
    const auto counting = std::make_shared<WriteCountingKeychain>();
    // Both the fixture's keychain and the current one are replaced before the first sign-in, so
    // that the first write is counted too.
    keychain = counting;
    setCurrentKeychain(counting);
    // Gives 0 for a kind that was never written.
    const auto stored = [&] { return counting->writes.value(QStringLiteral("offline-active")); };

    Workspace &first = signIn(supervisor);
    EXPECT_EQ(stored(), 1);
    runTask(first.refresh(false));
    runTask(first.refresh(true));
    EXPECT_EQ(stored(), 1) << "the same member written again";

    // A later start reads the member it shows from the keychain.
    workspace.reset();
    Workspace &later = create();
    runTask(later.start());
    ASSERT_TRUE(later.online());
    EXPECT_EQ(stored(), 1);

    // Signed out, the member's item is gone; signing in again stores it anew.
    runTask(later.signOut());
    EXPECT_FALSE(loadOfflineUser(service->origin()).has_value());
    signIn(supervisor);
    // One write for the first sign-in and one for this one: the sign-out removed the item, so
    // there was no equal member left to compare with.
    EXPECT_EQ(stored(), 2);
    EXPECT_TRUE(loadOfflineUser(service->origin()).has_value());
}

// With no stored member to show, the workspace stays in its starting state until the refresh has
// answered. The gate holds that answer so that the state can be seen.
TEST_F(LifecycleTest, StartWithoutAnOfflineMemberOpensAfterTheRefresh)
{
    Workspace &w = createSignedIn(supervisor);
    const auto gate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply("/api/auth", {.gate = gate});
    QCoro::Task<void> start = w.start();
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    EXPECT_TRUE(w.starting());
    gate->open();
    runTask(std::move(start));
    EXPECT_FALSE(w.starting());
    EXPECT_TRUE(w.user().has_value());
    EXPECT_TRUE(w.online());
}

TEST_F(LifecycleTest, RefreshLoopPeriodsFollowTheFailures)
{
    // Each entry is online, failures and the expected seconds. Online the period is 30 s whatever
    // the failures; offline it is 15 s for each failure, with at least 15 and at most 120: 3
    // failures give 45, 8 give 120 and 20 still give 120.
    const std::pair<std::pair<bool, qint64>, qint64> periods[] = {
        {{true, 0}, 30}, {{true, 5}, 30}, {{false, 0}, 15}, {{false, 1}, 15}, {{false, 3}, 45}, {{false, 8}, 120}, {{false, 20}, 120},
    };
    for (const auto &[input, seconds] : periods)
        EXPECT_EQ(Workspace::refreshPeriod(input.first, input.second), std::chrono::seconds(seconds))
            << input.first << " " << input.second;

    Workspace &w = signIn(supervisor);
    service->clearRequests();
    // Every sync fails until the scripts are cleared, so the failures grow by one with each pass.
    service->scriptReply("/api/sync", {.status = 503, .times = standin::ScriptedReply::always});
    std::vector<std::chrono::milliseconds> slept;
    std::vector<qint64> failures;
    const auto cancellation = std::make_shared<TaskCancellation>();
    // The loop sleeps before each pass. It starts online with 30 s, then three failed passes give
    // 15, 30 and 45 s; the fourth pass succeeds, which sets the failures back to 0 and the fifth
    // sleep to 30 s.
    runTask(w.runRefreshLoop(cancellation, recorder(slept, 5, cancellation, [&](int call) {
        failures.push_back(w.refreshFailures());
        if (call == 4)
            service->clearScripts(); // the service is back for the fourth pass
    })));
    EXPECT_EQ(slept, (std::vector<std::chrono::milliseconds>{30s, 15s, 30s, 45s, 30s}));
    EXPECT_EQ(failures, (std::vector<qint64>{0, 1, 2, 3, 0}));
    EXPECT_TRUE(w.online());
    EXPECT_EQ(requestsTo("/api/sync").size(), 4) << "no pass after the cancelling sleep";

    // Signed out, the loop only sleeps.
    service->clearRequests();
    Access::setUser(w, std::nullopt);
    slept.clear();
    const auto second = std::make_shared<TaskCancellation>();
    runTask(w.runRefreshLoop(second, recorder(slept, 3, second)));
    EXPECT_EQ(slept.size(), 3u);
    EXPECT_TRUE(service->requests().isEmpty());

    // Cancelled, a real sleep ends at once.
    const auto cancelled = std::make_shared<TaskCancellation>();
    // No sleeper is given, so the loop really waits. The shortest period is 15 s, so ending within
    // the 1000 ms below shows that the cancellation broke the sleep off.
    QCoro::Task<void> loop = w.runRefreshLoop(cancelled);
    cancelled->cancel();
    EXPECT_TRUE(waitUntil([&] { return loop.isReady(); }, 1000));
}

// The offline clock ticks each second only while the workspace shows its
// downloads; otherwise it waits for that without waking at all.
TEST_F(LifecycleTest, OfflineClockMovesOnlyWhileCached)
{
    Workspace &w = create();
    const QDateTime created = w.offlineNow();
    // Moves the time on without a tick, so a clock that ticked too early would show in offlineNow.
    clock = clock.addSecs(90);
    std::vector<std::chrono::milliseconds> slept;
    auto cancellation = std::make_shared<TaskCancellation>();
    bool ended = false;
    // Sets the flag once the clock's loop has returned. All it needs comes in as parameters, which
    // live in the coroutine's own frame; the flag is a reference and must outlive the task.
    auto run = [](Workspace &w, std::shared_ptr<TaskCancellation> cancellation, Workspace::Sleeper sleep,
                  bool &ended) -> QCoro::Task<void> {
        co_await w.runOfflineClock(std::move(cancellation), std::move(sleep));
        ended = true;
    };
    auto clockTask = run(w, cancellation, recorder(slept, 3, cancellation), ended);
    // Gives a tick that was wrongly scheduled the chance to run, so that the empty list below
    // means something.
    QCoreApplication::processEvents();
    EXPECT_TRUE(slept.empty()) << "no tick while not cached";
    EXPECT_EQ(w.offlineNow(), created);
    EXPECT_FALSE(ended);

    // This change alone wakes the waiting loop; it then ticks until the third sleep cancels it.
    Access::setCached(w, true);
    EXPECT_TRUE(waitUntil([&] { return ended; }, 1000));
    EXPECT_EQ(slept, (std::vector<std::chrono::milliseconds>{1s, 1s, 1s}));
    // A tick takes over the current time, so the 90 s that passed while waiting are made up at
    // once.
    EXPECT_EQ(w.offlineNow(), clock);

    // Cancelled while waiting, it ends.
    Access::setCached(w, false);
    cancellation = std::make_shared<TaskCancellation>();
    ended = false;
    slept.clear();
    auto waiting = run(w, cancellation, recorder(slept, 3, cancellation), ended);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ended);
    cancellation->cancel();
    EXPECT_TRUE(waitUntil([&] { return ended; }, 1000));
    EXPECT_TRUE(slept.empty());
}

TEST_F(LifecycleTest, SignOutEndsTheSessionOnTheServiceAndKeepsTheWorkOnTheDevice)
{
    // The session is opened on the service directly, so that the test knows its token and can look
    // for it in the cookie and among the open sessions later.
    const QString token = service->openSession(supervisor);
    // Used only for the keychain key under which a client of this origin keeps its session.
    const APIClient probe(APIClient::validateOrigin(service->origin()), std::nullopt, QStringLiteral("pellard_session"));
    // Saved before the workspace is created, so that its client finds the session there.
    keychain->save(token.toUtf8(), probe.key());
    Workspace &w = create();
    runTask(w.refresh(true));
    runTask(w.downloadSite(kingsPark));
    w.selectSite(kingsPark);
    queue(w, "diaries", site(R"({"notes":"Kept on the device"})"), "kept");
    // A copy, because the sign-out clears the workspace's user and the stored work can be read
    // only for its member.
    const WorkspaceUser member = *w.user();
    service->clearRequests();

    runTask(w.signOut());

    EXPECT_FALSE(w.user().has_value());
    EXPECT_TRUE(w.data().isEmpty());
    EXPECT_TRUE(w.submissions().isEmpty());
    EXPECT_TRUE(w.offlineSites().isEmpty());
    EXPECT_FALSE(w.cached());
    EXPECT_EQ(w.selectedProject(), QString());
    EXPECT_FALSE(w.lastSync().isValid());
    EXPECT_EQ(w.revision(), QString());
    EXPECT_FALSE(w.client()->hasSession());
    EXPECT_EQ(keychain->read(probe.key()).status, Keychain::ReadStatus::NotFound);
    EXPECT_FALSE(loadOfflineUser(w.originText()).has_value());

    // The unawaited request reaches the service with the session's cookie.
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("/api/auth").isEmpty(); }));
    const standin::LoggedRequest end = requestsTo("/api/auth").first();
    EXPECT_EQ(end.method, "DELETE");
    EXPECT_EQ(end.header("Cookie"), ("pellard_session=" + token).toUtf8());
    EXPECT_TRUE(waitUntil([&] { return !service->sessionIsOpen(token); }));

    // The work stays sealed on the device and comes back to the same member.
    EXPECT_EQ(runTask(store->loadSubmissions(member, w.originText())).items.size(), 1);
    workspace.reset();
    Workspace &again = signIn(supervisor);
    EXPECT_EQ(find(again, "kept").state, SubmissionState::confirmed) << "sent by the first refresh's flush";

    // Without a session cookie no request is made, and the state is cleared all the same.
    service->clearRequests();
    again.client()->clearSession();
    runTask(again.signOut());
    EXPECT_FALSE(again.user().has_value());
    // A request sent on the same session after the sign-out arrives after anything it sent.
    EXPECT_ANY_THROW(runTask(again.client()->send("/api/sync", "GET")));
    ASSERT_EQ(requestsTo("/api/sync").size(), 1);
    EXPECT_TRUE(requestsTo("/api/auth").isEmpty());
}

TEST_F(LifecycleTest, DiscardingUnconfirmedWork)
{
    Workspace &w = ready();
    queue(w, "diaries", site(R"({"notes":"Confirmed stays"})"), "stays");
    runTask(w.flushSubmissions());
    queue(w, "diaries", site(R"({"notes":"Oldest"})"), "oldest");
    queue(w, "tasks", site(R"({"title":"Other"})"), "other");
    // Linked to the oldest diary by its local id. Work with linked submissions cannot be discarded
    // before them, so discarding everything also depends on the order.
    queue(w, "tasks", site(R"({"title":"Newest","diary_id":"local:oldest"})"), "newest");

    // During a flush the discard is refused and touches nothing: the confirmed diary and the three
    // waiting submissions all remain.
    Access::setFlushing(w, true);
    EXPECT_FALSE(runTask(w.discardUnconfirmedWork()));
    EXPECT_EQ(w.submissions().size(), 4);
    Access::setFlushing(w, false);

    EXPECT_TRUE(runTask(w.discardUnconfirmedWork()));
    ASSERT_EQ(w.submissions().size(), 1);
    EXPECT_EQ(w.submissions().first().id, "stays");
    EXPECT_EQ(w.offlineSites().size(), 1) << "downloads stay";

    Access::setUser(w, std::nullopt);
    EXPECT_FALSE(runTask(w.discardUnconfirmedWork()));
}

TEST_F(LifecycleTest, CompanySwitch)
{
    Workspace &w = signIn(manager);
    service->clearRequests();
    // Taken before the refused switch, which must raise it too even though the company stays the
    // same.
    const qint64 generation = w.generation();

    // A refused switch leaves the old company in place.
    EXPECT_EQ(errorOf(w.switchCompany("c-unknown")), "You do not have access to this company.");
    EXPECT_EQ(w.user()->company_id, "c-greenline");
    EXPECT_GT(w.generation(), generation);

    service->clearRequests();
    runTask(w.switchCompany("c-harbourside"));
    const standin::LoggedRequest post = service->requests().value(0);
    EXPECT_EQ(post.target, "/api/companies");
    EXPECT_EQ(post.body, R"({"action":"switch","company_id":"c-harbourside"})");
    // The request still goes out under the company being left; the new one is named only in the
    // body.
    EXPECT_EQ(post.header("X-Company-ID"), "c-greenline");
    EXPECT_FALSE(post.hasHeader("Idempotency-Key"));
    ASSERT_TRUE(w.user().has_value());
    EXPECT_EQ(w.user()->company_id, "c-harbourside");
    EXPECT_EQ(w.user()->role, "supervisor");

    // Not signed in: nothing happens.
    workspace.reset();
    Workspace &signedOut = create();
    service->clearRequests();
    runTask(signedOut.switchCompany("c-greenline"));
    EXPECT_TRUE(service->requests().isEmpty());
}

TEST_F(LifecycleTest, ResetWaitsForTheRefreshInFlight)
{
    Workspace &w = signIn(manager);
    const auto gate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply("/api/auth", {.gate = gate});
    bool clearedWhileLoading = false;
    // Watches each change of the user and notes one cleared while a refresh is loading, which a
    // check after both tasks are done could not show.
    QObject::connect(&w, &Workspace::userChanged, &w, [&] {
        if (!w.user() && w.loading())
            clearedWhileLoading = true;
    });
    // The task runs up to its first wait as soon as it is called, so loading is already true on
    // the next line.
    QCoro::Task<void> refresh = w.refresh(true);
    ASSERT_TRUE(w.loading());
    QCoro::Task<void> reset = w.resetForCompanySwitch();
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    EXPECT_TRUE(w.user().has_value()) << "nothing cleared during the refresh";
    EXPECT_FALSE(reset.isReady());
    gate->open();
    runTask(std::move(refresh));
    runTask(std::move(reset));
    EXPECT_FALSE(clearedWhileLoading);
    EXPECT_TRUE(w.user().has_value()) << "the reset's own refresh loaded the member again";

    // Cancelled while waiting: nothing is reset.
    const auto held = std::make_shared<standin::ReleaseGate>();
    service->scriptReply("/api/auth", {.gate = held});
    QCoro::Task<void> slow = w.refresh(true);
    const auto cancellation = std::make_shared<TaskCancellation>();
    QCoro::Task<void> cancelled = w.resetForCompanySwitch(cancellation);
    // The refresh is still held at the gate, so the reset can finish below only if the
    // cancellation ends its wait.
    cancellation->cancel();
    runTask(std::move(cancelled));
    held->open();
    runTask(std::move(slow));
    EXPECT_TRUE(w.user().has_value());
}

} // namespace

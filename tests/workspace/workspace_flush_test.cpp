// The flush of queued submissions and the background flush, against the
// stand-in service: order and links, status rules, back-off, local problems,
// and server faults that must never lose or double a record.

#include "workspace_fixture.h"

#include "foundation/model/task_cancellation.h"
#include "workspace/background_sync.h"
#include "workspace/submission_upload.h"

#include <QSignalSpy>

using Access = WorkspaceTestAccess;

namespace {

// Error expected on a child whose parent is queued but not confirmed. The test with a link that
// names no dependency expects upload::linkWaitingText instead.
const QString linkedText = QStringLiteral(
    "Waiting for a linked submission. If its values need correction, review this work after correcting the parent record.");

// Adds repeated flushing to the queue helpers. Time moves only when a test advances the fixture's
// clock, so back-off is stepped over rather than waited for.
class FlushTest : public QueueTest {
protected:
    // Flushes again, later and online, until nothing is left to send.
    void flushUntilQuiet(Workspace &w, int runs = 5)
    {
        // The cap is needed because work in review still counts as unconfirmed and no flush sends
        // it, so the count alone might never reach zero.
        for (int run = 0; run < runs && w.unconfirmedCount() > 0; ++run) {
            // Ten minutes is far beyond the 2 to 4 seconds of back-off that follow a first
            // failure, so work that failed in one run is due in the next.
            clock = clock.addSecs(600);
            // A dropped or unusable reply leaves the workspace offline, and a flush returns at
            // once while offline.
            Access::setOnline(w, true);
            runTask(w.flushSubmissions());
        }
    }
};

// Queues a diary, a task and a photograph linked to it, and an unrelated photograph. The workspace
// is offline while they are queued, so a single flush has to send all four.
TEST_F(FlushTest, OneRunSendsParentsBeforeTheirLinkedWorkAndRefreshesOnce)
{
    Workspace &w = ready();
    queueFamily(w, "family");
    // A caption that merely looks like a link is text, not a link.
    queuePhoto(w, site(R"({"caption":"local:family-A"})"), "family-D");
    service->clearRequests();

    runTask(w.flushSubmissions());

    expectFamilyOnceOnService(w, "family");
    EXPECT_EQ(onService("photos", "caption", "local:family-A").size(), 1);
    // Commands and photographs go to different paths, so these two lists prove the order within
    // each path. That the photograph followed its diary shows in its stored link, checked by the
    // family helper above.
    EXPECT_EQ(keysSentTo("/api/offline/commands"), (QStringList{"family-A", "family-B"}));
    EXPECT_EQ(keysSentTo("/api/photo"), (QStringList{"family-C", "family-D"}));
    // The command goes with its "local:" link unchanged and its dependencies.
    const QJsonObject child = json::parseObject(requestsTo("/api/offline/commands").value(1).body);
    // The device sends the placeholder as it stands. Since the stored task carries the diary's
    // real id, it is the service that resolves the link of a command.
    EXPECT_EQ(json::lookup(child, "record").toObject().value("diary_id"), "local:family-A");
    EXPECT_EQ(child.value("dependencies"), QJsonArray{"family-A"});
    // One closing forced refresh, after the last upload.
    const QList<standin::LoggedRequest> requests = service->requests();
    EXPECT_EQ(requestsTo("/api/auth").size(), 1);
    // Second to last, so exactly one request follows the session check and no upload comes after
    // it.
    EXPECT_EQ(requests.value(requests.size() - 2).path(), "/api/auth");
    EXPECT_FALSE(w.flushing());
    EXPECT_EQ(w.unconfirmedCount(), 0);
}

// Goes through the conditions that keep a flush from sending: an empty queue, being offline, a
// flush already marked as running, a cancelled run, a changed role and no user.
TEST_F(FlushTest, RunsThatSendNothing)
{
    Workspace &w = ready();

    // An empty queue: no request, no refresh.
    runTask(w.flushSubmissions());
    EXPECT_TRUE(service->requests().isEmpty());
    EXPECT_FALSE(w.flushing());

    // One submission serves the next three guards, each of which is set up alone and undone before
    // the next. The checks after them cover all three runs together, so a request here may come
    // from any of them.
    queue(w, "diaries", site(R"({"notes":"Guarded"})"), "guarded");
    Access::setOnline(w, false);
    runTask(w.flushSubmissions());
    Access::setOnline(w, true);
    Access::setFlushing(w, true);
    runTask(w.flushSubmissions());
    Access::setFlushing(w, false);
    // Cancelled before the flush starts, so the run has to look at the cancellation before its
    // first submission and not only between two.
    const auto cancelled = std::make_shared<TaskCancellation>();
    cancelled->cancel();
    runTask(w.flushSubmissions(cancelled));
    EXPECT_TRUE(service->requests().isEmpty());
    EXPECT_EQ(find(w, "guarded").state, SubmissionState::saved);

    // Work queued under another role waits for review, unsent and uncounted.
    LocalSubmission other = find(w, "guarded");
    // A copy under its own id, so that it stands beside the original instead of replacing it.
    // Created one second later, it also comes after it in creation order.
    other.id = "other-role";
    other.role = "manager";
    other.createdAt = clock.addSecs(1);
    // Written straight to the store, so the workspace does not know of it until the reload below.
    // The empty second argument is where a photograph's bytes would go.
    runTask(store->saveSubmission(other, std::nullopt, *w.user(), w.originText()));
    Access::setOnline(w, false);
    runTask(w.flushSubmissions()); // offline: returns at once
    Access::setOnline(w, true);
    runTask(w.reloadLocalWork());
    runTask(w.flushSubmissions());
    const LocalSubmission reviewed = find(w, "other-role");
    EXPECT_EQ(reviewed.state, SubmissionState::needsReview);
    EXPECT_EQ(reviewed.error, "Your role changed. Contact your administrator before resubmitting.");
    EXPECT_EQ(reviewed.attempts, 0);
    EXPECT_EQ(keysSentTo("/api/offline/commands"), QStringList{"guarded"});
    EXPECT_EQ(w.unconfirmedCount(), 1) << "the one in review is still unconfirmed";

    // Without a user nothing runs.
    service->clearRequests();
    Access::setUser(w, std::nullopt);
    runTask(w.flushSubmissions());
    EXPECT_TRUE(service->requests().isEmpty());
}

// The parent is refused once and goes to review. Its children must then stay saved, not fail with
// it, so that they can still be sent once the parent is corrected.
TEST_F(FlushTest, LinkedWorkWaitsForItsParentAcrossRuns)
{
    Workspace &w = ready();
    queueFamily(w, "held");
    service->scriptReply("/api/offline/commands",
                         {.status = 422, .body = R"({"error":"Describe the day."})", .contentType = "application/json"});

    for (int run = 0; run < 2; ++run) {
        runTask(w.flushSubmissions());
        // Moves past any back-off, so in the second run it is the review state, not the time, that
        // keeps the parent from being sent again.
        clock = clock.addSecs(600);
    }
    EXPECT_EQ(find(w, "held-A").state, SubmissionState::needsReview);
    EXPECT_EQ(find(w, "held-A").error, "Describe the day.");
    for (const QString key : {"held-B", "held-C"}) {
        const LocalSubmission child = find(w, key);
        EXPECT_EQ(child.state, SubmissionState::saved) << key.toStdString();
        EXPECT_EQ(child.error, linkedText);
        // Waiting for a parent is not an attempt. Two runs have passed the child over and its
        // count is still zero.
        EXPECT_EQ(child.attempts, 0);
    }
    EXPECT_EQ(keysSentTo("/api/offline/commands"), QStringList{"held-A"});
    EXPECT_TRUE(requestsTo("/api/photo").isEmpty());
    // A refusal is still an answer from the service, so it does not count as a lost connection.
    EXPECT_TRUE(w.online());
}

// Each case queues two diaries and lets the first one fail. The first shows how the failure is
// recorded, and the second shows whether the run went on after it.
TEST_F(FlushTest, FailuresAreRecordedByKind)
{
    struct Case {
        const char *name;
        standin::ScriptedReply reply;
        QString state;
        // In order: the service may have applied the change although no usable answer came; the
        // workspace is online after the run; the second diary is still sent; the downloaded site
        // stays on the device.
        bool unknown, online, runGoesOn, siteKept;
        // Left empty where the wording is not fixed by the test; then any text will do, as long as
        // there is one.
        QString error;
    };
    const QString review = SubmissionState::needsReview, waiting = SubmissionState::waiting;
    auto status = [](int code) {
        return standin::ScriptedReply{.status = code, .body = R"({"error":"Service says no."})",
                                      .contentType = "application/json"};
    };
    // Refusals that need a person (422, 401, 403) go to review, while the rest wait for a retry.
    // Of those that wait, only 424 and 429 are known not to have been applied. 401 also ends the
    // run and takes the workspace offline, and both 401 and 403 remove the downloaded site.
    const Case cases[] = {
        {"422", status(422), review, false, true, true, true, "Service says no."},
        {"401", status(401), review, false, false, false, false, "Service says no."},
        {"403", status(403), review, false, true, true, false, "Service says no."},
        {"408", status(408), waiting, true, true, true, true, "Service says no."},
        {"424", status(424), waiting, false, true, true, true, "Service says no."},
        {"429", status(429), waiting, false, true, true, true, "Service says no."},
        {"503", status(503), waiting, true, true, true, true, "Service says no."},
        {"no confirmation", {.status = 200, .body = R"({"ok":true,"result":{}})", .contentType = "application/json"},
         waiting, true, false, false, true, upload::noConfirmationText},
        {"not JSON", {.status = 200, .body = "<html>", .contentType = "text/html"}, waiting, true, false, false, true, {}},
        {"dropped", {.drop = true, .times = standin::ScriptedReply::always}, waiting, true, false, false, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Some cases remove the site or leave the workspace offline, so each starts with a new
        // workspace and store. The service is shared by the cases, which is why the keys carry the
        // case's name.
        Workspace &w = freshReady();
        queue(w, "diaries", site(R"({"notes":"first"})"), QStringLiteral("first-") + c.name);
        queue(w, "diaries", site(R"({"notes":"second"})"), QStringLiteral("second-") + c.name);
        service->clearScripts();
        // Unless told to repeat, a scripted reply is used up by the first diary, and the second
        // gets the service's ordinary answer. That is how a run can go on after a 503.
        service->scriptReply("/api/offline/commands", c.reply);

        runTask(w.flushSubmissions());
        service->clearScripts();

        const LocalSubmission first = find(w, QStringLiteral("first-") + c.name);
        EXPECT_EQ(first.state, c.state);
        // Comparing with a filled optional requires the outcome to be recorded: a missing value
        // does not pass for false.
        EXPECT_EQ(first.outcomeUnknown, std::optional<bool>(c.unknown));
        EXPECT_EQ(first.attempts, 1);
        // The clock stands still during the run, so the bounds are exact. A failure at 12:00:00
        // must be due again between 12:00:02 and 12:00:04, both included.
        EXPECT_GE(first.nextAttempt, clock.addSecs(2));
        EXPECT_LE(first.nextAttempt, clock.addSecs(4));
        if (!c.error.isEmpty()) {
            EXPECT_EQ(first.error, c.error);
        }
        EXPECT_FALSE(first.error.isEmpty());
        EXPECT_EQ(w.online(), c.online);
        EXPECT_EQ(find(w, QStringLiteral("second-") + c.name).state,
                  c.runGoesOn ? SubmissionState::confirmed : SubmissionState::saved);
        EXPECT_EQ(w.offlineSites().size(), c.siteKept ? 1 : 0);
        EXPECT_FALSE(w.flushing());

        // Not due again before its back-off has passed.
        service->clearRequests();
        // Forced online, or the cases that ended offline would pass without the back-off being
        // looked at. Only the first diary's key is checked, since the second may rightly be sent
        // now.
        Access::setOnline(w, true);
        runTask(w.flushSubmissions());
        EXPECT_EQ(keysSentTo("/api/offline/commands").contains(first.id), false);
    }
}

// Rebuilds both sides of an interrupted upload: the service holds the diary, while the device
// still has it stored as uploading. The unchanged key lets the service recognise the repeat, so
// two sends leave one record.
TEST_F(FlushTest, StoredUploadIsSentAgainUnderTheSameKey)
{
    Workspace &w = ready();
    queue(w, "diaries", site(R"({"notes":"Interrupted"})"), "interrupted");
    // The application ended during the upload, after the service applied it.
    runTask(w.client()->send(upload::commandsPath, "POST", upload::commandBody(find(w, "interrupted")),
                             RequestHeaders{.contentType = "application/json", .companyID = company,
                                            .idempotencyKey = "interrupted"}));
    LocalSubmission uploading = find(w, "interrupted");
    uploading.state = SubmissionState::uploading;
    runTask(store->saveCommand(uploading, *w.user(), w.originText()));
    runTask(w.reloadLocalWork());
    // Drops the direct send above from the log, so the one key found below belongs to the flush.
    service->clearRequests();

    runTask(w.flushSubmissions());

    EXPECT_EQ(keysSentTo("/api/offline/commands"), QStringList{"interrupted"});
    EXPECT_EQ(find(w, "interrupted").state, SubmissionState::confirmed);
    EXPECT_EQ(onService("diaries", "notes", "Interrupted").size(), 1);
}

TEST_F(FlushTest, ProblemsOnTheDeviceDoNotTakeTheWorkspaceOffline)
{
    Workspace &w = ready();
    // A photograph whose sealed file is gone.
    queuePhoto(w, site(R"({"caption":"Lost file"})"), "lost-file");
    // Only the sealed file goes. The submission stays queued and still refers to it, so the
    // problem appears when the upload tries to read the photograph.
    runTask(store->deleteAsset("photo:lost-file", *w.user(), w.originText()));
    // A photograph whose stored link names nothing it waits for.
    LocalSubmission ghost = find(w, "lost-file");
    ghost.id = "ghost-link";
    ghost.attachment = "photo:ghost-link";
    ghost.record = site(R"({"caption":"Ghost","diary_id":"local:never-queued"})");
    // With no dependency listed, there is no parent to hold this photograph back. The unresolved
    // link in the record itself has to stop it.
    ghost.dependencies = {};
    ghost.createdAt = clock.addSecs(1);
    runTask(store->saveSubmission(ghost, QByteArray("JPEG"), *w.user(), w.originText()));
    runTask(w.reloadLocalWork()); // stored behind the workspace's back: read as a start reads it
    // Together with the second that queue() adds, this creates the diary two seconds after the
    // lost photograph and one after the ghost. It is therefore last, and its confirmation proves
    // the run got past both problems.
    clock = clock.addSecs(1);
    queue(w, "diaries", site(R"({"notes":"After local problems"})"), "after-local");

    runTask(w.flushSubmissions());

    const LocalSubmission lost = find(w, "lost-file");
    EXPECT_EQ(lost.state, SubmissionState::needsReview);
    EXPECT_FALSE(lost.error.isEmpty());
    const LocalSubmission waiting = find(w, "ghost-link");
    EXPECT_EQ(waiting.state, SubmissionState::saved);
    EXPECT_EQ(waiting.error, upload::linkWaitingText);
    EXPECT_EQ(waiting.attempts, 0);
    EXPECT_TRUE(w.online());
    EXPECT_EQ(find(w, "after-local").state, SubmissionState::confirmed) << "the run went on";
    EXPECT_TRUE(requestsTo("/api/photo").isEmpty());
}

// Signs out while the first of two uploads is waiting for its reply. The run must still record
// that upload, then stop before the second one and before the closing refresh.
TEST_F(FlushTest, SignOutDuringARunEndsItWithoutTheClosingRefresh)
{
    Workspace &w = ready();
    queue(w, "diaries", site(R"({"notes":"In flight at sign-out"})"), "signout-1");
    queue(w, "diaries", site(R"({"notes":"Left for later"})"), "signout-2");
    // Applied at once, answered late: the sign-out comes in between.
    const auto gate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply("/api/offline/commands", {.gate = gate, .afterService = true});
    // Copied before the sign-out takes the user away, because reading the store at the end needs
    // the member.
    const WorkspaceUser member = *w.user();

    // Started but not awaited: the upload has to be held at the gate before the sign-out runs, and
    // the gate may open only after it. Awaiting the task here would keep the test from reaching
    // either step.
    QCoro::Task<void> flush = w.flushSubmissions();
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    runTask(w.signOut());
    gate->open();
    runTask(std::move(flush));

    EXPECT_FALSE(w.flushing());
    EXPECT_EQ(keysSentTo("/api/offline/commands"), QStringList{"signout-1"});
    // Signing out uses the same path with DELETE, so the path alone does not reveal a refresh; the
    // method does.
    for (const standin::LoggedRequest &request : requestsTo("/api/auth"))
        EXPECT_EQ(request.method, "DELETE") << "no closing refresh after the sign-out";
    EXPECT_TRUE(requestsTo("/api/sync").isEmpty());
    // The upload in flight is recorded for the member all the same.
    const QList<LocalSubmission> stored = runTask(store->loadSubmissions(member, w.originText())).items;
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].state, SubmissionState::confirmed);
    EXPECT_EQ(stored[1].state, SubmissionState::saved);
}

// An upload is recorded on the device before it is sent, so a store that cannot seal must end the
// run with no request made. Otherwise an interruption could leave a sent change without a trace on
// the device.
TEST_F(FlushTest, AStoreThatCannotRecordTheUploadStopsTheRunBeforeSending)
{
    Workspace &w = ready();
    queue(w, "diaries", site(R"({"notes":"Unrecordable"})"), "locked-store");
    keychain->setLocked(true); // every seal and opening fails
    store->forgetKeys();       // as in a new session: the store reads the keychain again

    runTask(w.flushSubmissions());

    EXPECT_TRUE(requestsTo("/api/offline/commands").isEmpty()) << "nothing is sent that could not be recorded";
    EXPECT_FALSE(w.message().isEmpty());
    EXPECT_TRUE(w.online()) << "the device's problem is not the network's";
    EXPECT_FALSE(w.flushing());

    keychain->setLocked(false);
    w.setMessage({});
    // Reads the work back from the store. Finding it still saved shows that the failed run changed
    // nothing there, and the next flush sends it normally.
    runTask(w.reloadLocalWork());
    EXPECT_EQ(find(w, "locked-store").state, SubmissionState::saved);
    runTask(w.flushSubmissions());
    EXPECT_EQ(find(w, "locked-store").state, SubmissionState::confirmed);
}

TEST_F(FlushTest, ServerFaultsNeverLoseOrDoubleARecord)
{
    struct Case {
        const char *name;
        QString path;
        standin::ScriptedReply fault;
        bool sentBefore = false; // the service already holds the change under its key
    };
    // Where afterService is set, the service has applied the change before the fault hides its
    // answer, so the retry must be recognised by its key. In the unapplied case the retry has to
    // create the record.
    const Case cases[] = {
        {"500-unapplied", upload::commandsPath, {.status = 500}},
        {"500-applied", upload::commandsPath, {.status = 500, .afterService = true}},
        {"timeout-applied", upload::commandsPath,
         {.gate = std::make_shared<standin::ReleaseGate>(), .afterService = true}},
        {"dropped-applied", upload::commandsPath,
         {.drop = true, .afterService = true, .times = standin::ScriptedReply::always}},
        {"photo-500-applied", upload::photoPath, {.status = 500, .afterService = true}},
        {"photo-dropped-applied", upload::photoPath,
         {.drop = true, .afterService = true, .times = standin::ScriptedReply::always}},
        {"replayed", upload::commandsPath, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Workspace &w = freshReady();
        // Short limits make the held reply run into a timeout within the test's own time.
        w.client()->setTransferLimits({std::chrono::milliseconds(400), std::chrono::milliseconds(3000)});
        const QString tag = QStringLiteral("fault-") + c.name;
        queueFamily(w, tag);
        if (c.sentBefore)
            runTask(w.client()->send(upload::commandsPath, "POST", upload::commandBody(find(w, tag + "-A")),
                                     RequestHeaders{.contentType = "application/json", .companyID = company,
                                                    .idempotencyKey = tag + "-A"}));
        service->clearScripts();
        if (!c.sentBefore)
            service->scriptReply(c.path, c.fault);

        runTask(w.flushSubmissions());
        // Opened only after the flush has returned; opening it earlier would deliver the reply and
        // there would be no timeout to test.
        if (c.fault.gate)
            c.fault.gate->open(); // the client gave up on it
        // Faults scripted to repeat always would otherwise fail every later run too, and the queue
        // would never empty.
        service->clearScripts();
        flushUntilQuiet(w);

        expectFamilyOnceOnService(w, tag);
    }
}

// --- Background flush ----------------------------------------------------------

using BackgroundTest = FlushTest;

// Takes one queued diary through the conditions of a background run: no work, no member, offline,
// and a flush that is already running.
TEST_F(BackgroundTest, RunsOnlyWithUnconfirmedWorkAndASignedInMember)
{
    Workspace &w = ready();
    BackgroundSync background;
    background.begin(w);
    EXPECT_FALSE(background.running()) << "empty queue";

    queue(w, "diaries", site(R"({"notes":"Background"})"), "bg-1");
    const std::optional<WorkspaceUser> user = w.user();
    Access::setUser(w, std::nullopt);
    background.begin(w);
    EXPECT_FALSE(background.running()) << "signed out";
    Access::setUser(w, user);

    // Offline: the run is held, its flush returns at once and the time ends.
    Access::setOnline(w, false);
    // Created just before the offline run, so its count covers that run alone: one change when it
    // is held and one when it ends.
    QSignalSpy held(&background, &BackgroundSync::runningChanged);
    background.handleApplicationState(Qt::ApplicationInactive, w);
    EXPECT_TRUE(waitUntil([&] { return !background.running(); }));
    EXPECT_EQ(held.count(), 2) << "held, then given back";
    EXPECT_TRUE(service->requests().isEmpty());
    Access::setOnline(w, true);

    // A running flush is waited for, then one more runs.
    Access::setFlushing(w, true);
    background.begin(w);
    background.begin(w); // a second begin while held does nothing
    // The held run waits on the flush's end, not on a timer: with every
    // pending event handled it is still held.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(background.running());
    EXPECT_TRUE(service->requests().isEmpty());
    Access::setFlushing(w, false);
    EXPECT_TRUE(waitUntil([&] { return !background.running(); }));
    EXPECT_EQ(find(w, "bg-1").state, SubmissionState::confirmed);
    // A single key, although begin was called twice while the flush was marked as running.
    EXPECT_EQ(keysSentTo("/api/offline/commands"), QStringList{"bg-1"});
}

// Two separate instances share one workspace. The expired one must stop after its upload in
// flight, and the later one waits for that flush to end before it sends the second diary.
TEST_F(BackgroundTest, ExpiryStopsTheFlushBeforeItsNextSubmissionAndEndsOnlyItsOwnRun)
{
    Workspace &w = ready();
    queue(w, "diaries", site(R"({"notes":"Expiry one"})"), "exp-1");
    queue(w, "diaries", site(R"({"notes":"Expiry two"})"), "exp-2");
    const auto gate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply("/api/offline/commands", {.gate = gate});

    // The allowance runs out while the first upload is in flight.
    BackgroundSync background(std::chrono::minutes(1));
    background.begin(w);
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    background.expire();
    EXPECT_FALSE(background.running());
    EXPECT_TRUE(w.flushing()) << "the upload in flight goes on";

    // Leaving the foreground again starts a second run, which waits.
    BackgroundSync later(std::chrono::minutes(1));
    background.expire(); // nothing held: does nothing
    later.begin(w);
    ASSERT_TRUE(later.running());
    // What had been sent when the expired run's flush ended (the later run
    // starts its own flush right after).
    std::optional<QStringList> sentByExpiredRun;
    // Takes the snapshot inside the signal, because by the time waitUntil returns the later run
    // may already have sent exp-2. The empty check keeps the first end of a flush from being
    // overwritten by the second.
    QObject::connect(&w, &Workspace::flushingChanged, &w, [&] {
        if (!w.flushing() && !sentByExpiredRun)
            sentByExpiredRun = keysSentTo("/api/offline/commands");
    });
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return sentByExpiredRun.has_value(); }));
    EXPECT_EQ(*sentByExpiredRun, QStringList{"exp-1"}) << "the expired run stopped";
    EXPECT_EQ(find(w, "exp-1").state, SubmissionState::confirmed);
    EXPECT_TRUE(waitUntil([&] { return !later.running(); }));
    EXPECT_EQ(find(w, "exp-2").state, SubmissionState::confirmed);
}

// Uses one instance for both runs, so the expired run finishes while the object already holds its
// successor. Its ending must not release what now belongs to the later run.
TEST_F(BackgroundTest, TheEndOfAnExpiredRunLeavesALaterRunInPlace)
{
    Workspace &w = ready();
    queue(w, "diaries", site(R"({"notes":"Own run one"})"), "own-1");
    queue(w, "diaries", site(R"({"notes":"Own run two"})"), "own-2");
    const auto gate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply("/api/offline/commands", {.gate = gate});
    BackgroundSync background(std::chrono::minutes(1));

    background.begin(w);
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    background.expire();
    EXPECT_FALSE(background.running());
    background.begin(w); // the same instance, while the expired run's flush still uploads
    ASSERT_TRUE(background.running());
    // Whether the later run was still in place when its own flush began, after
    // the expired run's flush had ended and that run had finished.
    std::optional<bool> laterInPlace;
    bool expiredFlushEnded = false;
    // Watches for the flush to end and then begin again. The beginning is the later run's own
    // flush, and if the expired run had released it, running() would already be false at that
    // point.
    QObject::connect(&w, &Workspace::flushingChanged, &w, [&] {
        if (!w.flushing())
            expiredFlushEnded = true;
        else if (expiredFlushEnded && !laterInPlace)
            laterInPlace = background.running();
    });
    gate->open();

    ASSERT_TRUE(waitUntil([&] { return laterInPlace.has_value(); }));
    EXPECT_TRUE(*laterInPlace) << "the expired run ended the later one";
    EXPECT_TRUE(waitUntil([&] { return !background.running(); }));
    EXPECT_EQ(find(w, "own-2").state, SubmissionState::confirmed);
}

} // namespace

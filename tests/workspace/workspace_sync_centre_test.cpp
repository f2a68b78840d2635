// Sync Centre operations on queued submissions: retry, discard and the relink
// of a photograph, also while a flush is running.

#include "workspace_fixture.h"

#include <QCryptographicHash>
#include <QSignalSpy>

using Access = WorkspaceTestAccess;

namespace {

const QString relinkRefused = QStringLiteral("Retry an uncertain upload before changing its link.");
const QString linkedDiscardText = QStringLiteral("This work has linked submissions. Discard those first.");

class SyncCentreTest : public QueueTest {
protected:
    // Queues a diary and has the service refuse it, so that it needs review.
    void queueRefused(Workspace &w, const QString &key)
    {
        queue(w, "diaries", site(qPrintable(QStringLiteral(R"({"notes":"%1"})").arg(key))), key);
        service->scriptReply("/api/offline/commands",
                             {.status = 422, .body = R"({"error":"Describe the day."})", .contentType = "application/json"});
        runTask(w.flushSubmissions());
        service->clearScripts();
        service->clearRequests();
        ASSERT_EQ(find(w, key).state, SubmissionState::needsReview);
    }

    // Originals held for corrections, a refused one and then a due one, as
    // they were before the hold. Released, each is as it was; held, it needs
    // review with the line.
    static void expectOriginals(const Workspace &w, const QList<LocalSubmission> &before, bool released,
                                const QString &line)
    {
        for (const LocalSubmission &original : before) {
            SCOPED_TRACE(original.id.toStdString());
            if (released) {
                EXPECT_EQ(find(w, original.id), original) << "as it was before the hold";
                continue;
            }
            EXPECT_EQ(find(w, original.id).state, SubmissionState::needsReview);
            EXPECT_EQ(find(w, original.id).error, line);
        }
    }

    // The application starts again over the same device storage; its first
    // refresh flushes the queue. Released, the due original was sent as
    // before and the refused one, with its own message still, is sent by
    // Retry; held, Retry refuses each with the line and leaves it held.
    Workspace &restartWith(const QList<LocalSubmission> &before, bool released, const QString &line)
    {
        workspace.reset();
        service->clearRequests();
        Workspace &again = signIn(supervisor);
        const LocalSubmission &refused = before[0];
        if (released) {
            EXPECT_EQ(find(again, before[1].id).state, SubmissionState::confirmed) << "sent as before";
            EXPECT_EQ(find(again, refused.id).error, refused.error);
            runTask(again.retrySubmission(refused.id));
            EXPECT_EQ(find(again, refused.id).state, SubmissionState::confirmed);
            return again;
        }
        for (const LocalSubmission &original : before) {
            SCOPED_TRACE(original.id.toStdString());
            again.setMessage({});
            runTask(again.retrySubmission(original.id));
            EXPECT_EQ(again.message(), line);
            EXPECT_EQ(find(again, original.id).state, SubmissionState::needsReview);
            EXPECT_EQ(find(again, original.id).error, line);
        }
        return again;
    }

    void storeLease(Workspace &w, const QString &key, const QString &lease)
    {
        LocalSubmission s = find(w, key);
        s.lease = lease;
        runTask(store->saveCommand(s, *w.user(), w.originText()));
        runTask(w.reloadLocalWork());
    }
};

TEST_F(SyncCentreTest, RetryMakesWorkDueAgainAndRefreshes)
{
    Workspace &w = ready();
    queueRefused(w, "retry-offline");
    storeLease(w, "retry-offline", "old-lease");

    // Offline: stored at once without a renewal, then a forced refresh, which
    // here reaches the service and flushes it.
    Access::setOnline(w, false);
    runTask(w.retrySubmission("retry-offline"));
    EXPECT_TRUE(requestsTo("/api/offline/bootstrap").isEmpty());
    EXPECT_EQ(requestsTo("/api/auth").size(), 2) << "the forced refresh and the flush's closing one";
    const LocalSubmission sent = find(w, "retry-offline");
    EXPECT_EQ(sent.state, SubmissionState::confirmed);
    EXPECT_EQ(json::parseObject(requestsTo("/api/offline/commands").value(0).body).value("lease_id"),
              json::text(json::lookup(json::lookup(w.offlineSites().first().packet, "lease"), "id")))
        << "the lease of the usable download";

    // Without a usable download the lease stays; with the service down the
    // copy waits, due at once, its attempts kept.
    queueRefused(w, "retry-expired");
    storeLease(w, "retry-expired", "old-lease");
    clock = w.offlineSites().first().expiry().addSecs(5);
    Access::setOnline(w, false);
    service->scriptReply("/api/auth", {.status = 503, .times = standin::ScriptedReply::always});
    runTask(w.retrySubmission("retry-expired"));
    const LocalSubmission waiting = find(w, "retry-expired");
    EXPECT_EQ(waiting.state, SubmissionState::waiting);
    EXPECT_EQ(waiting.lease, "old-lease");
    EXPECT_EQ(waiting.error, QString());
    EXPECT_EQ(waiting.attempts, 1);
    EXPECT_EQ(waiting.nextAttempt, LocalSubmission::distantPast());

    // Nothing to retry, or nobody signed in: nothing happens.
    service->clearRequests();
    runTask(w.retrySubmission("no-such-work"));
    EXPECT_TRUE(service->requests().isEmpty());
}

TEST_F(SyncCentreTest, RetryOnlineRenewsTheSiteFirst)
{
    Workspace &w = ready();
    queueRefused(w, "retry-online");
    service->scriptReply("/api/offline/bootstrap",
                         {.status = 403, .body = R"({"error":"No access to this site."})", .contentType = "application/json"});
    runTask(w.retrySubmission("retry-online"));
    EXPECT_EQ(w.message(), "No access to this site.");
    EXPECT_EQ(find(w, "retry-online").state, SubmissionState::needsReview) << "unchanged";

    service->clearRequests();
    runTask(w.retrySubmission("retry-online"));
    EXPECT_EQ(service->requests().value(0).path(), "/api/offline/bootstrap");
    EXPECT_EQ(find(w, "retry-online").state, SubmissionState::confirmed);
    EXPECT_EQ(onService("diaries", "notes", "retry-online").size(), 1);
}

TEST_F(SyncCentreTest, DiscardFollowsTheStoresLinkRule)
{
    Workspace &w = ready();
    queue(w, "diaries", site(R"({"notes":"Discard parent"})"), "discard-diary");
    queuePhoto(w, site(R"({"diary_id":"local:discard-diary"})"), "discard-photo");

    runTask(w.discardSubmission("discard-diary"));
    EXPECT_EQ(w.message(), linkedDiscardText);
    EXPECT_EQ(w.submissions().size(), 2);

    runTask(w.discardSubmission("discard-photo"));
    runTask(w.discardSubmission("discard-diary"));
    EXPECT_TRUE(w.submissions().isEmpty());
    EXPECT_NE(errorOf(store->readAsset("photo:discard-photo", *w.user(), w.originText())), "no error");
    EXPECT_TRUE(service->requests().isEmpty());
}

// Stored work that cannot be read hides none of the rest, is never sent, is
// reported to the member with its count, and is discarded by its id.
TEST_F(SyncCentreTest, UnreadableWorkIsReportedAndDiscardedById)
{
    const QString two = QStringLiteral("2 saved items on this device could not be read. Open Sync Centre to discard them.");
    const QString one = QStringLiteral("1 saved item on this device could not be read. Open Sync Centre to discard it.");
    Workspace &w = ready();
    queue(w, "diaries", site(R"({"notes":"Readable one"})"), "readable-1");
    queue(w, "diaries", site(R"({"notes":"Readable two"})"), "readable-2");
    const WorkspaceUser user = *w.user();
    underLostKey(user, [&] {
        for (const char *id : {"lost-1", "lost-2"}) {
            LocalSubmission lost = find(w, "readable-1");
            lost.id = QString::fromLatin1(id);
            runTask(store->saveCommand(lost, user, w.originText()));
        }
    });

    QSignalSpy changes(&w, &Workspace::unreadableSubmissionsChanged);
    runTask(w.reloadLocalWork());
    EXPECT_EQ(changes.size(), 1);
    QStringList ids;
    for (const LocalSubmission &submission : w.submissions())
        ids.append(submission.id);
    EXPECT_EQ(ids, (QStringList{"readable-1", "readable-2"}));
    ASSERT_EQ(w.unreadableSubmissionCount(), 2);
    EXPECT_EQ(w.unreadableSubmissions()[0].id, "lost-1");
    EXPECT_FALSE(w.unreadableSubmissions()[0].error.isEmpty());
    EXPECT_EQ(w.unreadableSubmissionList().value(1).toMap().value("id"), "lost-2");
    EXPECT_EQ(w.unconfirmedCount(), 2) << "only work that can be read and sent";
    EXPECT_EQ(w.message(), two);

    // Told once: later reloads leave another message alone.
    w.setMessage(QString());
    runTask(w.reloadLocalWork());
    EXPECT_EQ(w.message(), QString());
    EXPECT_EQ(changes.size(), 1);

    // The readable work goes out; the unreadable rows stay as they were.
    runTask(w.flushSubmissions());
    EXPECT_EQ(find(w, "readable-1").state, SubmissionState::confirmed);
    EXPECT_EQ(find(w, "readable-2").state, SubmissionState::confirmed);
    EXPECT_EQ(keysSentTo("/api/offline/commands").size(), 2);
    EXPECT_EQ(w.unreadableSubmissionCount(), 2);

    w.setMessage(two);
    runTask(w.discardSubmission("lost-1"));
    EXPECT_EQ(w.message(), one) << "the shown sentence follows the count";
    ASSERT_EQ(w.unreadableSubmissionCount(), 1);
    EXPECT_EQ(w.unreadableSubmissions()[0].id, "lost-2");
    runTask(w.discardSubmission("lost-2"));
    EXPECT_EQ(w.unreadableSubmissionCount(), 0);
    EXPECT_EQ(w.message(), QString());
    const StoredList<LocalSubmission> stored = runTask(store->loadSubmissions(user, w.originText()));
    EXPECT_TRUE(stored.unreadable.isEmpty());
    EXPECT_EQ(stored.items.size(), 2);

    // Signing out forgets them with the rest of the account's work.
    underLostKey(user, [&] {
        LocalSubmission lost = find(w, "readable-1");
        lost.id = QStringLiteral("lost-3");
        runTask(store->saveCommand(lost, user, w.originText()));
    });
    runTask(w.reloadLocalWork());
    EXPECT_EQ(w.message(), one);
    runTask(w.signOut());
    EXPECT_EQ(w.unreadableSubmissionCount(), 0);
}

TEST_F(SyncCentreTest, RelinkRefusals)
{
    Workspace &w = ready();
    queuePhoto(w, site(R"({"caption":"Relink me"})"), "relink-photo");
    queue(w, "diaries", site(R"({"notes":"Not a photo"})"), "relink-diary");
    LocalSubmission uncertain = find(w, "relink-photo");
    uncertain.id = "relink-uncertain";
    uncertain.attachment = "photo:relink-uncertain";
    uncertain.outcomeUnknown = true;
    runTask(store->saveSubmission(uncertain, QByteArray("JPEG"), *w.user(), w.originText()));
    runTask(w.reloadLocalWork());

    struct Case {
        const char *name, *id, *field;
        std::function<void()> before, after;
    };
    const Case cases[] = {
        {"offline", "relink-photo", "diary_id", [&] { Access::setOnline(w, false); }, [&] { Access::setOnline(w, true); }},
        {"flushing", "relink-photo", "diary_id", [&] { Access::setFlushing(w, true); }, [&] { Access::setFlushing(w, false); }},
        {"uncertain", "relink-uncertain", "diary_id", {}, {}},
        {"not a link field", "relink-photo", "project_id", {}, {}},
        {"not a photograph", "relink-diary", "diary_id", {}, {}},
        {"unknown", "no-such-photo", "diary_id", {}, {}},
    };
    for (const Case &c : cases) {
        if (c.before)
            c.before();
        EXPECT_EQ(errorOf(w.relinkPhotoSubmission(c.id, "d-1", c.field)), relinkRefused.toStdString()) << c.name;
        if (c.after)
            c.after();
    }
    EXPECT_TRUE(service->requests().isEmpty());
    EXPECT_EQ(w.submissions().size(), 3);
}

TEST_F(SyncCentreTest, RelinkKeepsTheOriginalAndQueuesACorrectedCopy)
{
    Workspace &w = ready();
    const QByteArray image = "relinked image bytes";
    queuePhoto(w, site(R"({"caption":"Wrong task","task_id":"t-old"})"), "relink-original", image);
    const Record original = find(w, "relink-original").record;

    runTask(w.relinkPhotoSubmission("relink-original", "t-right", "task_id"));

    ASSERT_EQ(w.submissions().size(), 2);
    const LocalSubmission old = find(w, "relink-original");
    EXPECT_EQ(old.state, SubmissionState::needsReview);
    EXPECT_EQ(old.error, "A corrected photo submission was requested. Keep this original until the replacement is "
                         "confirmed, then discard it.");
    EXPECT_EQ(old.record, original);
    const LocalSubmission copy = w.submissions().value(0).id == old.id ? w.submissions().value(1) : w.submissions().value(0);
    EXPECT_EQ(copy.id.size(), 36) << "a new UUID key";
    EXPECT_EQ(copy.record.value("task_id"), "t-right");
    EXPECT_EQ(copy.state, SubmissionState::confirmed) << "sent by the photograph save's flush";
    const QList<QJsonObject> photos = onService("photos", "caption", "Wrong task");
    ASSERT_EQ(photos.size(), 1) << "only the corrected copy is sent";
    EXPECT_EQ(photos[0].value("task_id"), "t-right");
    EXPECT_EQ(photos[0].value("file_sha256"),
              QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex()));
}

// --- Against a running flush -----------------------------------------------------

TEST_F(SyncCentreTest, DiscardDuringAFlushIsNeitherWrittenBackNorSent)
{
    Workspace &w = ready();
    queue(w, "diaries", site(R"({"notes":"Slow upload"})"), "race-slow");
    queue(w, "diaries", site(R"({"notes":"Discarded while waiting"})"), "race-later");
    const auto gate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply("/api/offline/commands", {.gate = gate});

    QCoro::Task<void> flush = w.flushSubmissions();
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    // Discarding the one in flight waits for its upload; the other goes at once.
    QCoro::Task<void> discardSlow = w.discardSubmission("race-slow");
    runTask(w.discardSubmission("race-later"));
    EXPECT_TRUE(w.flushing());
    EXPECT_FALSE(discardSlow.isReady());
    gate->open();
    runTask(std::move(discardSlow));
    runTask(std::move(flush));

    EXPECT_EQ(keysSentTo("/api/offline/commands"), QStringList{"race-slow"});
    EXPECT_TRUE(onService("diaries", "notes", "Discarded while waiting").isEmpty());
    EXPECT_EQ(onService("diaries", "notes", "Slow upload").size(), 1);
    EXPECT_TRUE(w.submissions().isEmpty());
    EXPECT_TRUE(runTask(store->loadSubmissions(*w.user(), w.originText())).items.isEmpty())
        << "nothing was written back after the discards";
}

TEST_F(SyncCentreTest, AFlushStartedDuringADiscardLeavesThatWorkAlone)
{
    Workspace &w = ready();
    queue(w, "diaries", site(R"({"notes":"Discarded as the flush starts"})"), "race-start");
    queue(w, "diaries", site(R"({"notes":"Sent as usual"})"), "race-other");

    // The discard is under way on the store when the run takes its snapshot,
    // which still lists the submission.
    QCoro::Task<void> discard = w.discardSubmission("race-start");
    QCoro::Task<void> flush = w.flushSubmissions();
    runTask(std::move(discard));
    runTask(std::move(flush));

    EXPECT_EQ(keysSentTo("/api/offline/commands"), QStringList{"race-other"});
    const QList<LocalSubmission> stored = runTask(store->loadSubmissions(*w.user(), w.originText())).items;
    ASSERT_EQ(stored.size(), 1) << "the discarded submission was not written back";
    EXPECT_EQ(stored[0].id, "race-other");
}

TEST_F(SyncCentreTest, RetryDuringTheUploadNeverUndoesAConfirmation)
{
    Workspace &w = ready();
    queue(w, "diaries", site(R"({"notes":"Retried in flight"})"), "race-retry");
    const auto gate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply("/api/offline/commands", {.gate = gate});

    QCoro::Task<void> flush = w.flushSubmissions();
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    // The retry waits for the upload in flight, which then confirms the submission.
    QCoro::Task<void> retry = w.retrySubmission("race-retry");
    gate->open();
    runTask(std::move(retry));
    runTask(std::move(flush));
    runTask(w.flushSubmissions());

    EXPECT_EQ(find(w, "race-retry").state, SubmissionState::confirmed);
    EXPECT_EQ(keysSentTo("/api/offline/commands"), QStringList{"race-retry"});
    const QList<LocalSubmission> stored = runTask(store->loadSubmissions(*w.user(), w.originText())).items;
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].state, SubmissionState::confirmed);
}

} // namespace

namespace {

const QString correctionText = QStringLiteral(
    "A correction replaces this submission, so it will not be sent. Keep it until the correction is confirmed, then "
    "discard it.");
const std::string changedText = "This work changed meanwhile. Check it in Sync Centre before correcting it.";

// Work still due to be sent is kept from the flush once its correction is
// opened, so the service gets the correction alone.
TEST_F(SyncCentreTest, HoldForCorrectionKeepsDueWorkFromTheFlush)
{
    Workspace &w = ready();
    queueRefused(w, "held-refused");
    queue(w, "tasks", site(R"({"title":"Held original"})"), "held-task");

    runTask(w.holdForCorrection("held-task"));
    const LocalSubmission held = find(w, "held-task");
    EXPECT_EQ(held.state, SubmissionState::needsReview);
    EXPECT_EQ(held.error, correctionText);
    runTask(w.holdForCorrection("held-refused"));
    EXPECT_EQ(find(w, "held-refused").error, "Describe the day.") << "refused work keeps the service's text";

    runTask(w.save("tasks", "save", site(R"({"title":"Held corrected"})"), "held-correction"));
    runTask(w.flushSubmissions());
    EXPECT_EQ(keysSentTo("/api/offline/commands"), QStringList{"held-correction"});
    EXPECT_TRUE(onService("tasks", "title", "Held original").isEmpty());
    EXPECT_EQ(find(w, "held-task").state, SubmissionState::needsReview);

    EXPECT_EQ(errorOf(w.holdForCorrection("held-correction")), changedText) << "confirmed work is not held";
    EXPECT_EQ(errorOf(w.holdForCorrection("no-such-work")), changedText);
}

// A held original is never sent: not by a retry (online or not), not by the
// flush, not by a retry after its correction was saved. A correction closed
// without being saved releases it with its own line; Retry then sends it.
TEST_F(SyncCentreTest, AHeldOriginalIsNeverSentUntilItsCorrectionIsAbandoned)
{
    Workspace &w = ready();
    const QString releasedText = QStringLiteral(
        "The correction was closed without being saved, so this submission is no longer held. Retry sends it as it "
        "was saved; discard it if it is no longer needed.");
    queue(w, "tasks", site(R"({"title":"Held original"})"), "held-task");
    queue(w, "tasks", site(R"({"title":"Kept original"})"), "kept-task");
    runTask(w.holdForCorrection("held-task"));
    runTask(w.holdForCorrection("kept-task"));
    ASSERT_TRUE(Workspace::isHeldForCorrection(find(w, "held-task")));

    for (const bool online : {true, false}) {
        SCOPED_TRACE(online ? "online" : "offline");
        WorkspaceTestAccess::setOnline(w, online);
        w.setMessage({});
        runTask(w.retrySubmission("held-task"));
        EXPECT_EQ(w.message(), correctionText);
        EXPECT_EQ(find(w, "held-task").state, SubmissionState::needsReview);
        EXPECT_EQ(find(w, "held-task").error, correctionText);
    }
    WorkspaceTestAccess::setOnline(w, true);
    runTask(w.flushSubmissions());
    EXPECT_TRUE(keysSentTo("/api/offline/commands").isEmpty());

    // The correction of one is saved: closing it keeps its original held.
    runTask(w.save("tasks", "save", site(R"({"title":"Kept corrected"})"), "kept-correction", "kept-task"));
    runTask(w.releaseFromCorrection("kept-task"));
    EXPECT_TRUE(Workspace::isHeldForCorrection(find(w, "kept-task")));
    runTask(w.retrySubmission("kept-task"));
    runTask(w.flushSubmissions());
    EXPECT_EQ(keysSentTo("/api/offline/commands"), QStringList{"kept-correction"});
    EXPECT_TRUE(onService("tasks", "title", "Kept original").isEmpty());

    // The other's correction is abandoned: released, still not sent by itself.
    runTask(w.releaseFromCorrection("held-task"));
    const LocalSubmission released = find(w, "held-task");
    EXPECT_FALSE(Workspace::isHeldForCorrection(released));
    EXPECT_EQ(released.state, SubmissionState::needsReview);
    EXPECT_EQ(released.error, releasedText);
    runTask(w.flushSubmissions());
    EXPECT_EQ(keysSentTo("/api/offline/commands"), QStringList{"kept-correction"});
    // Opening its correction again holds it again.
    runTask(w.holdForCorrection("held-task"));
    EXPECT_TRUE(Workspace::isHeldForCorrection(find(w, "held-task")));
    runTask(w.releaseFromCorrection("held-task"));
    // Retry now sends it, once.
    runTask(w.retrySubmission("held-task"));
    EXPECT_EQ(keysSentTo("/api/offline/commands"), (QStringList{"kept-correction", "held-task"}));
    EXPECT_EQ(onService("tasks", "title", "Held original").size(), 1);
}

TEST_F(SyncCentreTest, HoldForCorrectionWaitsForTheUploadInFlight)
{
    Workspace &w = ready();
    queue(w, "diaries", site(R"({"notes":"Held in flight"})"), "held-flight");
    const auto gate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply("/api/offline/commands", {.gate = gate});

    QCoro::Task<void> flush = w.flushSubmissions();
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    QCoro::Task<void> hold = w.holdForCorrection("held-flight");
    EXPECT_FALSE(hold.isReady());
    gate->open();
    EXPECT_EQ(errorOf(std::move(hold)), changedText) << "confirmed meanwhile: no correction";
    runTask(std::move(flush));
    EXPECT_EQ(find(w, "held-flight").state, SubmissionState::confirmed);
    EXPECT_EQ(onService("diaries", "notes", "Held in flight").size(), 1);
}

} // namespace

namespace {

bool holds(const Workspace &w, const QString &id)
{
    return std::any_of(w.submissions().begin(), w.submissions().end(),
                       [&](const LocalSubmission &s) { return s.id == id; });
}

const QString correctionSavedText = QStringLiteral(
    "A correction of this submission was saved, so it will not be sent. Keep it until the correction is confirmed, "
    "then discard it.");

// The mark that a correction was saved is stored with the correction: after
// a restart, reopening and closing the correction leaves the original held,
// Retry refuses it, and the service gets the correction alone.
TEST_F(SyncCentreTest, ASavedCorrectionKeepsItsOriginalHeldAcrossARestart)
{
    Workspace &first = ready();
    queue(first, "tasks", site(R"({"title":"Restart original"})"), "restart-task");
    runTask(first.holdForCorrection("restart-task"));
    WorkspaceTestAccess::setOnline(first, false);
    runTask(first.save("tasks", "save", site(R"({"title":"Restart corrected"})"), "restart-correction",
                       "restart-task"));
    EXPECT_EQ(find(first, "restart-task").error, correctionSavedText);
    EXPECT_TRUE(Workspace::isHeldForCorrection(find(first, "restart-task")));

    // The application starts again over the same device storage.
    workspace.reset();
    service->clearRequests();
    Workspace &w = signIn(supervisor);
    ASSERT_EQ(w.submissionCount(), 2);
    EXPECT_TRUE(Workspace::isHeldForCorrection(find(w, "restart-task")));

    // The correction is opened again and closed without a new save.
    runTask(w.holdForCorrection("restart-task"));
    runTask(w.releaseFromCorrection("restart-task"));
    EXPECT_EQ(find(w, "restart-task").error, correctionSavedText) << "still held by the saved correction";
    w.setMessage({});
    runTask(w.retrySubmission("restart-task"));
    EXPECT_EQ(w.message(), correctionSavedText);

    runTask(w.flushSubmissions());
    EXPECT_EQ(keysSentTo("/api/offline/commands"), QStringList{"restart-correction"});
    EXPECT_EQ(onService("tasks", "title", "Restart corrected").size(), 1);
    EXPECT_TRUE(onService("tasks", "title", "Restart original").isEmpty());
    EXPECT_EQ(find(w, "restart-task").state, SubmissionState::needsReview);
}

// Once its correction is saved, an original is held whatever it was: refused
// for its own reasons, held for the correction, released from an earlier
// one, or still due. It shows the saved correction's line, Retry refuses it
// with that line, and no flush sends it, after a restart too. A confirmed
// original is final, a discarded one is not brought back, and a repeat of
// the same save marks again.
TEST_F(SyncCentreTest, ASavedCorrectionHoldsItsOriginalWhateverItsState)
{
    Workspace &w = ready();
    queueRefused(w, "refused-original");
    queue(w, "tasks", site(R"({"title":"Held original"})"), "held-original");
    runTask(w.holdForCorrection("held-original"));
    queue(w, "tasks", site(R"({"title":"Released original"})"), "released-original");
    runTask(w.holdForCorrection("released-original"));
    runTask(w.releaseFromCorrection("released-original"));
    queue(w, "tasks", site(R"({"title":"Due original"})"), "due-original");
    queue(w, "tasks", site(R"({"title":"Discarded original"})"), "discarded-original");
    runTask(w.discardSubmission("discarded-original"));
    queue(w, "tasks", site(R"({"title":"Confirmed original"})"), "confirmed-original");
    LocalSubmission confirmed = find(w, "confirmed-original");
    confirmed.state = SubmissionState::confirmed;
    confirmed.serverID = "t-confirmed";
    runTask(store->saveCommand(confirmed, *w.user(), w.originText()));
    runTask(w.reloadLocalWork());

    const QStringList held = {"refused-original", "held-original", "released-original", "due-original"};
    WorkspaceTestAccess::setOnline(w, false);
    const QStringList originals = held + QStringList{"discarded-original", "confirmed-original"};
    for (const QString &original : originals) {
        const QString fix = QString(original).replace("original", "fix");
        runTask(w.save("tasks", "save", site(qPrintable(QStringLiteral(R"({"title":"%1"})").arg(fix))), fix, original));
        EXPECT_EQ(find(w, fix).state, SubmissionState::saved) << fix.toStdString();
    }
    EXPECT_FALSE(holds(w, "discarded-original")) << "not brought back";
    EXPECT_EQ(find(w, "confirmed-original"), confirmed) << "a confirmed original is final";

    const auto expectHeld = [&](Workspace &at, const char *when) {
        SCOPED_TRACE(when);
        for (const QString &original : held) {
            SCOPED_TRACE(original.toStdString());
            const LocalSubmission s = find(at, original);
            EXPECT_EQ(s.state, SubmissionState::needsReview);
            EXPECT_EQ(s.error, correctionSavedText);
            at.setMessage({});
            runTask(at.retrySubmission(original));
            EXPECT_EQ(at.message(), correctionSavedText);
            EXPECT_EQ(find(at, original).state, SubmissionState::needsReview);
        }
    };
    expectHeld(w, "as saved");

    // The application starts again over the same device storage and sends
    // the corrections alone.
    workspace.reset();
    service->clearRequests();
    Workspace &again = signIn(supervisor);
    expectHeld(again, "after a restart");
    runTask(again.flushSubmissions());
    for (const QString &original : held)
        EXPECT_FALSE(keysSentTo("/api/offline/commands").contains(original)) << original.toStdString();
    EXPECT_EQ(onService("tasks", "title", "due-fix").size(), 1);
    EXPECT_TRUE(onService("tasks", "title", "Due original").isEmpty());
    expectHeld(again, "after the corrections were confirmed");

    // A correction saved again under its key (a retry) marks its original.
    queue(again, "tasks", site(R"({"title":"Retried original"})"), "retried-original");
    runTask(again.holdForCorrection("retried-original"));
    const Record fix = site(R"({"title":"retried-fix"})");
    WorkspaceTestAccess::setOnline(again, false);
    runTask(again.save("tasks", "save", fix, "retried-fix"));
    EXPECT_NE(find(again, "retried-original").error, correctionSavedText);
    runTask(again.save("tasks", "save", fix, "retried-fix", "retried-original"));
    EXPECT_EQ(find(again, "retried-original").error, correctionSavedText);
}

// An original is held while a correction of it is on the device, in any
// state, or may have reached the service. A correction discarded without
// having reached it releases the original to what it was before the hold: a
// refused one needs review with its own message and Retry sends it, one due
// is sent by the next flush. Each case restarts the application over the
// same device storage; the service gets a released original exactly once and
// a held one never.
TEST_F(SyncCentreTest, AnOriginalIsHeldWhileItsCorrectionIsOnTheDeviceOrMayHaveLanded)
{
    // Each case's keys and texts begin with its own tag: the service keeps
    // what earlier cases sent.
    QString tag;
    const auto named = [&](const char *name) { return tag + QLatin1String(name); };
    const auto saveFix = [&](Workspace &w, const char *entity, const char *field, const char *fix, const char *original) {
        const bool online = w.online();
        WorkspaceTestAccess::setOnline(w, false);
        runTask(w.save(entity, "save", site(qPrintable(QStringLiteral(R"({"%1":"%2"})").arg(field, named(fix)))),
                       named(fix), named(original)));
        WorkspaceTestAccess::setOnline(w, online);
    };
    const auto discardFixes = [&](Workspace &w) {
        runTask(w.discardSubmission(named("refused-fix")));
        runTask(w.discardSubmission(named("due-fix")));
    };
    // The corrections reach the service, which answers them with the reply given.
    const auto sendFixes = [&](Workspace &w, standin::ScriptedReply reply) {
        reply.times = standin::ScriptedReply::always;
        if (reply.status)
            service->scriptReply("/api/offline/commands", reply);
        runTask(w.flushSubmissions());
        service->clearScripts();
        WorkspaceTestAccess::setOnline(w, true);
    };
    struct Case {
        const char *name;
        std::function<void(Workspace &)> fate;
        bool released;
    };
    const Case cases[] = {
        {"discarded before it was sent", discardFixes, true},
        {"refused, then discarded",
         [&](Workspace &w) {
             sendFixes(w, {.status = 422, .body = R"({"error":"Check it."})", .contentType = "application/json"});
             discardFixes(w);
         },
         true},
        {"still waiting", [](Workspace &) {}, false},
        {"confirmed", [&](Workspace &w) { sendFixes(w, {}); }, false},
        {"confirmed, then discarded",
         [&](Workspace &w) {
             sendFixes(w, {});
             discardFixes(w);
         },
         false},
        {"taken without an answer, then discarded",
         [&](Workspace &w) {
             sendFixes(w, {.status = 503, .afterService = true});
             discardFixes(w);
         },
         false},
        {"one of two corrections discarded",
         [&](Workspace &w) {
             saveFix(w, "diaries", "notes", "refused-fix-2", "refused-original");
             saveFix(w, "tasks", "title", "due-fix-2", "due-original");
             discardFixes(w);
         },
         false},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tag = QString::number(++number) + QLatin1Char('-');
        const QStringList originals = {named("refused-original"), named("due-original")};
        Workspace &w = freshReady();
        queueRefused(w, originals[0]);
        queue(w, "tasks", site(qPrintable(QStringLiteral(R"({"title":"%1"})").arg(originals[1]))), originals[1]);
        const LocalSubmission refused = find(w, originals[0]);
        const LocalSubmission due = find(w, originals[1]);
        // Each correction is opened from its review, and saved.
        for (const QString &original : originals)
            runTask(w.holdForCorrection(original));
        saveFix(w, "diaries", "notes", "refused-fix", "refused-original");
        saveFix(w, "tasks", "title", "due-fix", "due-original");
        c.fate(w);
        expectOriginals(w, {refused, due}, c.released, correctionSavedText);

        Workspace &again = restartWith({refused, due}, c.released, correctionSavedText);
        runTask(again.flushSubmissions());
        const QStringList sent = keysSentTo("/api/offline/commands");
        for (const QString &original : originals)
            EXPECT_EQ(sent.count(original), c.released ? 1 : 0) << original.toStdString();
        EXPECT_EQ(onService("diaries", "notes", originals[0]).size(), c.released ? 1 : 0);
        EXPECT_EQ(onService("tasks", "title", originals[1]).size(), c.released ? 1 : 0);
    }
}

// An original held for an open correction by an earlier version of the
// application has no record of what it was before. When the correction saved
// of it since is discarded, it is released as when a correction's editor
// closes unsaved: nothing is sent by itself, and Retry sends it once.
TEST_F(SyncCentreTest, AnOriginalHeldWithoutItsEarlierStateIsReleasedForRetry)
{
    Workspace &w = ready();
    queue(w, "tasks", site(R"({"title":"Earlier original"})"), "earlier-original");
    runTask(w.holdForCorrection("earlier-original"));
    LocalSubmission earlier = find(w, "earlier-original");
    earlier.correctionHold.reset();
    runTask(store->saveCommand(earlier, *w.user(), w.originText()));
    runTask(w.reloadLocalWork());
    WorkspaceTestAccess::setOnline(w, false);
    runTask(w.save("tasks", "save", site(R"({"title":"Earlier fix"})"), "earlier-fix", "earlier-original"));
    WorkspaceTestAccess::setOnline(w, true);

    runTask(w.discardSubmission("earlier-fix"));
    EXPECT_EQ(find(w, "earlier-original").error,
              "The correction was closed without being saved, so this submission is no longer held. Retry sends it "
              "as it was saved; discard it if it is no longer needed.");
    runTask(w.flushSubmissions());
    EXPECT_TRUE(keysSentTo("/api/offline/commands").isEmpty());
    runTask(w.retrySubmission("earlier-original"));
    EXPECT_EQ(keysSentTo("/api/offline/commands"), QStringList{"earlier-original"});
    EXPECT_EQ(onService("tasks", "title", "Earlier original").size(), 1);
}

const QString relinkHeldText = QStringLiteral(
    "A corrected photo submission was requested. Keep this original until the replacement is confirmed, then discard "
    "it.");

// The same holds for a photograph relinked to another record: the original is
// held while its replacement is on the device, in any state, or may have
// reached the service, and a replacement discarded without having reached it
// releases the original to what it was before the relink (a refused one
// needs review with its own message and Retry sends it, one due is sent by
// the next flush). Each case restarts the application over the same device
// storage; whatever the fate, each photograph reaches the service once, with
// the link of the copy that was kept. A held original can be discarded.
TEST_F(SyncCentreTest, APhotoIsHeldWhileItsReplacementIsOnTheDeviceOrMayHaveLanded)
{
    // Each case's keys and captions begin with its own tag: the service keeps
    // what earlier cases sent.
    QString tag;
    const auto named = [&](const char *name) { return tag + QLatin1String(name); };
    // The other photographs of the original's caption: its replacements.
    const auto replacements = [](const Workspace &w, const QString &original) {
        QStringList ids;
        for (const LocalSubmission &s : w.submissions())
            if (s.id != original && json::text(s.record.value("caption")) == original)
                ids.append(s.id);
        return ids;
    };
    const standin::ScriptedReply later{.status = 429, .body = R"({"error":"Try again shortly."})",
                                       .contentType = "application/json"};
    const standin::ScriptedReply refusal{.status = 422, .body = R"({"error":"Check the photograph."})",
                                         .contentType = "application/json"};
    struct Case {
        const char *name;
        standin::ScriptedReply reply; // to the replacements' uploads; no status: the service's own
        int relinks; // of each original
        bool discardsOne; // replacement of each original
        bool released;
    };
    const Case cases[] = {
        {"discarded before it was sent", later, 1, true, true},
        {"refused, then discarded", refusal, 1, true, true},
        {"still waiting", later, 1, false, false},
        {"confirmed", {}, 1, false, false},
        {"confirmed, then discarded", {}, 1, true, false},
        {"taken without an answer, then discarded", {.status = 503, .afterService = true}, 1, true, false},
        {"one of two replacements discarded", later, 2, true, false},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tag = QString::number(++number) + QLatin1Char('-');
        const QStringList originals = {named("refused-photo"), named("due-photo")};
        Workspace &w = freshReady();
        const auto queueOriginal = [&](const QString &original) {
            queuePhoto(w, site(qPrintable(QStringLiteral(R"({"caption":"%1","task_id":"t-old"})").arg(original))),
                       original);
        };
        queueOriginal(originals[0]);
        service->scriptReply("/api/photo", {.status = 422, .body = R"({"error":"The task was not found."})",
                                            .contentType = "application/json"});
        runTask(w.flushSubmissions());
        service->clearScripts();
        queueOriginal(originals[1]);
        const LocalSubmission refused = find(w, originals[0]);
        const LocalSubmission due = find(w, originals[1]);
        ASSERT_EQ(refused.error, "The task was not found.");
        ASSERT_EQ(due.state, SubmissionState::saved);
        service->clearRequests();

        // Each original is relinked from its review, the due one first (a
        // relink's flush sends what is due); the replacements' uploads get
        // the case's reply.
        if (c.reply.status) {
            standin::ScriptedReply reply = c.reply;
            reply.times = standin::ScriptedReply::always;
            service->scriptReply("/api/photo", reply);
        }
        for (int relink = 0; relink < c.relinks; ++relink)
            for (const QString &original : {originals[1], originals[0]})
                runTask(w.relinkPhotoSubmission(original, "t-right", "task_id"));
        service->clearScripts();
        for (const QString &original : originals) {
            SCOPED_TRACE(original.toStdString());
            ASSERT_EQ(replacements(w, original).size(), c.relinks);
            EXPECT_EQ(find(w, original).error, relinkHeldText);
            EXPECT_FALSE(keysSentTo("/api/photo").contains(original)) << "never sent beside its replacement";
            if (c.discardsOne)
                runTask(w.discardSubmission(replacements(w, original).first()));
        }
        expectOriginals(w, {refused, due}, c.released, relinkHeldText);

        // Restarted once a replacement that waits is due again.
        clock = clock.addSecs(600);
        Workspace &again = restartWith({refused, due}, c.released, relinkHeldText);
        runTask(again.flushSubmissions());
        const QStringList sent = keysSentTo("/api/photo");
        for (const QString &original : originals) {
            SCOPED_TRACE(original.toStdString());
            EXPECT_EQ(sent.count(original), c.released ? 1 : 0);
            const QList<QJsonObject> photos = onService("photos", "caption", original);
            ASSERT_EQ(photos.size(), 1);
            EXPECT_EQ(photos[0].value("task_id"), c.released ? "t-old" : "t-right");
            if (!c.released) {
                runTask(again.discardSubmission(original));
                EXPECT_FALSE(holds(again, original)) << "a held original can be discarded";
            }
        }
    }
}

// The replacement and the original's hold are one store write: a relink that
// cannot queue its replacement leaves the original as it was.
TEST_F(SyncCentreTest, ARelinkThatCannotQueueItsReplacementLeavesTheOriginal)
{
    Workspace &w = ready();
    queuePhoto(w, site(R"({"caption":"Kept link","task_id":"t-old"})"), "kept-link");
    const LocalSubmission before = find(w, "kept-link");
    service->scriptReply("/api/offline/bootstrap",
                         {.status = 403, .body = R"({"error":"Your access to this site ended."})",
                          .contentType = "application/json"});
    EXPECT_EQ(errorOf(w.relinkPhotoSubmission("kept-link", "t-right", "task_id")), "Your access to this site ended.");
    service->clearScripts();
    EXPECT_EQ(w.submissions(), QList<LocalSubmission>{before});
    runTask(w.reloadLocalWork());
    EXPECT_EQ(w.submissions(), QList<LocalSubmission>{before}) << "as stored";
}

const QString supersededText = QStringLiteral(
    "A newer change of this record is already confirmed, so this older change was not sent: it would undo the newer "
    "one.");

// An older change of a record that the service refused never lands after a
// newer change of it was confirmed: its Retry is refused with the reason,
// after a restart too, and nothing is sent.
TEST_F(SyncCentreTest, RetryNeverLandsAnOlderChangeOverANewerConfirmedOne)
{
    Workspace &w = ready();
    const Record current = *w.record("tasks", "t-2");
    Record older = current;
    older.remove("updated_at");
    older.insert("name", "Older change");
    older.insert("expected_updated_at", current.value("updated_at"));
    queue(w, "tasks", older, "older-change");
    service->scriptReply("/api/offline/commands",
                         {.status = 422, .body = R"({"error":"Check the task."})", .contentType = "application/json"});
    runTask(w.flushSubmissions());
    ASSERT_EQ(find(w, "older-change").state, SubmissionState::needsReview);

    Record newer = older;
    newer.insert("name", "Newer change");
    queue(w, "tasks", newer, "newer-change");
    runTask(w.flushSubmissions());
    ASSERT_EQ(find(w, "newer-change").state, SubmissionState::confirmed);

    const auto expectRefused = [&](Workspace &at, const char *when) {
        SCOPED_TRACE(when);
        service->clearRequests();
        at.setMessage({});
        runTask(at.retrySubmission("older-change"));
        EXPECT_EQ(at.message(), supersededText);
        EXPECT_EQ(find(at, "older-change").state, SubmissionState::needsReview);
        EXPECT_EQ(find(at, "older-change").error, "Check the task.");
        runTask(at.flushSubmissions());
        EXPECT_TRUE(requestsTo("/api/offline/commands").isEmpty());
        EXPECT_EQ(onService("tasks", "id", "t-2").value(0).value("name"), "Newer change");
    };
    expectRefused(w, "as refused");
    workspace.reset();
    expectRefused(signIn(supervisor), "after a restart");
}

// The correction and its mark are one store write: when the mark cannot be
// made, the correction is not stored either, nor a photograph's file. Its
// discard and the release of its original are one write too.
TEST_F(SyncCentreTest, ACorrectionAndItsMarkAreStoredTogether)
{
    Workspace &w = ready();
    queue(w, "tasks", site(R"({"title":"Atomic original"})"), "atomic-task");
    const WorkspaceUser member = *w.user();
    LocalSubmission correction = find(w, "atomic-task");
    correction.id = "atomic-fix";
    correction.record = site(R"({"title":"Atomic corrected"})");
    correction.state = SubmissionState::saved;
    correction.error.clear();
    const OfflineStore::Amendment failing = [](LocalSubmission) -> std::optional<LocalSubmission> {
        throw TarvelError::message(QStringLiteral("Device storage is unavailable. Free some space and retry."));
    };
    EXPECT_EQ(errorOf(store->saveSubmission(correction, std::nullopt, member, w.originText(), "atomic-task", failing)),
              "Device storage is unavailable. Free some space and retry.");
    runTask(w.reloadLocalWork());
    EXPECT_FALSE(holds(w, "atomic-fix"));
    EXPECT_EQ(find(w, "atomic-task").error, "");

    const OfflineStore::Amendment marking = [](LocalSubmission stored) -> std::optional<LocalSubmission> {
        stored.error = QStringLiteral("marked");
        return stored;
    };
    // A photograph's copy leaves no file behind either.
    LocalSubmission photo = correction;
    photo.id = "atomic-photo";
    photo.entity = "photos";
    photo.attachment = "photo:atomic-photo";
    EXPECT_EQ(errorOf(store->saveSubmission(photo, QByteArray("JPEG"), member, w.originText(), "atomic-task", failing)),
              "Device storage is unavailable. Free some space and retry.");
    runTask(w.reloadLocalWork());
    EXPECT_FALSE(holds(w, "atomic-photo"));
    EXPECT_FALSE(QFile::exists(store->assetURL(*photo.attachment, member, w.originText())));

    runTask(store->saveSubmission(correction, std::nullopt, member, w.originText(), "atomic-task", marking));
    runTask(w.reloadLocalWork());
    EXPECT_EQ(find(w, "atomic-fix").record, correction.record);
    EXPECT_EQ(find(w, "atomic-task").error, "marked");

    // So are its discard and the release of its original.
    const OfflineStore::DiscardAmendment failingRelease
        = [](const LocalSubmission &, LocalSubmission) -> std::optional<LocalSubmission> {
        throw TarvelError::message(QStringLiteral("Device storage is unavailable. Free some space and retry."));
    };
    EXPECT_EQ(errorOf(store->discardSubmission("atomic-fix", member, w.originText(), failingRelease)),
              "Device storage is unavailable. Free some space and retry.");
    runTask(w.reloadLocalWork());
    EXPECT_TRUE(holds(w, "atomic-fix"));
    const OfflineStore::DiscardAmendment releasing = [](const LocalSubmission &discarded, LocalSubmission other) {
        other.error = discarded.id + " gone";
        return std::optional<LocalSubmission>(other);
    };
    EXPECT_EQ(runTask(store->discardSubmission("atomic-fix", member, w.originText(), releasing)).value(0).error,
              "atomic-fix gone");
    runTask(w.reloadLocalWork());
    EXPECT_FALSE(holds(w, "atomic-fix"));
    EXPECT_EQ(find(w, "atomic-task").error, "atomic-fix gone");
}

} // namespace

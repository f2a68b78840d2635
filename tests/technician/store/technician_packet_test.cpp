// The offline work packet of the technician workspace: the status line, the
// readiness window, the download with its grant rules and carried-over work,
// and device field drafts.

#include "foundation/model/task_cancellation.h"
#include "technician_fixture.h"

#include <QSignalSpy>

namespace {

using namespace std::chrono_literals;

// Builds a queue entry in which only the state and the id vary. The creation time is a fixed
// instant, so two entries built with the same arguments compare equal after a round trip through
// the store.
WorkerPendingCommand pendingIn(const QString &state, const QString &id)
{
    WorkerPendingCommand command;
    command.id = id;
    command.action = QStringLiteral("report_issue");
    command.record = Record{{"project_id", "p-kings-park"}, {"name", id}};
    command.createdAt = QDateTime::fromSecsSinceEpoch(1'741'140'000, Qt::UTC);
    command.state = state;
    return command;
}

// The smallest profile the grant cases need: one site and the grant under test. It is put straight
// into the workspace, so these cases need no sign-in.
JSONValue profileWithGrant(const Record &grant)
{
    return Record{{"sites", QJsonArray{Record{{"id", "p-kings-park"}}}}, {"offline_grant", grant}};
}

// Entries in any state but "Confirmed" are counted together, and a single "Needs review" decides
// the wording for all of them. With confirmed, review, waiting, waiting the text is "Needs review
// · 3 saved entries". The connection matters only when nothing is left to confirm.
TEST_F(TechnicianTest, StatusTextCountsWhatIsNotConfirmed)
{
    const QString waiting = QStringLiteral("Waiting to sync");
    const QString review = QStringLiteral("Needs review");
    const QString confirmed = QStringLiteral("Confirmed");
    const struct {
        std::optional<QStringList> states; // none: no packet
        bool online;
        QString text;
    } cases[] = {
        {std::nullopt, true, "Connected"},
        {std::nullopt, false, "Offline · check saved work"},
        {QStringList{}, false, "Offline · check saved work"},
        {QStringList{confirmed, confirmed}, true, "Connected"},
        {QStringList{waiting}, true, "Waiting to sync · 1 saved entries"},
        {QStringList{confirmed, waiting, confirmed}, false, "Waiting to sync · 1 saved entries"},
        {QStringList{waiting, review}, true, "Needs review · 2 saved entries"},
        {QStringList{confirmed, review, waiting, waiting}, false, "Needs review · 3 saved entries"},
    };
    TechnicianWorkspace &w = create();
    for (const auto &c : cases) {
        std::optional<WorkerOfflinePacket> packet;
        // Without states the packet stays empty as an optional, which is a different case from a
        // packet with an empty queue. Both must read the same while offline.
        if (c.states) {
            packet.emplace();
            for (const QString &state : *c.states)
                packet->pending.append(pendingIn(state, QString::number(packet->pending.size())));
        }
        TechnicianTestAccess::setOfflinePacket(w, packet);
        TechnicianTestAccess::setOnline(w, c.online);
        EXPECT_EQ(w.statusText(), c.text);
    }
}

// Readiness needs a writable packet and a time from receivedAt − 60 s, inclusive, up to expiresAt,
// exclusive. The minute before receipt tolerates a device clock that is set back a little.
TEST_F(TechnicianTest, ThePacketIsReadyFromAMinuteBeforeReceiptUntilItsExpiry)
{
    TechnicianWorkspace &w = create();
    EXPECT_FALSE(w.isOfflineReady());
    WorkerOfflinePacket packet;
    packet.receivedAt = clock;
    packet.expiresAt = clock.addSecs(3600);
    packet.writable = true;
    TechnicianTestAccess::setOfflinePacket(w, packet);

    const QDateTime received = clock;
    // The rows step over each edge: 61 s early is outside and 60 s early inside; one millisecond
    // before the expiry is inside and the expiry itself outside. The last row lies well within the
    // window and fails only because the packet is not writable.
    const struct {
        QDateTime at;
        bool writable;
        bool ready;
    } cases[] = {
        {received.addSecs(-61), true, false},
        {received.addSecs(-60), true, true},
        {received, true, true},
        {received.addMSecs(3600 * 1000 - 1), true, true},
        {received.addSecs(3600), true, false},
        {received.addSecs(600), false, false},
    };
    for (const auto &c : cases) {
        packet.writable = c.writable;
        TechnicianTestAccess::setOfflinePacket(w, packet);
        clock = c.at;
        EXPECT_EQ(w.isOfflineReady(), c.ready) << c.at.toString(Qt::ISODateWithMs).toStdString();
    }
}

// Two downloads run here: the first with nothing stored, the second over a stored packet that was
// altered behind the workspace's back.
TEST_F(TechnicianTest, ADownloadBuildsThePacketAndCarriesOverTheStoredWork)
{
    TechnicianWorkspace &w = signIn();
    QSignalSpy mutating(&w, &TechnicianWorkspace::queueMutatingChanged);
    runTask(w.downloadOfflineWork());
    // The packet is made from the profile already in memory, so downloading sends nothing to the
    // service.
    EXPECT_TRUE(service->requests().isEmpty());
    // One signal for taking the flag and one for releasing it.
    EXPECT_EQ(mutating.size(), 2);
    EXPECT_FALSE(w.queueMutating());

    ASSERT_TRUE(w.hasOfflinePacket());
    const WorkerOfflinePacket first = *w.offlinePacket();
    EXPECT_EQ(first.origin, service->origin());
    EXPECT_EQ(first.worker, "w-ava");
    EXPECT_EQ(first.company, "c-greenline");
    EXPECT_TRUE(json::equal(first.profile, *w.profile()));
    EXPECT_EQ(first.receivedAt, clock);
    EXPECT_EQ(first.expiresAt, clock.addSecs(12 * 3600));
    EXPECT_TRUE(first.writable);
    EXPECT_TRUE(first.pending.isEmpty());
    // With nothing to carry over, both members stay unset; they are not empty maps.
    EXPECT_FALSE(first.fieldDrafts || first.fieldDownloads);
    EXPECT_EQ(runTask(store->loadActive(service->origin())), first);
    EXPECT_TRUE(w.isOfflineReady());

    // The stored file, not the packet in memory, is the source of the queue,
    // drafts and downloads; profile, times and writable are renewed.
    WorkerOfflinePacket stored = first;
    stored.profile = Record{{"old", true}};
    stored.writable = false;
    stored.pending = {pendingIn("Needs review", "k1"), pendingIn("Waiting to sync", "k2")};
    stored.fieldDrafts = QMap<QString, Record>{{"diary:d1", Record{{"id", "d1"}}}};
    stored.fieldDownloads = QMap<QString, QByteArray>{{"map:m1", QByteArray("plan")}};
    // Only the file changes. The workspace still holds the first packet with its empty queue, so
    // entries found after the next download can only have been read from the store.
    runTask(store->save(stored));
    clock = clock.addSecs(3600);
    // The profile outlasts the 12-hour limit again, so the new expiry must be counted from the
    // moved clock and not kept from the first packet.
    TechnicianTestAccess::setProfileExpiresAt(w, clock.addSecs(20 * 3600));

    runTask(w.downloadOfflineWork());
    const WorkerOfflinePacket second = *w.offlinePacket();
    EXPECT_EQ(second.pending, stored.pending);
    EXPECT_EQ(second.fieldDrafts, stored.fieldDrafts);
    EXPECT_EQ(second.fieldDownloads, stored.fieldDownloads);
    EXPECT_TRUE(json::equal(second.profile, *w.profile()));
    EXPECT_EQ(second.receivedAt, clock);
    EXPECT_EQ(second.expiresAt, clock.addSecs(12 * 3600));
    EXPECT_TRUE(second.writable);
    EXPECT_EQ(runTask(store->loadActive(service->origin())), second);
}

// A download needs a worker, a company, "Yes" or true as writable, and time left on the profile.
// The window is the remaining time, cut to 12 hours: 2 hours left give 2 hours, 20 hours left give
// 12.
TEST_F(TechnicianTest, TheGrantDecidesWhetherAndForHowLongWorkIsDownloaded)
{
    const QString refused = QStringLiteral("Your account does not currently have offline write access.");
    const Record grant{{"worker_id", "w1"}, {"company_id", "c1"}, {"writable", "Yes"}};
    const auto with = [&](const char *key, const JSONValue &value) {
        Record changed = grant;
        // An undefined value takes the member out of the grant altogether, which is how the row
        // without a company is made.
        if (value.isUndefined())
            changed.remove(QString::fromLatin1(key));
        else
            changed.insert(QString::fromLatin1(key), value);
        return changed;
    };
    const struct {
        const char *name;
        Record grant;
        qint64 remainingSeconds; // profileExpiresAt − now
        QString failure; // empty: downloaded
        QString worker;
        qint64 windowSeconds;
    } cases[] = {
        {"as granted", grant, 2 * 3600, {}, "w1", 2 * 3600},
        {"at most 12 hours", grant, 20 * 3600, {}, "w1", 12 * 3600},
        {"writable true", with("writable", true), 3600, {}, "w1", 3600},
        {"numeric worker", with("worker_id", 42), 3600, {}, "42", 3600},
        {"writable in lower case", with("writable", "yes"), 3600, refused, {}, 0},
        {"writable No", with("writable", "No"), 3600, refused, {}, 0},
        {"no company", with("company_id", QJsonValue(QJsonValue::Undefined)), 3600, refused, {}, 0},
        {"empty worker", with("worker_id", ""), 3600, refused, {}, 0},
        {"grant ended", grant, 0, refused, {}, 0},
        {"grant long past", grant, -3600, refused, {}, 0},
    };
    TechnicianWorkspace &w = create();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A packet left by an earlier row would make the check for no packet fail in the refused
        // rows.
        TechnicianTestAccess::setOfflinePacket(w, std::nullopt);
        TechnicianTestAccess::setProfile(w, profileWithGrant(c.grant));
        TechnicianTestAccess::setProfileExpiresAt(w, clock.addSecs(c.remainingSeconds));
        if (!c.failure.isEmpty()) {
            EXPECT_EQ(failureOf(w.downloadOfflineWork()), c.failure);
            EXPECT_FALSE(w.hasOfflinePacket());
            EXPECT_FALSE(w.queueMutating());
            continue;
        }
        runTask(w.downloadOfflineWork());
        ASSERT_TRUE(w.hasOfflinePacket());
        EXPECT_EQ(w.offlinePacket()->worker, c.worker);
        EXPECT_EQ(w.offlinePacket()->expiresAt, clock.addSecs(c.windowSeconds));
        // The file name is worked out here independently, as the hash of origin, worker and
        // company joined by "|". If that format changed, packets already on a device would no
        // longer be found. For the numeric worker the name is built with the text "42".
        EXPECT_TRUE(QFileInfo::exists(store->filePath(sha256Hex(service->origin() + "|" + c.worker + "|c1"))));
    }
}

TEST_F(TechnicianTest, ADownloadThatCannotStartOrFinishChangesNothing)
{
    TechnicianWorkspace &w = signIn();
    // Each call makes a fresh attempt, then checks that no packet appeared and that the flag was
    // released. It does not suit the case where the flag was already set beforehand.
    const auto expectUnchanged = [&](const QString &failure) {
        EXPECT_EQ(failureOf(w.downloadOfflineWork()), failure);
        EXPECT_FALSE(w.hasOfflinePacket());
        EXPECT_FALSE(w.queueMutating());
    };

    // Either activity on its own is enough to block the download, so the flags are set one at a
    // time.
    for (const auto set : {&TechnicianTestAccess::setRefreshing, &TechnicianTestAccess::setFlushing}) {
        set(w, true);
        expectUnchanged("Wait for the current sync to finish.");
        set(w, false);
    }
    TechnicianTestAccess::setQueueMutating(w, true);
    EXPECT_EQ(failureOf(w.downloadOfflineWork()), "Wait for the current sync to finish.");
    EXPECT_TRUE(w.queueMutating()); // the running edit still owns the flag
    TechnicianTestAccess::setQueueMutating(w, false);

    TechnicianTestAccess::setOnline(w, false);
    expectUnchanged("Connect before downloading your work.");
    TechnicianTestAccess::setOnline(w, true);

    // The stored packet of the account cannot be opened: its key is gone.
    WorkerOfflinePacket stored;
    // These three values form the file ID, so they must match the signed-in account for the
    // download to come upon this file.
    stored.origin = service->origin();
    stored.worker = "w-ava";
    stored.company = "c-greenline";
    runTask(store->save(stored));
    // The sealed file remains without its key. The download has to fail here, because going on
    // with an empty queue would lose the work inside the file.
    keychain->remove(WorkerOfflineStore::keyAccount(stored.fileID()));
    expectUnchanged("Offline access is unavailable on this device.");

    // The keychain cannot be read while sealing.
    keychain->remove(WorkerOfflineStore::keyAccount(stored.fileID()));
    // With the file gone there is nothing to open, so the locked keychain is met at sealing and
    // not while reading the old packet.
    QFile::remove(store->filePath(stored.fileID()));
    keychain->setLocked(true);
    expectUnchanged(secureStorageUnavailableText);
    keychain->setLocked(false);

    // A change of server while the store works: the result is dropped.
    QCoro::Task<void> download = w.downloadOfflineWork();
    // A QCoro task starts running when it is called, so the download is already under way when the
    // origin changes.
    w.useOrigin("https://other.example.com");
    EXPECT_EQ(failureOf(std::move(download)), "cancelled");
    EXPECT_FALSE(w.hasOfflinePacket());
    EXPECT_FALSE(w.queueMutating());

    // A missing profile is refused with the same text as a missing connection.
    TechnicianTestAccess::setProfile(w, std::nullopt);
    expectUnchanged("Connect before downloading your work.");
}

TEST_F(TechnicianTest, FieldDraftsAreKeptInThePacketByKindAndID)
{
    TechnicianWorkspace &w = signIn();

    // Online without a packet: the packet is downloaded first.
    const Record diary{{"id", "d1"}, {"weather", "Fine"}, {"_photos", QJsonArray()}};
    runTask(w.saveFieldDraft("diary", diary));
    ASSERT_TRUE(w.hasOfflinePacket());
    EXPECT_EQ(w.offlinePacket()->fieldDrafts->value("diary:d1"), diary);

    // Saving into a packet whose window has closed still works.
    clock = w.offlinePacket()->expiresAt.addSecs(60);
    // This version has no "_photos", so a save that merged members instead of replacing the whole
    // draft would show up in the comparison below.
    const Record rainy{{"id", "d1"}, {"weather", "Rain"}};
    runTask(w.saveFieldDraft("diary", rainy));
    runTask(w.saveFieldDraft("swms", Record{{"id", "d1"}, {"title", "Mulching"}}));
    // A draft without an id is filed under "diary:" with nothing after the colon. The next one
    // without an id therefore replaces it.
    runTask(w.saveFieldDraft("diary", Record{{"weather", "Wind"}}));
    runTask(w.saveFieldDraft("diary", Record{{"weather", "Hail"}}));

    const QMap<QString, Record> expected{
        {"diary:d1", rainy},
        {"swms:d1", Record{{"id", "d1"}, {"title", "Mulching"}}},
        {"diary:", Record{{"weather", "Hail"}}},
    };
    EXPECT_EQ(*w.offlinePacket()->fieldDrafts, expected);
    EXPECT_EQ(runTask(store->loadActive(service->origin()))->fieldDrafts, expected);
    EXPECT_FALSE(w.queueMutating());
    // No sync was running, so no save had to pause.
    EXPECT_TRUE(sleeps.isEmpty());
}

TEST_F(TechnicianTest, ADraftWithoutAPacketOfflineIsRefusedWithoutARequest)
{
    TechnicianWorkspace &w = signIn();
    TechnicianTestAccess::setOnline(w, false);
    EXPECT_EQ(failureOf(w.saveFieldDraft("diary", Record{{"id", "d1"}})), "Download your work while connected first.");
    EXPECT_TRUE(service->requests().isEmpty());
    EXPECT_FALSE(w.hasOfflinePacket());

    // Online, the download's own refusal reaches the caller.
    TechnicianTestAccess::setOnline(w, true);
    // An expiry equal to the present leaves no time, which counts as ended.
    TechnicianTestAccess::setProfileExpiresAt(w, clock);
    EXPECT_EQ(failureOf(w.saveFieldDraft("diary", Record{{"id", "d1"}})),
              "Your account does not currently have offline write access.");
}

// A draft checks for a running sync in pauses of 100 ms, at most a hundred of them, which makes
// the ten seconds. The pauses are only recorded here, and onSleep acts during each one.
TEST_F(TechnicianTest, ADraftWaitsUpToTenSecondsForARunningSync)
{
    TechnicianWorkspace &w = signIn();
    runTask(w.downloadOfflineWork());

    // The flush ends during the fifth pause: the draft is saved.
    TechnicianTestAccess::setFlushing(w, true);
    onSleep = [&](int count) {
        if (count == 5)
            TechnicianTestAccess::setFlushing(w, false);
    };
    runTask(w.saveFieldDraft("diary", Record{{"id", "d1"}}));
    // Five pauses and no more: the flag is looked at again after each one, and the save goes on as
    // soon as it is clear.
    EXPECT_EQ(sleeps, QList<std::chrono::milliseconds>(5, 100ms));
    EXPECT_TRUE(w.offlinePacket()->fieldDrafts->contains("diary:d1"));

    // A refresh that outlasts a hundred pauses: refused, nothing changed.
    sleeps.clear();
    onSleep = {};
    TechnicianTestAccess::setRefreshing(w, true);
    const WorkerOfflinePacket before = *w.offlinePacket();
    EXPECT_EQ(failureOf(w.saveFieldDraft("diary", Record{{"id", "d2"}})),
              "Wait for the current sync before saving this draft.");
    EXPECT_EQ(sleeps.size(), 100);
    EXPECT_EQ(*w.offlinePacket(), before);
    // The refused save must leave the flag of the refresh alone, since it belongs to the sync that
    // is still running.
    EXPECT_TRUE(w.refreshing());
    EXPECT_FALSE(w.queueMutating());

    // The caller gives up while waiting.
    sleeps.clear();
    // The refresh flag is still set from the step above, so this draft has to wait as well. The
    // count begins at 1 again because the recorded pauses were cleared.
    const auto cancellation = std::make_shared<TaskCancellation>();
    onSleep = [&](int count) {
        if (count == 3)
            cancellation->cancel();
    };
    EXPECT_EQ(failureOf(w.saveFieldDraft("diary", Record{{"id", "d3"}}, cancellation)), "cancelled");
    // Cancelling is noticed after the pause in which it happens, long before the hundred are used
    // up.
    EXPECT_EQ(sleeps.size(), 3);
    EXPECT_EQ(*w.offlinePacket(), before);
}

// The changed packet has to be stored before it replaces the one in memory. In the other order a
// failed save would leave the workspace showing a draft that the device does not hold.
TEST_F(TechnicianTest, ADraftThatCannotBeSealedLeavesThePacketAsItWas)
{
    TechnicianWorkspace &w = signIn();
    runTask(w.saveFieldDraft("diary", Record{{"id", "d1"}}));
    const WorkerOfflinePacket before = *w.offlinePacket();
    keychain->setLocked(true);
    EXPECT_EQ(failureOf(w.saveFieldDraft("diary", Record{{"id", "d1"}, {"weather", "Rain"}})),
              secureStorageUnavailableText);
    // Unlocked before the last check, because opening the stored packet needs its key from the
    // keychain.
    keychain->setLocked(false);
    EXPECT_EQ(*w.offlinePacket(), before);
    EXPECT_FALSE(w.queueMutating());
    EXPECT_EQ(runTask(store->loadActive(service->origin())), before);
}

} // namespace

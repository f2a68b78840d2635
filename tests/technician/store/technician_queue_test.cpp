// Field commands, diaries and photographs over TLS: the direct and queued
// roads, the ordered flush and its outcomes per status, duplicates, the photo
// limits at their edges and the reconciliation of device drafts.

#include "technician_flow_fixture.h"

#include "technician/store/worker_rules.h"

using namespace flow;

namespace {

const Record issue = record(R"({"project_id":"p-kings-park","name":"Leaking valve","category":"Irrigation",
                                "priority":"High","due_date":"2024-05-10","action":"Replace the valve"})");
const Record timesheet = record(R"({"project_id":"p-kings-park","task_id":"t-1","date":"2024-05-06",
                                    "start_time":"07:00","finish_time":"15:30","break_minutes":30,"notes":""})");

QString jpegBase64(qsizetype size, char fill = 'x')
{
    QByteArray bytes(size, fill);
    bytes[0] = char(0xff);
    if (size > 1)
        bytes[1] = char(0xd8);
    return QString::fromLatin1(bytes.toBase64());
}

Record diaryPhoto(const QString &caption, qsizetype size = 64, char fill = 'x')
{
    return Record{{"image", jpegBase64(size, fill)}, {"caption", caption}};
}

Record diary(const QString &id, const QString &status = QStringLiteral("Submitted"))
{
    return Record{{"id", id}, {"project_id", "p-kings-park"}, {"date", "2024-05-06"}, {"supervisor", "Ava Brooks"},
                  {"weather", "Fine"}, {"status", status}, {"captured_at", "2024-05-06T06:00:00Z"}};
}

QStringList states(const TechnicianWorkspace &w)
{
    QStringList found;
    for (const WorkerPendingCommand &command : w.offlinePacket()->pending)
        found.append(command.state);
    return found;
}

} // namespace

TEST_F(TechnicianFlowTest, CommandsGoDirectlyOrThroughTheQueue)
{
    // Online without a packet: posted at once under the ticket's key, no
    // worker headers, followed by a refresh.
    TechnicianWorkspace &w = logIn();
    service->clearRequests();
    runTask(w.submit(QStringLiteral("submit_timesheet"), timesheet));
    QList<standin::LoggedRequest> sent = service->requests();
    ASSERT_GE(sent.size(), 2);
    EXPECT_EQ(sent[0].method, QByteArray("POST"));
    EXPECT_FALSE(sent[0].hasHeader("X-Worker-ID"));
    EXPECT_EQ(sent[0].body, worker::envelope(QStringLiteral("submit_timesheet"), timesheet));
    EXPECT_NE(w.ticket().key, QString::fromUtf8(sent[0].header("Idempotency-Key")));
    EXPECT_EQ(sent[1].method, QByteArray("GET")); // the refresh

    // "acknowledge" downloads the packet first, then is queued and flushed
    // with the replay headers under its queued id.
    service->clearRequests();
    runTask(w.submit(QStringLiteral("acknowledge"),
                     record(R"({"project_id":"p-kings-park","publication_id":"pub-1","confirmed":true})")));
    ASSERT_TRUE(w.offlinePacket().has_value());
    ASSERT_EQ(w.offlinePacket()->pending.size(), 1);
    const WorkerPendingCommand queued = w.offlinePacket()->pending.first();
    EXPECT_EQ(queued.state, worker::stateConfirmed);
    const QList<standin::LoggedRequest> posts = requestsTo("/api/worker");
    ASSERT_FALSE(posts.isEmpty());
    EXPECT_EQ(posts.first().header("Idempotency-Key"), queued.id.toUtf8());
    EXPECT_EQ(posts.first().header("X-Worker-ID"), QByteArray("w-ava"));
    EXPECT_EQ(posts.first().header("X-Worker-Company-ID"), QByteArray("c-greenline"));

    // Offline: an online-only action is refused without a request; a report
    // of a site outside the packet changes nothing; a repeat of queued work
    // under a new key is a duplicate.
    goOffline(w);
    EXPECT_EQ(failureOf(w.submit(QStringLiteral("attendance"), record(R"({"action":"in","project_id":"p-kings-park"})"))),
              QStringLiteral("Download your work while connected before saving offline."));
    Record elsewhere = issue;
    elsewhere.insert("project_id", "p-hillarys-maintenance");
    EXPECT_EQ(failureOf(w.submit(QStringLiteral("report_issue"), elsewhere)),
              QStringLiteral("This site is not in your downloaded access."));
    runTask(w.submit(QStringLiteral("report_issue"), issue));
    EXPECT_EQ(failureOf(w.submit(QStringLiteral("report_issue"), issue)),
              QStringLiteral("This work is already saved on this device and waiting to sync."));
    EXPECT_EQ(states(w), (QStringList{worker::stateConfirmed, worker::stateWaiting}));
    EXPECT_EQ(runTask(store->loadActive(originText()))->pending.size(), 2);
    EXPECT_TRUE(service->requests().isEmpty());

    // Past the packet's end nothing more is queued.
    clock = w.offlinePacket()->expiresAt;
    EXPECT_EQ(failureOf(w.submit(QStringLiteral("submit_timesheet"), timesheet)),
              QStringLiteral("Download your work while connected before saving offline."));
}

TEST_F(TechnicianFlowTest, FlushOutcomesPerStatus)
{
    struct Case {
        const char *name;
        standin::ScriptedReply reply;
        QString firstState;
        bool online;
        bool sessionKept;
        const char *error; // the workspace's error; nullptr: any non-empty text
    };
    const QString waiting = worker::stateWaiting;
    const QString review = worker::stateNeedsReview;
    const auto refusal = [](int status) {
        return standin::ScriptedReply{.status = status, .body = R"({"error":"Refused here."})", .contentType = "application/json"};
    };
    const QList<Case> cases{
        {"409", refusal(409), review, true, true, ""},
        {"422", refusal(422), review, true, true, ""},
        {"403", refusal(403), review, true, true, ""},
        {"401", refusal(401), waiting, true, false, ""},
        {"408", refusal(408), waiting, false, true, "Refused here."},
        {"425", refusal(425), waiting, false, true, "Refused here."},
        {"429", refusal(429), waiting, false, true, "Refused here."},
        {"503", refusal(503), waiting, false, true, "Refused here."},
        {"transport", {.drop = true, .times = standin::ScriptedReply::always}, waiting, false, true, nullptr},
        {"not JSON", {.status = 200, .body = "<html>", .contentType = "text/html"}, waiting, false, true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty queue.
        QTemporaryDir caseFolder;
        store = std::make_shared<WorkerOfflineStore>(caseFolder.path());
        create();
        service->clearScripts();
        TechnicianWorkspace &w = logInWithPacket();
        goOffline(w);
        runTask(w.submit(QStringLiteral("start_task"), record(R"({"project_id":"p-kings-park","task_id":"t-2",
                                                                   "expected_updated_at":"2024-05-01T03:00:00Z"})")));
        runTask(w.submit(QStringLiteral("report_issue"), issue));
        const QString firstID = w.offlinePacket()->pending.first().id;

        // The refresh succeeds, then the flush meets the scripted reply first.
        service->scriptReply(QStringLiteral("/api/worker"), {.times = 1});
        service->scriptReply(QStringLiteral("/api/worker"), c.reply);
        runTask(w.refresh());
        service->clearScripts();

        const QList<standin::LoggedRequest> posts = [&] {
            QList<standin::LoggedRequest> found;
            for (const standin::LoggedRequest &request : requestsTo("/api/worker"))
                if (request.method == "POST")
                    found.append(request);
            return found;
        }();
        ASSERT_FALSE(posts.isEmpty());
        EXPECT_EQ(posts.first().header("Idempotency-Key"), firstID.toUtf8());
        // The run ends at the first failure: the second entry is not sent.
        for (const standin::LoggedRequest &post : posts)
            EXPECT_EQ(post.header("Idempotency-Key"), firstID.toUtf8());
        EXPECT_EQ(w.online(), c.online);
        EXPECT_EQ(!sessionCookie().isEmpty(), c.sessionKept);
        if (!c.sessionKept) {
            // The session ended: the worker is signed out on the device and
            // the entry still waits in the stored packet.
            EXPECT_FALSE(w.profile().has_value());
            EXPECT_FALSE(w.offlinePacket().has_value());
            EXPECT_TRUE(activeMarker().isEmpty());
            const auto stored = runTask(store->load(originText(), WorkerOfflineStore::fileID(originText(), "w-ava", "c-greenline")));
            EXPECT_EQ(stored->pending.first().state, waiting);
            continue;
        }
        EXPECT_EQ(states(w), (QStringList{c.firstState, waiting}));
        if (c.firstState == review) {
            EXPECT_EQ(w.offlinePacket()->pending.first().error, QStringLiteral("Refused here."));
        }
        if (c.error) {
            EXPECT_EQ(w.message(), QString::fromUtf8(c.error));
        } else {
            EXPECT_FALSE(w.message().isEmpty());
        }
        EXPECT_EQ(storedActive()->pending.first().state, c.firstState);
    }
}

TEST_F(TechnicianFlowTest, FlushConfirmsInOrderAndReviewedWorkIsDiscarded)
{
    TechnicianWorkspace &w = logInWithPacket();
    goOffline(w);
    runTask(w.submit(QStringLiteral("submit_timesheet"), timesheet));
    runTask(w.submit(QStringLiteral("report_issue"), issue));
    const QStringList ids{w.offlinePacket()->pending[0].id, w.offlinePacket()->pending[1].id};

    // Online again: both entries go in order under their own keys.
    runTask(w.refresh());
    EXPECT_TRUE(w.online());
    EXPECT_EQ(states(w), (QStringList{worker::stateConfirmed, worker::stateConfirmed}));
    QStringList keys;
    for (const standin::LoggedRequest &request : requestsTo("/api/worker"))
        if (request.method == "POST")
            keys.append(QString::fromUtf8(request.header("Idempotency-Key")));
    EXPECT_EQ(keys, ids);
    EXPECT_EQ(storedActive()->pending, w.offlinePacket()->pending);
    EXPECT_FALSE(w.offlinePacket()->pending[1].result->isEmpty());

    // A confirmed entry is no duplicate; an entry the flush refuses fails the
    // submission and can then be discarded, but only then.
    service->scriptReply(QStringLiteral("/api/worker"), {.status = 422, .body = R"({"error":"Give the issue a name."})",
                                                         .contentType = "application/json"});
    EXPECT_EQ(failureOf(w.submit(QStringLiteral("report_issue"), issue)),
              QStringLiteral("Saved on this device and needs review: Give the issue a name."));
    const QString reviewed = w.offlinePacket()->pending.last().id;
    EXPECT_EQ(failureOf(w.discardPending(ids[0])), QStringLiteral("This saved item cannot be discarded here."));
    runTask(w.discardPending(reviewed));
    EXPECT_EQ(w.offlinePacket()->pending.size(), 2);
    EXPECT_EQ(storedActive()->pending.size(), 2);
}

TEST_F(TechnicianFlowTest, AReviewThatCannotBeStoredIsReportedAndMemoryMatchesTheDevice)
{
    TechnicianWorkspace &w = logInWithPacket();
    goOffline(w);
    runTask(w.submit(QStringLiteral("report_issue"), issue));
    // The refresh stores the renewed packet; the refusal after it cannot be
    // stored because the keychain has locked meanwhile.
    service->scriptReply(QStringLiteral("/api/worker"), {.times = 1});
    service->scriptReply(QStringLiteral("/api/worker"),
                         {.status = 409, .body = R"({"error":"Changed elsewhere."})", .contentType = "application/json"});
    QObject::connect(&w, &TechnicianWorkspace::flushingChanged, &w, [&] {
        if (w.flushing())
            keychain->setLocked(true);
    });
    runTask(w.refresh());
    keychain->setLocked(false);
    EXPECT_EQ(states(w), QStringList{worker::stateWaiting});
    EXPECT_FALSE(w.online());
    EXPECT_EQ(w.message(), secureStorageUnavailableText);
    EXPECT_EQ(storedActive()->pending.first().state, worker::stateWaiting);
}

TEST_F(TechnicianFlowTest, DiaryPhotographsWaitForTheirDiary)
{
    TechnicianWorkspace &w = logInWithPacket();
    goOffline(w);
    const Record first = diary(QStringLiteral("d-1"));
    runTask(w.submitDiary(first, {diaryPhoto("Bed W1 before"), diaryPhoto("Bed W1 after", 64, 'y')}, first));
    EXPECT_EQ(w.offlinePacket()->pending.size(), 3);
    EXPECT_EQ(failureOf(w.submitDiary(first, {}, first)),
              QStringLiteral("This diary already has an unconfirmed submission. Sync or review it first."));
    EXPECT_TRUE(service->requests().isEmpty());

    // The diary is refused: its photographs stay back, also on the next run.
    service->scriptReply(QStringLiteral("/api/worker"), {.times = 1});
    service->scriptReply(QStringLiteral("/api/worker"),
                         {.status = 422, .body = R"({"error":"Add the crew."})", .contentType = "application/json"});
    runTask(w.refresh());
    runTask(w.refresh());
    EXPECT_EQ(states(w), (QStringList{worker::stateNeedsReview, worker::stateWaiting, worker::stateWaiting}));
    EXPECT_TRUE(requestsTo("/api/worker/photo").isEmpty());

    // Discarded, the diary no longer holds them; a new submission of the same
    // diary confirms it, and its photographs follow in the same run, the same
    // pictures not queued twice. Confirmed photographs drop their bytes.
    runTask(w.discardPending(w.offlinePacket()->pending.first().id));
    runTask(w.submitDiary(first, {diaryPhoto("Bed W1 before")}, first));
    EXPECT_EQ(states(w), (QStringList{worker::stateConfirmed, worker::stateConfirmed, worker::stateConfirmed}));
    EXPECT_EQ(requestsTo("/api/worker/photo").size(), 2);
    for (const WorkerPendingCommand &command : w.offlinePacket()->pending)
        if (command.action == QLatin1String("upload_photo")) {
            EXPECT_FALSE(command.record.contains("image"));
        }
}

TEST_F(TechnicianFlowTest, DiaryChecksAtTheirEdges)
{
    TechnicianWorkspace &w = logInWithPacket();
    goOffline(w);
    const Record entry = diary(QStringLiteral("d-2"));
    const QList<Record> seven{diaryPhoto("1", 8, '1'), diaryPhoto("2", 8, '2'), diaryPhoto("3", 8, '3'), diaryPhoto("4", 8, '4'),
                              diaryPhoto("5", 8, '5'), diaryPhoto("6", 8, '6'), diaryPhoto("7", 8, '7')};
    const QString photoText = QStringLiteral("Choose photographs under 5 MB and captions of 1–500 characters.");
    struct Case {
        const char *name;
        QList<Record> photos;
        QString error;
    };
    const QList<Case> refused{
        {"seven photographs", seven, QStringLiteral("Choose up to six new photographs.")},
        {"one byte over 5 MiB", {diaryPhoto("Over", 5242881)}, photoText},
        {"blank caption", {diaryPhoto(" \n ")}, photoText},
        {"501 characters", {diaryPhoto(QString(501, QLatin1Char('c')))}, photoText},
        {"not Base64", {Record{{"image", "***"}, {"caption", "Bad"}}}, photoText},
    };
    for (const Case &c : refused)
        EXPECT_EQ(failureOf(w.submitDiary(entry, c.photos, entry)), c.error) << c.name;
    EXPECT_TRUE(w.offlinePacket()->pending.isEmpty());

    // The stored draft differs from the editor's copy: refused when a
    // fingerprinted member differs, accepted when only another member does.
    WorkerOfflinePacket withDraft = *w.offlinePacket();
    Record stored = entry;
    stored.insert("_quick", "ignored");
    withDraft.fieldDrafts = QMap<QString, Record>{{"diary:d-2", stored}};
    runTask(store->save(withDraft));
    TechnicianWorkspace &v = launchOffline();
    ASSERT_TRUE(v.offlinePacket().has_value());
    Record storm = entry;
    storm.insert("weather", "Storm");
    EXPECT_EQ(failureOf(v.submitDiary(entry, {}, storm)),
              QStringLiteral("This device draft changed in another window. Reopen before submitting."));

    // Exactly 5 MiB and 500 characters pass, six photographs at once.
    QList<Record> six = seven.mid(0, 5);
    six.append(diaryPhoto(QString(500, QLatin1Char('c')), 5242880));
    runTask(v.submitDiary(entry, six, entry));
    EXPECT_EQ(v.offlinePacket()->pending.size(), 7);
    EXPECT_EQ(v.offlinePacket()->pending.first().fieldFingerprint, worker::fieldFingerprint("save_diary", entry));
}

TEST_F(TechnicianFlowTest, PhotographsDirectAndQueued)
{
    const QByteArray jpeg = QByteArray::fromBase64(jpegBase64(256).toLatin1());
    const QString invalid = QStringLiteral("Choose an issue or task, a caption and a photograph under 5 MB.");
    TechnicianWorkspace &w = logIn();
    service->clearRequests();
    EXPECT_EQ(failureOf(w.savePhoto(QByteArray(), kingsPark, "task", "t-1", "Empty")), invalid);
    EXPECT_EQ(failureOf(w.savePhoto(QByteArray(5242881, 'x'), kingsPark, "task", "t-1", "Big")), invalid);
    EXPECT_EQ(failureOf(w.savePhoto(jpeg, kingsPark, "task", "t-1", " \n")), invalid);
    EXPECT_EQ(failureOf(w.savePhoto(jpeg, kingsPark, "site", "t-1", "Kind")), invalid);
    EXPECT_TRUE(service->requests().isEmpty());

    // Online without a packet: posted at once, the caption trimmed, the text
    // parts in name order; a failed upload keeps its key for the retry.
    service->scriptReply(QStringLiteral("/api/worker/photo"), {.drop = true, .times = standin::ScriptedReply::always});
    EXPECT_NE(failureOf(w.savePhoto(jpeg, kingsPark, "task", "t-1", "  Western beds  ")), succeeded);
    const QString retained = w.photoTicket().key;
    service->clearScripts();
    runTask(w.savePhoto(jpeg, kingsPark, "task", "t-1", "  Western beds  "));
    const QList<standin::LoggedRequest> uploads = requestsTo("/api/worker/photo");
    ASSERT_FALSE(uploads.isEmpty());
    EXPECT_EQ(uploads.last().header("Idempotency-Key"), retained.toUtf8());
    EXPECT_NE(w.photoTicket().key, retained);
    EXPECT_TRUE(uploads.last().hasHeader("X-Company-ID"));
    EXPECT_FALSE(uploads.last().hasHeader("X-Worker-ID"));
    // The service took the trimmed caption and the task (the refresh after
    // the upload brings its photo list).
    bool listed = false;
    for (const QJsonValue &value : json::lookup(*w.profile(), "photos").toArray())
        listed = listed || (fieldText(value.toObject(), "caption") == QLatin1String("Western beds")
                            && fieldText(value.toObject(), "task_id") == QLatin1String("t-1"));
    EXPECT_TRUE(listed);

    // Offline with a packet: queued after the target and duplicate checks, at
    // most six waiting; a seventh goes in once one is confirmed.
    runTask(w.downloadOfflineWork());
    goOffline(w);
    EXPECT_EQ(failureOf(w.savePhoto(jpeg, kingsPark, "task", "t-unknown", "Nope")),
              QStringLiteral("Choose one of your downloaded issues or tasks."));
    EXPECT_EQ(failureOf(w.savePhoto(jpeg, "p-swan-foreshore", "task", "t-1", "Other site")),
              QStringLiteral("Choose one of your downloaded issues or tasks."));
    runTask(w.savePhoto(jpeg, kingsPark, "task", "t-1", "Photo 0"));
    EXPECT_EQ(failureOf(w.savePhoto(jpeg, kingsPark, "task", "t-1", "Photo 0")),
              QStringLiteral("This photo is already saved on this device and waiting to sync."));
    for (int i = 1; i < 6; ++i)
        runTask(w.savePhoto(jpeg, kingsPark, "task", "t-1", QStringLiteral("Photo %1").arg(i)));
    EXPECT_EQ(failureOf(w.savePhoto(jpeg, kingsPark, "task", "t-1", "Photo 6")),
              QStringLiteral("Sync the six saved photos before adding another."));
    runTask(w.refresh());
    EXPECT_EQ(requestsTo("/api/worker/photo").size(), 6);
    const QByteArray largest = QByteArray::fromBase64(jpegBase64(5242880).toLatin1());
    runTask(w.savePhoto(largest, kingsPark, "task", "t-1", "Photo 6"));
    EXPECT_EQ(w.offlinePacket()->pending.last().state, worker::stateConfirmed);
    EXPECT_EQ(w.offlinePacket()->pending.size(), 7);
}

TEST_F(TechnicianFlowTest, ConfirmedDraftsAreReconciled)
{
    TechnicianWorkspace &w = logInWithPacket();
    goOffline(w);
    // A SWMS saved as "Draft" and one "Published", each with its device draft;
    // a diary whose draft the worker edits after submitting.
    const Record draftSWMS = record(R"({"id":"sw-1","project_id":"p-kings-park","title":"Mulching","status":"Draft",
                                        "steps":[],"captured_at":"2024-05-06T06:00:00Z"})");
    Record published = draftSWMS;
    published.insert("id", "sw-2");
    published.insert("status", "Published");
    const Record entry = diary(QStringLiteral("d-3"));
    WorkerOfflinePacket packet = *w.offlinePacket();
    packet.fieldDrafts = QMap<QString, Record>{{"swms:sw-1", draftSWMS}, {"swms:sw-2", published}, {"diary:d-3", entry}};
    runTask(store->save(packet));
    TechnicianWorkspace &v = launchOffline();
    runTask(v.submit(QStringLiteral("save_swms"), draftSWMS));
    runTask(v.submit(QStringLiteral("save_swms"), published));
    runTask(v.submitDiary(entry, {}, entry));
    EXPECT_EQ(v.offlinePacket()->pending.first().fieldFingerprint, worker::fieldFingerprint("save_swms", draftSWMS));

    // The diary's draft changes after submission.
    WorkerOfflinePacket edited = *v.offlinePacket();
    Record changed = entry;
    changed.insert("supervisor", "Sienna Cole");
    edited.fieldDrafts->insert("diary:d-3", changed);
    runTask(store->save(edited));
    create();
    runTask(workspace->start()); // online: the refresh loads the stored packet and flushes it
    TechnicianWorkspace &u = *workspace;
    ASSERT_TRUE(u.offlinePacket().has_value());
    EXPECT_EQ(states(u), (QStringList{worker::stateConfirmed, worker::stateConfirmed, worker::stateConfirmed}));
    const QMap<QString, Record> drafts = *u.offlinePacket()->fieldDrafts;
    EXPECT_FALSE(drafts.contains("swms:sw-2"));
    EXPECT_EQ(drafts.value("swms:sw-1").value("expected_updated_at"),
              u.offlinePacket()->pending.first().result->value("updated_at"));
    EXPECT_FALSE(json::isNull(drafts.value("swms:sw-1").value("expected_updated_at")));
    EXPECT_EQ(fieldText(drafts.value("diary:d-3"), "supervisor"), QStringLiteral("Sienna Cole"));
    EXPECT_EQ(fieldText(drafts.value("diary:d-3"), "_conflict"), worker::conflictNoteText);
}

TEST_F(TechnicianFlowTest, ASignOutDuringTheFlushDropsItsResultAndTheReplayIsNotDoubled)
{
    using namespace std::chrono_literals;
    TechnicianWorkspace &w = logInWithPacket();
    goOffline(w);
    // A name of its own: the service is shared by every test of the suite.
    Record paver = issue;
    paver.insert("name", "Loose paver at gate 3");
    runTask(w.submit(QStringLiteral("report_issue"), paver));
    const QString id = w.offlinePacket()->pending.first().id;

    // The service applies the replay but answers late; the worker signs out
    // meanwhile. Nothing of the answer is recorded.
    service->scriptReply(QStringLiteral("/api/worker"), {.times = 1});
    const auto gate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply(QStringLiteral("/api/worker"), {.gate = gate, .afterService = true});
    QCoro::Task<void> refreshing = w.refresh();
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    EXPECT_TRUE(w.flushing());
    runTask(w.signOut());
    gate->open();
    runTask(std::move(refreshing));
    EXPECT_FALSE(w.flushing());
    EXPECT_FALSE(w.refreshing());
    EXPECT_FALSE(w.profile().has_value());
    EXPECT_FALSE(w.offlinePacket().has_value());
    const auto stored = runTask(store->load(originText(), WorkerOfflineStore::fileID(originText(), "w-ava", "c-greenline")));
    EXPECT_EQ(stored->pending.first().state, worker::stateWaiting);

    // Signed in again, the entry is replayed under its key and confirmed; the
    // service recognises the repeat and holds one issue.
    logIn();
    EXPECT_EQ(states(w), QStringList{worker::stateConfirmed});
    runTask(w.refresh());
    int reported = 0;
    for (const QJsonValue &value : json::lookup(*w.profile(), "issues").toArray())
        reported += fieldText(value.toObject(), "name") == QLatin1String("Loose paver at gate 3");
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(w.offlinePacket()->pending.first().id, id);
}

TEST_F(TechnicianFlowTest, AServiceThatStopsAnsweringEndsTheSyncAsOfflineAndLosesNothing)
{
    TechnicianWorkspace &w = logInWithPacket();
    shortenSyncBounds(*w.client());
    const auto countOnService = [&](const char *name) {
        int found = 0;
        for (const QJsonValue &value : json::lookup(*w.profile(), "issues").toArray())
            found += fieldText(value.toObject(), "name") == QLatin1String(name);
        return found;
    };
    // The connection is up and the service takes every request (and applies
    // a change) but answers none.
    const auto gate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply(QStringLiteral("/api/worker"),
                         {.gate = gate, .afterService = true, .times = standin::ScriptedReply::always});

    // "Save issue on device" while online: queued, the flush gives up, the
    // work waits on the device.
    Record pump = issue;
    pump.insert("name", "Pump left running");
    EXPECT_EQ(failureOf(w.submit(QStringLiteral("report_issue"), pump)), succeeded);
    EXPECT_FALSE(w.online());
    EXPECT_FALSE(w.flushing());
    EXPECT_FALSE(w.queueMutating());
    EXPECT_EQ(states(w), QStringList{worker::stateWaiting});
    const QString firstKey = w.offlinePacket()->pending.first().id;

    // The refresh loop keeps probing the hung service. A device draft and an
    // issue saved during a probe wait for it to end, then are kept. (The
    // workspace's 0.1 s waits pass at once here; the first one lets the event
    // loop run until the probe is over.)
    Record gate3 = issue;
    gate3.insert("name", "Gate 3 latch broken");
    const Record draft{{"id", "D-hung"}, {"project_id", "p-kings-park"}, {"conditions", "Typed on a weak signal"}};
    using Save = std::function<QCoro::Task<void>()>;
    const Save saves[] = {
        [&] { return w.saveFieldDraft(QStringLiteral("diary"), draft); },
        [&] { return w.submit(QStringLiteral("report_issue"), gate3); },
    };
    for (const Save &save : saves) {
        QCoro::Task<void> probe = w.refresh();
        ASSERT_TRUE(w.refreshing());
        onSleep = [&](int) { waitUntil([&] { return !w.refreshing(); }); };
        EXPECT_EQ(failureOf(save()), succeeded);
        onSleep = nullptr;
        runTask(std::move(probe));
        EXPECT_FALSE(w.online());
    }
    EXPECT_EQ(fieldText(w.offlinePacket()->fieldDrafts->value("diary:D-hung"), "conditions"), "Typed on a weak signal");
    EXPECT_EQ(states(w), (QStringList{worker::stateWaiting, worker::stateWaiting}));

    // The service answers again: both are replayed under their keys and each
    // is held once, although the first reached the service before.
    service->clearScripts();
    gate->open();
    runTask(w.refresh());
    EXPECT_TRUE(w.online());
    EXPECT_EQ(states(w), (QStringList{worker::stateConfirmed, worker::stateConfirmed}));
    EXPECT_EQ(w.offlinePacket()->pending.first().id, firstKey);
    runTask(w.refresh());
    EXPECT_EQ(countOnService("Pump left running"), 1);
    EXPECT_EQ(countOnService("Gate 3 latch broken"), 1);
}

TEST_F(TechnicianFlowTest, AQueueingThatCannotBeStoredKeepsItsKeyForTheRetry)
{
    TechnicianWorkspace &w = logInWithPacket();
    goOffline(w);
    keychain->setLocked(true);
    EXPECT_EQ(failureOf(w.submit(QStringLiteral("report_issue"), issue)), secureStorageUnavailableText);
    keychain->setLocked(false);
    EXPECT_FALSE(w.queueMutating());
    EXPECT_TRUE(w.offlinePacket()->pending.isEmpty());
    const QString key = w.ticket().key;

    runTask(w.submit(QStringLiteral("report_issue"), issue));
    ASSERT_EQ(w.offlinePacket()->pending.size(), 1);
    EXPECT_EQ(w.offlinePacket()->pending.first().id, key);
    EXPECT_NE(w.ticket().key, key);
}

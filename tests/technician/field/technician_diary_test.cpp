// The diary editor over the technician workspace and the stand-in service:
// opening, device drafts and their timing, a restart mid-diary, offline
// submission and its sync, and the comparison with a changed server copy.

#include "diary_editor_fixture.h"
#include "registers/diary_safety_review.h"
#include "registers/diary_safety_summary.h"
#include "registers/photos/photo_preparation.h"
#include "technician/screens/technician_diary_read.h"
#include "technician/field/diary_rules.h"
#include "foundation/storage/pending_writes.h"

#include <QRegularExpression>
#include <QFile>
#include <QSignalSpy>

using namespace flow;

// Covers a diary opened without a source and then two sources that lack an id. Drafts are kept by
// diary id, so two visits sharing an empty id would overwrite each other.
TEST_F(DiaryEditorTest, NewVisitAndIdlessVisitsGetTheirOwnIds)
{
    TechnicianWorkspace &w = logInWithPacket();
    runTask(w.selectSite(kingsPark));
    TechnicianDiaryController &fresh = open(w);
    const Record record = fresh.record();
    // The keys come back in alphabetical order, so the list can be compared whole. It also shows
    // that a new diary starts without crew, activities or photographs.
    EXPECT_EQ(record.keys(), (QStringList{QStringLiteral("date"), QStringLiteral("id"), QStringLiteral("project_id"),
                                          QStringLiteral("status"), QStringLiteral("supervisor")}));
    // The id has the shape of a UUID in capital letters without braces, in groups of 8, 4, 4, 4
    // and 12 digits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(fresh.diaryID()).hasMatch());
    EXPECT_EQ(fresh.supervisor(), QStringLiteral("Sienna Cole"));
    EXPECT_EQ(fresh.date(), QStringLiteral("2025-03-05"));
    EXPECT_EQ(fresh.siteName(), QStringLiteral("Kings Park verge renewal"));
    EXPECT_FALSE(fresh.fullMode());

    // Two visits recorded from a site page carry no id: each keeps a draft of its own.
    const Record fromSite = flow::record(R"({"project_id":"p-kings-park","date":"2025-03-05","status":"Draft"})");
    // Both visits open from the same source. The autosave inside the loop stores the first before
    // the second editor opens, and each id is read from the editor because the source has none.
    QStringList ids;
    for (const char *notes : {"First visit", "Second visit"}) {
        TechnicianDiaryController &visit = open(w, fromSite);
        visit.setText(QStringLiteral("conditions"), QString::fromUtf8(notes));
        autosaveNow();
        ids.append(visit.diaryID());
    }
    // Stops here when the ids are equal, since the drafts read below would then be one and the
    // same.
    ASSERT_NE(ids[0], ids[1]);
    EXPECT_FALSE(ids[0].isEmpty());
    EXPECT_EQ(fieldText(*draft(w, ids[0]), QStringLiteral("conditions")), QStringLiteral("First visit"));
    EXPECT_EQ(fieldText(*draft(w, ids[1]), QStringLiteral("conditions")), QStringLiteral("Second visit"));
    // Nothing may be stored under the empty id, where visits without an id would meet.
    EXPECT_FALSE(draft(w, QString()));
}

// Each change starts the wait again, so typing "M", "Mu", "Mul" gives three timer starts and one
// write of the last text. The timer is fired by hand, so no real time passes.
TEST_F(DiaryEditorTest, QuickEditsGiveOneDeviceSaveAfterTheQuietPeriod)
{
    TechnicianWorkspace &w = logInWithPacket();
    TechnicianDiaryController &e = open(w, flow::record(R"({"id":"D-timing","project_id":"p-kings-park","date":"2025-03-05"})"));
    // Opening may start the timer too. Counting from here leaves the starts made by the typing.
    const int opened = timer->starts;
    // Set up after opening, so the count covers the writes that follow the typed text.
    QSignalSpy packetWrites(&w, &TechnicianWorkspace::offlinePacketChanged);
    for (const char *typed : {"M", "Mu", "Mul"}) {
        e.setText(QStringLiteral("conditions"), QString::fromUtf8(typed));
        EXPECT_EQ(e.saveStatus(), QStringLiteral("Saving"));
        EXPECT_TRUE(e.savePending());
    }
    EXPECT_EQ(timer->starts - opened, 3);
    EXPECT_EQ(timer->lastInterval, 500);
    // Before the wait has ended nothing has reached the device, although the status already reads
    // "Saving".
    EXPECT_EQ(packetWrites.count(), 0);
    EXPECT_FALSE(draft(w, QStringLiteral("D-timing")));

    // Pending until the write has ended, not only until the wait has passed.
    timer->fire();
    EXPECT_TRUE(e.savePending());
    ASSERT_TRUE(waitUntil([&] { return !e.savePending(); }));
    // The signal comes once for the three changes, and the stored text below is the last of them.
    EXPECT_EQ(packetWrites.count(), 1);
    EXPECT_EQ(e.saveStatus(), QStringLiteral("Saved on this device"));
    const Record stored = *draft(w, QStringLiteral("D-timing"));
    EXPECT_EQ(fieldText(stored, QStringLiteral("conditions")), QStringLiteral("Mul"));
    EXPECT_EQ(stored.value(QStringLiteral("_quick")), QJsonValue(true));
    // The finished write must not start the timer again, or an idle form would go on saving.
    EXPECT_FALSE(timer->isActive());
}

// Logged in without a downloaded packet and then taken offline, the device has no packet to put
// the draft in. The write fails with a sentence for the worker, and the typed text stays in the
// form.
TEST_F(DiaryEditorTest, FailedDraftWriteIsShownAndRetriedOnTheNextChange)
{
    TechnicianWorkspace &w = logIn();
    TechnicianTestAccess::setOnline(w, false);
    TechnicianDiaryController &e = open(w, flow::record(R"({"id":"D-retry","project_id":"p-kings-park"})"));
    e.setText(QStringLiteral("supervisor"), QStringLiteral("Sienna Cole"));
    autosaveNow();
    EXPECT_EQ(e.saveStatus(), QStringLiteral("Needs review"));
    EXPECT_EQ(e.error(), QStringLiteral("Download your work while connected first."));
    EXPECT_FALSE(e.savePending()) << "a failed write waits for the next change";

    // Being connected again does not start the write by itself here: the next change sets the
    // timer.
    TechnicianTestAccess::setOnline(w, true);
    e.setText(QStringLiteral("conditions"), QStringLiteral("Mowed the verge"));
    EXPECT_TRUE(timer->isActive());
    autosaveNow();
    EXPECT_EQ(e.saveStatus(), QStringLiteral("Saved on this device"));
    // The write that succeeds carries the form as it stands, with the text typed after the
    // failure.
    EXPECT_EQ(fieldText(*draft(w, QStringLiteral("D-retry")), QStringLiteral("conditions")), QStringLiteral("Mowed the verge"));
}

// Fills each part of the form, stores it, then drops the editor and the workspace and starts again
// from what the device holds. The inner scope keeps the old references from being used after their
// objects are gone.
TEST_F(DiaryEditorTest, DraftComesBackAfterTheAppIsKilledMidDiary)
{
    {
        TechnicianWorkspace &w = logInWithPacket();
        TechnicianDiaryController &e = open(w, flow::record(R"({"id":"D-kill","project_id":"p-kings-park","date":"2025-03-05"})"));
        e.setText(QStringLiteral("supervisor"), QStringLiteral("Sienna Cole"));
        e.crew()->addCrewMember(QStringLiteral("e-3"));
        e.work()->setRowText(0, QStringLiteral("hours"), QStringLiteral("7.5"), true);
        ASSERT_TRUE(e.photoQueue()->appendPreparedPhoto(smallJpeg()));
        e.photoQueue()->setCaption(0, QStringLiteral("Western beds mulched"));
        autosaveNow();
        // Typed after the last device save: lost with the process, which
        // (killed) stores nothing more.
        e.setText(QStringLiteral("conditions"), QStringLiteral("unsaved"));
        // Closing an editor stores its last edits. Taking its workspace away first leaves it
        // nowhere to store them, as when the process is killed; otherwise "unsaved" would come
        // back below.
        e.setWorkspace(nullptr);
    }
    // The editor goes before the workspace it works over.
    editor.reset();
    workspace.reset();

    // Started offline, so what the form shows next has to come from the device's storage and not
    // from the service.
    TechnicianWorkspace &w = launchOffline();
    ASSERT_TRUE(w.offlinePacket());
    // The source holds no more than the id and the site. Supervisor, crew, work and photograph can
    // therefore come back from the stored draft alone.
    TechnicianDiaryController &e = open(w, flow::record(R"({"id":"D-kill","project_id":"p-kings-park"})"));
    autosaveNow();
    EXPECT_EQ(e.saveStatus(), QStringLiteral("Saved on this device"));
    EXPECT_EQ(e.supervisor(), QStringLiteral("Sienna Cole"));
    EXPECT_EQ(e.conditions(), QString());
    ASSERT_EQ(e.attendance().size(), 1);
    // The break was not set above: 30 minutes is what adding a crew member fills in, and it is
    // stored with the draft.
    EXPECT_EQ(e.attendance()[0].value(QStringLiteral("break_minutes")).toDouble(), 30);
    ASSERT_EQ(e.activities().size(), 1);
    // Setting the hours in an empty row made a complete activity, with the fields nobody typed at
    // their starting values. The hours come back as the number 7.5 and not as text.
    EXPECT_EQ(e.activities()[0], flow::record(R"({"task_id":"","quantity":0,"hours":7.5,"notes":""})"));
    ASSERT_EQ(e.photos().size(), 1);
    EXPECT_EQ(fieldText(e.photos()[0], QStringLiteral("caption")), QStringLiteral("Western beds mulched"));
    EXPECT_TRUE(e.fullMode());
}

// A submission is checked in two ways: missing fields each get an error under their own key, while
// an incomplete safety step gives one message for the form. In both cases nothing may be queued.
TEST_F(DiaryEditorTest, SubmitChecksFieldsBeforeAnythingIsSent)
{
    TechnicianWorkspace &w = logInWithPacket();
    // Two spaces count as no supervisor, so the name is judged after trimming.
    TechnicianDiaryController &e = open(w, flow::record(R"({"id":"D-check","project_id":"p-kings-park","supervisor":"  "})"));
    ASSERT_TRUE(e.photoQueue()->appendPreparedPhoto(smallJpeg()));
    e.save(true);
    // The photograph's key carries its position, so "photo-0" is the first row. The "submission"
    // key holds the general sentence shown beside the list of errors.
    EXPECT_EQ(e.fieldErrors().keys(), (QStringList{QStringLiteral("activities"), QStringLiteral("crew"), QStringLiteral("photo-0"),
                                                   QStringLiteral("submission"), QStringLiteral("supervisor")}));
    EXPECT_TRUE(e.fullMode());
    EXPECT_EQ(e.photoQueue()->photoRows()->rows().first().value(QStringLiteral("error")).toString(),
              QStringLiteral("Add a caption of 1–500 characters."));
    // The checks come before the queue, so a refused submission leaves no command to be sent
    // later.
    EXPECT_TRUE(w.offlinePacket()->pending.isEmpty());

    // An incomplete JSA step stops a submission with the safety message alone.
    e.setText(QStringLiteral("supervisor"), QStringLiteral("Sienna Cole"));
    // The step lacks its controls. Crew and activities are still missing too, yet no field errors
    // remain below: the safety check comes first and the errors of the earlier attempt are
    // cleared.
    e.safety()->setSafetyReview(flow::record(R"({"steps":[{"step":"Dig","hazards":"Cables","controls":"","responsible":"Ava"}],"prepared_by":"Ava"})"));
    e.save(true);
    EXPECT_EQ(e.error(), diarysafety::incompleteStepText);
    EXPECT_TRUE(e.fieldErrors().isEmpty());
    EXPECT_EQ(e.safety()->safetyLabel(), QStringLiteral("0 SWMS linked · 1 JSA steps"));
}

// Typed hours that parse to a finite number are kept as a number, and other text is kept as typed,
// so the worker sees what was refused and not a zero. The range from 0 to 1000 is checked when
// saving.
TEST_F(DiaryEditorTest, TypedActivityHoursThatAreNoFiniteNumberAreRefusedNotZeroed)
{
    TechnicianWorkspace &w = logInWithPacket();
    const QString refused = QStringLiteral("Enter activity hours from 0 to 1000.");
    const struct {
        const char *typed;
        // The value in the record: a number where the text parsed, otherwise the text itself. "-3"
        // parses and is then out of range, while "1e999" is too large for a double and stays text.
        QJsonValue kept;
        QString shown;
        QString error; // "" when the save goes ahead
    } cases[] = {
        {"2.5", 2.5, "2.5", ""},
        {"1000", 1000, "1000", ""},
        {"-0", 0, "0", ""},
        {"-3", -3, "-3", refused},
        {"1e999", "1e999", "1e999", refused},
        {"ten", "ten", "ten", refused},
        {"", "", "", refused},
        {"0x10", "0x10", "0x10", refused},
    };
    int opened = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        Record source = flow::record(R"({"project_id":"p-kings-park","date":"2025-03-05","supervisor":"Sienna Cole"})");
        // A new id for each case keeps the draft of the case before out of this one.
        source.insert("id", QStringLiteral("D-hours-%1").arg(++opened));
        TechnicianDiaryController &e = open(w, source);
        e.crew()->addCrewMember(QStringLiteral("e-3"));
        e.work()->addActivity();
        // What the hours field commits when editing ends (Tab, Return).
        e.work()->setRowText(0, QStringLiteral("hours"), QString::fromUtf8(c.typed), true);
        EXPECT_EQ(e.activities()[0].value(QStringLiteral("hours")), c.kept);
        EXPECT_EQ(e.work()->activityRows()->rows()[0].value(QStringLiteral("hours")).toString(), c.shown);
        // A plain save is enough: the hours are checked for a draft as well as for a submission.
        e.save(false);
        // An accepted save goes on in the background, so the result is read once the editor is no
        // longer busy. A refused one passes this wait at once.
        ASSERT_TRUE(waitUntil([&] { return !e.busy(); }));
        EXPECT_EQ(e.activitiesError(), c.error);
    }

    // Leaving the hours of the empty row without typing makes no activity.
    TechnicianDiaryController &e = open(w, flow::record(R"({"id":"D-hours-none","project_id":"p-kings-park"})"));
    // The form shows one row before any activity exists. Empty text there must not create one, or
    // leaving the field with Tab would give an activity whose missing hours stop the save.
    e.work()->setRowText(0, QStringLiteral("hours"), QString(), true);
    EXPECT_TRUE(e.activities().isEmpty());
    // The first real value creates the activity, with the 3 stored as a number.
    e.work()->setRowText(0, QStringLiteral("hours"), QStringLiteral("3"), true);
    ASSERT_EQ(e.activities().size(), 1);
    EXPECT_EQ(e.activities()[0].value(QStringLiteral("hours")), QJsonValue(3));
}

// The sections are searched in the order supervisor, photographs, crew, activities, and the first
// with an error is named. This is not the alphabetical order of the error keys, which would put
// activities first.
TEST_F(DiaryEditorTest, ARefusedSaveNamesTheFirstSectionWithAnError)
{
    TechnicianWorkspace &w = logInWithPacket();
    struct Case {
        const char *name;
        const char *supervisor;
        bool uncaptionedPhoto;
        bool crew;
        bool activity;
        bool submit;
        const char *first;
    };
    // Each submitted case supplies what the one before was refused for, so the next section
    // becomes the first with an error. The last case is a plain save, which still needs a
    // supervisor.
    const Case cases[] = {
        {"everything missing", "", true, false, false, true, "supervisor"},
        {"a photograph without its caption", "Sienna Cole", true, false, false, true, "photos"},
        {"no crew", "Sienna Cole", false, false, false, true, "crew"},
        {"no work activity", "Sienna Cole", false, true, false, true, "activities"},
        {"a draft needs no crew or work", "", false, false, false, false, "supervisor"},
    };
    int opened = 0;
    for (const Case &c : cases) {
        Record source = flow::record(R"({"project_id":"p-kings-park","date":"2025-03-05"})");
        source.insert("id", QStringLiteral("D-first-%1").arg(++opened));
        source.insert("supervisor", QString::fromUtf8(c.supervisor));
        TechnicianDiaryController &e = open(w, source);
        if (c.uncaptionedPhoto)
            ASSERT_TRUE(e.photoQueue()->appendPreparedPhoto(smallJpeg()));
        if (c.crew)
            e.crew()->addCrewMember(QStringLiteral("e-3"));
        if (c.activity)
            e.work()->addActivity();
        // No wait follows, since a refusal is decided before the call returns.
        e.save(c.submit);
        EXPECT_EQ(e.firstErrorSection(), QString::fromUtf8(c.first)) << c.name;
        EXPECT_EQ(e.submissionError(), QStringLiteral("Check the highlighted fields above.")) << c.name;
    }
}

// Text typed within the quiet period is not stored yet. Each way out must store it without the
// timer, which is never fired after the last edit.
TEST_F(DiaryEditorTest, LeavingTheEditorByAnyRoadKeepsTheLastEdits)
{
    struct Road {
        const char *name;
        std::function<void(TechnicianWorkspace &)> leave;
    };
    // All three use the same workspace, so signing out has to come last: after it no further diary
    // could be opened.
    const Road roads[] = {
        {"back, within the quiet period", [this](TechnicianWorkspace &) { editor.reset(); }},
        {"quitting the application",
         [](TechnicianWorkspace &) { EXPECT_TRUE(PendingWrites::shared().finish(std::chrono::seconds(20))); }},
        {"signing out", [](TechnicianWorkspace &w) { runTask(w.signOut()); }},
    };
    TechnicianWorkspace &w = logInWithPacket();
    int opened = 0;
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        const QString id = QStringLiteral("D-leave-%1").arg(++opened);
        Record source = flow::record(R"({"project_id":"p-kings-park","date":"2025-03-05"})");
        source.insert("id", id);
        open(w, source);
        // Stores the opened diary first, so the timer found running below belongs to the text
        // typed after it.
        autosaveNow();
        editor->setText(QStringLiteral("conditions"), QStringLiteral("Typed just before leaving"));
        ASSERT_TRUE(timer->isActive()); // the quiet period has not passed
        road.leave(w);
        // Leaving starts the write but need not wait for its end, so it is finished before the
        // store is read.
        finishPendingWrites();
        // Read from the store and not through the workspace, which has no signed-in worker left
        // after the last way out.
        const std::optional<WorkerOfflinePacket> stored =
            runTask(store->load(originText(), WorkerOfflineStore::fileID(originText(), "w-ava", "c-greenline")));
        ASSERT_TRUE(stored && stored->fieldDrafts);
        EXPECT_EQ(fieldText(stored->fieldDrafts->value("diary:" + id), QStringLiteral("conditions")),
                  QStringLiteral("Typed just before leaving"));
    }
    editor.reset();
}

// Follows one diary from an offline submission to the server's copy: two commands are queued, the
// form locks, the sync sends them in order, and the confirmation removes the draft.
TEST_F(DiaryEditorTest, OfflineSubmissionSyncsWithPhotographsAfterTheirDiary)
{
    TechnicianWorkspace &w = logInWithPacket();
    runTask(w.selectSite(kingsPark));
    goOffline(w);
    TechnicianDiaryController &e = open(w);
    const QString id = e.diaryID();
    // Set before saving, so that the signal which closes the editor is counted.
    QSignalSpy closed(&*editor, &TechnicianDiaryController::finished);
    // The stand-in plans Kings Park's crew for the real today.
    const QList<Record> planned = diary::fieldList(*w.profile(), QStringLiteral("assignments"));
    ASSERT_FALSE(planned.isEmpty());
    // The date is taken from the plan itself. The diary's own date is the fixed 2025-03-05 and
    // need not have any crew planned.
    e.crew()->setImportDate(fieldText(planned.first(), QStringLiteral("date")));
    e.crew()->previewPlannedCrew();
    ASSERT_TRUE(e.crew()->hasPreview());
    // The size of the crew depends on the plan, so at least one addition is asked for. The preview
    // changes nothing until it is added, which also closes it.
    EXPECT_GE(e.crew()->preview()->additions.size(), 1);
    e.crew()->addPreviewedCrew();
    EXPECT_FALSE(e.crew()->hasPreview());
    e.work()->addActivity();
    e.work()->setRowText(0, QStringLiteral("hours"), QStringLiteral("8"), true);
    ASSERT_TRUE(e.photoQueue()->appendPreparedPhoto(smallJpeg()));
    e.photoQueue()->setCaption(0, QStringLiteral("Verge after mowing"));
    // Kept for the end, where the server's copy must have the same number of people.
    const qsizetype crewCount = e.attendance().size();
    e.save(true);
    ASSERT_TRUE(waitUntil([&] { return !e.busy(); }));
    EXPECT_EQ(e.error(), QString());
    EXPECT_EQ(e.fieldErrors(), (QMap<QString, QString>()));
    // The editor closes even though nothing has reached the server: being stored on the device is
    // enough to leave.
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(w.lastFieldSave(), QStringLiteral("Saved on this device · Waiting to sync"));
    const QList<WorkerPendingCommand> pending = w.offlinePacket()->pending;
    // The photograph is a command of its own, behind the diary it belongs to.
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending[0].action, QStringLiteral("save_diary"));
    EXPECT_EQ(pending[0].record.value(QStringLiteral("status")).toString(), QStringLiteral("Submitted"));
    // Keys that start with an underscore serve the device. The photographs travel in their own
    // command, so the diary must not carry them as well.
    EXPECT_FALSE(pending[0].record.contains(QStringLiteral("_photos")));
    EXPECT_FALSE(pending[0].record.contains(QStringLiteral("_quick")));
    EXPECT_EQ(pending[0].record.value(QStringLiteral("captured_at")).toString(), QStringLiteral("2025-03-05T02:00:00Z"));
    EXPECT_EQ(pending[1].action, QStringLiteral("upload_photo"));
    // Until the server confirms, the draft stays and the editor opens read-only.
    ASSERT_TRUE(draft(w, id));
    // Opens from the stored draft, as a worker would who comes back before the sync.
    TechnicianDiaryController &again = open(w, *draft(w, id));
    EXPECT_TRUE(again.locked());
    EXPECT_FALSE(again.canSave());
    // The read-only form says why, in the words of the save's outcome.
    EXPECT_EQ(again.lockedReason(),
              QStringLiteral("Saved on this device · Waiting to sync. This diary can be edited again once the server has confirmed it."));
    editor.reset();

    // Forgets the requests made so far, so the list below holds what the sync sent.
    service->clearRequests();
    runTask(w.refresh());
    ASSERT_TRUE(w.online()) << w.message().toStdString();
    QStringList posts;
    for (const auto &request : service->requests())
        if (request.method == "POST")
            posts.append(QString::fromUtf8(request.path()));
    // The diary has to arrive first, because the photograph is attached to it.
    EXPECT_EQ(posts, (QStringList{QStringLiteral("/api/worker"), QStringLiteral("/api/worker/photo")}));
    for (const WorkerPendingCommand &command : w.offlinePacket()->pending)
        EXPECT_EQ(command.state, QStringLiteral("Confirmed")) << command.action.toStdString() << command.error.toStdString();
    // Once confirmed, the server's copy takes the draft's place.
    EXPECT_FALSE(draft(w, id));
    // The first refresh read the profile before it sent the queue. A second one is needed to find
    // the new diary in it.
    runTask(w.refresh());
    const auto server = diary::serverDiary(diary::fieldList(*w.profile(), QStringLiteral("diaries")), Record{{QStringLiteral("id"), id}});
    ASSERT_TRUE(server);
    EXPECT_EQ(server->value(QStringLiteral("attendance")).toArray().size(), crewCount);
}

// A diary saved online, changed offline and opened again while that change
// waits (read-only); once back online the change is confirmed and the open
// form stands on the version it made, so more typed there is saved. When
// someone else changed the diary in between, that save is still refused as
// the conflict it is.
TEST_F(DiaryEditorTest, TheNextSaveAfterOnesOwnChangeIsConfirmedLands)
{
    TechnicianWorkspace &w = logInWithPacket();
    runTask(w.selectSite(kingsPark));
    // Looks in the profile at the moment of the call, so the same lambda gives the newer copy
    // after each refresh.
    const auto serverCopy = [&](const QString &id) {
        return diary::serverDiary(diary::fieldList(*w.profile(), QStringLiteral("diaries")), Record{{"id", id}});
    };
    // Types and saves without submitting, then waits for the end. Whether the save reached the
    // server or stayed on the device is left to the caller.
    const auto saved = [&](TechnicianDiaryController &e, const QString &conditions) {
        e.setText(QStringLiteral("conditions"), conditions);
        e.save(false);
        EXPECT_TRUE(waitUntil([&] { return !e.busy(); }));
    };
    for (const bool changedByAnother : {false, true}) {
        SCOPED_TRACE(changedByAnother ? "changed by another meanwhile" : "only the worker's own changes");
        TechnicianDiaryController &first = open(w);
        const QString id = first.diaryID();
        saved(first, QStringLiteral("Saved online"));
        ASSERT_EQ(w.lastFieldSave(), QStringLiteral("Confirmed by server")) << first.error().toStdString();
        goOffline(w);
        // The draft carries the stamp the first save was given, so the offline change is made on
        // the server's current version.
        saved(open(w, *draft(w, id)), QStringLiteral("Changed offline"));
        ASSERT_EQ(w.lastFieldSave(), QStringLiteral("Saved on this device · Waiting to sync"));
        TechnicianDiaryController &again = open(w, *draft(w, id));
        ASSERT_TRUE(again.locked());

        runTask(w.refresh());
        ASSERT_TRUE(w.online()) << w.message().toStdString();
        // The form is not opened again: the one already open unlocks when its change is confirmed.
        EXPECT_FALSE(again.locked());
        // The profile was read before the flush confirmed the change: the
        // server's copy the form compares with is the one the change made.
        ASSERT_TRUE(again.serverCopy());
        EXPECT_EQ(again.serverCopy()->value("conditions"), "Changed offline");
        // The stamp the server gave the offline change. The form must expect this one; with the
        // older stamp its next save would look like a conflict with the worker's own change.
        const JSONValue made = again.serverCopy()->value("updated_at");
        EXPECT_EQ(again.record().value("expected_updated_at"), made);
        EXPECT_FALSE(again.comparison()->showsComparison()) << "the server's copy is the worker's own";
        runTask(w.refresh());
        // The profile read now holds the same version, so the copy taken from the confirmed
        // command and the one from the server agree.
        EXPECT_EQ(serverCopy(id)->value("updated_at"), made);
        EXPECT_FALSE(again.comparison()->showsComparison());
        if (changedByAnother) {
            // The same diary saved from another device.
            Record elsewhere = *serverCopy(id);
            // Sent with the current stamp, the other device's save is made on the latest version.
            // The open form is then one version behind, which makes its next save a conflict.
            elsewhere.insert("expected_updated_at", made);
            elsewhere.insert("conditions", "Changed elsewhere");
            saveElsewhere(w, QStringLiteral("save_diary"), elsewhere);
        }

        saved(again, QStringLiteral("Typed more"));
        expectSavedAgain(w, again, QStringLiteral("save_diary"), changedByAnother);
        if (!changedByAnother) {
            runTask(w.refresh());
            EXPECT_EQ(serverCopy(id)->value("conditions"), "Typed more");
        }
    }
}

// Brings the device's draft and the server's copy apart, then settles it in favour of the device.
// Applying must take the server's stamp, or the next save would be refused again, and must keep
// the worker's text.
TEST_F(DiaryEditorTest, ApplyingReviewedChangesAdoptsTheServerVersion)
{
    TechnicianWorkspace &w = logInWithPacket();
    runTask(w.selectSite(kingsPark));
    // The server keeps a draft of the diary; then someone changes it there.
    TechnicianDiaryController &first = open(w);
    const QString id = first.diaryID();
    first.setText(QStringLiteral("conditions"), QStringLiteral("Device notes"));
    first.save(false);
    ASSERT_TRUE(waitUntil([&] { return !first.busy(); }));
    ASSERT_EQ(first.error(), QString());
    EXPECT_EQ(w.lastFieldSave(), QStringLiteral("Confirmed by server"));
    // The draft as it stands after the confirmed save, with the stamp of the version the server
    // made.
    const Record kept = *draft(w, id);
    const QString stamp = fieldText(kept, QStringLiteral("expected_updated_at"));
    ASSERT_FALSE(stamp.isEmpty());
    JSONValue profile = *w.profile();
    Record field = profile[QStringLiteral("field")].toObject();
    QJsonArray diaries = field.value(QStringLiteral("diaries")).toArray();
    // Elements of a JSON array are read as copies. The changed diary is written back to its place,
    // and then the array, the field data and the profile are each put back into what holds them.
    for (qsizetype i = 0; i < diaries.size(); ++i) {
        Record copy = diaries[i].toObject();
        if (recordID(copy) == id) {
            // A stamp unlike the one in the draft is what makes the server's copy count as
            // changed.
            copy.insert(QStringLiteral("updated_at"), QStringLiteral("2099-01-01T00:00:00Z"));
            copy.insert(QStringLiteral("conditions"), QStringLiteral("Office notes"));
            diaries[i] = copy;
        }
    }
    field.insert(QStringLiteral("diaries"), diaries);
    Record profileObject = profile.toObject();
    profileObject.insert(QStringLiteral("field"), field);
    TechnicianTestAccess::setProfile(w, JSONValue(profileObject));

    TechnicianDiaryController &e = open(w, kept, false);
    ASSERT_TRUE(e.comparison()->showsComparison());
    EXPECT_EQ(e.comparison()->serverNotes(), QStringLiteral("Server notes: Office notes"));
    EXPECT_EQ(e.comparison()->yourNotes(), QStringLiteral("Your notes: Device notes"));
    EXPECT_TRUE(e.comparison()->serverIsDraft());
    // The comparison goes away because the form now expects the server's version. The notes below
    // are still the device's.
    e.comparison()->applyReviewedChanges();
    EXPECT_FALSE(e.comparison()->showsComparison());
    EXPECT_EQ(fieldText(e.record(), QStringLiteral("expected_updated_at")), QStringLiteral("2099-01-01T00:00:00Z"));
    EXPECT_EQ(e.conditions(), QStringLiteral("Device notes"));
    autosaveNow();
    // The note about the applied changes is part of the stored draft, so it would survive a
    // restart. The conflict mark must not, or the comparison would return on opening.
    const Record stored = *draft(w, id);
    EXPECT_EQ(fieldText(stored, QStringLiteral("resolution_note")), diary::appliedNoteText);
    EXPECT_FALSE(stored.contains(QStringLiteral("_conflict")));
}

// Photographs chosen as files are prepared one after another, and a run stops at the first that
// fails. What was prepared before it stays in the diary, and the reason is shown beside the
// photographs.
TEST_F(DiaryEditorTest, PhotographRunsPrepareChosenFilesAndCameraPictures)
{
    TechnicianWorkspace &w = logInWithPacket();
    TechnicianDiaryController &e = open(w, flow::record(R"({"id":"D-photos","project_id":"p-kings-park"})"));
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(storeFolder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(file.fileName());
    };
    // Large and transparent on purpose, since JPEG has no transparency. The long side goes from
    // 4000 to 2048, a factor of 0.512, which takes 3000 to 1536. Clear pixels must come out white.
    QImage large(4000, 3000, QImage::Format_ARGB32);
    large.fill(Qt::transparent);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    large.save(&buffer, "PNG");
    QStringList progress;
    // The signal also comes when a run starts or ends, so sentences are taken while a run is under
    // way and each is kept once. The list shows how far a run got.
    QObject::connect(e.photoQueue(), &FieldDiaryPhotos::photoPreparingChanged, &e, [&] {
        if (e.photoQueue()->photoPreparing() && !e.photoQueue()->photoProgress().isEmpty() && !progress.contains(e.photoQueue()->photoProgress()))
            progress.append(e.photoQueue()->photoProgress());
    });

    // The second file is not a picture: the run stops there, keeping the first.
    e.photoQueue()->addPhotoFiles({write(QStringLiteral("a.png"), png), write(QStringLiteral("b.jpg"), "not a picture"),
                     write(QStringLiteral("c.jpg"), smallJpeg())});
    ASSERT_TRUE(waitUntil([&] { return !e.photoQueue()->photoPreparing(); }));
    // No sentence for the third file: the run ended at the second, although the third is a good
    // picture.
    EXPECT_EQ(progress, (QStringList{QStringLiteral("Preparing photograph 1 of 3…"), QStringLiteral("Preparing photograph 2 of 3…")}));
    // The sentence stands beside the photo controls, not at the top of the form.
    EXPECT_EQ(e.photoQueue()->photoError(), QStringLiteral("This photograph could not be opened."));
    EXPECT_EQ(e.error(), QString());
    ASSERT_EQ(e.photos().size(), 1);
    QImage prepared;
    // The draft holds the photograph as base64 text of a JPEG, whatever format the file had. Here
    // that was a PNG.
    ASSERT_TRUE(prepared.loadFromData(QByteArray::fromBase64(e.photos()[0].value(QStringLiteral("image")).toString().toLatin1()), "JPEG"));
    EXPECT_EQ(prepared.size(), QSize(2048, 1536));
    EXPECT_EQ(prepared.pixelColor(10, 10).lightness(), 255);
    EXPECT_EQ(e.photos()[0].value(QStringLiteral("caption")).toString(), QString());
    EXPECT_TRUE(timer->isActive());

    // A file longer than a photograph may be stops the run, refused by its size, unread.
    const QUrl huge = write(QStringLiteral("huge.jpg"), {});
    // One byte over the limit. The file is stretched without writing a picture into it, so a
    // refusal for its content would give the other sentence, that it could not be opened.
    ASSERT_TRUE(QFile::resize(huge.toLocalFile(), photos::sourceByteLimit + 1));
    e.photoQueue()->addPhotoFiles({huge, write(QStringLiteral("d.jpg"), smallJpeg())});
    ASSERT_TRUE(waitUntil([&] { return !e.photoQueue()->photoPreparing(); }));
    EXPECT_EQ(e.photoQueue()->photoError(), QStringLiteral("Choose a photograph under 5 MB."));
    EXPECT_EQ(e.error(), QString());
    // The good picture behind the large file was not added either.
    EXPECT_EQ(e.photos().size(), 1);

    // Camera pictures join until six are pending; the seventh is refused. The
    // first one that joins takes the earlier refusal away.
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    // One photograph is already there, so the first five pictures bring the diary to six. The
    // sixth of this loop would be the seventh photograph and leaves the error checked below.
    for (int i = 0; i < 6; ++i) {
        e.photoQueue()->addCameraPicture(QVariant::fromValue(picture));
        ASSERT_TRUE(waitUntil([&] { return !e.photoQueue()->photoPreparing(); }));
        if (i == 0)
            EXPECT_EQ(e.photoQueue()->photoError(), QString());
    }
    EXPECT_EQ(e.photos().size(), 6);
    EXPECT_EQ(e.photoQueue()->photoError(), QStringLiteral("Choose up to six new photographs."));
    EXPECT_EQ(e.error(), QString());
    EXPECT_FALSE(e.photoQueue()->canAddPhotos());
    // The rows are numbered by position, so after removing the second photograph the next one
    // takes its number 2. The count falls to five, and another may be added.
    e.photoQueue()->removePhoto(1);
    EXPECT_EQ(e.photoQueue()->photoRows()->rows().at(1).value(QStringLiteral("number")).toInt(), 2);
    EXPECT_TRUE(e.photoQueue()->canAddPhotos());
}

// Holds a refresh open, saves on the device while it runs, and looks at the form from inside the
// wait. The form has to show the save as under way from the first press, since the worker sees
// nothing else happen.
TEST_F(DiaryEditorTest, ASaveWaitingForARunningSyncShowsItIsUnderWay)
{
    TechnicianWorkspace &w = logInWithPacket();
    TechnicianDiaryController &e =
        open(w, flow::record(R"({"id":"D-wait","project_id":"p-kings-park","date":"2025-03-05","supervisor":"Sienna Cole"})"));
    EXPECT_FALSE(e.deviceSaving());
    EXPECT_EQ(e.lockedReason(), QString());
    QSignalSpy closed(&e, &TechnicianDiaryController::finished);
    // A refresh that hangs until the save has waited for it once.
    auto gate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply(QStringLiteral("/api/worker"), {.gate = gate});
    auto refresh = w.refresh();
    ASSERT_TRUE(waitUntil([&] { return w.refreshing(); }));
    // Left empty until the wait is reached, which tells a save that never waited from one that
    // waited without showing it.
    std::optional<bool> savingWhileWaiting;
    int presses = 0;
    // Runs each time the save sleeps before looking again. Once the gate is open it does nothing,
    // so the second press happens once however many sleeps follow.
    onSleep = [&](int) {
        if (gate->isOpen())
            return;
        savingWhileWaiting = e.deviceSaving();
        // A second press while it waits starts nothing more.
        e.saveOnDevice();
        ++presses;
        gate->open();
        // Lets the refresh end inside this sleep, so the save finds the way free when it looks
        // again.
        waitUntil([&] { return !w.refreshing(); });
    };
    e.saveOnDevice();
    ASSERT_TRUE(waitUntil([&] { return closed.count() > 0; })) << e.error().toStdString();
    EXPECT_EQ(savingWhileWaiting, std::optional<bool>(true));
    EXPECT_EQ(presses, 1);
    // One close for two presses: the second did not start a save of its own.
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(e.deviceSaving());
    EXPECT_EQ(e.error(), QString());
    EXPECT_EQ(w.lastFieldSave(), QStringLiteral("Saved on this device"));
}

TEST_F(DiaryEditorTest, TheSafetySheetOffersThePublishedSWMSTheSafetyTabLists)
{
    TechnicianWorkspace &w = logInWithPacket();
    runTask(w.selectSite(kingsPark));
    TechnicianDiaryController &e = open(w);
    ASSERT_TRUE(e.safety()->hasSafetyOptions());
    // The current version of every published SWMS of the site, as the Safety tab lists them.
    QStringList published;
    // Builds the expected list straight from the profile. The first entry of "versions" is taken
    // as the current one, and an SWMS without versions is passed over.
    for (const Record &item : diary::fieldList(*w.profile(), QStringLiteral("swms"))) {
        const QJsonArray versions = item.value(QStringLiteral("versions")).toArray();
        if (fieldText(item, QStringLiteral("project_id")) == kingsPark
            && fieldText(item, QStringLiteral("status")) == QLatin1String("Published") && !versions.isEmpty())
            published.append(fieldText(versions.first().toObject(), QStringLiteral("id")));
    }
    // With an empty list the loop at the end would check nothing and still pass.
    ASSERT_FALSE(published.isEmpty());
    QStringList offered;
    for (const QJsonValue &option : e.safety()->safetyOptions())
        if (fieldText(option.toObject(), QStringLiteral("project_id")) == kingsPark)
            offered.append(fieldText(option.toObject(), QStringLiteral("ref")));
    // Asks that each published version is offered, not that nothing else is, so further options
    // for the site do not matter.
    for (const QString &ref : published)
        EXPECT_TRUE(offered.contains(ref)) << ref.toStdString();
}

// The service keeps a submitted diary's linked versions with it, so the diary's
// page lists the SWMS it links; a ref the site was never offered is not kept.
TEST_F(DiaryEditorTest, ASubmittedDiaryShowsTheSWMSItLinked)
{
    TechnicianWorkspace &w = logInWithPacket();
    runTask(w.selectSite(kingsPark));
    TechnicianDiaryController &e = open(w);
    const QString id = e.diaryID();
    QJsonObject option;
    // Takes a version offered for this site; with several, the last one found is used.
    for (const QJsonValue &value : e.safety()->safetyOptions())
        if (fieldText(value.toObject(), QStringLiteral("project_id")) == kingsPark)
            option = value.toObject();
    ASSERT_FALSE(option.isEmpty());
    // Links one offered version and one ref that was not among the options, to see what becomes of
    // each.
    e.safety()->setSafetyReview(
        QJsonObject{{"swms_refs", QJsonArray{fieldText(option, QStringLiteral("ref")), "swms-never-offered"}}});
    // The crew and the hours are there to make the diary complete, as a submission is refused
    // without them.
    const QList<Record> planned = diary::fieldList(*w.profile(), QStringLiteral("assignments"));
    ASSERT_FALSE(planned.isEmpty());
    e.crew()->setImportDate(fieldText(planned.first(), QStringLiteral("date")));
    e.crew()->previewPlannedCrew();
    e.crew()->addPreviewedCrew();
    e.work()->addActivity();
    e.work()->setRowText(0, QStringLiteral("hours"), QStringLiteral("8"), true);
    e.save(true);
    ASSERT_TRUE(waitUntil([&] { return !e.busy(); }));
    ASSERT_EQ(e.error(), QString());
    editor.reset();

    runTask(w.refresh());
    const auto server = diary::serverDiary(diary::fieldList(*w.profile(), QStringLiteral("diaries")), Record{{QStringLiteral("id"), id}});
    ASSERT_TRUE(server);
    // Reads the server's copy as the diary's page does, and not the editor's record, so the linked
    // titles have to come from what the service kept.
    TechnicianDiaryReadController page;
    page.setWorkspace(&w);
    page.setDiary(*server);
    DiarySafetyContent content;
    content.setReview(QJsonObject::fromVariantMap(page.safetyReview()));
    // Two refs were sent and one row is shown, the one whose version was kept with the diary.
    ASSERT_EQ(content.swms()->count(), 1);
    EXPECT_EQ(content.swms()->rows().at(0).title,
              fieldText(option, QStringLiteral("title")) + QStringLiteral(" · v") + fieldText(option, QStringLiteral("version")));
    EXPECT_EQ(content.swms()->rows().at(0).note, fieldText(option, QStringLiteral("ref")));
    EXPECT_EQ(safetyReview(*server).value(QStringLiteral("swms_refs")).toArray().size(), 2) << "the links stay as sent";
}

// The SWMS editor of a field worker over the technician workspace and the
// stand-in service: device drafts and their restore, saving and publishing
// through the queue (offline and online), the lock while a submission waits,
// the source document, and the comparison with a changed server item.

#include "diary_editor_fixture.h"
#include "technician/field/diary_rules.h"
#include "technician/field/swms_editor.h"
#include "technician/field/swms_rules.h"

#include <QRegularExpression>
#include <QSignalSpy>

using namespace flow;

// The fixture drives one editor with a hand-fired autosave timer and a settable clock, and reads
// the results from three places: the device drafts, the queue of pending commands and the
// profile's server items.
class SwmsEditorTest : public TechnicianFlowTest {
protected:
    void TearDown() override
    {
        // The editor stores its last edits through the workspace as it goes, so it must be
        // destroyed while the workspace is still there.
        editor.reset();
        TechnicianFlowTest::TearDown();
    }

    // Returns a reference that lasts until the next call. Without an id it opens a new SWMS, and
    // source optionally hands over a record to start from.
    FieldSWMSEditorController &open(TechnicianWorkspace &w, const QString &swmsId = {},
                                    const std::optional<Record> &source = std::nullopt)
    {
        // The editor left behind stores its last edits first.
        editor.reset();
        // Waits for that write to end. Otherwise the new editor could load the draft as it was
        // before the last edits.
        finishPendingWrites();
        editor = std::make_unique<FieldSWMSEditorController>();
        // Fires only when a test tells it to, so no test has to wait out the real autosave
        // interval. The pointer is replaced with each editor and must not be kept across a call of
        // open().
        timer = new ManualAutosaveTimer;
        editor->setAutosaveTimer(timer);
        editor->setClock([this] { return clock; });
        // The workspace, site, id and source are all in place before load(), which builds the form
        // from them.
        editor->setTechnician(&w);
        editor->setSiteId(kingsPark);
        editor->setSwmsId(swmsId);
        editor->setSource(source);
        // A new spy for each editor, so counts from an earlier editor do not carry over.
        finished = std::make_unique<QSignalSpy>(editor.get(), &FieldSWMSEditorController::finished);
        // Loading from the device ends within the call, so the form can be checked straight away
        // without running a task.
        editor->load();
        EXPECT_TRUE(editor->loaded());
        return *editor;
    }

    // Lets the autosave wait pass and waits for the device save to end.
    void autosaveNow(TechnicianWorkspace &w)
    {
        // Set up before the timer fires, so a change signalled at once is not missed.
        QSignalSpy written(&w, &TechnicianWorkspace::offlinePacketChanged);
        timer->fire();
        // An error ends the wait as well, so a failed save does not run into the time limit. The
        // helper does not tell the two apart; the tests check the stored draft.
        ASSERT_TRUE(waitUntil([&] { return written.count() > 0 || !editor->error().isEmpty(); }));
    }
    void saveAndWait(bool publish)
    {
        // A save that is refused at once never becomes busy, and the wait then ends immediately.
        // Whether the save worked is for the caller to check through error() and finished.
        editor->startSave(publish);
        ASSERT_TRUE(waitUntil([&] { return !editor->busy(); }));
    }

    static std::optional<Record> draft(TechnicianWorkspace &w, const QString &id)
    {
        // Without a packet or without any drafts in it there is no draft to find, which is a
        // normal answer and not a failure.
        if (!w.offlinePacket() || !w.offlinePacket()->fieldDrafts)
            return std::nullopt;
        // Drafts are kept under the kind and the id, for example "swms:swms-kp-edging".
        const auto found = w.offlinePacket()->fieldDrafts->constFind(QStringLiteral("swms:") + id);
        if (found == w.offlinePacket()->fieldDrafts->constEnd())
            return std::nullopt;
        // Handed out as a copy, so it keeps its values when the packet changes later.
        return *found;
    }
    static std::optional<Record> serverItem(TechnicianWorkspace &w, const QString &id)
    {
        // Looks in the profile the device currently holds, through the same rule function the app
        // has for it, and sends no request. The profile must be loaded, as it is dereferenced
        // unchecked.
        return swms::serverItem(diary::fieldObject(*w.profile()), Record{{QStringLiteral("id"), id}});
    }
    // Replaces the profile's server item of the id with the given changes.
    static void changeServerItem(TechnicianWorkspace &w, const QString &id, const Record &changes)
    {
        // JSON objects and arrays are values, so the changed item has to be put back level by
        // level: into the list, the field object, the profile and finally the workspace.
        Record profile = w.profile()->toObject();
        Record field = profile.value(QStringLiteral("field")).toObject();
        QJsonArray items = field.value(QStringLiteral("swms")).toArray();
        for (qsizetype i = 0; i < items.size(); ++i) {
            Record item = items[i].toObject();
            if (recordID(item) != id)
                continue;
            // Replaces whole values and merges nothing. A change with a "body" of two keys leaves
            // the item with just those two.
            for (auto it = changes.begin(); it != changes.end(); ++it)
                item.insert(it.key(), it.value());
            items[i] = item;
        }
        field.insert(QStringLiteral("swms"), items);
        profile.insert(QStringLiteral("field"), field);
        // Changes only what the device believes the server has; the service is not told.
        TechnicianTestAccess::setProfile(w, JSONValue(profile));
    }

    std::unique_ptr<FieldSWMSEditorController> editor;
    std::unique_ptr<QSignalSpy> finished;
    // Null until open() has been called.
    ManualAutosaveTimer *timer = nullptr;
};

TEST_F(SwmsEditorTest, NewSwmsAreKeptAsTheirOwnDraftsAndRestored)
{
    TechnicianWorkspace &w = logInWithPacket();
    QStringList ids;
    // Opening the second editor destroys the first, so the loop also shows that a new SWMS does
    // not take over the draft left by the one before.
    for (const char *title : {"Hedge trimming", "Tree planting"}) {
        FieldSWMSEditorController &e = open(w);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                        .match(e.swmsID()).hasMatch());
        EXPECT_EQ(e.title(), QStringLiteral("Site SWMS"));
        EXPECT_EQ(e.workDate(), QStringLiteral("2025-03-05"));
        EXPECT_EQ(e.steps().size(), 1);
        EXPECT_TRUE(timer->isActive()) << "loading is kept once, just after the screen opens";
        // In milliseconds.
        EXPECT_EQ(timer->lastInterval, 500);
        e.setText(QStringLiteral("title"), QString::fromUtf8(title));
        autosaveNow(w);
        ids.append(e.swmsID());
    }
    // A flat record without an id, as a page may hand over, gets one of its own too.
    FieldSWMSEditorController &flat = open(w, {}, record(R"({"project_id":"p-kings-park","title":"From the page"})"));
    autosaveNow(w);
    ids.append(flat.swmsID());
    // The set drops duplicates, so a size of 3 proves that the three ids differ.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), 3);
    EXPECT_FALSE(draft(w, QString())) << "no draft under the bare key \"swms:\"";
    EXPECT_EQ(fieldText(*draft(w, ids[0]), QStringLiteral("title")), QStringLiteral("Hedge trimming"));
    EXPECT_EQ(fieldText(*draft(w, ids[1]), QStringLiteral("title")), QStringLiteral("Tree planting"));

    // Steps typed, a burst of edits stored once, then the draft reopened by its id.
    FieldSWMSEditorController &e = open(w, ids[0]);
    EXPECT_EQ(e.title(), QStringLiteral("Hedge trimming"));
    // Confirmed on purpose before an edit, to see the edit take it back.
    e.setConfirmed(true);
    e.setStepText(0, QStringLiteral("step"), QStringLiteral("Trim the hedge"));
    EXPECT_FALSE(e.confirmed()) << "every edit asks for a fresh confirmation";
    e.addStep();
    e.setStepText(1, QStringLiteral("hazards"), QStringLiteral("Ladders"));
    // Given again after the last edit, so the stored draft is expected to hold true.
    e.setConfirmed(true);
    // Counts packet writes. The five changes above wait on the same timer, so firing it once must
    // give one write and not five.
    QSignalSpy writes(&w, &TechnicianWorkspace::offlinePacketChanged);
    autosaveNow(w);
    EXPECT_EQ(writes.count(), 1);
    const Record stored = *draft(w, ids[0]);
    EXPECT_EQ(stored.value(QStringLiteral("confirmed")), QJsonValue(true));
    EXPECT_EQ(stored.value(QStringLiteral("status")), QJsonValue(QStringLiteral("Draft")));
    // The capture time belongs to a submission, and an autosaved draft is not one.
    EXPECT_FALSE(stored.contains(QStringLiteral("captured_at")));
    EXPECT_EQ(stored.value(QStringLiteral("steps")).toArray().size(), 2);

    // The editor goes first, since it still points at the workspace that is destroyed next.
    editor.reset();
    workspace.reset();
    // A new workspace started without a connection, so whatever the editor restores must come from
    // the device's storage.
    TechnicianWorkspace &relaunched = launchOffline();
    FieldSWMSEditorController &restored = open(relaunched, ids[0]);
    EXPECT_EQ(restored.title(), QStringLiteral("Hedge trimming"));
    // A restored draft keeps its confirmation, unlike a published SWMS, which opens unconfirmed.
    EXPECT_TRUE(restored.confirmed());
    ASSERT_EQ(restored.stepRows()->count(), 2);
    EXPECT_EQ(restored.stepRows()->value(0, QStringLiteral("step")).toString(), QStringLiteral("Trim the hedge"));
    EXPECT_EQ(restored.stepRows()->value(1, QStringLiteral("hazards")).toString(), QStringLiteral("Ladders"));
    // Rows are indexed from 0 but numbered from 1, so row 1 shows 2.
    EXPECT_EQ(restored.stepRows()->value(1, QStringLiteral("number")).toInt(), 2);
    restored.removeStep(0);
    // The same index again: after the first removal the former second step has moved up to row 0.
    restored.removeStep(0);
    EXPECT_TRUE(restored.steps().isEmpty());
    // With no steps left the record still carries the key with an empty list, rather than leaving
    // it out.
    EXPECT_EQ(restored.recordWithSteps().value(QStringLiteral("steps")), QJsonValue(QJsonArray()));
}

TEST_F(SwmsEditorTest, OfflineSaveIsQueuedAndLocksTheForm)
{
    TechnicianWorkspace &w = logInWithPacket();
    goOffline(w);
    FieldSWMSEditorController &e = open(w);
    const QString id = e.swmsID();
    e.setText(QStringLiteral("work"), QStringLiteral("Hand weeding the western beds"));
    e.setConfirmed(true);

    // Offline, publishing needs the source document on the device: no template, no publish.
    saveAndWait(true);
    EXPECT_EQ(e.error(), QStringLiteral("This document is outside your current downloaded access."));
    // The refused publish must leave nothing in the queue that could be sent later.
    EXPECT_TRUE(w.offlinePacket()->pending.isEmpty());
    EXPECT_TRUE(draft(w, id)) << "the device draft is stored first";
    EXPECT_EQ(finished->count(), 0);

    // Moves the clock from 02:00:00 to 02:00:03, so the capture time checked below can only come
    // from this second attempt.
    clock = clock.addSecs(3);
    saveAndWait(false);
    EXPECT_EQ(e.error(), QString()) << "a save clears the earlier failure";
    // Queuing is enough to finish: the editor does not wait for the command to reach the server.
    EXPECT_EQ(finished->count(), 1);
    ASSERT_EQ(w.offlinePacket()->pending.size(), 1);
    const WorkerPendingCommand &queued = w.offlinePacket()->pending.first();
    EXPECT_EQ(queued.action, QStringLiteral("save_swms"));
    EXPECT_EQ(queued.state, QStringLiteral("Waiting to sync"));
    // The form keeps its steps apart from the record, so they are joined before the comparison.
    // Status and capture time are what the save adds.
    Record expected = swms::withSteps(e.record(), e.steps());
    expected.insert(QStringLiteral("status"), QStringLiteral("Draft"));
    expected.insert(QStringLiteral("captured_at"), QStringLiteral("2025-03-05T02:00:03Z"));
    EXPECT_EQ(queued.record, expected);

    // Reopened while the command waits: read-only, and the confirmation kept.
    FieldSWMSEditorController &again = open(w, id);
    EXPECT_TRUE(again.locked());
    EXPECT_TRUE(again.confirmed());
}

TEST_F(SwmsEditorTest, OnlinePublishReachesTheServerAndAmendmentsStayOnTheDevice)
{
    TechnicianWorkspace &w = logInWithPacket();
    FieldSWMSEditorController &e = open(w);
    const QString id = e.swmsID();
    const QVariantList choices = e.templateChoices();
    ASSERT_EQ(choices.size(), 3);
    EXPECT_EQ(choices[1].toMap().value("title"), QStringLiteral("Grounds maintenance SWMS template · version 2"));
    e.setText(QStringLiteral("template_ref"), choices[1].toMap().value("id").toString());
    e.setText(QStringLiteral("title"), QStringLiteral("Hedge trimming on Fraser Avenue"));
    e.setStepText(0, QStringLiteral("step"), QStringLiteral("Trim the hedge"));
    // A title, a template and a step are filled in, but without the confirmation the form cannot
    // be published.
    EXPECT_FALSE(e.canPublish());
    e.startSave(true);
    EXPECT_FALSE(e.busy()) << "publishing needs the confirmation";
    e.setConfirmed(true);
    ASSERT_TRUE(e.canPublish());
    saveAndWait(true);
    ASSERT_EQ(e.error(), QString());
    EXPECT_EQ(finished->count(), 1);
    // Confirmed commands stay in the pending list, so the test looks at each state instead of
    // expecting an empty list.
    for (const WorkerPendingCommand &command : w.offlinePacket()->pending)
        EXPECT_EQ(command.state, QStringLiteral("Confirmed")) << command.error.toStdString();
    EXPECT_FALSE(draft(w, id)) << "a confirmed publish leaves no device draft";
    const std::optional<Record> item = serverItem(w, id);
    ASSERT_TRUE(item) << "the refreshed profile lists the published SWMS";
    EXPECT_EQ(fieldText(*item, QStringLiteral("status")), QStringLiteral("Published"));
    // The first publish of a new SWMS gives it its first version.
    EXPECT_EQ(item->value(QStringLiteral("versions")).toArray().size(), 1);
    const Record body = item->value(QStringLiteral("body")).toObject();
    EXPECT_EQ(body.value(QStringLiteral("confirmed")), QJsonValue(true));
    // The clock was not moved in this test, so the capture time is the fixture's starting time.
    EXPECT_EQ(fieldText(body, QStringLiteral("captured_at")), QStringLiteral("2025-03-05T02:00:00Z"));

    // An amendment of the published SWMS is kept on the device only.
    FieldSWMSEditorController &amend = open(w, id);
    EXPECT_FALSE(amend.confirmed()) << "opening a published SWMS asks for a fresh confirmation";
    // The amendment remembers which server version it starts from, by that item's updated_at.
    EXPECT_EQ(fieldText(amend.record(), QStringLiteral("expected_updated_at")), fieldText(*item, QStringLiteral("updated_at")));
    amend.setText(QStringLiteral("work"), QStringLiteral("Also the laneway hedge"));
    // Counted beforehand because the confirmed publish is still in the list: the check below is
    // that nothing was added, not that the list is empty.
    const qsizetype commands = w.offlinePacket()->pending.size();
    saveAndWait(false);
    // One means this save alone, as open() made a new spy. Keeping the amendment on the device
    // counts as finished.
    EXPECT_EQ(finished->count(), 1);
    EXPECT_EQ(w.offlinePacket()->pending.size(), commands);
    EXPECT_EQ(fieldText(*draft(w, id), QStringLiteral("work")), QStringLiteral("Also the laneway hedge"));
    // The draft stays marked as Published although it was saved without publishing, since it
    // amends a SWMS that is already current.
    EXPECT_EQ(fieldText(*draft(w, id), QStringLiteral("status")), QStringLiteral("Published"));
}

TEST_F(SwmsEditorTest, SourceDocumentOpensOnlineAndNeedsADownloadOffline)
{
    TechnicianWorkspace &w = logInWithPacket();
    FieldSWMSEditorController &e = open(w, QStringLiteral("swms-kp-edging"));
    EXPECT_EQ(e.templateRef(), QStringLiteral("library:ver-kp-traffic-swms-1"));
    EXPECT_EQ(e.steps().size(), 2);
    runTask(e.readSourceTask());
    EXPECT_EQ(e.error(), QString());
    EXPECT_EQ(e.preview().name, QStringLiteral("Source SWMS"));
    // PDF files begin with these four characters, so this shows that the document itself arrived
    // and not an error text.
    EXPECT_TRUE(e.preview().data.startsWith("%PDF"));
    EXPECT_EQ(e.record().value(QStringLiteral("confirmed")), QJsonValue(false)) << "reading changes nothing";
    e.closePreview();
    // Closing empties the preview, which also makes the check after the offline attempt
    // meaningful.
    EXPECT_FALSE(e.preview().isValid());

    goOffline(w);
    runTask(e.readSourceTask());
    // The same document was read online a moment ago, so reading it does not count as downloading
    // it for offline use.
    EXPECT_EQ(e.error(), QStringLiteral("Download this document while connected before opening it offline."));
    EXPECT_FALSE(e.preview().isValid());
    // Switches only the connection state back, without a refresh, which is enough for the next
    // read.
    TechnicianTestAccess::setOnline(w, true);
    runTask(e.readSourceTask());
    EXPECT_EQ(e.error(), QString()) << "a success clears the earlier failure";
}

TEST_F(SwmsEditorTest, ComparisonWithAChangedServerItem)
{
    TechnicianWorkspace &w = logInWithPacket();
    const QString id = QStringLiteral("swms-kp-edging");
    {
        FieldSWMSEditorController &e = open(w, id);
        EXPECT_FALSE(e.showsComparison());
        // Gives the SWMS a device draft that is based on the server version it was opened from.
        e.setText(QStringLiteral("work"), QStringLiteral("Edging and blowing, both sides of the path"));
        autosaveNow(w);
    }
    // The new updated_at differs from the one the draft was based on, and that difference is what
    // brings up the comparison. The body is replaced whole, so only the id and the work remain in
    // it.
    changeServerItem(w, id, record(R"({"updated_at":"2099-01-01T00:00:00Z","body":{"id":"swms-kp-edging","work":"Office change"}})"));
    FieldSWMSEditorController &e = open(w, id);
    ASSERT_TRUE(e.showsComparison());
    EXPECT_EQ(e.serverWork(), QStringLiteral("Server work: Office change"));
    EXPECT_EQ(e.yourWork(), QStringLiteral("Your work: Edging and blowing, both sides of the path"));
    EXPECT_EQ(e.serverJson(), QStringLiteral(R"({"id":"swms-kp-edging","work":"Office change"})"));
    // Confirmed first, so that the check below sees applyServerVersion() take it back.
    e.setConfirmed(true);
    e.applyServerVersion();
    EXPECT_FALSE(e.showsComparison());
    EXPECT_FALSE(e.confirmed());
    EXPECT_FALSE(e.canPublish());
    // Applying takes over the server's version stamp as the new base of the draft, while the
    // worker's own text stays, as the next check shows.
    EXPECT_EQ(fieldText(e.record(), QStringLiteral("expected_updated_at")), QStringLiteral("2099-01-01T00:00:00Z"));
    EXPECT_EQ(e.work(), QStringLiteral("Edging and blowing, both sides of the path"));
    autosaveNow(w);
    // The new base is stored with the draft, so reopening it does not go back to the old one.
    EXPECT_EQ(fieldText(*draft(w, id), QStringLiteral("expected_updated_at")), QStringLiteral("2099-01-01T00:00:00Z"));
}

// A SWMS saved online, changed offline, opened again while that change waits
// (read-only), and the change confirmed once back online: the open form
// stands on the version the worker's own change made, the comparison shows no
// change of the server's copy (with the profile read before the confirmation,
// and after), and the next save lands. When someone else changed the SWMS in
// between, the comparison shows it and the save is refused as the conflict it is.
TEST_F(SwmsEditorTest, TheNextSaveAfterOnesOwnChangeIsConfirmedLands)
{
    TechnicianWorkspace &w = logInWithPacket();
    // Types and saves as a draft. The clock moves a second each time, so no two saves share a
    // capture time.
    const auto saved = [&](FieldSWMSEditorController &e, const QString &work) {
        clock = clock.addSecs(1);
        e.setText(QStringLiteral("work"), work);
        saveAndWait(false);
    };
    // Gives an empty text when there is no such item, so a missing item fails the comparison
    // instead of being dereferenced.
    const auto serverWork = [&](const std::optional<Record> &item) {
        return item ? fieldText(item->value(QStringLiteral("body")).toObject(), QStringLiteral("work")) : QString();
    };
    // Both rounds run in the same workspace, each on a new SWMS of its own. The refreshes of the
    // first round leave the device online for the second.
    for (const bool changedByAnother : {false, true}) {
        SCOPED_TRACE(changedByAnother ? "changed by another meanwhile" : "only the worker's own changes");
        FieldSWMSEditorController &first = open(w);
        // Copied out now, because the next open() destroys the editor behind first.
        const QString id = first.swmsID();
        saved(first, QStringLiteral("Saved online"));
        ASSERT_EQ(first.error(), QString());
        // New commands are added at the end, so last() is the save just made.
        ASSERT_EQ(w.offlinePacket()->pending.last().state, worker::stateConfirmed);
        goOffline(w);
        // Edits in an editor opened for this one change. It is replaced two lines on, once the
        // change is queued.
        saved(open(w, id), QStringLiteral("Changed offline"));
        ASSERT_EQ(w.offlinePacket()->pending.last().state, QStringLiteral("Waiting to sync"));
        // Stays open for the rest of the round. What follows checks that this form catches up with
        // the confirmation without being opened again.
        FieldSWMSEditorController &again = open(w, id);
        ASSERT_TRUE(again.locked());

        // Reconnects, reads the profile and then sends the waiting change, which unlocks the open
        // form.
        runTask(w.refresh());
        ASSERT_TRUE(w.online()) << w.message().toStdString();
        EXPECT_FALSE(again.locked());
        // The profile was read before the flush confirmed the change: the
        // server's copy the form compares with is the one the change made.
        ASSERT_TRUE(again.serverCopy());
        EXPECT_EQ(serverWork(again.serverCopy()), QStringLiteral("Changed offline"));
        // The version stamp the server gave the worker's own change. The open form must move its
        // base to it, or its next save would be taken for a conflict.
        const JSONValue made = again.serverCopy()->value(QStringLiteral("updated_at"));
        EXPECT_EQ(again.record().value(QStringLiteral("expected_updated_at")), made);
        EXPECT_FALSE(again.showsComparison()) << "the server's copy is the worker's own";
        // This second refresh reads the profile after the confirmation, so the server's item now
        // comes from the profile itself and must carry the same stamp.
        runTask(w.refresh());
        EXPECT_EQ(serverItem(w, id)->value(QStringLiteral("updated_at")), made);
        EXPECT_FALSE(again.showsComparison());
        if (changedByAnother) {
            // The same SWMS saved from another device.
            Record elsewhere = serverItem(w, id)->value(QStringLiteral("body")).toObject();
            // Based on the current version, so the service takes the other device's save as a
            // regular change and not as a conflict.
            elsewhere.insert(QStringLiteral("expected_updated_at"), made);
            elsewhere.insert(QStringLiteral("work"), QStringLiteral("Changed elsewhere"));
            saveElsewhere(w, QStringLiteral("save_swms"), elsewhere);
            // The open form learns of the other change through the refreshed profile.
            runTask(w.refresh());
            EXPECT_TRUE(again.showsComparison());
            EXPECT_EQ(again.serverWork(), QStringLiteral("Server work: Changed elsewhere"));
        }

        saved(again, QStringLiteral("Typed more"));
        // The flag tells the helper which outcome to expect: a save that lands in the first round,
        // a conflict in the second.
        expectSavedAgain(w, again, QStringLiteral("save_swms"), changedByAnother);
        if (!changedByAnother) {
            // The profile held so far was read before this save, so it is read again to see the
            // new text.
            runTask(w.refresh());
            EXPECT_EQ(serverWork(serverItem(w, id)), QStringLiteral("Typed more"));
        }
    }
}

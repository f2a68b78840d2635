// The review of one queued submission and each way of correcting it, end to
// end against the stand-in service: every piece of work reaches the service
// exactly once, the original never beside its correction.

#include "editor/sync/map_submission_correction.h"
#include "editor/sync/submission_review.h"
#include "editor/sync/sync_centre.h"
#include "sync_fixture.h"
#include "ui/navigation.h"

#include <QSignalSpy>

namespace {

using Access = WorkspaceTestAccess;

// The exact line the original carries from the moment its correction editor opens.
// ReenteredNewWorkReachesTheServiceOnce compares it character by character, so rewording it in the
// application means rewording it here too.
const QString correctionText = QStringLiteral(
    "A correction replaces this submission, so it will not be sent. Keep it until the correction is confirmed, then "
    "discard it.");

// Takes the place of the line above once a save has named the original as the work it corrects.
// From then on closing the editor no longer releases the original, and the line is expected again
// after a fresh sign-in.
const QString correctionSavedText = QStringLiteral(
    "A correction of this submission was saved, so it will not be sent. Keep it until the correction is confirmed, "
    "then discard it.");

class SubmissionReviewTest : public SyncFixture {
protected:
    // Builds the controller the way the screen would, with navigation and workspace set before the
    // id. The controller works on the given workspace, so a test that closes the workspace has to
    // drop the controller first. A wrong id is reported by the EXPECT but does not stop the test.
    std::unique_ptr<SubmissionReviewController> review(Workspace &w, const QString &id)
    {
        auto controller = std::make_unique<SubmissionReviewController>();
        controller->setNavigation(&navigation);
        controller->setWorkspace(&w);
        controller->setSubmissionId(id);
        EXPECT_TRUE(controller->found());
        return controller;
    }

    // Saves what the editor would save for the destination's retained values,
    // under a key of its own, and uploads it.
    void saveCorrection(Workspace &w, const Record &record, const QString &key)
    {
        // The last argument is the id of the original, read from the _recovery_id the controller
        // put into the retained values. It is what ties the correction to the original; the key is
        // the correction's own, so the two can be told apart in the service's request log.
        const JSONValue reply
            = runTask(w.save(entity, "save", withoutBookkeeping(record), key, fieldText(record, "_recovery_id")));
        // A failed ASSERT returns from this helper alone: the upload below is skipped and the
        // calling test carries on.
        ASSERT_TRUE(reply.isObject()) << "saved";
        runTask(w.flushSubmissions());
    }

    // Keys in the order the model lists them, so a comparison with a list checks the sorting as
    // well as the content.
    QStringList entryKeys(const SubmissionReviewController &r) const
    {
        QStringList keys;
        for (const QVariant &key : r.entries()->column("key"))
            keys.append(key.toString());
        return keys;
    }

    Navigation navigation;
    // The module saveCorrection() saves into. It is empty at the start, so each test sets it
    // before its first call.
    QString entity;
};

TEST(SubmissionReviewTexts, EntryTitlesAndValues)
{
    // Without a schema label the key is split at its underscores and each word gets one capital,
    // the rest lower case: STATUS becomes Status. A leading underscore leaves an empty first word,
    // hence the space in front of Recovery Id.
    EXPECT_EQ(SubmissionReviewController::entryTitle("project_id"), "Project Id");
    EXPECT_EQ(SubmissionReviewController::entryTitle("expected_updated_at"), "Expected Updated At");
    EXPECT_EQ(SubmissionReviewController::entryTitle("STATUS"), "Status");
    EXPECT_EQ(SubmissionReviewController::entryTitle("_recovery_id"), " Recovery Id");
    // The schema's label wins for a field the module names.
    const QList<FieldSpec> fields{{.key = "project_id", .label = "Site"}, {.key = "task_id", .label = "Related task"},
                                  {.key = "notes", .label = ""}};
    EXPECT_EQ(SubmissionReviewController::entryTitle("project_id", fields), "Site");
    EXPECT_EQ(SubmissionReviewController::entryTitle("task_id", fields), "Related task");
    EXPECT_EQ(SubmissionReviewController::entryTitle("notes", fields), "Notes") << "an empty label: the key in words";
    // Passing a field list does not change keys it lacks: they still fall back to the key in
    // words.
    EXPECT_EQ(SubmissionReviewController::entryTitle("expected_updated_at", fields), "Expected Updated At");
    EXPECT_EQ(SubmissionReviewController::entryValue(QJsonValue("Open")), "Open");
    EXPECT_EQ(SubmissionReviewController::entryValue(QJsonValue(3)), "3");
    // Null, an empty string, an array and an object share one fallback text, so raw JSON is never
    // put in front of the member. An array counts as such even when it holds a value, as the one
    // with 1 in it does.
    for (const QJsonValue &empty : {QJsonValue(), QJsonValue(""), QJsonValue(QJsonArray{1}), QJsonValue(QJsonObject{})})
        EXPECT_EQ(SubmissionReviewController::entryValue(empty), "Saved field data");
}

// Entries that link records are titled as the linked kind of record and show
// its title, for photographs and handovers (modules the schema does not
// describe) as for the schema's modules; a record the device does not hold
// (gone since, or never downloaded) is named missing in words, not by its id.
TEST_F(SubmissionReviewTest, LinkedEntriesShowTheLinkedRecords)
{
    // Two kinds of link are mixed here: t-1 and m-kp-1 are records the device holds, while
    // d-unknown, t-old and d-old are not. The site line comes from site(), since none of the JSON
    // texts below names a project.
    Workspace &w = ready();
    queuePhoto(w, site(R"({"caption":"Gate","task_id":"t-1","diary_id":"d-unknown"})"), "linked-photo");
    queue(w, "map_areas", site(R"({"name":"Bed handover","map_id":"m-kp-1"})"), "linked-area");
    queue(w, "tasks", site(R"({"id":"t-1","title":"Edited"})"), "linked-edit");
    queue(w, "tasks", site(R"({"id":"t-old","title":"Edited"})"), "gone-edit");
    queue(w, "diaries", site(R"({"id":"d-old","notes":"Mulched"})"), "gone-diary");
    // Joins the title and value columns row by row into one text per entry, so a mismatch shows
    // both halves and the order at once.
    const auto entries = [&](const QString &id) {
        auto r = review(w, id);
        QStringList lines;
        const QVariantList titles = r->entries()->column("title");
        const QVariantList values = r->entries()->column("value");
        for (qsizetype i = 0; i < titles.size(); ++i)
            lines.append(titles[i].toString() + ": " + values[i].toString());
        return lines;
    };
    // The rows follow the raw keys, not the titles: caption, diary_id, project_id, task_id. That
    // is why Site diary stands before Site, and Task comes last.
    EXPECT_EQ(entries("linked-photo"), (QStringList{"Caption: Gate", "Site diary: Not found on this device",
                                                    "Site: Kings Park verge renewal",
                                                    "Task: Mulch the western beds"}));
    EXPECT_EQ(entries("linked-area"), (QStringList{"Site plan: Western beds planting plan", "Name: Bed handover",
                                                   "Site: Kings Park verge renewal"}));
    // The record's own id is treated as a link to its module, so it reads Task. Its value is the
    // title the device holds now, not the Edited that is still waiting in the queue.
    EXPECT_EQ(entries("linked-edit"), (QStringList{"Task: Mulch the western beds", "Site: Kings Park verge renewal",
                                                   "Title: Edited"}));
    EXPECT_EQ(entries("gone-edit"), (QStringList{"Task: Not found on this device", "Site: Kings Park verge renewal",
                                                 "Title: Edited"}));
    EXPECT_EQ(entries("gone-diary").first(), "Site diary: Not found on this device");
}

// A new task never sent: re-entered in the editor. Opening the correction
// keeps the original from the upload, so only the correction is sent.
TEST_F(SubmissionReviewTest, ReenteredNewWorkReachesTheServiceOnce)
{
    Workspace &w = ready();
    // The expected_updated_at has no meaning for new work. It is there to show that a key the
    // schema does not name is still listed.
    queue(w, "tasks", site(R"({"title":"Reentered original","status":"Open","expected_updated_at":"x"})"), "re-task");
    auto r = review(w, "re-task");
    EXPECT_EQ(entryKeys(*r), (QStringList{"expected_updated_at", "project_id", "status", "title"}));
    EXPECT_EQ(r->entries()->column("title"), (QVariantList{"Expected Updated At", "Site", "Status", "Title"}))
        << "the schema's labels where the module names the field";
    EXPECT_TRUE(r->openToCorrection()) << "never sent";
    EXPECT_TRUE(r->canCreateCorrected());
    // The record has no id, so there is no current version to compare with and the way forward is
    // to enter it again.
    EXPECT_FALSE(r->showsCurrentRecord());

    // Running the task to its end means that the hold on the original has been taken by the time
    // the editor is looked at. The state and the error line are checked below for that reason.
    runTask(r->openEditorTask(r->correctedDestination()));
    ASSERT_TRUE(navigation.editorShown()) << r->error().toStdString();
    const EditorDestination editor = *navigation.editor();
    EXPECT_TRUE(editor.isNew());
    EXPECT_EQ(editor.entity, "tasks");
    EXPECT_EQ(editor.projectText(), kingsPark);
    // The retained values carry the original's id under _recovery_id. saveCorrection() passes it
    // on; without it the save would be unrelated new work.
    EXPECT_EQ(editor.retainedObject().value("_recovery_id"), "re-task");
    EXPECT_EQ(editor.retainedObject().value("title"), "Reentered original");
    // needsReview is the state that keeps the original out of the uploads that follow. The error
    // line says why, as this submission was never refused.
    EXPECT_EQ(find(w, "re-task").state, SubmissionState::needsReview);
    EXPECT_EQ(find(w, "re-task").error, correctionText);

    Record corrected = editor.retainedObject();
    corrected.insert("title", "Reentered corrected");
    entity = "tasks";
    saveCorrection(w, corrected, "re-task-correction");
    // A second pass after the one inside saveCorrection(): if the original were still due, it
    // would go out here and its key would show up in the log.
    runTask(w.flushSubmissions());
    EXPECT_EQ(keysSentTo("/api/offline/commands"), QStringList{"re-task-correction"});
    EXPECT_EQ(onService("tasks", "title", "Reentered corrected").size(), 1);
    EXPECT_TRUE(onService("tasks", "title", "Reentered original").isEmpty());

    // The original waits for the member's discard.
    runTask(w.discardSubmission("re-task"));
    // Zero needs both halves: the correction was confirmed by the service, and the original, which
    // would otherwise still count, has been discarded.
    EXPECT_EQ(w.unconfirmedCount(), 0);
}

// While a correction holds the original, the Sync Centre offers no Retry for
// it. Closing the editor without a saved correction releases the original
// with its line (and Retry comes back); closing it after the correction was
// saved keeps the original held.
TEST_F(SubmissionReviewTest, ClosingACorrectionUnsavedReleasesTheOriginal)
{
    Workspace &w = ready();
    const QString releasedText = QStringLiteral(
        "The correction was closed without being saved, so this submission is no longer held. Retry sends it as it "
        "was saved; discard it if it is no longer needed.");
    SyncCentreController centre;
    centre.setWorkspace(&w);
    // Finds the row by its submission id and reads the flag at the same index. For an id that is
    // not listed the index is -1, and value() then gives an invalid QVariant, which reads as
    // false.
    const auto canRetry = [&](const QString &id) {
        const QVariantList ids = centre.submissions()->column("submissionId");
        return centre.submissions()->column("canRetry").value(int(ids.indexOf(id))).toBool();
    };
    // The same steps run twice, and the saved flag decides whether a correction exists when the
    // editor closes. The abandoned original stays in the queue during the second round, so the
    // final upload sees both.
    const struct {
        const char *key;
        bool saved;
    } cases[] = {{"abandoned-task", false}, {"corrected-task", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        queue(w, "tasks", site(R"({"title":"An original"})"), c.key);
        EXPECT_TRUE(canRetry(c.key));
        auto r = review(w, c.key);
        runTask(r->openEditorTask(r->correctedDestination()));
        ASSERT_TRUE(navigation.editorShown()) << r->error().toStdString();
        EXPECT_FALSE(canRetry(c.key)) << "held for its correction";
        if (c.saved) { // as the editor saves a correction
            // Offline during the save, the correction can be queued but not sent. The editor
            // therefore closes on a correction that is saved and still unconfirmed, which must be
            // enough to keep the original held.
            Access::setOnline(w, false);
            runTask(w.save("tasks", "save", site(R"({"title":"A correction"})"), QString(c.key) + "-fix", c.key));
            Access::setOnline(w, true);
        }
        navigation.dismissEditor();
        if (c.saved) {
            // The queue is reloaded before the check, so the line and the missing Retry are judged
            // on the reloaded entry.
            runTask(w.reloadLocalWork());
            EXPECT_EQ(find(w, c.key).error, correctionSavedText);
            EXPECT_FALSE(canRetry(c.key));
        } else {
            // Dismissing the editor returns before the original has been released, so the new line
            // has to be waited for.
            ASSERT_TRUE(waitUntil([&] { return find(w, c.key).error == releasedText; }));
            EXPECT_EQ(find(w, c.key).state, SubmissionState::needsReview) << "nothing is sent by itself";
            EXPECT_TRUE(canRetry(c.key));
        }
    }
    // Three submissions are in the queue by now: two originals in needsReview and one correction.
    // One key in the log proves that a released original waits for Retry just as a held one waits
    // for its discard.
    runTask(w.flushSubmissions());
    EXPECT_EQ(keysSentTo("/api/offline/commands"), QStringList{"corrected-task-fix"}) << "the correction alone";
}

TEST_F(SubmissionReviewTest, RefusedNewDiaryIsReentered)
{
    Workspace &w = ready();
    queueRefused(w, "diaries", site(R"({"notes":"Refused diary original","date":"2025-03-05"})"), "re-diary");
    auto r = review(w, "re-diary");
    EXPECT_EQ(r->submissionError(), "Check the values and resubmit.");
    ASSERT_TRUE(r->canCreateCorrected());
    // The entry point a button uses. It returns no task to wait on, so the test waits for the
    // editor to appear.
    r->createCorrected();
    ASSERT_TRUE(waitUntil([&] { return navigation.editorShown(); }));
    // Refused work is already out of the upload, so no hold is needed, and the service's own
    // reason stays readable instead of being replaced by the correction line.
    EXPECT_EQ(find(w, "re-diary").error, "Check the values and resubmit.") << "refused work is left as it is";

    Record corrected = navigation.editor()->retainedObject();
    corrected.insert("notes", "Refused diary corrected");
    entity = "diaries";
    saveCorrection(w, corrected, "re-diary-correction");
    EXPECT_EQ(onService("diaries", "notes", "Refused diary corrected").size(), 1);
    EXPECT_TRUE(onService("diaries", "notes", "Refused diary original").isEmpty());
}

// An edit of a task the service refused: corrected against the version the
// service holds now.
TEST_F(SubmissionReviewTest, RefusedEditIsCorrectedAgainstTheCurrentVersion)
{
    Workspace &w = ready();
    // A copy taken before anything is queued, for comparing with the row the editor is given
    // later.
    const Record current = *w.record("tasks", "t-2");
    // The edit was made against a version from 2020, and the scripted refusal says that the record
    // has changed since. Correcting it must therefore bring in the newer version, not repeat the
    // old one.
    queueRefused(w, "tasks",
                 site(R"({"id":"t-2","title":"Edit original","expected_updated_at":"2020-01-01T00:00:00Z"})"), "edit-t2",
                 R"({"error":"This record changed on the server. Review the current version."})");
    auto r = review(w, "edit-t2");
    ASSERT_TRUE(r->showsCurrentRecord());
    EXPECT_FALSE(r->canCreateCorrected()) << "an edit is never re-entered as new";
    ASSERT_TRUE(r->canReviewAgainstCurrent());

    r->reviewAgainstCurrent();
    ASSERT_TRUE(waitUntil([&] { return navigation.editorShown(); }));
    const EditorDestination editor = *navigation.editor();
    // The editor gets two objects: the row is the record as the device holds it now, and the
    // retained object is what the member had entered.
    EXPECT_EQ(editor.rowObject(), current);
    // The 2020 timestamp has been replaced by the current updated_at, kept under an underscored
    // key beside the entered values.
    EXPECT_EQ(editor.retainedObject().value("_expected_updated_at"), current.value("updated_at"));
    EXPECT_EQ(editor.retainedObject().value("_recovery_id"), "edit-t2");

    Record corrected = editor.retainedObject();
    corrected.insert("title", "Edit corrected");
    // The version moves to the plain key for the save, so the service compares the correction with
    // the current version and accepts it.
    corrected.insert("expected_updated_at", corrected.value("_expected_updated_at"));
    entity = "tasks";
    saveCorrection(w, corrected, "edit-t2-correction");
    EXPECT_EQ(keysSentTo("/api/offline/commands"), QStringList{"edit-t2-correction"});
    const QList<QJsonObject> onServer = onService("tasks", "id", "t-2");
    ASSERT_EQ(onServer.size(), 1);
    EXPECT_EQ(onServer[0].value("title"), "Edit corrected");

    // The refused original is held by its confirmed correction: it shows the
    // saved correction's line, has no Retry and is never sent, so it never
    // undoes the correction, after a restart too.
    const auto expectHeld = [&](Workspace &at) {
        SyncCentreController centre;
        centre.setWorkspace(&at);
        const QVariantList ids = centre.submissions()->column("submissionId");
        ASSERT_TRUE(ids.contains("edit-t2"));
        EXPECT_EQ(centre.submissions()->column("error").value(int(ids.indexOf("edit-t2"))), correctionSavedText);
        EXPECT_FALSE(centre.submissions()->column("canRetry").value(int(ids.indexOf("edit-t2"))).toBool());
        // The log still holds the accepted correction in the first run. Clearing it makes an empty
        // list mean that neither the retry nor the upload below sent anything.
        service->clearRequests();
        // Calls the workspace directly, since the missing Retry button alone would not prove that
        // the submission cannot be sent.
        runTask(at.retrySubmission("edit-t2"));
        runTask(at.flushSubmissions());
        EXPECT_TRUE(requestsTo("/api/offline/commands").isEmpty());
        EXPECT_EQ(onService("tasks", "id", "t-2").value(0).value("title"), "Edit corrected");
    };
    expectHeld(w);
    // The controller goes before the workspace it was given. After the next line the reference w
    // no longer refers to a live object, so the rest of the test uses again.
    r.reset();
    workspace.reset();
    Workspace &again = signIn(supervisor);
    expectHeld(again);

    // Viewers may not write: the current record stays readable, without the correction.
    r = review(again, "edit-t2");
    ASSERT_TRUE(r->canReviewAgainstCurrent());
    // The ids of user and company are kept, so the role is the one thing that differs. The
    // controller is not rebuilt: the permission is expected to follow the user at once.
    Access::setUser(again, fixture::user("viewer", again.user()->id, again.user()->company_id));
    EXPECT_FALSE(r->canReviewAgainstCurrent());
}

TEST_F(SubmissionReviewTest, CorrectionsOnlyWhileOpen)
{
    Workspace &w = ready();
    queueRefused(w, "tasks", site(R"({"title":"Open rules"})"), "rules-task");
    // Each copy differs from the refused rules-task in one respect, so a correction that is not
    // offered can be put down to that one difference.
    storeCopy(w, "rules-task", "rules-waiting", [](LocalSubmission &s) {
        s.state = SubmissionState::waiting;
        s.attempts = 2;
    });
    storeCopy(w, "rules-task", "rules-uncertain", [](LocalSubmission &s) { s.outcomeUnknown = true; });
    storeCopy(w, "rules-task", "rules-local-id", [](LocalSubmission &s) { s.record.insert("id", "local:rules-task"); });

    // An attempt whose answer is still open may have reached the service, and a correction entered
    // beside it could become a second record.
    EXPECT_FALSE(review(w, "rules-waiting")->openToCorrection()) << "sent before and not refused";
    auto uncertain = review(w, "rules-uncertain");
    EXPECT_TRUE(uncertain->outcomeUnknown());
    EXPECT_FALSE(uncertain->canCreateCorrected());
    // An id that starts with local: is no record of the service, so there is nothing current to
    // show. It is still an id, and the work is not offered for entry as new either.
    auto local = review(w, "rules-local-id");
    EXPECT_FALSE(local->showsCurrentRecord());
    EXPECT_FALSE(local->canCreateCorrected());

    auto open = review(w, "rules-task");
    EXPECT_TRUE(open->canCreateCorrected());
    // The same controller is asked again after each change, so the answer has to follow the
    // workspace and not the moment the screen opened.
    Access::setFlushing(w, true);
    EXPECT_FALSE(open->canCreateCorrected());
    Access::setFlushing(w, false);
    Access::setOnline(w, false);
    EXPECT_FALSE(open->canCreateCorrected());
    Access::setOnline(w, true);

    // Confirmed between the screen opening and the correction: refused.
    auto stale = review(w, "rules-task");
    // The retry succeeds, so the work is confirmed while the stale controller still stands on its
    // screen.
    runTask(w.retrySubmission("rules-task"));
    ASSERT_EQ(find(w, "rules-task").state, SubmissionState::confirmed);
    // The destination was allowed when the screen opened. openEditorTask() has to look at the
    // submission again before it opens anything, or the member would correct work that has already
    // arrived.
    runTask(stale->openEditorTask(stale->correctedDestination()));
    EXPECT_FALSE(navigation.editorShown());
    EXPECT_EQ(stale->error(), "This work changed meanwhile. Check it in Sync Centre before correcting it.");
}

// A photograph linked to the wrong task: relinked to a task of the same
// site; the corrected copy is sent, the original never.
TEST_F(SubmissionReviewTest, PhotoIsRelinkedOnce)
{
    Workspace &w = ready();
    // Both link fields are present and the diary is empty, so the choice of task_id rests on the
    // value and not on the order of the fields.
    queuePhoto(w, site(R"({"caption":"Relinked gate photo","diary_id":"","task_id":"t-old"})"), "relink-photo");
    auto r = review(w, "relink-photo");
    ASSERT_TRUE(r->showsPhotoRelink());
    EXPECT_EQ(r->photoLink()->key, "task_id") << "the first link with a value";
    const QVariantList choices = r->photoChoices();
    // The first row is the prompt, so two rows are the least that offer a real record.
    ASSERT_GE(choices.size(), 2);
    EXPECT_EQ(choices[0].toMap().value("title"), "Choose corrected record");
    QStringList choiceIDs;
    for (const QVariant &choice : choices)
        choiceIDs.append(choice.toMap().value("id").toString());
    EXPECT_TRUE(choiceIDs.contains("t-1"));
    EXPECT_FALSE(choiceIDs.contains("t-3")) << "another site's task";

    // No parent has been chosen yet, so the call must leave the queue at its single photograph.
    runTask(r->relinkPhotoTask());
    EXPECT_EQ(w.submissions().size(), 1) << "nothing without a chosen record";
    Access::setOnline(w, false);
    // The choice is made while offline and survives the return online: the relink below uses t-1
    // without choosing again.
    r->setPhotoParent("t-1");
    EXPECT_FALSE(r->showsPhotoRelink()) << "offline";
    Access::setOnline(w, true);

    runTask(r->relinkPhotoTask());
    EXPECT_EQ(r->error(), "");
    // The relink starts an upload of its own. Waiting for it to end first means the upload called
    // next runs as a separate pass, and a stray original would show in the count.
    ASSERT_TRUE(waitUntil([&] { return !w.flushing(); }));
    runTask(w.flushSubmissions());
    const QList<QJsonObject> photos = onService("photos", "caption", "Relinked gate photo");
    ASSERT_EQ(photos.size(), 1);
    EXPECT_EQ(photos[0].value("task_id"), "t-1");
    // The original is left in the queue, held, and has not been changed into the corrected copy.
    EXPECT_EQ(find(w, "relink-photo").state, SubmissionState::needsReview);

    // A photograph with none of the link fields set offers no relink.
    queuePhoto(w, site(R"({"caption":"Unlinked"})"), "unlinked-photo");
    EXPECT_FALSE(review(w, "unlinked-photo")->showsPhotoRelink());
}

TEST_F(SubmissionReviewTest, RelinkFailureShowsItsText)
{
    Workspace &w = ready();
    queuePhoto(w, site(R"({"caption":"Uncertain relink","diary_id":"d-1"})"), "uncertain-photo");
    auto r = review(w, "uncertain-photo");
    r->setPhotoParent("d-6");
    // The copy has the same id as its source, so it replaces the photograph in the queue. Its
    // outcome becomes unknown after the screen has opened and a parent has been chosen, which
    // leaves the refusal to the relink itself.
    storeCopy(w, "uncertain-photo", "uncertain-photo", [](LocalSubmission &s) { s.outcomeUnknown = true; });
    runTask(r->relinkPhotoTask());
    EXPECT_EQ(r->error(), "Retry an uncertain upload before changing its link.");
}

// A handover queued for a work area: reopened on the current plan in the
// work-area editor; the correction is sent once, the original never.
TEST_F(SubmissionReviewTest, HandoverIsCorrectedOnTheCurrentPlan)
{
    Workspace &w = ready();
    // Both old values are leftovers of an earlier save. The correction has to replace _recovery_id
    // and drop the version, as the checks on the retained values show.
    queue(w, "map_areas",
          site(R"({"name":"Handover original","map_id":"m-kp-1","expected_updated_at":"old","_recovery_id":"old"})"),
          "handover");
    auto r = review(w, "handover");
    ASSERT_TRUE(r->showsHandoverCorrection());
    // The spy is connected before the call, so a push that comes at once is not missed.
    QSignalSpy pushed(&navigation, &Navigation::pushRequested);
    r->correctHandover();
    ASSERT_TRUE(waitUntil([&] { return pushed.size() == 1; }));
    const NavigationRequest request = pushed[0][0].value<NavigationRequest>();
    EXPECT_EQ(request.destination, Destination::MapSubmissionCorrection);
    EXPECT_EQ(request.arguments.value("submissionId"), "handover");
    EXPECT_EQ(find(w, "handover").state, SubmissionState::needsReview) << "kept from the upload";

    // Stands in for the pushed screen, which is not drawn here. It gets the same submissionId that
    // the request carried and opens the area editor as a sheet once the plan is loaded.
    MapSubmissionCorrectionController correction;
    correction.setNavigation(&navigation);
    correction.setWorkspace(&w);
    correction.setSubmissionId("handover");
    runTask(correction.loadPlanTask());
    EXPECT_TRUE(correction.loaded());
    EXPECT_TRUE(requestsTo("/api/site-maps").isEmpty()) << "a GeoJSON plan needs no picture";
    ASSERT_TRUE(navigation.sheetShown());
    EXPECT_EQ(navigation.sheet()->destination, Destination::AreaEditor);
    const QVariantMap arguments = navigation.sheet()->arguments;
    EXPECT_EQ(arguments.value("map").toJsonObject().value("id"), "m-kp-1");
    EXPECT_TRUE(arguments.value("area").isNull()) << "a new area";
    EXPECT_TRUE(arguments.value("image").isNull());
    const Record retained = arguments.value("retained").toJsonObject();
    EXPECT_EQ(retained.value("_recovery_id"), "handover");
    // The key is present with a null value: a key that is absent would read as undefined, for
    // which isNull() is false. A new area has no version to be checked against, so the old one
    // must not come along.
    EXPECT_TRUE(retained.value("expected_updated_at").isNull());

    // Closing the editor leaves the correction screen.
    QSignalSpy popped(&navigation, &Navigation::popRequested);
    // The correction screen has no content of its own to return to, so the closing sheet must ask
    // for exactly one pop.
    navigation.dismissSheet();
    EXPECT_EQ(popped.size(), 1);

    Record corrected = retained;
    corrected.insert("name", "Handover corrected");
    // Takes the null version out, so that the new area is saved without any version at all.
    corrected.remove("expected_updated_at");
    entity = "map_areas";
    saveCorrection(w, corrected, "handover-correction");
    EXPECT_EQ(keysSentTo("/api/offline/commands"), QStringList{"handover-correction"});
    EXPECT_EQ(onService("map_areas", "name", "Handover corrected").size(), 1);
    EXPECT_TRUE(onService("map_areas", "name", "Handover original").isEmpty());
}

TEST_F(SubmissionReviewTest, HandoverPlanFailures)
{
    Workspace &w = ready();
    // QJsonObject and QJsonArray are values, so this is a copy. Each changed array has to be
    // inserted again, and the whole object handed back through setData().
    QJsonObject data = w.data();
    QJsonArray plans = data.value("site_maps").toArray();
    plans.append(QJsonObject{{"id", "m-image"}, {"project_id", kingsPark}, {"name", "Photo plan"}, {"source_type", "image"}});
    data.insert("site_maps", plans);
    QJsonArray areas = data.value("map_areas").toArray();
    // Gives the image plan an existing area, so that image-handover is an edit of a-1 and has a
    // current version to take over.
    areas.append(QJsonObject{{"id", "a-1"}, {"project_id", kingsPark}, {"map_id", "m-image"}, {"updated_at", "2025-01-01"}});
    data.insert("map_areas", areas);
    Access::setData(w, data);
    queue(w, "map_areas", site(R"({"id":"a-1","name":"Image plan","map_id":"m-image"})"), "image-handover");
    queue(w, "map_areas", site(R"({"name":"No plan","map_id":"m-gone"})"), "gone-handover");

    // Runs the plan loading to its end before handing out the controller, so the result can be
    // read straight away. All loads share one navigation, which the last check on the sheet relies
    // on.
    const auto load = [&](const QString &id) {
        auto correction = std::make_unique<MapSubmissionCorrectionController>();
        correction->setNavigation(&navigation);
        correction->setWorkspace(&w);
        correction->setSubmissionId(id);
        runTask(correction->loadPlanTask());
        return correction;
    };
    auto gone = load("gone-handover");
    EXPECT_EQ(gone->error(), "The current plan is no longer available. Your handover is retained.");
    EXPECT_FALSE(gone->loaded());

    // An edit takes the updated_at of the area as it is now, where the new area in the test above
    // got null.
    EXPECT_EQ(load("image-handover")->retainedValues().value("expected_updated_at"), "2025-01-01");
    // An image plan cannot be opened without its picture, and offline it cannot be fetched. The
    // GeoJSON plan above asked for none.
    Access::setOnline(w, false);
    auto offline = load("image-handover");
    EXPECT_EQ(offline->error(), "Download this site plan while connected.");
    EXPECT_FALSE(offline->loaded());
    EXPECT_FALSE(navigation.sheetShown());
    // Still saved, not needsReview: a plan that cannot be opened must not take the handover out of
    // the upload.
    EXPECT_EQ(find(w, "image-handover").state, SubmissionState::saved) << "untouched";
}

} // namespace

// The editor against the stand-in service: checks, payloads, keys, device
// drafts and leaving the form.

#include "editor_fixture.h"
#include "foundation/storage/pending_writes.h"
#include "foundation/storage/private_files.h"

#include <QJsonArray>

using fixture::object;
using Access = WorkspaceTestAccess;
using namespace std::chrono_literals;

namespace {

const QString manager = QStringLiteral("manager@greenline.example");
const QString supervisor = QStringLiteral("supervisor@greenline.example");
const QString kingsPark = QStringLiteral("p-kings-park");

// The service gives this answer for the stated number of requests and then replies normally again,
// so a test can let a later retry through.
standin::ScriptedReply unavailable(int times = 1)
{
    return standin::ScriptedReply{.status = 503, .body = R"({"error":"Service unavailable."})",
                                  .contentType = "application/json", .times = times};
}

// The helpers read the service's own request log and records, so a test can compare what the
// editor reports with what was really sent and stored.
class EditorSaveTest : public EditorTest {
protected:
    QList<QByteArray> keysTo(const QByteArray &path) const
    {
        // One entry for each request in the order sent, repeats included: a retry under the same
        // key shows up as two equal entries.
        QList<QByteArray> keys;
        for (const standin::LoggedRequest &request : requestsTo(path))
            keys.append(request.header("Idempotency-Key"));
        return keys;
    }
    void save(RecordEditor &editor)
    {
        // False saves without submitting: a diary goes out as a draft and skips the attendance
        // check that submitting makes. The call returns when the save has ended.
        runTask(editor.submitRecord(false));
    }
    // The service's record of the sample company at that version, as if it
    // had last been changed then: a change that names it lands.
    void onServiceAtVersion(const QString &module, const QString &id, const JSONValue &version)
    {
        for (const QJsonValue &record : service->records(QStringLiteral("c-greenline"), module)) {
            if (record.toObject().value("id") == id) {
                Record stored = record.toObject();
                // Only the version changes; the other fields go back as the service had them.
                stored.insert("updated_at", version);
                service->upsertRecord(QStringLiteral("c-greenline"), module, stored);
                return;
            }
        }
        // Reached only when no record has the id. Without this failure a mistyped id would show up
        // later as a puzzling conflict.
        ADD_FAILURE() << "no " << id.toStdString() << " on the service";
    }
};

} // namespace

TEST_F(EditorSaveTest, FieldChecksRefuseWithTheFieldsMessageAndSendNothing)
{
    Workspace &w = signIn(manager);
    auto editor = open(w, EditorDestination::newRecord("tasks", kingsPark));
    // Opening the form may itself send requests. Clearing the log here lets the check after the
    // loop count only what the saves sent.
    service->clearRequests();
    struct Case {
        QString name;
        QString quantity;
        QString message; // under the failing field
        QString key;
    };
    const Case cases[] = {
        {"", "2", "Task is required.", "name"},
        {"Mulch", "1e999", "Enter a number for Planned quantity.", "quantity"},
        {"Mulch", "inf", "Enter a number for Planned quantity.", "quantity"},
        {"Mulch", "nan", "Enter a number for Planned quantity.", "quantity"},
        {"Mulch", "-Infinity", "Enter a number for Planned quantity.", "quantity"},
        {"Mulch", "12a", "Enter a number for Planned quantity.", "quantity"},
    };
    // All cases go through one editor, so each refusal must also clear what the previous one left
    // behind.
    for (const Case &c : cases) {
        editor->setText("name", c.name);
        editor->setText("quantity", c.quantity);
        save(*editor);
        EXPECT_EQ(editor->error(), "Check the highlighted fields.") << c.quantity.toStdString();
        // The whole map is compared: after the first case the message under the name has to be
        // gone once the name is filled.
        EXPECT_EQ(editor->fieldErrors(), (QMap<QString, QString>{{c.key, c.message}})) << c.quantity.toStdString();
        EXPECT_EQ(editor->fields()->row(c.key)->error, c.message);
        EXPECT_FALSE(editor->busy());
    }
    EXPECT_TRUE(service->requests().isEmpty()) << "nothing was sent";
    EXPECT_EQ(closings, 0);

    // Spaces around the number are accepted, and the record carries the number 2.5, not the text.
    editor->setText("quantity", " 2.5 ");
    save(*editor);
    EXPECT_EQ(editor->error(), "");
    EXPECT_TRUE(editor->fieldErrors().isEmpty());
    EXPECT_EQ(closings, 1);
    EXPECT_TRUE(editor->committed());
    const QList<QJsonObject> commands = bodiesTo("/api/offline/commands");
    ASSERT_EQ(commands.size(), 1);
    const QJsonObject record = commands[0].value("record").toObject();
    EXPECT_EQ(record.value("quantity"), QJsonValue(2.5));
    EXPECT_EQ(record.value("name"), QJsonValue("Mulch"));
    // A new record has no id on the service and no earlier version to be checked against, so
    // neither is sent.
    EXPECT_FALSE(record.contains("id"));
    EXPECT_FALSE(record.contains("expected_updated_at"));
    EXPECT_FALSE(QFile::exists(draftFile(*w.user(), "tasks", "new:" + kingsPark))) << "the draft goes with the save";
}

TEST_F(EditorSaveTest, RoleRuleDecidesWhatIsCheckedAndSent)
{
    // A stored rate a supervisor cannot see (and could not correct) must not
    // stop the save, and is never sent.
    const Record row = object(R"({"id":"eq-2","name":"Tipper truck","category":"Vehicle","status":"In service","rate":"n/a","updated_at":"2024-05-01T00:00:00Z"})");
    // The supervisor's round leaves the rate alone; the manager's has to replace "n/a" with a
    // number.
    for (const QString &email : {supervisor, manager}) {
        // Done in each round, because a save that landed may have moved the record on, and the row
        // still names the version of 2024-05-01.
        onServiceAtVersion("equipment", "eq-2", row.value("updated_at"));
        Workspace &w = signIn(email);
        auto editor = open(w, EditorDestination::edit("equipment", row));
        if (email == manager)
            editor->setText("rate", "95");
        service->clearRequests();
        save(*editor);
        ASSERT_EQ(editor->error(), "") << email.toStdString();
        const QList<QJsonObject> bodies = bodiesTo("/api/data");
        ASSERT_EQ(bodies.size(), 1) << email.toStdString();
        const QJsonObject record = bodies[0].value("record").toObject();
        // The key itself must be absent for the supervisor. Sending it empty could overwrite a
        // rate they cannot see.
        EXPECT_EQ(record.contains("rate"), email == manager) << email.toStdString();
        if (email == manager) {
            EXPECT_EQ(record.value("rate"), QJsonValue(95));
        }
        EXPECT_EQ(record.value("id"), QJsonValue("eq-2"));
        // The version the row was opened with goes along, so the service can tell whether the
        // record has changed since.
        EXPECT_EQ(record.value("expected_updated_at"), QJsonValue("2024-05-01T00:00:00Z"));
    }
}

// An idempotency key lets the service recognise a request it has already carried out. An unchanged
// retry must therefore repeat its key, while changed content under the old key could be taken for
// the earlier request.
TEST_F(EditorSaveTest, UnchangedRetryKeepsTheKeyAndAChangeTakesANewOne)
{
    Workspace &w = signIn(manager);
    const Record milestone = *w.record("milestones", "ms-1");
    auto editor = open(w, EditorDestination::edit("milestones", milestone));
    // Two refusals for three saves: the first and the unchanged second fail, and the third, with a
    // new name, gets through.
    service->scriptReply("/api/data", unavailable(2));
    service->clearRequests();
    save(*editor);
    EXPECT_NE(editor->error(), "");
    save(*editor);
    EXPECT_EQ(closings, 0);
    editor->setText("name", "Western beds planted and mulched");
    save(*editor);
    EXPECT_EQ(editor->error(), "");
    EXPECT_EQ(closings, 1);
    const QList<QByteArray> keys = keysTo("/api/data");
    // The log holds the failed attempts too, so the three saves give three keys: the first two
    // equal, the third different.
    ASSERT_EQ(keys.size(), 3);
    EXPECT_EQ(keys[0], keys[1]);
    EXPECT_NE(keys[2], keys[0]);
}

TEST_F(EditorSaveTest, ARestoredDraftResendsTheKeyAndTheVersionFirstOpened)
{
    Workspace &w = signIn(manager);
    Record milestone = *w.record("milestones", "ms-1");
    milestone.insert("updated_at", "2025-03-01T00:00:00Z");
    const QString opened = fieldText(milestone, "updated_at");
    // The service holds the version first opened, so the save after the restore lands only if it
    // still names that one.
    onServiceAtVersion("milestones", "ms-1", opened);
    // Declared outside the block so that the key of the failed save outlives its editor and can be
    // compared after the restore.
    QByteArray firstKey;
    {
        auto editor = open(w, EditorDestination::edit("milestones", milestone));
        editor->setText("name", "Beds planted");
        service->scriptReply("/api/data", unavailable());
        service->clearRequests();
        save(*editor);
        ASSERT_NE(editor->error(), "");
        firstKey = keysTo("/api/data").value(0);
        ASSERT_FALSE(firstKey.isEmpty());
    } // the editor is gone without leaving through its dialog

    // The form is opened again from a newer copy of the record, dated 2099, while the draft was
    // made from the one of 2025-03-01. If the restored draft took over the newer version, its save
    // would claim to have seen changes the member never saw.
    Record newer = milestone;
    newer.insert("updated_at", "2099-01-01T00:00:00Z");
    auto editor = open(w, EditorDestination::edit("milestones", newer));
    ASSERT_TRUE(editor->showRestore());
    EXPECT_FALSE(editor->saveEnabled()) << "the prompt is answered first";
    editor->restoreDeviceDraft();
    EXPECT_EQ(editor->values().value("name"), QJsonValue("Beds planted"));
    service->clearRequests();
    save(*editor);
    EXPECT_EQ(editor->error(), "");
    // Exactly one request, under the key of the failed save: the draft carried it over to the new
    // editor.
    EXPECT_EQ(keysTo("/api/data"), QList<QByteArray>({firstKey}));
    const QJsonObject record = bodiesTo("/api/data").value(0).value("record").toObject();
    EXPECT_EQ(json::text(record.value("expected_updated_at")), opened);
}

TEST_F(EditorSaveTest, DraftIsWrittenHalfASecondAfterTheLastChangeAndWhenTheAppLeaves)
{
    Workspace &w = signIn(manager);
    auto editor = open(w, EditorDestination::newRecord("milestones", kingsPark));
    const QString file = draftFile(*w.user(), "milestones", "new:" + kingsPark);
    EXPECT_EQ(delay->starts, 0) << "the opening writes nothing";
    editor->setText("name", "a");
    editor->setText("name", "ab");
    editor->setText("name", "abc");
    // Each change starts the wait afresh. Three quick changes give three starts and no file until
    // the last wait has passed, and the one write then holds "abc".
    EXPECT_EQ(delay->starts, 3);
    EXPECT_EQ(delay->last, 500ms);
    EXPECT_FALSE(QFile::exists(file));
    passDelay(*editor);
    const std::optional<DraftEnvelope> draft = storedDraft(*w.user(), "milestones", "new:" + kingsPark);
    ASSERT_TRUE(draft.has_value());
    EXPECT_EQ(draft->values.value("name"), QJsonValue("abc"));
    EXPECT_EQ(draft->modified, clock);
    // The ticket is stored with the draft, so a save after a restart can use the same key.
    EXPECT_EQ(draft->ticket, editor->ticket("save"));
    EXPECT_EQ(editor->deviceSavedAt(), clock);

    // The clock moves on by a minute so that the write made on leaving can be told from the
    // earlier one by its time. No delay has to pass for it.
    clock = clock.addSecs(60);
    editor->handleApplicationState(Qt::ApplicationInactive);
    EXPECT_TRUE(waitUntil([&] { return editor->deviceSavedAt() == clock; }));
    EXPECT_EQ(storedDraft(*w.user(), "milestones", "new:" + kingsPark)->modified, clock);
    editor->handleApplicationState(Qt::ApplicationActive);

    // While the restore prompt of a second editor is up, leaving writes nothing.
    auto second = open(w, EditorDestination::newRecord("milestones", kingsPark));
    ASSERT_TRUE(second->showRestore());
    // The stored draft is what the open prompt offers. A write now would replace it with a form
    // the member has not yet chosen, so its time must stay a minute behind the clock.
    clock = clock.addSecs(60);
    runTask(second->writeOnLeavingActive());
    EXPECT_NE(storedDraft(*w.user(), "milestones", "new:" + kingsPark)->modified, clock);
}

TEST_F(EditorSaveTest, EditsOfTheQuietPeriodAreStoredWhenTheEditorGoesAway)
{
    Workspace &w = signIn(manager);
    struct Road {
        const char *name;
        // Takes the owning pointer, so that one road can destroy the editor while the other leaves
        // it alive.
        std::function<void(std::unique_ptr<RecordEditor> &)> leave;
    };
    const Road roads[] = {
        {"the sheet closed without its buttons", [](std::unique_ptr<RecordEditor> &editor) { editor.reset(); }},
        {"the application quitting",
         [](std::unique_ptr<RecordEditor> &) { EXPECT_TRUE(PendingWrites::shared().finish(std::chrono::seconds(20))); }},
    };
    for (const Road &road : roads) {
        SCOPED_TRACE(road.name);
        auto editor = open(w, EditorDestination::newRecord("milestones", kingsPark));
        // The second round finds the draft of the first. Until the prompt is answered nothing is
        // written, so it is discarded here.
        if (editor->showRestore())
            runTask(editor->discardRestored());
        // The typed text is the road's own name, so a draft left over from the other round would
        // not match.
        editor->setText("name", QString::fromUtf8(road.name));
        ASSERT_TRUE(delay->pending); // the half second has not passed
        road.leave(editor);
        // The write may still be under way after the editor has gone; the file is read only once
        // it has ended.
        finishPendingWrites();
        const std::optional<DraftEnvelope> draft = storedDraft(*w.user(), "milestones", "new:" + kingsPark);
        ASSERT_TRUE(draft.has_value());
        EXPECT_EQ(draft->values.value("name"), QJsonValue(QString::fromUtf8(road.name)));
    }
}

TEST_F(EditorSaveTest, AnEditsDraftHoldsTheVersionFirstOpened)
{
    Workspace &w = signIn(manager);
    Record milestone = *w.record("milestones", "ms-1");
    // The stored type matters: turned into text on the way into the draft, the version would no
    // longer equal the one the record has.
    milestone.insert("updated_at", 1740787200000.0); // kept as stored, a number here
    auto editor = open(w, EditorDestination::edit("milestones", milestone));
    // Nothing was typed, but keeping the draft is an explicit choice and writes one all the same.
    editor->keepDraftAndClose();
    ASSERT_TRUE(waitUntil([&] { return closings == 1; }));
    const std::optional<DraftEnvelope> draft = storedDraft(*w.user(), "milestones", "ms-1");
    ASSERT_TRUE(draft.has_value());
    EXPECT_EQ(draft->values.value("_expected_updated_at"), QJsonValue(1740787200000.0));
}

// Cancel asks whether to keep a draft only when there is something to keep.
TEST_F(EditorSaveTest, CancelAsksOnlyWhenTheFormChanged)
{
    Workspace &w = signIn(manager);
    const struct {
        const char *name;
        const char *typed; // null: left untouched
        bool asks;
    } cases[] = {
        {"untouched", nullptr, false},
        {"typed", "Edging done", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The count is shared by the cases, and each expects its own closing.
        closings = 0;
        auto editor = open(w, EditorDestination::newRecord("milestones", kingsPark));
        if (c.typed) {
            editor->setText("name", QString::fromUtf8(c.typed));
            // Lets the draft reach the disk before Cancel, so the dialog also appears for edits
            // already kept on the device.
            passDelay(*editor);
        }
        editor->cancel();
        EXPECT_EQ(editor->showClose(), c.asks);
        if (!c.asks) {
            ASSERT_TRUE(waitUntil([&] { return closings == 1; }));
            // Closing an untouched form leaves no draft behind, so the next opening has nothing to
            // offer.
            EXPECT_FALSE(storedDraft(*w.user(), "milestones", "new:" + kingsPark).has_value());
        } else {
            EXPECT_EQ(closings, 0);
            runTask(editor->discardDraft());
        }
    }
}

TEST_F(EditorSaveTest, KeepDraftFailureKeepsTheEditorOpenAndALaterSuccessClearsTheError)
{
    Workspace &w = signIn(manager);
    // A plain file stands where the vault needs a folder. Nothing can be created beneath it, so
    // each draft write fails until the file is removed.
    QFile blocker(draftFolder.path() + "/blocked");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    vault = std::make_shared<DraftVault>(blocker.fileName() + "/TarvelDrafts");
    auto editor = open(w, EditorDestination::newRecord("milestones", kingsPark));
    editor->setText("name", "Edging done");
    editor->cancel();
    EXPECT_TRUE(editor->showClose());
    // The member asked for this write, so its failure must not close the form. The dialog goes
    // away, and the error and the typed name stay.
    runTask(editor->keepDraft());
    EXPECT_EQ(closings, 0) << "the edits stay on screen";
    EXPECT_FALSE(editor->showClose());
    EXPECT_NE(editor->error(), "");
    EXPECT_FALSE(editor->error().startsWith("Device draft could not be saved")) << "the failure's own words";
    EXPECT_EQ(editor->values().value("name"), QJsonValue("Edging done"));

    // The delayed write fails as well, but its error gets a lead-in, since the member did nothing
    // just then that would explain it.
    passDelay(*editor);
    EXPECT_TRUE(editor->error().startsWith("Device draft could not be saved: ")) << editor->error().toStdString();

    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    // Removing the obstacle writes nothing by itself. Another change starts the delay again, and
    // the write that then succeeds clears the error.
    editor->setText("name", "Edging done today");
    passDelay(*editor);
    EXPECT_EQ(editor->error(), "");
    EXPECT_TRUE(editor->deviceSavedAt().has_value());
}

TEST_F(EditorSaveTest, ADraftOfAnotherRoleIsNeitherOfferedNorOverwritten)
{
    Workspace &w = signIn(manager);
    // Same user and same company; only the role differs, and that alone makes the draft another's.
    WorkspaceUser other = *w.user();
    other.role = "supervisor";
    DraftEnvelope envelope{other.id, other.company_id, other.role, "milestones", "ms-1", object(R"({"name":"Theirs"})"),
                           {}, {}, {}, clock, std::nullopt};
    runTask(vault->save(envelope));
    const QString file = draftFile(other, "milestones", "ms-1");
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    // The raw bytes are kept and compared at the end, so even a rewrite with different contents
    // that still opens would be noticed.
    const QByteArray bytes = stored.readAll();
    stored.close();

    auto editor = open(w, EditorDestination::edit("milestones", *w.record("milestones", "ms-1")));
    EXPECT_FALSE(editor->showRestore());
    // Not ready means that this form writes no device draft at all. The steps below try the
    // delayed write, the write on leaving and the member's own choice to keep a draft.
    EXPECT_FALSE(editor->draftReady());
    EXPECT_EQ(editor->error(),
              "A device draft of this form saved under another role stays on this device, so this form keeps no device draft.");
    editor->setText("name", "Mine");
    delay->pass(); // no draft is written: the write ends at once
    runTask(editor->writeOnLeavingActive());
    runTask(editor->keepDraft());
    EXPECT_EQ(closings, 0) << "edits no draft can hold are not dropped";
    // Discarding still closes the form, though there is no draft of its own to delete, and it must
    // not delete the other role's file instead.
    runTask(editor->discardDraft());
    EXPECT_EQ(closings, 1);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), bytes) << "the other role's draft is untouched";
}

TEST_F(EditorSaveTest, ADamagedDraftIsReportedAndLeftAlone)
{
    Workspace &w = signIn(manager);
    const QString file = draftFile(*w.user(), "milestones", "new:" + kingsPark);
    // No draft has been written yet, so the folder may be missing and opening the file for writing
    // would fail.
    QDir().mkpath(QFileInfo(file).path());
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a sealed draft");
    damaged.close();
    auto editor = open(w, EditorDestination::newRecord("milestones", kingsPark));
    EXPECT_TRUE(editor->error().startsWith("Your protected draft could not be opened. ")) << editor->error().toStdString();
    // An edit, the passed delay and leaving the application would each normally write a draft.
    // None may replace a file that could not be read, as its contents would then be lost for good.
    editor->setText("name", "New");
    delay->pass();
    runTask(editor->writeOnLeavingActive());
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(damaged.readAll(), QByteArray("not a sealed draft"));
}

TEST_F(EditorSaveTest, PromptAndLeaveDialogAnswers)
{
    Workspace &w = signIn(manager);
    const QString key = "new:" + kingsPark;
    // The draft has stage 3, one attendance row, no ticket, and a photo list whose second entry is
    // the number 5 and not an object.
    DraftEnvelope envelope{w.user()->id, w.user()->company_id, w.user()->role, "diaries", key,
                           object(R"({"project_id":"p-kings-park","_diary_stage":3,"_photos":[{"caption":"Gate"},5]})"),
                           {object(R"({"employee_id":"e1"})")}, {}, {}, clock.addSecs(-300), std::nullopt};
    runTask(vault->save(envelope));

    auto restored = open(w, EditorDestination::newRecord("diaries", kingsPark));
    ASSERT_TRUE(restored->showRestore());
    const QString keyBefore = restored->ticket("save").key;
    restored->restoreDeviceDraft();
    EXPECT_EQ(restored->stage(), 3);
    // The entry that is not an object becomes an empty row. It is not dropped, so two stored
    // entries give two rows in the same places.
    EXPECT_EQ(restored->photoRows(), QList<Record>({object(R"({"caption":"Gate"})"), Record()}));
    EXPECT_EQ(restored->attendance().size(), 1);
    EXPECT_NE(restored->ticket("save").key, keyBefore) << "a draft without a ticket gets a fresh key";
    // The time shown is that of the draft, five minutes back, and not the moment of restoring.
    EXPECT_EQ(restored->deviceSavedAt(), clock.addSecs(-300));
    EXPECT_TRUE(delay->pending) << "the restored form is written again";

    // The first editor's write is still waiting, so the draft on disk is the original one and this
    // editor is offered it too.
    auto discarding = open(w, EditorDestination::newRecord("diaries", kingsPark));
    ASSERT_TRUE(discarding->showRestore());
    runTask(discarding->discardRestored());
    EXPECT_FALSE(QFile::exists(draftFile(*w.user(), "diaries", key)));
    // After discarding, the form is that of a new diary: first stage, no crew, nothing taken from
    // the draft.
    EXPECT_EQ(discarding->stage(), 0);
    EXPECT_TRUE(discarding->attendance().isEmpty());
    discarding->setText("weather", "Fine");
    // Once the prompt is answered, drafts are written again, so the file comes back under the same
    // key.
    passDelay(*discarding);
    EXPECT_TRUE(QFile::exists(draftFile(*w.user(), "diaries", key)));

    discarding->cancel();
    runTask(discarding->discardDraft());
    EXPECT_EQ(closings, 1);
    EXPECT_FALSE(QFile::exists(draftFile(*w.user(), "diaries", key)));
    // Leaving the application after the draft was discarded must not bring the file back.
    runTask(discarding->writeOnLeavingActive());
    EXPECT_FALSE(QFile::exists(draftFile(*w.user(), "diaries", key))) << "nothing is written after discarding";
}

TEST_F(EditorSaveTest, ACompanyChangeClosesTheEditor)
{
    Workspace &w = signIn(manager);
    auto editor = open(w, EditorDestination::newRecord("milestones", kingsPark));
    WorkspaceUser same = *w.user();
    same.name = "Renamed";
    Access::setUser(w, same);
    // The workspace hands over a new user object on a refresh. A changed name alone must not cost
    // the member an open form.
    EXPECT_EQ(closings, 0) << "a refresh of the same company";
    WorkspaceUser moved = same;
    moved.company_id = "c-other";
    Access::setUser(w, moved);
    EXPECT_EQ(closings, 1);
    // Closing only notifies the owner; the object is still held here. A save that comes after it
    // is refused, so the record cannot end up in the new company.
    runTask(editor->submitRecord(false));
    EXPECT_EQ(editor->error(), "Your company or permissions changed. Reopen this form.");
}

TEST_F(EditorSaveTest, DiarySaveChecksAndWritesAhead)
{
    Workspace &w = signIn(manager);
    auto diary = open(w, EditorDestination::newRecord("diaries", kingsPark));
    // True submits the diary. With no attendance at all this is refused before any of the cases
    // below.
    runTask(diary->submitRecord(true));
    EXPECT_EQ(diary->error(),
              "Add valid attendance and keep allocated activity hours within attendance hours before submitting.");
    struct Case {
        const char *attendance;
        const char *activities;
        bool passes;
    };
    // From 07:00 to 15:30 is 8.5 hours, less a 30 minute break 8, so 8.5 allocated hours are too
    // many. The second row finishes when it starts and has no hours, which is invalid even with
    // nothing allocated. The third has good attendance but no activity.
    const Case crew[] = {
        {R"([{"employee_id":"e1","start_time":"07:00","finish_time":"15:30","break_minutes":30}])", R"([{"hours":8.5}])", false},
        {R"([{"employee_id":"e1","start_time":"07:00","finish_time":"07:00"}])", R"([{"hours":0}])", false},
        {R"([{"employee_id":"e1","start_time":"07:00","finish_time":"15:30","break_minutes":30}])", R"([])", false},
    };
    for (const Case &c : crew) {
        // Starting from another stage shows that the refusal itself moves the form to the first
        // stage, where the crew is entered.
        diary->setStage(2);
        diary->setAttendance(QList<Record>{object(R"({"x":1})")});
        QList<Record> attendance, activities;
        for (const QJsonValue &row : json::parse(c.attendance).toArray())
            attendance.append(row.toObject());
        for (const QJsonValue &row : json::parse(c.activities).toArray())
            activities.append(row.toObject());
        diary->setAttendance(attendance);
        diary->setActivities(activities);
        runTask(diary->submitRecord(true));
        EXPECT_EQ(diary->stage(), 0) << c.activities;
        EXPECT_TRUE(diary->error().startsWith("Add valid attendance")) << c.activities;
    }

    // A caption made only of spaces counts as missing. Unlike the attendance check, this one also
    // stops a plain save, and it moves the form to stage 2.
    diary->setPhotoRows({object(R"({"caption":"   "})")});
    service->clearRequests();
    save(*diary);
    EXPECT_EQ(diary->error(), "Add a caption to every photograph.");
    EXPECT_EQ(diary->stage(), 2);
    diary->setPhotoRows({});

    // The crew of the last case is still in place: refused for submitting, it is good enough for a
    // draft, and its one row is what the record carries.
    save(*diary);
    EXPECT_EQ(diary->error(), "");
    EXPECT_EQ(closings, 1);
    const QList<QJsonObject> commands = bodiesTo("/api/offline/commands");
    ASSERT_EQ(commands.size(), 1);
    const QJsonObject record = commands[0].value("record").toObject();
    EXPECT_EQ(record.value("status"), QJsonValue("Draft"));
    // No supervisor was typed in this test; the editor filled in the name for the new diary.
    EXPECT_EQ(record.value("supervisor"), QJsonValue("Sienna Cole"));
    EXPECT_EQ(record.value("attendance").toArray().size(), 1);
    // The record as posted and the id of the post are kept among the form's own values.
    EXPECT_EQ(diary->values().value("_diary_post_record").toObject().value("status"), QJsonValue("Draft"));
    EXPECT_FALSE(fieldText(diary->values(), "_diary_post_id").isEmpty());
}

TEST_F(EditorSaveTest, CrewRowsAreNormalisedAndABadRowStopsTheSave)
{
    Workspace &w = signIn(manager);
    auto diary = open(w, EditorDestination::newRecord("diaries", kingsPark));
    // A stage that none of the other refusals leads to: missing attendance goes to 0 and a missing
    // caption to 2, so staying on 1 is telling.
    diary->setStage(1);
    // The break is text here, as typed into a field; the saved record below has it as the number
    // 30.
    const char *good = R"({"employee_id":"e1","start_time":"07:00","finish_time":"15:30","break_minutes":"30"})";
    struct Case {
        const char *row;
        const char *message;
    };
    // A break of 1e999 overflows a double, "inf" is no length of time, and null means nothing was
    // entered. None of them may quietly become 0.
    const Case refused[] = {
        {R"({"employee_id":"","start_time":"07:00","finish_time":"15:30","break_minutes":30})", "Choose an employee for every attendance row."},
        {R"({"employee_id":"e2","start_time":"07:00","finish_time":"15:30","break_minutes":"1e999"})", "Enter unpaid break minutes."},
        {R"({"employee_id":"e2","start_time":"07:00","finish_time":"15:30","break_minutes":"inf"})", "Enter unpaid break minutes."},
        {R"({"employee_id":"e2","start_time":"07:00","finish_time":"15:30","break_minutes":null})", "Enter unpaid break minutes."},
    };
    service->clearRequests();
    for (const Case &c : refused) {
        // The good row comes first, so the check has to go past it, and one bad row holds back the
        // whole diary.
        diary->setAttendance({object(good), object(c.row)});
        save(*diary);
        EXPECT_EQ(diary->error(), c.message) << c.row;
        // The crew check leaves the member on the stage they are at.
        EXPECT_EQ(diary->stage(), 1) << c.row;
        // A refused diary leaves no post waiting that could be sent later.
        EXPECT_FALSE(diary->diaryPostPending()) << c.row;
    }
    EXPECT_TRUE(bodiesTo("/api/offline/commands").isEmpty());

    // The second row has no times and gets 07:00 to 15:30 in the saved record. Its break of 0 is a
    // real answer and stays 0, unlike the null refused above.
    diary->setAttendance({object(good), object(R"({"employee_id":"e2","break_minutes":0})")});
    save(*diary);
    EXPECT_EQ(diary->error(), "");
    const QList<QJsonObject> commands = bodiesTo("/api/offline/commands");
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].value("record").toObject().value("attendance"),
              json::parse(R"([{"employee_id":"e1","start_time":"07:00","finish_time":"15:30","break_minutes":30},
                              {"employee_id":"e2","start_time":"07:00","finish_time":"15:30","break_minutes":0}])"));
    // The rows themselves keep what was typed.
    EXPECT_EQ(fieldText(diary->attendance()[0], "break_minutes"), "30");
    EXPECT_TRUE(diary->attendance()[0].value("break_minutes").isString());
}

// A record changed offline opens again as that change left it, however the
// editor is reached (here from the server's copy, as a list hands it over):
// the second save carries both changes, and once the service answers both
// are on it.
TEST_F(EditorSaveTest, ASecondOfflineEditKeepsTheFirst)
{
    Workspace &w = signIn(manager);
    runTask(w.downloadSite(kingsPark));
    w.selectSite(kingsPark);
    // Copied before any change and used for both openings, so the second editor is handed a copy
    // that knows nothing of the first save.
    const Record task = *w.record("tasks", "t-1");
    // Every request is dropped from here on, so nothing can reach the service even if something
    // tries while the workspace is offline.
    service->scriptReply("*", {.drop = true, .times = standin::ScriptedReply::always});
    Access::setOnline(w, false);

    auto first = open(w, EditorDestination::edit("tasks", task));
    first->setText("name", "Mulch the western beds, first change");
    save(*first);
    ASSERT_EQ(first->error(), "");

    // A moment later, as a person saves again (the queue keeps creation order).
    clock = clock.addSecs(1);
    auto second = open(w, EditorDestination::edit("tasks", task));
    EXPECT_EQ(fieldText(second->values(), "name"), "Mulch the western beds, first change");
    // Both changes are still waiting, so the service knows only the version before them. The
    // second must name that one too.
    EXPECT_EQ(fieldText(second->destination().rowObject(), "updated_at"), fieldText(task, "updated_at"))
        << "the version the first change was made from";
    EXPECT_FALSE(second->destination().rowObject().contains("_pending"));
    second->setText("status", "Completed");
    // Only the status was set in this form, yet the save carries the first name as well, because
    // the form opened with it.
    save(*second);
    ASSERT_EQ(second->error(), "");
    EXPECT_EQ(w.unconfirmedCount(), 2);
    EXPECT_EQ(fieldText(*w.recordAsSaved("tasks", "t-1"), "name"), "Mulch the western beds, first change");

    // The dropping has to end before the queue is sent, or the flush would fail like the requests
    // before it.
    service->clearScripts();
    Access::setOnline(w, true);
    runTask(w.flushSubmissions());
    EXPECT_EQ(w.unconfirmedCount(), 0);
    for (const QJsonValue &row : service->records("c-greenline", "tasks")) {
        if (row["id"] != "t-1")
            continue;
        EXPECT_EQ(row["name"], "Mulch the western beds, first change");
        EXPECT_EQ(row["status"], "Completed");
    }
}

// A record saved online, changed offline, opened again while that change
// waits, and the change confirmed once back online: the next save stands on
// the version the member's own change made and lands, whether the form was
// left open (as opened, or restored from its device draft), its restore
// prompt was up, or it was kept as a device draft across a restart. When
// someone else changed the record in between, the save is still refused as
// the conflict it is. The draft has moved before the confirmation is stored:
// a kill in between loses nothing.
TEST_F(EditorSaveTest, TheNextSaveAfterOnesOwnChangeIsConfirmedLands)
{
    const QString conflictText = QStringLiteral("This record changed on the server. Refresh and try again.");
    // Where the member's further typing is when the change is confirmed.
    enum class Held { OpenForm, RestoredForm, RestorePrompt, DraftAcrossRestart };
    struct Case {
        const char *name;
        const char *entity;
        const char *id;
        const char *field;
        Held held;
        bool changedByAnother;
    };
    const Case cases[] = {
        {"task, the form left open", "tasks", "t-1", "name", Held::OpenForm, false},
        {"task, the form restored and left open", "tasks", "t-1", "name", Held::RestoredForm, false},
        {"task, the restore prompt up", "tasks", "t-1", "name", Held::RestorePrompt, false},
        {"task, its draft across a restart", "tasks", "t-1", "name", Held::DraftAcrossRestart, false},
        {"diary, the form left open", "diaries", "d-3", "weather", Held::OpenForm, false},
        {"diary, the form restored and left open", "diaries", "d-3", "weather", Held::RestoredForm, false},
        {"diary, the restore prompt up", "diaries", "d-3", "weather", Held::RestorePrompt, false},
        {"diary, its draft across a restart", "diaries", "d-3", "weather", Held::DraftAcrossRestart, false},
        {"task, changed by another, the form left open", "tasks", "t-1", "name", Held::OpenForm, true},
        {"diary, changed by another, its draft across a restart", "diaries", "d-3", "weather",
         Held::DraftAcrossRestart, true},
    };
    // A pointer, because the restart below makes a new workspace. The lambdas capture it by
    // reference and so follow to the new one.
    Workspace *w = &signIn(supervisor);
    runTask(w->downloadSite(kingsPark));
    // Submissions are in creation order, so the last match is the newest change to the record.
    // With no match an empty submission comes back.
    const auto lastChange = [&](const Case &c) {
        LocalSubmission last;
        for (const LocalSubmission &s : w->submissions())
            if (s.entity == QLatin1String(c.entity) && fieldText(s.record, "id") == QLatin1String(c.id))
                last = s;
        return last;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString entity = QLatin1String(c.entity), id = QLatin1String(c.id), field = QLatin1String(c.field);
        const auto openRecord = [&] {
            w->selectSite(kingsPark);
            return open(*w, EditorDestination::edit(entity, *w->record(entity, id)));
        };
        // A moment apart, as a person saves (the queue keeps creation order).
        const auto saveAs = [&](RecordEditor &editor, const QString &text) {
            // Also keeps the times distinct across cases, which share one queue and the same few
            // records.
            clock = clock.addSecs(1);
            editor.setText(field, text);
            save(editor);
            EXPECT_EQ(editor.error(), "");
        };
        // Saved online: confirmed at once.
        saveAs(*openRecord(), QStringLiteral("Saved online, ") + c.name);
        ASSERT_EQ(lastChange(c).state, SubmissionState::confirmed) << lastChange(c).error.toStdString();
        // Changed offline; opened again while the change waits, and typed in.
        service->scriptReply("*", {.drop = true, .times = standin::ScriptedReply::always});
        Access::setOnline(*w, false);
        // The temporary editor lives until the end of this statement, so the save has ended before
        // it is destroyed.
        saveAs(*openRecord(), QStringLiteral("Changed offline, ") + c.name);
        const LocalSubmission waiting = lastChange(c);
        ASSERT_EQ(waiting.state, SubmissionState::saved);
        std::unique_ptr<RecordEditor> again = openRecord();
        // A save that went through took its device draft with it, so there is nothing to restore.
        // The form opens with the change that is still waiting.
        ASSERT_FALSE(again->showRestore());
        EXPECT_EQ(again->fieldText(field), QStringLiteral("Changed offline, ") + c.name);
        const QString more = QStringLiteral("Typed more, ") + c.name;
        again->setText(field, more);
        if (c.held != Held::OpenForm) {
            again->keepDraftAndClose();
            ASSERT_TRUE(waitUntil([&] { return closings == 1; }));
            again.reset();
        }
        if (c.held == Held::RestoredForm || c.held == Held::RestorePrompt) {
            again = openRecord();
            ASSERT_TRUE(again->showRestore());
            // For RestorePrompt the question stays open, so the confirmation arrives while the
            // draft is known to the editor but not yet in the form.
            if (c.held == Held::RestoredForm)
                again->restoreDeviceDraft();
        }

        const QString file = draftFile(*w->user(), entity, id);
        service->clearScripts();
        if (c.held == Held::DraftAcrossRestart) {
            // The file as it was before the restart; any difference later means that the draft was
            // moved to the new version.
            const QByteArray keptDraft = readWholeFile(file);
            // Started again, back online: the change is confirmed, and the
            // draft had moved when the confirmation was stored.
            workspace.reset();
            // A new vault over the same folder: as after a real restart, only what is on disk
            // carries over.
            vault = std::make_shared<DraftVault>(vault->root());
            drafts = vault;
            w = &createSignedIn(supervisor);
            // Empty until the confirmation is first seen, then fixed. Later signals cannot turn a
            // late move into a good result.
            std::optional<bool> movedFirst;
            QObject::connect(w, &Workspace::submissionsChanged, w, [&] {
                for (const LocalSubmission &s : w->submissions())
                    if (s.id == waiting.id && s.state == SubmissionState::confirmed && !movedFirst)
                        movedFirst = readWholeFile(file) != keptDraft;
            });
            runTask(w->refresh(true));
            // Fails both when the draft had not moved yet and when the confirmation was never
            // seen, since an empty optional does not equal true.
            EXPECT_EQ(movedFirst, true);
        } else {
            Access::setOnline(*w, true);
            runTask(w->flushSubmissions());
        }
        const LocalSubmission confirmed = *std::find_if(w->submissions().begin(), w->submissions().end(),
                                                        [&](const LocalSubmission &s) { return s.id == waiting.id; });
        ASSERT_EQ(confirmed.state, SubmissionState::confirmed) << confirmed.error.toStdString();

        // The other person's change comes after the member's own was confirmed. The next save then
        // names the confirmed version while the service is at 2099, and the two no longer match.
        if (c.changedByAnother)
            onServiceAtVersion(entity, id, QStringLiteral("2099-01-01T00:00:00.000Z"));
        if (c.held == Held::DraftAcrossRestart) {
            again = openRecord();
            ASSERT_TRUE(again->showRestore());
        }
        if (c.held == Held::DraftAcrossRestart || c.held == Held::RestorePrompt)
            again->restoreDeviceDraft();
        EXPECT_EQ(again->fieldText(field), more);
        clock = clock.addSecs(1);
        save(*again);
        // Empty even in the conflict cases: the editor hands the change to the queue, and the
        // refusal is recorded on the submission.
        EXPECT_EQ(again->error(), "");
        const LocalSubmission last = lastChange(c);
        // The further typing has to be a submission of its own, or the state checked below would
        // be that of the earlier change.
        ASSERT_NE(last.id, waiting.id);
        if (c.changedByAnother) {
            EXPECT_EQ(last.state, SubmissionState::needsReview);
            EXPECT_EQ(last.error, conflictText);
        } else {
            EXPECT_EQ(last.state, SubmissionState::confirmed) << last.error.toStdString();
            // Read from the service's own records, since the workspace could show the text without
            // it ever having arrived.
            const auto onService = [&] {
                for (const QJsonValue &row : service->records("c-greenline", entity))
                    if (row["id"] == id)
                        return fieldText(row.toObject(), field);
                return QString();
            };
            EXPECT_EQ(onService(), more);
        }
    }
}

// A correction saved from the editor is stored with the mark that keeps its
// original held: closing it releases nothing, and the original is never sent.
TEST_F(EditorSaveTest, ASavedCorrectionKeepsItsOriginalHeld)
{
    Workspace &w = signIn(manager);
    runTask(w.downloadSite(kingsPark));
    w.selectSite(kingsPark);
    Access::setOnline(w, false);
    // The submission gets a fixed id, so that the correction can name it and the loop below can
    // find it.
    runTask(w.save("tasks", "save", object(R"({"project_id":"p-kings-park","name":"Edge the paths"})"), "original-task"));
    runTask(w.holdForCorrection("original-task"));

    EditorDestination correction = EditorDestination::newRecord("tasks", kingsPark);
    // The _recovery_id ties the form to the submission it corrects, and the retained values fill
    // the form in place of a blank record.
    correction.retained = object(R"({"name":"Edge the paths and beds","_recovery_id":"original-task"})");
    auto editor = open(w, correction);
    save(*editor);
    ASSERT_EQ(editor->error(), "");
    // What closing a correction does. Once the correction has been saved, this must not set the
    // original free, or both would be sent.
    runTask(w.releaseFromCorrection("original-task"));
    for (const LocalSubmission &s : w.submissions())
        if (s.id == "original-task")
            EXPECT_TRUE(Workspace::isHeldForCorrection(s)) << s.error.toStdString();

    Access::setOnline(w, true);
    service->clearRequests();
    runTask(w.flushSubmissions());
    const QList<QJsonObject> commands = bodiesTo("/api/offline/commands");
    // Two submissions are in the queue, but a single command goes out, and it has the corrected
    // name.
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0].value("record").toObject().value("name"), "Edge the paths and beds");
}

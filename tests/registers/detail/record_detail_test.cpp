#include "record_detail_fixture.h"

#include "registers/diary_safety_summary.h"

#include <QSignalSpy>

namespace {

// `privileged` is the expected answer for restricted fields, sensitive fields and cost pairs
// alike.
struct VisibilityCase {
    const char *role;
    bool privileged;
};

// "owner" is the row to notice: access follows membership of the list, not rank, so an owner sees
// no costs.
constexpr VisibilityCase visibilityCases[] = {
    {"owner", false}, {"admin", true}, {"manager", true}, {"supervisor", false}, {"viewer", false},
};

} // namespace

// Restricted and sensitive fields and the cost pairs follow the role list
// "admin", "manager" exactly.
TEST_F(RecordDetailTest, FieldsAndCostPairsFollowTheRole)
{
    // The role differs in each row, so the first open() of a pass signs in again and the second
    // reuses that workspace.
    for (const VisibilityCase &c : visibilityCases) {
        SCOPED_TRACE(c.role);
        RecordDetailController &material = open(c.role, "materials", "m1");
        ASSERT_TRUE(material.found());
        EXPECT_EQ(keys(material.details()).contains("unit_cost"), c.privileged);
        EXPECT_EQ(keys(material.recordedPosition()).contains("cost"), c.privileged);
        EXPECT_EQ(keys(material.recordedPosition()).contains("remaining_budget"), c.privileged);
        // For the other roles these rows do not exist and valueOf() would return "<absent>".
        if (c.privileged) {
            EXPECT_EQ(valueOf(material.recordedPosition(), "remaining_budget"), "Not configured");
            EXPECT_EQ(valueOf(material.recordedPosition(), "cost"), "990");
        }
        // Null values: "—" among the fields, empty among the recorded position.
        EXPECT_EQ(valueOf(material.details(), "notes"), "—");
        // An empty value still proves that the row is there, because a missing row would read
        // "<absent>".
        EXPECT_EQ(valueOf(material.recordedPosition(), "survival"), "");
        EXPECT_EQ(valueOf(material.recordedPosition(), "balance"), "18");
        EXPECT_FALSE(keys(material.details()).contains("_pending"));

        // Ends the life of the controller behind `material`; its checks have to stay above this
        // line.
        RecordDetailController &employee = open(c.role, "employees", "e1");
        EXPECT_EQ(keys(employee.details()).contains("rate"), c.privileged);
        EXPECT_EQ(keys(employee.details()).contains("licences"), c.privileged);
        EXPECT_TRUE(keys(employee.details()).contains("position"));
    }
}

// Takes three kinds of record in turn: a task with ordinary fields, a defect whose rows begin with
// a worker event, and a site, which lists no fields.
TEST_F(RecordDetailTest, HeaderFieldsAndDerivedRowsOfOneRecord)
{
    RecordDetailController &task = open("supervisor", "tasks", "t1");
    EXPECT_EQ(task.navigationTitle(), "Task");
    EXPECT_EQ(task.title(), "Lay turf");
    EXPECT_EQ(task.status(), "In progress");
    EXPECT_TRUE(task.demo());
    EXPECT_FALSE(task.pending());
    // Compares the whole list, so the order of the fields counts as well as their presence.
    EXPECT_EQ(keys(task.details()), QStringList({"name", "project_id", "status", "quantity", "unit", "description"}));
    // The field holds a site id, but the row shows the site's name.
    EXPECT_EQ(valueOf(task.details(), "project_id"), "Riverside reserve");
    EXPECT_EQ(valueOf(task.details(), "description"), "—");
    EXPECT_TRUE(task.details()->rows().last().flag); // a multi-line field
    EXPECT_EQ(keys(task.recordedPosition()), QStringList({"progress", "actual_hours"}));
    EXPECT_EQ(valueOf(task.recordedPosition(), "actual_hours"), "12.5");
    EXPECT_TRUE(task.showsPhotoEvidence());

    // Only the first worker event of a defect, with an empty organisation.
    RecordDetailController &defect = open("admin", "defects", "x1");
    ASSERT_FALSE(defect.details()->rows().isEmpty());
    // A copy, so it does not depend on how long the list returned by rows() lives.
    const DetailRow event = defect.details()->rows().first();
    EXPECT_EQ(event.title, "Submitted by");
    EXPECT_EQ(event.value, "Kai Moore") << "no organisation: no trailing separator";

    // A site shows no fields of its own: the site overview takes their place.
    RecordDetailController &site = open("manager", "projects", "p1");
    EXPECT_EQ(site.navigationTitle(), "Site");
    EXPECT_EQ(site.details()->count(), 0);
}

// Covers three ways to miss: an unknown id in a known module, an unknown module, and a local id
// with no saved work behind it. It signs in as an administrator, so the refusals come from the
// absent record and not from the role.
TEST_F(RecordDetailTest, UnknownRecordOrModuleIsUnavailable)
{
    const std::pair<const char *, const char *> cases[] = {{"tasks", "t-missing"}, {"widgets", "t1"}, {"tasks", "local:nothing"}};
    for (const auto &[entity, id] : cases) {
        SCOPED_TRACE(std::string(entity) + " " + id);
        // This local name hides the fixture's `page` member, which owns the same controller.
        RecordDetailController &page = open("admin", entity, id);
        EXPECT_FALSE(page.found());
        EXPECT_EQ(page.navigationTitle(), "");
        EXPECT_FALSE(page.canEdit());
        EXPECT_FALSE(page.showsDelete());
        EXPECT_FALSE(page.showsAudit());
    }
    // The delete title needs no record, just the module: a known one supplies its noun and an
    // unknown one falls back to "record".
    EXPECT_EQ(open("admin", "widgets", "t1").deleteTitle(), "Delete this record?");
    EXPECT_EQ(open("admin", "tasks", "t1").deleteTitle(), "Delete this task?");
}

namespace {

// The answers expected from the controller for one role and one record. An empty sourceDiary means
// that the page links to no diary.
struct SectionCase {
    const char *role;
    const char *entity;
    const char *id;
    bool canEdit;
    bool approve;
    bool reversal;
    bool remove;
    bool audit;
    const char *sourceDiary;
};

// The five flags are edit, approve, reverse, delete and audit, in that order. The supervisor's row
// for ts3 thus reads: may edit, approve and delete, but gets no reversal and no audit history.
// Neighbouring rows tend to change one thing, so a failure points at its rule: ts1 is read by two
// roles, and the administrator's mt1, mt2 and mt3 differ in their reversed state.
constexpr SectionCase sectionCases[] = {
    // A time entry written by a diary is approved here but edited in the diary.
    {"supervisor", "timesheets", "ts1", false, true, false, false, false, "d1"},
    {"viewer", "timesheets", "ts1", false, false, false, false, false, "d1"},
    // An empty "diary_id" leaves the entry editable, with no link.
    {"supervisor", "timesheets", "ts3", true, true, false, true, false, ""},
    {"admin", "timesheets", "ts4", true, false, false, true, true, ""}, // "pending" is not "Pending"
    {"admin", "material_transactions", "mt1", false, false, true, false, true, ""},
    {"manager", "material_transactions", "mt1", false, false, true, false, true, ""},
    {"owner", "material_transactions", "mt1", false, false, false, false, false, ""},
    {"admin", "material_transactions", "mt2", false, false, false, false, true, ""}, // "reversed": "1"
    {"admin", "material_transactions", "mt3", false, false, false, false, true, ""}, // "reversed": 2
    {"manager", "projects", "p1", true, false, false, false, false, ""},
    {"supervisor", "projects", "p1", false, false, false, false, false, ""},
    {"supervisor", "diaries", "d1", true, false, false, true, false, ""},
    {"viewer", "diaries", "d1", false, false, false, false, false, ""},
};

} // namespace

TEST_F(RecordDetailTest, SectionsFollowRecordRoleAndWriteAccess)
{
    for (const SectionCase &c : sectionCases) {
        SCOPED_TRACE(std::string(c.role) + " " + c.entity + " " + c.id);
        RecordDetailController &page = open(c.role, c.entity, c.id);
        // An unavailable record answers false throughout, so without this check a row with mostly
        // false flags could pass for the wrong reason.
        ASSERT_TRUE(page.found());
        EXPECT_EQ(page.canEdit(), c.canEdit);
        EXPECT_EQ(page.showsApprove(), c.approve);
        EXPECT_EQ(page.showsReversal(), c.reversal);
        EXPECT_EQ(page.showsDelete(), c.remove);
        EXPECT_EQ(page.showsAudit(), c.audit);
        EXPECT_EQ(page.sourceDiaryId(), c.sourceDiary);
    }
}

// A server record with a change saved on this device shows that change, with
// the pending marker, and opens in the editor with it; it is not deleted
// meanwhile. Work that exists only on the device is edited nowhere here.
TEST_F(RecordDetailTest, AChangeWaitingOnTheDeviceIsShownAndEditedFromItsValues)
{
    // Opened just to have a signed-in workspace that can take the submissions. The later open()
    // calls use the same role, because another role would replace the workspace and lose them.
    open("supervisor", "tasks", "t1");
    // Builds a waiting task submission. The "id" inside the record, not the submission's own id,
    // ties it to a server record: "older" and "newer" both change t1, while "new-task" has no
    // record id and stands for a task that exists on the device alone.
    const auto queued = [](const QString &id, const char *record) {
        LocalSubmission s;
        s.id = id;
        s.role = QStringLiteral("supervisor");
        s.project = QStringLiteral("p1");
        s.entity = QStringLiteral("tasks");
        s.state = SubmissionState::waiting;
        s.record = fixture::object(record);
        return s;
    };
    // Order matters: both changes concern t1, and the later one in the list supplies the values
    // shown below.
    WorkspaceTestAccess::setSubmissions(
        *workspace, {queued("older", R"({"id":"t1","project_id":"p1","name":"Lay turf, older change"})"),
                     queued("newer", R"({"id":"t1","project_id":"p1","name":"Lay turf and roll it",)"
                                     R"("expected_updated_at":"2025-03-02T00:00:00Z"})"),
                     queued("new-task", R"({"project_id":"p1","name":"Edge the beds"})")});

    RecordDetailController &task = open("supervisor", "tasks", "t1");
    ASSERT_TRUE(task.found());
    EXPECT_EQ(task.title(), "Lay turf and roll it");
    EXPECT_EQ(valueOf(task.details(), "name"), "Lay turf and roll it");
    EXPECT_EQ(valueOf(task.details(), "unit"), "m2") << "what the change left alone";
    EXPECT_TRUE(task.pending());
    EXPECT_TRUE(task.canEdit());
    EXPECT_FALSE(task.showsDelete());
    // The spy has to exist before editRecord(), as it records just the signals emitted after its
    // creation.
    QSignalSpy requests(&task, &RecordDetailController::editorRequested);
    task.editRecord();
    ASSERT_EQ(requests.count(), 1);
    // First emission, first argument.
    const Record row = requests.at(0).at(0).value<EditorDestination>().rowObject();
    EXPECT_EQ(row.value("name"), "Lay turf and roll it");
    // The editor's row takes its "updated_at" from the change's "expected_updated_at", so further
    // editing goes on from the version that the change was based on.
    EXPECT_EQ(row.value("updated_at"), "2025-03-02T00:00:00Z");

    // Work without a server record is addressed as "local:" followed by the submission's id.
    RecordDetailController &created = open("supervisor", "tasks", "local:new-task");
    ASSERT_TRUE(created.found());
    EXPECT_TRUE(created.pending());
    EXPECT_FALSE(created.canEdit());
    EXPECT_FALSE(created.showsDelete());

    // Confirmed: the page reads the synced record again.
    QList<LocalSubmission> confirmed = workspace->submissions();
    // Edits a copy of the list, which takes effect when it is handed back to the workspace below.
    for (LocalSubmission &s : confirmed)
        s.state = SubmissionState::confirmed;
    WorkspaceTestAccess::setSubmissions(*workspace, confirmed);
    // Confirmed submissions no longer cover the record, so the title returns to the synced "Lay
    // turf" and deletion is offered again.
    RecordDetailController &synced = open("supervisor", "tasks", "t1");
    EXPECT_EQ(synced.title(), "Lay turf");
    EXPECT_FALSE(synced.pending());
    EXPECT_TRUE(synced.showsDelete());
}

TEST_F(RecordDetailTest, InspectionResultsLedgerAndAuditRows)
{
    // Items match the inspection by text (12 and "12") and follow the selected site.
    RecordDetailController &inspection = open("viewer", "inspections", "12");
    // Three results while no site is selected; choosing p1 below removes ii3.
    EXPECT_EQ(keys(inspection.inspectionResults()), QStringList({"ii1", "ii2", "ii3"}));
    const DetailRow second = inspection.inspectionResults()->rows().at(1);
    EXPECT_EQ(second.title, "Irrigation tested");
    EXPECT_EQ(second.status, "Pass");
    EXPECT_EQ(second.note, "");
    // The page is not opened again: the same controller must answer with the narrower list.
    workspace->selectSite("p1");
    EXPECT_EQ(keys(inspection.inspectionResults()), QStringList({"ii1", "ii2"}));

    // The ledger is not limited to the selected site.
    RecordDetailController &material = open("viewer", "materials", "m1");
    // The viewer's workspace is kept from the inspection above, with p1 still selected, so this
    // also checks that the selection leaves the ledger whole.
    ASSERT_EQ(material.materialLedger()->count(), 2);
    const DetailRow receipt = material.materialLedger()->rows().at(0);
    const DetailRow consumption = material.materialLedger()->rows().at(1);
    EXPECT_EQ(receipt.rowId, "mt1");
    // The title joins the kind of entry with quantity and unit. Decimals appear where there are
    // some: 2.5 here, plain 20 in the next row.
    EXPECT_EQ(receipt.title, "Receipt · 2.5 m3");
    EXPECT_EQ(receipt.value, "2 Mar 2025");
    EXPECT_EQ(receipt.status, "");
    EXPECT_EQ(consumption.title, "Consumption · 20 m3");
    EXPECT_EQ(consumption.status, "Reversed");

    RecordDetailController &entry = open("admin", "timesheets", "ts3");
    ASSERT_EQ(entry.auditHistory()->count(), 1);
    EXPECT_EQ(entry.auditHistory()->rows().first().title, "Created · Admin Member");
    // The audit row keeps the stored time stamp as it is, whereas a ledger row shows a readable
    // day.
    EXPECT_EQ(entry.auditHistory()->rows().first().value, "2025-03-05T01:00:00Z");
    // An administrator may read the audit history, so the empty list means that this record has no
    // entries, not that the role is barred.
    EXPECT_EQ(open("admin", "timesheets", "ts5").auditHistory()->count(), 0);
}

// Attendance, work completed and the draft note of a diary, by reader.
TEST_F(RecordDetailTest, DiarySections)
{
    RecordDetailController &diary = open("supervisor", "diaries", "d1");
    ASSERT_EQ(diary.attendanceRows()->count(), 2);
    EXPECT_EQ(diary.attendanceRows()->rows().at(0).title, "Jordan Blake");
    // Hours are the span less the unpaid break: 07:00 to 15:30 is 8.5 h, less 30 min gives 8 h.
    // The next row spans 8 h and gives 7.5 h.
    EXPECT_EQ(diary.attendanceRows()->rows().at(0).value, "07:00–15:30 · 30 min unpaid · 8 h");
    EXPECT_EQ(diary.attendanceRows()->rows().at(1).value, "06:30–14:30 · 30 min unpaid · 7.5 h");

    ASSERT_EQ(diary.workCompletedRows()->count(), 3);
    const DetailRow first = diary.workCompletedRows()->rows().at(0);
    const DetailRow missingTask = diary.workCompletedRows()->rows().at(1);
    EXPECT_EQ(first.title, "Lay turf");
    EXPECT_EQ(first.value, "2.5 m2 · 3 h allocated");
    EXPECT_EQ(first.note, "North bank");
    // A work row whose task cannot be found keeps its place in the list, so row positions still
    // match the diary's activities.
    EXPECT_EQ(missingTask.title, "Unavailable");
    EXPECT_EQ(missingTask.value, "4 · 1 h allocated"); // no unit: no stray space
    EXPECT_TRUE(missingTask.flag); // empty notes: the placeholder text
    EXPECT_FALSE(diary.showsWorkPlaceholder());
    EXPECT_TRUE(diary.showsDraftNote());

    // Catches both calls below, the first with an activity and the second without one.
    QSignalSpy editor(&diary, &RecordDetailController::editorRequested);
    diary.openActivity(1);
    diary.editRecord();
    ASSERT_EQ(editor.size(), 2);
    const auto activity = editor[0][0].value<EditorDestination>();
    EXPECT_EQ(activity.entity, "diaries");
    EXPECT_EQ(activity.diaryActivity, 1);
    // The activity is not part of the identity: it is the same string as for the diary alone.
    EXPECT_EQ(activity.identity(), "diariesd1");
    // No change is waiting for this diary, so the editor receives the record just as the page
    // holds it.
    EXPECT_EQ(activity.rowObject(), diary.record());
    EXPECT_FALSE(activity.project.has_value());
    EXPECT_FALSE(editor[1][0].value<EditorDestination>().diaryActivity.has_value());

    // Role, placeholder expected, draft note expected. In a diary without work the placeholder
    // depends on the role, and the draft note is offered to neither.
    const std::tuple<const char *, bool, bool> emptyDiary[] = {{"supervisor", true, false}, {"viewer", false, false}};
    for (const auto &[role, placeholder, draft] : emptyDiary) {
        SCOPED_TRACE(role);
        RecordDetailController &other = open(role, "diaries", "d2");
        EXPECT_EQ(other.attendanceRows()->count(), 0);
        EXPECT_EQ(other.workCompletedRows()->count(), 0);
        EXPECT_EQ(other.showsWorkPlaceholder(), placeholder);
        EXPECT_EQ(other.showsDraftNote(), draft);
    }
}

// The function is static, so the test needs no open page or sign-in.
TEST_F(RecordDetailTest, ReversalReasonNeedsFiveCharactersAfterTrimming)
{
    // Length is counted in characters as a reader sees them, after trimming both ends. "  abcd  "
    // leaves 4 and fails; "abcde  " leaves 5 and passes. An "e" with a combining accent counts
    // once, so four of them fail despite their eight code points. Five plant symbols pass as five,
    // though each takes two UTF-16 units. The last case trims to "ab c", where the inner space
    // counts, giving 4.
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("  abcd  "), false},
        {QStringLiteral("abcde  "), true},
        {QStringLiteral("e\u0301e\u0301e\u0301e\u0301"), false}, // four accented letters, eight code points
        {QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301"), true},
        {QStringLiteral("\U0001F33F\U0001F33F\U0001F33F\U0001F33F\U0001F33F"), true},
        {QStringLiteral("\n\t ab c \n"), false},
    };
    for (const auto &[reason, accepted] : cases)
        EXPECT_EQ(RecordDetailController::reasonAccepted(reason), accepted) << reason.toStdString();
}

TEST_F(RecordDetailTest, ApproveSendsIdAndStampAndTheNewStateArrives)
{
    RecordDetailController &entry = open("supervisor", "timesheets", "ts3");
    ASSERT_TRUE(entry.approveEnabled());
    // Runs the action to its end, so the checks below see the settled state.
    runTask(entry.performRecordAction("approve"));
    EXPECT_EQ(entry.error(), "");
    EXPECT_FALSE(entry.busy());
    const QList<standin::LoggedRequest> posts = requestsTo("/api/data");
    ASSERT_EQ(posts.size(), 1);
    // Compared byte for byte, so key order and spacing are part of the expectation.
    EXPECT_EQ(posts[0].body,
              R"({"action":"approve","entity":"timesheets","record":{"expected_updated_at":"2025-03-05T01:00:00Z","id":"ts3"}})");
    EXPECT_EQ(posts[0].header("X-Company-ID"), company.toUtf8());
    // The ticket can still be read after success and gives the key that was sent.
    EXPECT_EQ(posts[0].header("Idempotency-Key"), entry.ticket("approve").key.toUtf8());
    // The new status shows on the page that is already open, and with it the approve section goes
    // away.
    EXPECT_EQ(entry.status(), "Approved");
    EXPECT_FALSE(entry.showsApprove());
}

// A refused action shows the service's words; the unchanged retry carries the
// same key and its success clears the error line.
TEST_F(RecordDetailTest, ConflictIsShownAndRetriedWithTheSameKey)
{
    RecordDetailController &entry = open("manager", "material_transactions", "mt1");
    // The trailing spaces are deliberate: trimming serves the length check, while the text is sent
    // and kept as typed.
    entry.setReason(QStringLiteral("Wrong delivery  "));
    // Answers the next post alone; the second attempt below reaches the service's ordinary
    // handling.
    service->scriptReply("/api/data", {.status = 409,
                                       .body = R"({"error":"This record changed on the server. Refresh and try again."})",
                                       .contentType = "application/json"});
    runTask(entry.performRecordAction("reverse"));
    EXPECT_EQ(entry.error(), "This record changed on the server. Refresh and try again.");
    // A refusal must leave the section in place, or the member could not try again.
    EXPECT_TRUE(entry.showsReversal());
    runTask(entry.performRecordAction("reverse"));
    EXPECT_EQ(entry.error(), "");

    const QList<standin::LoggedRequest> posts = requestsTo("/api/data");
    ASSERT_EQ(posts.size(), 2);
    // Nothing changed between the attempts, so the service can recognise the second as the same
    // action.
    EXPECT_EQ(posts[0].header("Idempotency-Key"), posts[1].header("Idempotency-Key"));
    EXPECT_EQ(posts[1].body, R"({"action":"reverse","entity":"material_transactions","record":{"expected_updated_at":)"
                             R"("2025-03-02T03:00:00Z","id":"mt1","reason":"Wrong delivery  "}})");
    EXPECT_FALSE(entry.showsReversal());
    EXPECT_EQ(entry.reason(), "Wrong delivery  ");

    // Read from the service's store, which proves that the reversal happened there and was logged.
    const QJsonArray audit = service->records(company, "audit");
    ASSERT_FALSE(audit.isEmpty());
    EXPECT_EQ(audit.last().toObject().value("action").toString(), "Reversed");
    EXPECT_EQ(audit.last().toObject().value("record_id").toString(), "mt1");
}

// Approving and then deleting an unchanged record are two actions: two keys,
// so the service never answers the delete with the approval it kept.
TEST_F(RecordDetailTest, EachActionHasItsOwnKey)
{
    // A supervisor may both approve and delete this entry, so one page can try the two actions in
    // turn.
    RecordDetailController &entry = open("supervisor", "timesheets", "ts5");
    // The refused approval leaves the record as it was, so the two posts concern the same version
    // and differ in their action.
    service->scriptReply("/api/data", {.status = 503, .body = R"({"error":"Busy."})", .contentType = "application/json"});
    runTask(entry.performRecordAction("approve"));
    EXPECT_EQ(entry.error(), "Busy.");
    QSignalSpy dismissed(&entry, &RecordDetailController::dismissRequested);
    runTask(entry.performRecordAction("delete"));
    EXPECT_EQ(entry.error(), "");
    // A successful delete asks for the page to be closed; the failed approval did not.
    EXPECT_EQ(dismissed.size(), 1);

    const QList<standin::LoggedRequest> posts = requestsTo("/api/data");
    ASSERT_EQ(posts.size(), 2);
    EXPECT_NE(posts[0].header("Idempotency-Key"), posts[1].header("Idempotency-Key"));
    // Four entries remain after the deletion. The number depends on the fixture's data and changes
    // when a time entry is added there.
    EXPECT_EQ(service->records(company, "timesheets").size(), 4);
}

// A delete whose answer was lost is repeated with the same key; the service
// replays its first answer and the page closes.
TEST_F(RecordDetailTest, DeleteWithLostAnswerIsReplayed)
{
    RecordDetailController &defect = open("admin", "defects", "x1");
    QSignalSpy dismissed(&defect, &RecordDetailController::dismissRequested);
    // With afterService the service carries out the deletion first and its answer is then replaced
    // by the 502.
    service->scriptReply("/api/data", {.status = 502, .body = R"({"error":"Gateway timeout."})",
                                       .contentType = "application/json", .afterService = true});
    runTask(defect.performRecordAction("delete"));
    EXPECT_EQ(defect.error(), "Gateway timeout.");
    // The page cannot tell whether the deletion took place, so it stays open with the error and
    // can be tried again.
    EXPECT_EQ(dismissed.size(), 0);
    runTask(defect.performRecordAction("delete"));
    EXPECT_EQ(dismissed.size(), 1);

    const QList<standin::LoggedRequest> posts = requestsTo("/api/data");
    ASSERT_EQ(posts.size(), 2);
    // A record without "updated_at" sends null.
    EXPECT_EQ(posts[0].body,
              R"({"action":"delete","entity":"defects","record":{"expected_updated_at":null,"id":"x1"}})");
    // The equal keys are what let the service replay its answer; a new key would present the
    // second post as a fresh deletion.
    EXPECT_EQ(posts[0].header("Idempotency-Key"), posts[1].header("Idempotency-Key"));
    EXPECT_FALSE(defect.found());
}

// Goes through the places where an action can be stopped: on the device without a connection, by
// the service because of the role, on the device because of the role, and by the service because
// of an outdated version.
TEST_F(RecordDetailTest, ActionsNeedTheConnectionAndTheServiceChecksRoles)
{
    RecordDetailController &entry = open("supervisor", "timesheets", "ts1");
    WorkspaceTestAccess::setOnline(*workspace, false);
    EXPECT_FALSE(entry.approveEnabled());
    EXPECT_FALSE(entry.deleteEnabled());
    // Called directly, past the disabled button, to show that the action itself checks the
    // connection.
    runTask(entry.performRecordAction("approve"));
    EXPECT_EQ(entry.error(), "This action requires a connection. Your field work is retained.");
    // The refusal offline happens before a request is made.
    EXPECT_TRUE(requestsTo("/api/data").isEmpty());
    // The parts below need the service's answers, and this workspace is reused for the same role.
    WorkspaceTestAccess::setOnline(*workspace, true);

    // The service refuses a reversal by a role the page would not offer it to.
    RecordDetailController &transaction = open("supervisor", "material_transactions", "mt1");
    // Long enough for the length rule, so the refusal below is about the role.
    transaction.setReason(QStringLiteral("Counted twice"));
    runTask(transaction.performRecordAction("reverse"));
    EXPECT_EQ(transaction.error(), "Only administrators and managers can reverse material entries.");
    // Sites belong to administrators and managers: a deletion is refused
    // before anything is sent.
    RecordDetailController &site = open("supervisor", "projects", "p1");
    service->clearRequests();
    runTask(site.performRecordAction("delete"));
    EXPECT_EQ(site.error(), "Your role cannot change records.");
    EXPECT_TRUE(requestsTo("/api/data").isEmpty());

    // The service refuses a change made on an older version of the record.
    RecordDetailController &stale = open("supervisor", "timesheets", "ts5");
    // A copy. JSON objects and arrays are values in Qt, so the change has to be written back at
    // each level: entry into array, array into data, data into workspace.
    QJsonObject data = workspace->data();
    QJsonArray entries = data.value("timesheets").toArray();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Hides the outer `entry`, whose controller was destroyed by the later open() calls.
        QJsonObject entry = entries[i].toObject();
        if (entry.value("id") == "ts5")
            entry.insert("updated_at", "2025-03-01T00:00:00Z");
        entries[i] = entry;
    }
    data.insert("timesheets", entries);
    // Just the workspace's copy becomes older. The service keeps its own stamp, so the one sent
    // with the approval no longer matches.
    WorkspaceTestAccess::setData(*workspace, data);
    runTask(stale.performRecordAction("approve"));
    EXPECT_EQ(stale.error(), "This record changed on the server. Refresh and try again.");
}

TEST_F(RecordDetailTest, SafetyDocumentsAreFetchedWithEncodedQueries)
{
    RecordDetailController &diary = open("viewer", "diaries", "d1");
    // Needs just a review, no controller or workspace, so the end of the test can feed it one
    // built by hand.
    DiarySafetyContent content;
    content.setReview(diary.safetyReview());
    ASSERT_EQ(content.swms()->count(), 1);
    EXPECT_EQ(content.swms()->rows().first().title, "Mulching and edging · v3");
    EXPECT_EQ(content.swms()->rows().first().value,
              "4 acknowledgements when linked. This is not a check of this diary’s crew.");
    EXPECT_FALSE(content.showsNoSwms());
    EXPECT_FALSE(content.showsNoJsa());
    EXPECT_EQ(content.attachmentLabel(), "JSA PDF · jsa-d1.pdf");
    EXPECT_EQ(content.steps()->rows().first().title, "1. Unload mulch");
    EXPECT_EQ(content.notes()->count(), 2);

    // Query name, value, expected request target and expected error, where an empty error means
    // success. The first value comes from the row's note, which holds the document's reference:
    // its slash becomes %2F, its space %20 and its ampersand %26. A bare ampersand would end the
    // value and begin a second parameter.
    const std::tuple<const char *, QString, const char *, const char *> cases[] = {
        {"ref", content.swms()->rows().first().note, "/api/diary-safety?ref=swms%2Fmulch%20v3%26co", ""},
        {"attachment", content.attachmentId(), "/api/diary-safety?attachment=att-7", ""},
        {"attachment", QStringLiteral("att-8"), "/api/diary-safety?attachment=att-8",
         "This safety document is not available."},
    };
    for (const auto &[name, value, target, error] : cases) {
        SCOPED_TRACE(target);
        service->clearRequests();
        // A new object for each case, so that no error or preview carries over from the one
        // before.
        DiarySafetyDocument document;
        document.setReader(diary.safetyReader());
        // Set by property name, as QML does. A misspelt name would not fail to compile; Qt would
        // add a dynamic property and the real one would stay unset.
        document.setProperty("queryName", QString::fromLatin1(name));
        document.setProperty("queryValue", value);
        document.setProperty("filename", QStringLiteral("jsa.pdf"));
        runTask(document.load());
        EXPECT_FALSE(document.loading());
        EXPECT_EQ(document.error(), error);
        // A preview appears exactly when there is no error.
        EXPECT_EQ(document.previewing(), QString::fromLatin1(error).isEmpty());
        if (document.previewing()) {
            // PDF files begin with these four characters, so the bytes are the document and not an
            // error body.
            EXPECT_TRUE(document.preview().data.startsWith("%PDF"));
        }
        const QList<standin::LoggedRequest> requests = requestsTo("/api/diary-safety");
        // One request per load, for the missing document too.
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].target, target);
        EXPECT_EQ(requests[0].header("X-Company-ID"), company.toUtf8());
    }

    // The review may also be stored as JSON text; an empty one shows both notices.
    const QJsonObject stored{{"safety_review_json", R"({"swms":[],"briefing":"  "})"}};
    // Replaces the earlier review in the same object, so the notices must follow the new content.
    content.setReview(safetyReview(stored));
    EXPECT_TRUE(content.showsNoSwms());
    EXPECT_TRUE(content.showsNoJsa());
    // A briefing of two spaces still gets its row: the label, its own space and then the two
    // stored ones.
    EXPECT_EQ(content.notes()->rows().first().title, "Briefing:   ");
}

// While an action is in flight the buttons are off; an action whose workspace
// signs out meanwhile ends without touching the page.
TEST_F(RecordDetailTest, InFlightActionDisablesButtonsAndEndsQuietlyWhenStale)
{
    RecordDetailController &entry = open("admin", "timesheets", "ts5");
    // Long enough to be accepted, so its length cannot be the reason why reversing is off below.
    entry.setReason(QStringLiteral("irrelevant here"));
    // Holds back the service's answer until the test opens it, which leaves time to look at the
    // page in between.
    auto gate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply("/api/data", {.gate = gate});
    // Starts the action and returns at once; runTask() would wait for an answer that the closed
    // gate withholds.
    entry.approve();
    // The request has reached the service and is held there, so the action is certainly in flight.
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    EXPECT_TRUE(entry.busy());
    EXPECT_FALSE(entry.approveEnabled());
    EXPECT_FALSE(entry.deleteEnabled());
    EXPECT_FALSE(entry.reverseEnabled());

    // The order matters: sign-out completes while the answer is held, so the answer finds a
    // workspace that has no member any more.
    runTask(workspace->signOut());
    gate->open();
    // The action still has to end and clear its busy state, even though its result is dropped.
    EXPECT_TRUE(waitUntil([&] { return !entry.busy(); }));
    // No error line, because the outcome no longer concerns whoever looks at the page.
    EXPECT_EQ(entry.error(), "");
    EXPECT_FALSE(entry.found());
}

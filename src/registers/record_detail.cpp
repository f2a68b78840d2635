/*
 * Derives what one record's page shows and runs approval, reversal and deletion on it. A change of
 * entity, id or workspace leads to recompute, which reads the record and its module again and
 * refills the row model of each section. The row builders follow m_record and m_workspace without
 * a test of their own and rely on recompute calling them only when found() holds. Each action
 * repeats its visibility and enabled tests before performRecordAction builds the payload, saves it
 * and reports the outcome.
 */
#include "record_detail.h"

#include "diary_safety_summary.h"
#include "workspace/field_access.h"

#include "foundation/model/dates.h"
#include "foundation/model/display_text.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/transport/api_client.h"
#include "foundation/transport/query.h"
#include "workspace/workspace.h"

#include <QTextBoundaryFinder>

namespace {

const QString projectsModule = QStringLiteral("projects");
const QString timesheetsModule = QStringLiteral("timesheets");
const QString diariesModule = QStringLiteral("diaries");
const QString transactionsModule = QStringLiteral("material_transactions");
// Serves twice: as the budget_status value that is looked for and as the text shown in place of a
// figure.
const QString notConfigured = QStringLiteral("Not configured");

// The fields whose figure detailRows replaces when the budget is not configured. The remaining
// budget is not among them, as positionRows deals with it.
bool isBudgetKey(const QString &key)
{
    return key == QLatin1String("budget") || key == QLatin1String("labour_budget")
           || key == QLatin1String("material_budget");
}

// Tells where a module's worker event is kept: in the records of dataset whose linkKey field holds
// the id of the record on the page. The title labels the resulting row.
struct WorkerEventSource {
    const char *module;
    const char *dataset;
    const char *linkKey;
    const char *title;
};

// A module without an entry here gets no worker row. detailRows counts on each module appearing
// once.
constexpr WorkerEventSource workerEventSources[] = {
    {"defects", "worker_issue_events", "defect_id", "Submitted by"},
    {"timesheets", "worker_timesheet_events", "timesheet_id", "Submitted by"},
    {"tasks", "worker_task_events", "task_id", "Started by"},
};

// A record field and the label it is shown under. The labels contain characters outside ASCII,
// such as "·", and so are read with fromUtf8, while the keys are plain enough for fromLatin1.
struct PositionPair {
    const char *key;
    const char *label;
};

// The order here is the order on the page. A record shows just the keys it carries, so one table
// serves several modules.
constexpr PositionPair basePairs[] = {
    {"progress", "Completion · %"},
    {"actual_hours", "Actual labour · h"},
    {"labour_hours", "Recorded labour · h"},
    {"crew_count", "Crew count"},
    {"completed_quantity", "Installed quantity"},
    {"percent", "Quantity complete · %"},
    {"work_hours", "Actual attendance · h"},
    {"standard_hours", "Standard hours"},
    {"overtime_hours", "Overtime hours"},
    {"delivered", "Received quantity"},
    {"consumed", "Consumed quantity"},
    {"balance", "Available quantity"},
    {"survival", "Original-cohort survival · %"},
};

// These follow basePairs on the page and pass the same two tests, presence in the record and not
// being hidden.
constexpr PositionPair costPairs[] = {
    {"actual_cost", "Actual cost · AUD"},
    {"labour_cost", "Labour cost · AUD"},
    {"material_cost", "Material cost · AUD"},
    {"remaining_budget", "Remaining budget · AUD"},
    {"cost", "Cost · AUD"},
};

const QStringList photoEvidenceModules{
    QStringLiteral("tasks"), QStringLiteral("diaries"), QStringLiteral("inspections"), QStringLiteral("defects")};

} // namespace

RecordDetailController::RecordDetailController(QObject *parent)
    : WorkspaceScreen(parent)
    , m_details(new DetailRows(this))
    , m_position(new DetailRows(this))
    , m_inspection(new DetailRows(this))
    , m_ledger(new DetailRows(this))
    , m_attendance(new DetailRows(this))
    , m_work(new DetailRows(this))
    , m_audit(new DetailRows(this))
    , m_safetyReader(new DiarySafetyReader(
          [self = QPointer<RecordDetailController>(this)](QString name, QString value) -> QCoro::Task<QByteArray> {
              // self turns null when the controller is destroyed, so a late call ends as a
              // cancellation and does not reach a dead object. The lambda has no co_await and is
              // an ordinary function, so this throw leaves the call itself and is not stored in a
              // task.
              if (!self)
                  throw CancelledError();
              return self->readSafetyFile(std::move(name), std::move(value));
          },
          this))
{
    // The enabled properties read busy() and done(), so a change of either has to be passed on to
    // their own signal.
    for (auto signal : {&ScreenController::busyChanged, &ScreenController::doneChanged})
        connect(this, signal, this, &RecordDetailController::enablementChanged);
}

RecordDetailController::~RecordDetailController() = default;

void RecordDetailController::followWorkspace(Workspace *workspace)
{
    // The derived state reads the member's rights and the online flag as well as the records, so a
    // change of user or connection refreshes it too.
    refreshOn(workspace, {&Workspace::recordsChanged, &Workspace::userChanged, &Workspace::onlineChanged,
                          &Workspace::offlineNowChanged});
}

void RecordDetailController::refreshFromWorkspace()
{
    recompute();
}

void RecordDetailController::setEntity(const QString &entity)
{
    if (entity == m_entity)
        return;
    m_entity = entity;
    emit entityChanged();
    // Each setter recomputes at once. Between setting a new entity and its id, the state is
    // derived from the new entity and the old id.
    recompute();
}

void RecordDetailController::setRecordId(const QString &id)
{
    if (id == m_id)
        return;
    m_id = id;
    emit recordIdChanged();
    recompute();
}

// --- Derivation ------------------------------------------------------------

void RecordDetailController::recompute()
{
    // Cleared first, so that without a workspace nothing of the previous record remains.
    m_record.reset();
    m_moduleFound = false;
    m_singular.clear();
    std::optional<ModuleSpec> module;
    if (m_workspace) {
        m_record = m_workspace->recordAsSaved(m_entity, m_id);
        module = m_workspace->schema().module(m_entity);
    }
    m_moduleFound = module.has_value();
    if (module)
        m_singular = module->singular;

    // Work that exists only on this device is not edited here; a server
    // record with a change waiting on this device opens with that change.
    const bool deviceOnly = pending() && m_id.startsWith(QLatin1String("local:"));
    // The order of the tests matters: module has a value only if m_workspace was set, and m_record
    // has to be present before its diary_id is read. A timesheet with an empty diary_id can be
    // edited and one that carries a diary's id cannot; material transactions cannot be edited here
    // at all.
    m_canEdit = module && m_record && !deviceOnly && m_workspace->canWriteModule(m_entity)
                && m_entity != transactionsModule
                && (m_entity != timesheetsModule || fieldText(*m_record, QStringLiteral("diary_id")).isEmpty());

    // The predicates used from here on read the record, the module flag and m_singular, so those
    // have to be in place already.
    const bool shown = found();
    // Every model is set on every pass: a section that does not apply gets an empty list, which
    // removes the rows of the record shown before. A site gets neither details nor position rows.
    m_details->setRows(shown && !site() ? detailRows(*module) : QList<DetailRow>());
    m_position->setRows(shown && !site() ? positionRows() : QList<DetailRow>());
    m_inspection->setRows(shown && showsInspectionResults() ? inspectionRows() : QList<DetailRow>());
    m_ledger->setRows(shown && showsLedger() ? ledgerRows() : QList<DetailRow>());
    m_attendance->setRows(shown && showsDiary() ? attendance() : QList<DetailRow>());
    // workCompleted writes the count only when the diary section is shown, so it has to be zeroed
    // for the other cases.
    m_activityCount = 0;
    m_work->setRows(shown && showsDiary() ? workCompleted(&m_activityCount) : QList<DetailRow>());
    m_audit->setRows(shown && showsAudit() ? auditRows() : QList<DetailRow>());

    // Emitted last, so that a binding reading back during the signal finds the rows, the count and
    // the edit right all belonging to the same record.
    emit derivedChanged();
    emit enablementChanged();
}

QString RecordDetailController::navigationTitle() const
{
    if (!found())
        return QString();
    return site() ? QStringLiteral("Site") : m_singular;
}

QString RecordDetailController::title() const
{
    return m_record ? recordTitle(*m_record) : QString();
}

QString RecordDetailController::status() const
{
    return m_record ? fieldText(*m_record, QStringLiteral("status")) : QString();
}

bool RecordDetailController::demo() const
{
    return m_record && fieldNumber(*m_record, QStringLiteral("demo")) == 1;
}

bool RecordDetailController::pending() const
{
    if (!m_record)
        return false;
    // Only a JSON true counts; a missing marker or a number 1 does not make the record pending.
    const JSONValue marker = m_record->value(QLatin1String("_pending"));
    return marker.isBool() && marker.toBool();
}

bool RecordDetailController::site() const
{
    return m_entity == projectsModule;
}

bool RecordDetailController::online() const
{
    return m_workspace && m_workspace->online();
}

bool RecordDetailController::adminOrManager() const
{
    return m_workspace && isAdminOrManager(*m_workspace);
}

bool RecordDetailController::showsSafetyRecord() const
{
    return found() && m_entity == QLatin1String("safety_records");
}

bool RecordDetailController::showsDiary() const
{
    return found() && m_entity == diariesModule;
}

bool RecordDetailController::showsInspectionResults() const
{
    return found() && m_entity == QLatin1String("inspections");
}

bool RecordDetailController::showsLedger() const
{
    return found() && m_entity == QLatin1String("materials");
}

bool RecordDetailController::showsPhotoEvidence() const
{
    return found() && photoEvidenceModules.contains(m_entity);
}

QString RecordDetailController::sourceDiaryId() const
{
    if (!found() || m_entity != timesheetsModule)
        return QString();
    return fieldText(*m_record, QStringLiteral("diary_id"));
}

bool RecordDetailController::showsApprove() const
{
    return found() && m_entity == timesheetsModule && status() == QLatin1String("Pending") && m_workspace->canWrite();
}

bool RecordDetailController::showsReversal() const
{
    // Write access alone opens an approval, but a reversal also needs the admin or manager role.
    // The test of reversed keeps an entry already reversed from being offered for it again.
    return found() && m_entity == transactionsModule && adminOrManager() && m_workspace->canWrite()
           && fieldNumber(*m_record, QStringLiteral("reversed")) == 0;
}

bool RecordDetailController::showsDelete() const
{
    // Stricter than editing: a server record with a change still waiting on this device can be
    // edited but not deleted, and a site cannot be deleted from this page.
    return m_canEdit && !site() && !pending();
}

bool RecordDetailController::showsAudit() const
{
    return found() && adminOrManager() && !site();
}

bool RecordDetailController::showsWorkPlaceholder() const
{
    // Requires m_canEdit, so a member who cannot edit the diary does not get the placeholder for
    // an empty work list.
    return showsDiary() && m_activityCount == 0 && m_canEdit;
}

bool RecordDetailController::showsDraftNote() const
{
    return showsDiary() && status() == QLatin1String("Draft");
}

QString RecordDetailController::deleteTitle() const
{
    // A module whose singular is "Task" gives "Delete this task?"; without a known module the
    // question falls back to "Delete this record?".
    const QString noun = m_moduleFound ? m_singular.toLower() : QStringLiteral("record");
    return QStringLiteral("Delete this ") + noun + QLatin1Char('?');
}

QJsonObject RecordDetailController::safetyReview() const
{
    // The leading :: selects the free function. Without it the name would find this member, which
    // takes no argument.
    return showsDiary() ? ::safetyReview(*m_record) : QJsonObject();
}

bool RecordDetailController::approveEnabled() const
{
    return !busy() && !done(QStringLiteral("approve")) && online();
}

bool RecordDetailController::deleteEnabled() const
{
    return !busy() && !done(QStringLiteral("delete")) && online();
}

bool RecordDetailController::reverseEnabled() const
{
    return !busy() && !done(QStringLiteral("reverse")) && reasonAccepted(m_reason);
}

QVariant RecordDetailController::actionValues(const QString &action) const
{
    // Each action counts the record it acts on; a reversal its reason too.
    // The sheets and confirmations the page opens are no part of it.
    QVariantList values{m_entity, m_id};
    if (action == QLatin1String("reverse"))
        values.append(m_reason);
    return values;
}

// Counts characters as a reader sees them, not UTF-16 units, so an accented letter or an emoji
// made of several units counts once. Spaces at either end do not help: "  abcd " is trimmed to
// four characters and refused, while "abcde" passes. The walk stops at the fifth character, and an
// empty reason is refused because there is no boundary to move to.
bool RecordDetailController::reasonAccepted(const QString &reason)
{
    const QString trimmed = reason.trimmed();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    int count = 0;
    while (graphemes.toNextBoundary() != -1) {
        if (++count >= 5)
            return true;
    }
    return false;
}

// Puts the worker row first, if there is one, and then the module's fields in the order its
// specification lists them.
QList<DetailRow> RecordDetailController::detailRows(const ModuleSpec &module) const
{
    const Record &record = *m_record;
    QList<DetailRow> rows;
    for (const WorkerEventSource &source : workerEventSources) {
        if (m_entity != QLatin1String(source.module))
            continue;
        const QString dataset = QString::fromLatin1(source.dataset);
        // Only the first matching event gives a row, as the break ends this inner loop. Its fixed
        // index of 0 holds because no field row has been added yet.
        for (const Record &event : m_workspace->recordsWhere(dataset, false, QString::fromLatin1(source.linkKey), m_id)) {
            rows.append(DetailRow{QStringLiteral("workerEvent"), QString::fromUtf8(source.title),
                                  joinShown({fieldText(event, QStringLiteral("worker_name")),
                                             fieldText(event, QStringLiteral("organisation"))}),
                                  {}, {}, false, 0});
            break;
        }
    }

    const QSet<QString> hidden = hiddenFieldKeys(*m_workspace, m_entity);
    // With this set, a budget stored as 0 reads "Not configured" and is not mistaken for a real
    // figure.
    const bool budgetUnset = fieldText(record, QStringLiteral("budget_status")) == notConfigured;
    for (const FieldSpec &field : module.fields) {
        // A field missing from the record is left out altogether, whereas one that is present but
        // empty still gets a row.
        if (hidden.contains(field.key) || !record.contains(field.key))
            continue;
        DetailRow row;
        row.rowId = field.key;
        row.title = field.label;
        // Taken before the append, so it is the row's own position, counting the worker row when
        // there is one.
        row.index = int(rows.size());
        if (field.type && *field.type == QLatin1String("textarea")) {
            // Here flag marks long text, which is shown as stored and not through displayValue.
            // The same member has other meanings elsewhere: a reversed entry in ledgerRows and
            // missing notes in workCompleted.
            row.flag = true;
            row.value = fieldText(record, field.key);
            if (row.value.isEmpty())
                row.value = QStringLiteral("—");
        } else if (budgetUnset && isBudgetKey(field.key)) {
            row.value = notConfigured;
        } else {
            row.value = m_workspace->displayValue(field.key, record.value(field.key));
        }
        rows.append(row);
    }
    return rows;
}

QList<DetailRow> RecordDetailController::positionRows() const
{
    const Record &record = *m_record;
    const bool budgetUnset = fieldText(record, QStringLiteral("budget_status")) == notConfigured;
    const QSet<QString> hidden = hiddenFieldKeys(*m_workspace, m_entity);
    QList<DetailRow> rows;
    // Leaves out what the record lacks and what this member may not see. The hidden keys have to
    // be tested here as well as in detailRows, because both lists draw on the same record.
    const auto add = [&](const PositionPair &pair) {
        const QString key = QString::fromLatin1(pair.key);
        if (!record.contains(key) || hidden.contains(key))
            return;
        // Only the remaining budget gives way to the text; actual_cost and the other costs keep
        // their figures even when no budget is configured.
        const QString value = budgetUnset && key == QLatin1String("remaining_budget") ? notConfigured
                                                                                      : fieldText(record, key);
        // The values are matched to DetailRow by position, here and in the other builders, so a
        // change to the order of its members has to be followed in each of them. The size is read
        // before the append and gives the row's own index.
        rows.append(DetailRow{key, QString::fromUtf8(pair.label), value, {}, {}, false, int(rows.size())});
    };
    for (const PositionPair &pair : basePairs)
        add(pair);
    for (const PositionPair &pair : costPairs)
        add(pair);
    return rows;
}

QList<DetailRow> RecordDetailController::inspectionRows() const
{
    QList<DetailRow> rows;
    const QString linkKey = QStringLiteral("inspection_id");
    for (const Record &item : m_workspace->recordsWhere(QStringLiteral("inspection_items"), true, linkKey, m_id)) {
        // The third place stays empty: an inspection item has no value of its own, just its
        // comments and its result.
        rows.append(DetailRow{recordID(item), fieldText(item, QStringLiteral("label")), {},
                              fieldText(item, QStringLiteral("comments")), fieldText(item, QStringLiteral("result")),
                              false, int(rows.size())});
    }
    return rows;
}

QList<DetailRow> RecordDetailController::ledgerRows() const
{
    QList<DetailRow> rows;
    const QString linkKey = QStringLiteral("material_id");
    for (const Record &entry : m_workspace->recordsWhere(transactionsModule, false, linkKey, m_id)) {
        // Read once and used twice below, for the word "Reversed" and for the row's flag, so that
        // the two agree.
        const bool reversed = fieldNumber(entry, QStringLiteral("reversed")) == 1;
        // Quantity and unit are joined by a space first, giving for example "12 m", so that the
        // outer call treats them as a single part beside the type.
        rows.append(DetailRow{recordID(entry),
                              joinShown({fieldText(entry, QStringLiteral("type")),
                                         joinShown({fieldText(entry, QStringLiteral("quantity")), fieldText(entry, QStringLiteral("unit"))},
                                                   QStringLiteral(" "))}),
                              displayDate(fieldText(entry, QStringLiteral("date"))), {},
                              reversed ? QStringLiteral("Reversed") : QString(), reversed, int(rows.size())});
    }
    return rows;
}

QList<DetailRow> RecordDetailController::attendance() const
{
    QList<DetailRow> rows;
    for (const Record &entry : m_workspace->recordsWhere(timesheetsModule, false, QStringLiteral("diary_id"), m_id)) {
        // Start 07:00, finish 15:30, a break of 30 and 8 hours give "07:00–15:30 · 30 min unpaid ·
        // 8 h". The hours are the stored work_hours and are not worked out from the times.
        const QString line = fieldText(entry, QStringLiteral("start_time")) + QStringLiteral("–")
                             + fieldText(entry, QStringLiteral("finish_time")) + QStringLiteral(" · ")
                             + fieldText(entry, QStringLiteral("break_minutes")) + QStringLiteral(" min unpaid · ")
                             + fieldText(entry, QStringLiteral("work_hours")) + QStringLiteral(" h");
        rows.append(DetailRow{recordID(entry),
                              m_workspace->displayValue(QStringLiteral("employee_id"),
                                                        entry.value(QLatin1String("employee_id"))),
                              line, {}, {}, false, int(rows.size())});
    }
    return rows;
}

// Builds a row for each activity linked to the diary and reports their number through matches,
// which must not be null. recompute keeps that number for showsWorkPlaceholder.
QList<DetailRow> RecordDetailController::workCompleted(int *matches) const
{
    QList<DetailRow> rows;
    const QString linkKey = QStringLiteral("diary_id");
    for (const Record &activity : m_workspace->recordsWhere(QStringLiteral("activities"), false, linkKey, m_id)) {
        const JSONValue taskID = activity.value(QLatin1String("task_id"));
        // The unit is taken from the linked task. When no such task is found the unit is empty and
        // the activity still gets its row.
        const std::optional<Record> task = m_workspace->record(QStringLiteral("tasks"), json::text(taskID));
        const QString unit = task ? fieldText(*task, QStringLiteral("unit")) : QString();
        const QString notes = fieldText(activity, QStringLiteral("notes"));
        DetailRow row;
        row.index = int(rows.size());
        row.rowId = recordID(activity);
        // An activity without an id is identified by its position instead, "2" for the third row,
        // so index has to be set before this.
        if (row.rowId.isEmpty())
            row.rowId = QString::number(row.index);
        row.title = m_workspace->displayValue(QStringLiteral("task_id"), taskID);
        row.value = joinShown({joinShown({fieldText(activity, QStringLiteral("quantity")), unit}, QStringLiteral(" ")),
                               phraseShown({}, fieldText(activity, QStringLiteral("hours")), QStringLiteral(" h allocated"))});
        row.note = notes;
        row.flag = notes.isEmpty();
        rows.append(row);
    }
    *matches = int(rows.size());
    return rows;
}

QList<DetailRow> RecordDetailController::auditRows() const
{
    QList<DetailRow> rows;
    const QString linkKey = QStringLiteral("record_id");
    for (const Record &entry : m_workspace->recordsWhere(QStringLiteral("audit"), false, linkKey, m_id)) {
        // The time appears as it is stored, not through displayDate as in the ledger.
        rows.append(DetailRow{recordID(entry),
                              joinShown({fieldText(entry, QStringLiteral("action")), fieldText(entry, QStringLiteral("user_name"))}),
                              fieldText(entry, QStringLiteral("created_at")), {}, {}, false, int(rows.size())});
    }
    return rows;
}

// --- Page state ----------------------------------------------------------------

void RecordDetailController::setShowingSitePhotos(bool showing)
{
    if (showing == m_showingSitePhotos)
        return;
    m_showingSitePhotos = showing;
    emit showingSitePhotosChanged();
}

void RecordDetailController::setConfirmation(bool shown)
{
    if (shown == m_confirmation)
        return;
    m_confirmation = shown;
    emit confirmationChanged();
}

void RecordDetailController::setReversing(bool shown)
{
    if (shown == m_reversing)
        return;
    m_reversing = shown;
    emit reversingChanged();
}

void RecordDetailController::setReason(const QString &reason)
{
    if (reason == m_reason)
        return;
    m_reason = reason;
    emit reasonChanged();
    // reverseEnabled depends on the length of the reason, so each edit may switch it on or off.
    emit enablementChanged();
}

void RecordDetailController::editRecord()
{
    // m_canEdit is set only when a record was found, which is what makes the dereference valid.
    if (m_canEdit)
        emit editorRequested(EditorDestination::edit(m_entity, *m_record));
}

void RecordDetailController::openActivity(int index)
{
    if (!showsDiary())
        return;
    // The destination is the diary itself; the index tells the editor which of its activities was
    // meant.
    EditorDestination destination = EditorDestination::edit(m_entity, *m_record);
    destination.diaryActivity = index;
    emit editorRequested(destination);
}

// --- Actions ------------------------------------------------------------------

void RecordDetailController::approve()
{
    // Tested again at the moment of the call, since the record, the connection or a running action
    // may have changed since the page was drawn.
    if (showsApprove() && approveEnabled())
        performRecordAction(QStringLiteral("approve"));
}

void RecordDetailController::confirmReversal()
{
    if (!showsReversal() || !reverseEnabled())
        return;
    // m_reason is left as it is, because performRecordAction still has to copy it into the
    // payload.
    setReversing(false);
    performRecordAction(QStringLiteral("reverse"));
}

void RecordDetailController::confirmDelete()
{
    if (!showsDelete() || !deleteEnabled())
        return;
    setConfirmation(false);
    performRecordAction(QStringLiteral("delete"));
}

// Sends one action on the record to the workspace and settles the running action by its outcome.
// The action name is taken by value because it is used again after the await, when a reference to
// the caller's string could be dangling.
QCoro::Task<void> RecordDetailController::performRecordAction(QString action)
{
    if (!m_workspace)
        co_return;
    // Looked up afresh, so that updated_at comes from the workspace's record at this moment and
    // not from the copy derived for the page.
    const std::optional<Record> record = m_workspace->record(m_entity, m_id);
    if (!record)
        co_return;
    // An empty result means that the action did not begin, and then nothing is sent.
    auto running = beginAction(action);
    if (!running)
        co_return;

    Record payload{{QStringLiteral("id"), m_id}};
    const JSONValue updatedAt = record->value(QLatin1String("updated_at"));
    // The key is sent even when the record has no updated_at: an undefined value is replaced by a
    // default one.
    payload.insert(QStringLiteral("expected_updated_at"), updatedAt.isUndefined() ? JSONValue() : updatedAt);
    if (action == QLatin1String("reverse"))
        payload.insert(QStringLiteral("reason"), m_reason);

    try {
        // The verb is part of what the key stands for: the service replays the
        // first answer for a key, so approving and then deleting an unchanged
        // record must not share one.
        const QString key
            = issueKey(action, Record{{QStringLiteral("action"), action}, {QStringLiteral("record"), payload}});
        co_await m_workspace->save(m_entity, action, payload, key);
        // The page may have moved on during the save, so this is tested before success is reported
        // or the page is asked to close.
        if (running->stale())
            co_return;
        // Success is recorded before dismissRequested, so the action is already settled when the
        // page is told to go.
        running->succeed();
        if (action == QLatin1String("delete"))
            emit dismissRequested();
    } catch (const std::exception &failure) {
        running->fail(failure);
    }
}

QCoro::Task<QByteArray> RecordDetailController::readSafetyFile(QString name, QString value)
{
    // Uses the workspace set at the time of the call, not the one present when the reader was
    // constructed.
    return readCompanyDiarySafetyFile(m_workspace, std::move(name), std::move(value));
}

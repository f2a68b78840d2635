/*
 * Holds one record's form from opening to saving. Loading fills the values and lists from the
 * record, a waiting change or a correction, then looks for a device draft. Edits end in
 * valuesEdited, which redraws the form and starts a delayed draft save. Saving checks the form,
 * builds a payload, stores the draft and then sends it; a diary goes through postDiary so that it
 * can be resumed. The flags for initialised, draft ready, committed and closed decide when drafts
 * may be written.
 */
#include "record_editor.h"

#include "foundation/model/display_text.h"
#include "editor_rules.h"
#include "foundation/model/dates.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/schema/payload.h"
#include "foundation/storage/pending_writes.h"
#include "foundation/transport/api_client.h"
#include "foundation/transport/query.h"
#include "diary_activities.h"
#include "diary_crew.h"
#include "diary_work.h"
#include "inspection_items.h"
#include "repeat_visit.h"
#include "diary_photo_queue.h"
#include "diary_review.h"
#include "record_field_model.h"
#include "diary_safety_stage.h"
#include "diary_status.h"
#include "workspace/workspace.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QTimer>
#include <algorithm>
#include <cmath>

using namespace std::chrono_literals;

namespace {

const QString diaries = QStringLiteral("diaries");
// The editor's one change: the record saved (or the diary handed over).
const QString saveAction = QStringLiteral("save");
const QString companyChangedText = QStringLiteral("Your company or permissions changed. Reopen this form.");
const QString draftFailurePrefix = QStringLiteral("Device draft could not be saved: ");

// The delay used unless setDelay brings another one. It holds at most one waiting callback:
// starting again replaces both the callback and the time left.
class TimerDelay : public EditorDelay {
public:
    TimerDelay() { m_timer.setSingleShot(true); }
    void start(std::chrono::milliseconds delay, std::function<void()> fire) override
    {
        m_timer.stop();
        m_fire = std::move(fire);
        // Without this, each start would add a connection and one timeout would run the callback
        // several times.
        QObject::disconnect(&m_timer, nullptr, nullptr, nullptr);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            if (m_fire)
                m_fire();
        });
        m_timer.start(delay);
    }
    void stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
    std::function<void()> m_fire;
};

QJsonArray toArray(const QList<Record> &rows)
{
    QJsonArray array;
    for (const Record &row : rows)
        array.append(row);
    return array;
}

// The elements of an array, each object as it is and anything else as an empty record.
QList<Record> rowsOf(const JSONValue &value)
{
    QList<Record> rows;
    for (const JSONValue &element : value.toArray())
        rows.append(element.isObject() ? element.toObject() : Record());
    return rows;
}

// A stored number as the editor reads its own settings: a boolean 1 or 0, a
// number itself, a numeric text its value, anything else 0.
double settingNumber(const JSONValue &value)
{
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (value.isDouble())
        return value.toDouble();
    if (value.isString())
        return parseNumberText(value.toString());
    return 0;
}

std::optional<QString> companyOf(const std::optional<WorkspaceUser> &user)
{
    // Keeps "nobody signed in" apart from a user whose company id is empty.
    return user ? std::optional<QString>(user->company_id) : std::nullopt;
}

} // namespace

RecordEditor::RecordEditor(QObject *parent)
    : WorkspaceScreen(parent)
    , m_fields(new RecordFieldModel(this))
    , m_noteFields(new RecordFieldModel(this))
    , m_delay(std::make_unique<TimerDelay>())
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    // refreshFields calls the crew, work and inspection pieces without a null check, so they must
    // exist before a signal can reach it. They are handed an editor whose own constructor is still
    // running.
    m_repeat = new RepeatVisit(this);
    m_crew = new DiaryCrew(this);
    m_work = new DiaryActivities(this);
    m_inspection = new InspectionItems(this);
    m_photos = new DiaryPhotoQueue(this);
    m_review = new DiaryReview(this);
    m_status = new DiaryStatus(this);
    m_safety = new DiarySafetyStage(this);
    connect(this, &ScreenController::busyChanged, this, &RecordEditor::stateChanged);
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &RecordEditor::handleApplicationState);
    // The callback holds a bare pointer to this editor, so the destructor has to withdraw it.
    PendingWrites::shared().enrol(this, [this] { writePendingDraft(); });
}

RecordEditor::~RecordEditor()
{
    // Withdrawn first, so the enrolled callback cannot run while the editor is being torn down.
    PendingWrites::shared().withdraw(this);
    // Closed within the quiet period: the last edits are still stored.
    writePendingDraft();
    m_delay->stop();
}

void RecordEditor::followWorkspace(Workspace *workspace)
{
    if (workspace) {
        // The starting point for handleCompanyChange, which closes the form only when the company
        // differs from this one; an empty text stands for nobody signed in.
        m_lastCompany = workspace->user() ? workspace->user()->company_id : QString();
        connect(workspace, &Workspace::userChanged, this, &RecordEditor::handleCompanyChange);
        connect(workspace, &Workspace::recordsChanged, this, [this] {
            refreshFields();
            emit stateChanged();
        });
        connect(workspace, &Workspace::dataChanged, this, [this] {
            refreshFields();
            emit stateChanged();
        });
        connect(workspace, &Workspace::recordVersionMoved, this, &RecordEditor::followConfirmedVersion);
    }
}

void RecordEditor::followConfirmedVersion(const QString &entity, const QString &id, const JSONValue &from,
                                          const JSONValue &to)
{
    // Only the record open in this form matters; a new form has no row and ignores the signal.
    if (entity != m_destination.entity || !m_destination.row || recordID(*m_destination.row) != id)
        return;
    switch (moveOpenFormVersion(m_values, *m_destination.row, from, to)) {
    case OpenFormVersion::Values:
        // Both snapshots move along with the form's values. Otherwise hasEdits would report a
        // change the member never made, and the next comparison in formChanged would schedule a
        // needless draft save.
        for (QJsonObject *snapshot : {&m_openedSnapshot, &m_lastSnapshot}) {
            Record values = snapshot->value(QLatin1String("values")).toObject();
            moveFormVersion(values, from, to);
            snapshot->insert(QStringLiteral("values"), values);
        }
        emit valuesChanged();
        break;
    case OpenFormVersion::Row:
        emit destinationChanged();
        break;
    case OpenFormVersion::Unmoved:
        break;
    }
    // A draft waiting to be restored was moved where it is stored.
    if (m_restore)
        moveFormVersion(m_restore->values, from, to);
}

void RecordEditor::refreshFromWorkspace()
{
    emit destinationChanged();
    refreshFields();
    emit stateChanged();
}

void RecordEditor::setDestination(const EditorDestination &destination)
{
    // Announces the destination and redraws, but does not fill the form again: loadEditorState
    // does that once per editor.
    if (m_destination == destination)
        return;
    m_destination = destination;
    emit destinationChanged();
    refreshFields();
    emit stateChanged();
}

void RecordEditor::setVault(std::shared_ptr<DraftVault> vault)
{
    m_vault = std::move(vault);
}

void RecordEditor::setDelay(std::unique_ptr<EditorDelay> delay)
{
    m_delay = std::move(delay);
}

void RecordEditor::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

std::optional<ModuleSpec> RecordEditor::module() const
{
    if (!m_workspace)
        return std::nullopt;
    return m_workspace->schema().module(m_destination.entity);
}

bool RecordEditor::isDiary() const
{
    return m_destination.entity == diaries;
}

QString RecordEditor::title() const
{
    const std::optional<ModuleSpec> schemaModule = module();
    const QString singular = schemaModule ? schemaModule->singular.toLower() : QStringLiteral("record");
    return (isNew() ? QStringLiteral("Add ") : QStringLiteral("Edit ")) + singular;
}

QString RecordEditor::sectionTitle() const
{
    const std::optional<ModuleSpec> schemaModule = module();
    const QString singular = schemaModule ? schemaModule->singular : QStringLiteral("Record");
    return isNew() ? QStringLiteral("New ") + singular.toLower() : singular;
}

QString RecordEditor::versionText() const
{
    const QString version = ::fieldText(m_destination.rowObject(), QStringLiteral("updated_at"));
    const QString retained = QStringLiteral("If another person saves first, your changes will be retained for review.");
    return version.isEmpty() ? retained : QStringLiteral("Editing the version from ") + version + QStringLiteral(". ") + retained;
}

QString RecordEditor::saveLabel() const
{
    if (busy())
        return QStringLiteral("Saving…");
    // A posting without a diary id still has to save the diary; with an id only its photographs
    // are left. DiaryStatus::saveStatusText makes the same distinction.
    if (diaryPostPending())
        return ::fieldText(m_values, QStringLiteral("_diary_post_id")).isEmpty() ? QStringLiteral("Retry save")
                                                                                 : QStringLiteral("Retry remaining photos");
    if (!isDiary())
        return QStringLiteral("Save");
    if (!isNew() && ::fieldText(m_destination.rowObject(), QStringLiteral("status")) == QLatin1String("Submitted"))
        return QStringLiteral("Save changes");
    return QStringLiteral("Save draft");
}

bool RecordEditor::saveEnabled() const
{
    // While the restore question is open, the form shows the record and not the waiting draft, so
    // saving is held back until the member chooses.
    if (busy() || m_committed || !m_initialised || m_showRestore || !m_workspace || !available()
        || m_photos->selecting())
        return false;
    if (!m_workspace->canWriteModule(m_destination.entity))
        return false;
    // A diary already submitted is saved only from stage 4, "Review & submit", except that a
    // pending posting can be retried from any stage.
    if (isDiary() && !isNew() && ::fieldText(m_destination.rowObject(), QStringLiteral("status")) == QLatin1String("Submitted"))
        return m_stage == 4 || diaryPostPending();
    return true;
}

QString RecordEditor::correctedSubmission() const
{
    // An empty text means the form is no correction. The same text selects the draft key and is
    // passed along when the record is saved.
    return m_destination.retained ? ::fieldText(*m_destination.retained, QStringLiteral("_recovery_id")) : QString();
}

QString RecordEditor::draftRecordKey() const
{
    // A correction comes before the row's id, so its draft never shares a key with an ordinary
    // edit of the same record. A new record has no id: new forms of one module with the same
    // project text share one draft.
    if (const QString recovery = correctedSubmission(); !recovery.isEmpty())
        return correctionDraftKey(recovery);
    if (m_destination.row)
        return recordID(*m_destination.row);
    return QStringLiteral("new:") + m_destination.projectText();
}

// --- Diary pieces -----------------------------------------------------------

void RecordEditor::setStage(int stage)
{
    if (stage == m_stage)
        return;
    // A diary also keeps the stage among its values, so the stage is stored in the draft and
    // changing it counts as an edit. Other modules keep it only in memory.
    m_stage = stage;
    if (isDiary())
        setValue(QStringLiteral("_diary_stage"), stage);
    emit stateChanged();
    emit stageChanged();
}

double RecordEditor::attendanceHours() const
{
    return editor::attendanceHours(m_attendance);
}

double RecordEditor::allocatedHours() const
{
    return editor::allocatedHours(m_activities);
}

bool RecordEditor::siteLocked() const
{
    // One row is enough to lock the site, even one with nothing filled in. Removing the rows
    // unlocks it again unless the diary has saved photographs.
    return isDiary()
           && (!m_attendance.isEmpty() || !m_activities.isEmpty() || !m_photoRows.isEmpty() || !m_photos->savedPhotos().isEmpty());
}

// --- Crew and attendance ----------------------------------------------------

QStringList RecordEditor::stages() const
{
    // The positions are the stage numbers used elsewhere: loading can open on 1, refusals in
    // submitRecord move to 0, 2 or 3, and saveEnabled tests for 4. Reordering the titles means
    // changing those numbers too.
    return {QStringLiteral("Crew & attendance"), QStringLiteral("Work completed"), QStringLiteral("Photos & notes"),
            QStringLiteral("Site safety"), QStringLiteral("Review & submit")};
}

// Maps the list names used by the row methods to the form's lists. An unknown name gives null,
// which callers must test.
QList<Record> *RecordEditor::rowList(const QString &list)
{
    if (list == QLatin1String("attendance"))
        return &m_attendance;
    if (list == QLatin1String("activities"))
        return &m_activities;
    if (list == QLatin1String("items"))
        return &m_items;
    return nullptr;
}

QString RecordEditor::rowFieldText(const QString &list, int index, const QString &key) const
{
    // rowList returns a pointer that allows changes; this method only reads through it, so the
    // editor stays unchanged.
    const QList<Record> *rows = const_cast<RecordEditor *>(this)->rowList(list);
    if (!rows || index < 0 || index >= rows->size())
        return {};
    return ::fieldText(rows->at(index), key);
}

void RecordEditor::setRowFieldText(const QString &list, int index, const QString &key, const QString &text)
{
    QList<Record> *rows = rowList(list);
    if (!rows)
        return;
    // The work stage draws one empty row when there are no activities. Its first edit creates the
    // activity, and this has to happen before the range check, which would refuse index 0 of an
    // empty list.
    if (index == 0 && rows->isEmpty() && rows == &m_activities)
        rows->append(editor::newActivityRow());
    if (index < 0 || index >= rows->size())
        return;
    Record &row = (*rows)[index];
    // The comparison includes the JSON type: a held number 0 differs from the text "0", so typing
    // it stores the text. The key test lets an empty text be stored where there was no key.
    if (row.contains(key) && row.value(key) == JSONValue(text))
        return;
    row.insert(key, text);
    valuesEdited();
}

void RecordEditor::removeRow(const QString &list, int index)
{
    QList<Record> *rows = rowList(list);
    if (!rows || index < 0 || index >= rows->size())
        return;
    rows->removeAt(index);
    valuesEdited();
}

QJsonArray RecordEditor::normalisedActivities() const
{
    QJsonArray rows;
    // Stops at the first refused row, because normalisedActivityRow throws and the exception
    // passes on to the caller.
    for (const Record &row : m_activities)
        rows.append(editor::normalisedActivityRow(row));
    return rows;
}

// --- Editing ----------------------------------------------------------------

QString RecordEditor::fieldText(const QString &key) const
{
    // The leading :: selects the free function; without it the name would find this member.
    return ::fieldText(m_values, key);
}

void RecordEditor::setText(const QString &key, const QString &text)
{
    setValue(key, text);
}

void RecordEditor::setUnreadable(const QString &key, bool unreadable)
{
    // Keeps only the mark, not the typed text, so no draft save is started. submitRecord refuses
    // the form while any mark remains.
    if (unreadable == m_unreadable.contains(key))
        return;
    if (unreadable)
        m_unreadable.insert(key);
    else
        m_unreadable.remove(key);
    emit stateChanged();
}

void RecordEditor::setValue(const QString &key, const JSONValue &value)
{
    // Ends the loop of a control that writes back the text it was just given. A missing key still
    // gets its value, even an empty one.
    if (m_values.contains(key) && m_values.value(key) == value)
        return;
    m_values.insert(key, value);
    // A preview was made for the former date or site, so it is cleared before valuesEdited redraws
    // the crew.
    if (key == QLatin1String("date") || key == QLatin1String("project_id"))
        m_crew->clearPreview();
    valuesEdited();
}

void RecordEditor::setAttendance(const QList<Record> &rows)
{
    m_attendance = rows;
    valuesEdited();
}

void RecordEditor::setActivities(const QList<Record> &rows)
{
    m_activities = rows;
    valuesEdited();
}

void RecordEditor::setItems(const QList<Record> &rows)
{
    m_items = rows;
    valuesEdited();
}

void RecordEditor::setPhotoRows(const QList<Record> &rows)
{
    m_photoRows = rows;
    valuesEdited();
}

// The common end of an edit. The form is redrawn before formChanged compares it with the last
// snapshot and starts the delayed draft save.
void RecordEditor::valuesEdited()
{
    emit valuesChanged();
    refreshFields();
    emit stateChanged();
    formChanged();
}

QJsonObject RecordEditor::snapshot() const
{
    // Everything that counts as an edit must be in here, since both hasEdits and the draft saving
    // compare these objects. The values include internal keys, so a diary's stage is compared too.
    return QJsonObject{{"values", m_values},
                       {"attendance", toArray(m_attendance)},
                       {"activities", toArray(m_activities)},
                       {"items", toArray(m_items)},
                       {"photos", toArray(m_photoRows)}};
}

bool RecordEditor::hasEdits() const
{
    return snapshot() != m_openedSnapshot;
}

void RecordEditor::formChanged()
{
    const QJsonObject current = snapshot();
    if (current == m_lastSnapshot)
        return;
    // Recorded even when the next test returns, so a change made before the form is ready does not
    // start a save later.
    m_lastSnapshot = current;
    if (!m_initialised || m_committed || m_closed)
        return;
    m_draftPending = true;
    // Starting again restarts the wait: edits at 0 and 400 ms give one save at 900 ms. The
    // callback holds a guarded pointer because a delay could outlive the editor.
    m_delay->start(500ms, [self = QPointer<RecordEditor>(this)] {
        if (!self)
            return;
        self->m_draftPending = false;
        self->autosaveNow();
    });
}

void RecordEditor::refreshFields()
{
    m_crew->refresh();
    m_work->refresh();
    m_inspection->refresh();
    m_fields->setRows(fieldRows(false));
    m_noteFields->setRows(fieldRows(true));
}

QString RecordEditor::firstRefusedField() const
{
    // The record fields are searched before the notes, in the order drawn, so the first refusal a
    // member meets is the one named.
    for (const RecordFieldModel *model : {m_fields, m_noteFields})
        for (const EditorFieldRow &row : model->rows())
            if (m_fieldErrors.contains(row.key) || m_unreadable.contains(row.key))
                return row.key;
    return {};
}

QList<EditorFieldRow> RecordEditor::fieldRows(bool notes) const
{
    QList<EditorFieldRow> rows;
    const std::optional<ModuleSpec> schemaModule = module();
    // Before loading has finished, the values are incomplete, so no rows are given and no control
    // can show or write back a half-filled form.
    if (!schemaModule || !m_workspace || !m_initialised)
        return rows;
    const std::optional<WorkspaceUser> &user = m_workspace->user();
    const std::optional<QString> excluded =
        m_destination.row ? std::optional<QString>(recordID(*m_destination.row)) : std::nullopt;
    const QString formSite = ::fieldText(m_values, QStringLiteral("project_id"));
    for (const FieldSpec &field : schemaModule->fields) {
        if (notes ? !editor::isDiaryNote(field, schemaModule->id, user) : !editor::fieldVisible(field, schemaModule->id, user))
            continue;
        EditorFieldRow row;
        row.key = field.key;
        row.label = field.label;
        row.text = fieldText(field.key);
        const QString type = field.type.value_or(QString());
        // A lookup is tested before the type, so a field with both is drawn as a lookup. A type
        // not named below falls back to a plain text control.
        if (field.lookup) {
            row.control = QStringLiteral("lookup");
            row.choices = editor::lookupChoices(
                field, editor::lookupRows(m_workspace->recordsWithPending(*field.lookup), *field.lookup,
                                          notes ? std::nullopt : excluded, formSite, m_workspace->selectedProject()));
        } else if (type == QLatin1String("select")) {
            row.control = type;
            row.choices = editor::selectChoices(
                editor::fieldOptions(field, schemaModule->id, m_workspace->module(QStringLiteral("activity_categories"))),
                row.text);
        } else if (type == QLatin1String("date") || type == QLatin1String("time") || type == QLatin1String("textarea")
                   || type == QLatin1String("number")) {
            row.control = type;
        } else {
            row.control = QStringLiteral("text");
        }
        row.entryLabel = field.label + (field.isRequired() ? QString() : QStringLiteral(" · optional"));
        row.error = m_fieldErrors.value(field.key);
        row.locked = isDiary() && field.key == QLatin1String("project_id") && siteLocked();
        rows.append(row);
    }
    return rows;
}

void RecordEditor::setState(bool &flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    emit stateChanged();
}

void RecordEditor::setDraftError(const QString &message)
{
    // The mark lets the next successful draft save clear this message without clearing an error
    // that came from somewhere else.
    setError(message);
    m_draftErrorShown = true;
}

QString RecordEditor::siteID() const
{
    // The record's own site comes first, then the site the form was opened for, then the
    // workspace's selection. If that is empty, the first project is taken, and with no projects
    // the result stays empty. The workspace must be set here; loadEditorState tests it before
    // calling.
    QString site = m_destination.row ? ::fieldText(*m_destination.row, QStringLiteral("project_id"))
                   : m_destination.project ? *m_destination.project
                                           : m_workspace->selectedProject();
    if (site.isEmpty()) {
        const QList<Record> projects = m_workspace->records(QStringLiteral("projects"), false);
        if (!projects.isEmpty())
            site = recordID(projects.first());
    }
    return site;
}

// --- Opening ----------------------------------------------------------------

void RecordEditor::load()
{
    loadEditorState();
}

QCoro::Task<void> RecordEditor::loadEditorState()
{
    // m_loading turns away a second call while the draft is still being read, which would
    // otherwise append the lists twice.
    if (m_initialised || m_loading || !m_workspace)
        co_return;
    m_loading = true;
    // Set directly instead of through setStage, which would write into values that are not filled
    // yet and count as an edit.
    if (m_destination.diaryActivity && m_stage != 1) {
        m_stage = 1;
        emit stageChanged();
    }
    // The member who opened the form. Drafts are stored under this member, and saving is refused
    // once the signed-in company differs from theirs.
    m_owner = m_workspace->user();
    // A record with a change saved on this device and not yet confirmed opens
    // as that change left it: saving the server's older copy again would put
    // the earlier values back over it. A correction brings its own values.
    std::optional<Record> saved;
    if (m_destination.row && !m_destination.retained)
        saved = m_workspace->pendingUpdate(m_destination.entity, recordID(*m_destination.row));
    if (saved) {
        m_destination.row = Workspace::withSavedChange(*m_destination.row, *saved);
        m_destination.row->remove(QStringLiteral("_pending"));
        emit destinationChanged();
    }
    // The crew, activities and items a change or a correction holds replace
    // those read from the workspace.
    const auto takeLists = [this](const Record &values) {
        // Only lists present in the given values replace the form's. A missing key keeps the rows
        // already read, while an empty array clears them.
        const std::pair<const char *, QList<Record> *> lists[] = {
            {"attendance", &m_attendance}, {"activities", &m_activities}, {"items", &m_items}};
        for (const auto &[key, list] : lists)
            if (values.contains(QLatin1String(key)))
                *list = rowsOf(values.value(QLatin1String(key)));
    };
    const QString site = siteID();
    const std::optional<ModuleSpec> schemaModule = module();
    const Record row = m_destination.rowObject();
    if (schemaModule) {
        for (const FieldSpec &field : schemaModule->fields) {
            // The first source that applies wins: the record's value, the schema's default, the
            // form's site, today, zero, the first option, then an empty text. A null in the record
            // counts as present and is kept.
            JSONValue value;
            const QString type = field.type.value_or(QString());
            if (m_destination.row && row.contains(field.key))
                value = row.value(field.key);
            else if (field.defaultValue)
                value = *field.defaultValue;
            else if (field.key == QLatin1String("project_id"))
                value = site;
            else if (type == QLatin1String("date"))
                value = m_workspace->today();
            else if (type == QLatin1String("number"))
                value = 0;
            else if (field.options && !field.options->isEmpty())
                value = field.options->first();
            else
                value = QString();
            m_values.insert(field.key, value);
        }
    }
    if (isDiary()) {
        m_safety->load(m_values, m_destination.row ? std::optional<Record>(row) : std::nullopt);
        if (isNew()) {
            const std::optional<Record> project = m_workspace->record(QStringLiteral("projects"), site);
            QString supervisor;
            // A project that is found decides the supervisor even when its text is empty; the
            // member's own name is used only when there is no such project.
            if (project)
                supervisor = ::fieldText(*project, QStringLiteral("supervisor"));
            else if (m_owner)
                supervisor = m_owner->name;
            m_values.insert(QStringLiteral("supervisor"), supervisor);
        } else {
            const QString id = recordID(row);
            for (const Record &entry : m_workspace->recordsWhere(QStringLiteral("timesheets"), false,
                                                                   QStringLiteral("diary_id"), id)) {
                Record crew;
                // Only these keys become a crew row. A missing one is stored as null, so the key
                // is present and normalisedAttendanceRow does not put its default times in place
                // of what the timesheet lacks.
                for (const char *key : {"employee_id", "start_time", "finish_time", "break_minutes"})
                    crew.insert(QLatin1String(key), entry.contains(QLatin1String(key)) ? entry.value(QLatin1String(key)) : JSONValue());
                m_attendance.append(crew);
            }
            m_activities.append(m_workspace->recordsWhere(QStringLiteral("activities"), false,
                                                          QStringLiteral("diary_id"), id));
        }
        if (m_destination.diaryActivity)
            m_values.insert(QStringLiteral("_diary_stage"), 1);
    }
    if (m_destination.entity == QLatin1String("inspections")) {
        if (m_destination.row) {
            const QString id = recordID(row);
            m_items.append(m_workspace->recordsWhere(QStringLiteral("inspection_items"), false,
                                                     QStringLiteral("inspection_id"), id));
        }
        // Gives an inspection without items one row to fill in. It comes before the lists of a
        // change or correction are taken, so those replace it instead of following it.
        if (m_items.isEmpty())
            m_items.append(Record{{"label", ""}, {"result", "Not applicable"}, {"comments", ""}});
    }
    if (saved)
        takeLists(*saved);
    // The correction is laid over everything read so far and has the last word. All its keys are
    // copied, including ones that are not fields of the schema.
    if (m_destination.retained) {
        const Record retained = *m_destination.retained;
        for (auto it = retained.begin(); it != retained.end(); ++it)
            m_values.insert(it.key(), it.value());
        takeLists(retained);
    }

    m_lastSnapshot = m_openedSnapshot = snapshot();
    // Without an owner or a schema there is no key for a draft. The form opens, but m_draftReady
    // stays false and nothing is stored on the device.
    if (!m_owner || !schemaModule) {
        m_loading = false;
        m_initialised = true;
        refreshFields();
        emit valuesChanged();
        emit stateChanged();
        co_return;
    }

    if (!m_vault)
        m_vault = DraftVault::shared();
    const WorkspaceUser owner = *m_owner;
    const QString key = draftRecordKey();
    // Taken before the wait and asked after it: a stale guard ends the coroutine before it changes
    // the form again. The other coroutines here follow the same pattern.
    ScreenGuard guard = this->guard();
    const DraftOpening opening = co_await m_vault->open(owner, schemaModule->id, key);
    if (guard.stale())
        co_return;
    // A blocked draft leaves the form without drafts and marks the stored one so that it is never
    // deleted from here. A found draft waits for the member's choice, with draft saving held back.
    // Only when there is none may the form start writing at once.
    if (!opening.blocked.isEmpty()) {
        m_foreignDraft = true;
        setError(opening.blocked);
    } else if (opening.draft) {
        m_restore = opening.draft;
        m_showRestore = true;
    } else {
        m_draftReady = true;
    }
    m_loading = false;
    m_initialised = true;
    m_lastSnapshot = m_openedSnapshot = snapshot();
    refreshFields();
    emit valuesChanged();
    emit stateChanged();
}

// --- Device drafts ------------------------------------------------------------

std::optional<DraftEnvelope> RecordEditor::draftEnvelope()
{
    // These tests protect what is stored. Until the draft is ready, a write could replace one the
    // member has not yet restored or discarded, and after the commit it would bring back a draft
    // that was just deleted.
    if (!m_initialised || !m_draftReady || m_showRestore || m_committed || !m_owner || !m_workspace)
        return std::nullopt;
    const std::optional<WorkspaceUser> &user = m_workspace->user();
    const std::optional<ModuleSpec> schemaModule = module();
    if (!user || user->company_id != m_owner->company_id || !schemaModule)
        return std::nullopt;
    Record values = m_values;
    values.insert(QStringLiteral("_photos"), toArray(m_photoRows));
    // The draft states the version the member started from. After a restore, the save then still
    // names that version instead of the one the record has reached meanwhile.
    if (m_destination.row && !values.contains(QLatin1String("_expected_updated_at"))
        && m_destination.row->contains(QLatin1String("updated_at")))
        values.insert(QStringLiteral("_expected_updated_at"), m_destination.row->value(QLatin1String("updated_at")));
    DraftEnvelope envelope;
    envelope.user = m_owner->id;
    envelope.company = m_owner->company_id;
    envelope.role = m_owner->role;
    envelope.module = schemaModule->id;
    envelope.record = draftRecordKey();
    envelope.values = values;
    envelope.attendance = m_attendance;
    envelope.activities = m_activities;
    envelope.items = m_items;
    envelope.modified = m_clock();
    // The save's ticket goes with the draft and restoreDeviceDraft puts it back, so a retry after
    // a restart continues the same attempt.
    envelope.ticket = ticket(saveAction);
    return envelope;
}

void RecordEditor::writePendingDraft()
{
    // Does something only while a delayed save is waiting. The flag is cleared before storing, so
    // the destructor and the enrolled callback do not both write the same edits. The envelope is
    // handed to PendingWrites because neither caller can wait for a coroutine.
    if (!m_draftPending || m_closed)
        return;
    m_draftPending = false;
    m_delay->stop();
    if (const std::optional<DraftEnvelope> envelope = draftEnvelope())
        PendingWrites::shared().store(m_vault, *envelope);
}

QCoro::Task<void> RecordEditor::saveDeviceDraft()
{
    const std::optional<DraftEnvelope> built = draftEnvelope();
    // Having nothing that may be stored is no error: the method returns as if it had succeeded.
    // Callers that need a real draft, such as keepDraft, must check for it themselves.
    if (!built)
        co_return;
    const DraftEnvelope envelope = *built;
    ScreenGuard guard = this->guard();
    co_await m_vault->save(envelope);
    if (guard.stale())
        co_return;
    // The time comes from the envelope, which was built before the wait, so edits made during the
    // write are not shown as saved.
    m_deviceSavedAt = envelope.modified;
    if (m_draftErrorShown) {
        m_draftErrorShown = false;
        clearError();
    }
    emit stateChanged();
}

QCoro::Task<void> RecordEditor::autosaveNow()
{
    if (!m_initialised || m_committed)
        co_return;
    ScreenGuard guard = this->guard();
    // Nobody waits for this task, so a failure is turned into a message here. A cancelled save is
    // not reported.
    try {
        co_await saveDeviceDraft();
    } catch (const CancelledError &) {
    } catch (const std::exception &error) {
        if (!guard.stale())
            setDraftError(draftFailurePrefix + errorText(error));
    }
}

void RecordEditor::handleApplicationState(Qt::ApplicationState state)
{
    // Leaving the active state writes the draft at once instead of waiting for the delay, because
    // the system may end a background application without notice.
    if (state != Qt::ApplicationActive)
        writeOnLeavingActive();
}

QCoro::Task<void> RecordEditor::writeOnLeavingActive()
{
    ScreenGuard guard = this->guard();
    try {
        co_await saveDeviceDraft();
    } catch (const std::exception &error) {
        if (!guard.stale())
            setDraftError(draftFailurePrefix + errorText(error));
    }
}

void RecordEditor::restoreDeviceDraft()
{
    if (!m_restore)
        return;
    const DraftEnvelope draft = *m_restore;
    m_restore.reset();
    // The values come first, because the stage and the photograph rows are read out of them.
    m_values = draft.values;
    const double stage = settingNumber(m_values.value(QLatin1String("_diary_stage")));
    // Tested before the conversion, because turning NaN or a huge number into an int is undefined.
    // A held 2.9 gives stage 2; infinity gives 0.
    m_stage = std::isfinite(stage) && std::fabs(stage) < 1e9 ? int(std::trunc(stage)) : 0;
    emit stageChanged();
    m_deviceSavedAt = draft.modified;
    m_photoRows = rowsOf(m_values.value(QLatin1String("_photos")));
    m_attendance = draft.attendance;
    m_activities = draft.activities;
    m_items = draft.items;
    // A draft without a ticket resets the one in the form, so a key from before the restore is not
    // reused for the restored values.
    ticket(saveAction) = draft.ticket ? *draft.ticket : MutationTicket();
    // From here the form contains the stored draft and may overwrite it. The opened snapshot is
    // left alone, so restored work that differs from the record still counts as edits when the
    // member cancels.
    m_draftReady = true;
    m_showRestore = false;
    valuesEdited();
}

void RecordEditor::discardRestoredDraft()
{
    discardRestored();
}

QCoro::Task<void> RecordEditor::discardRestored()
{
    if (!m_showRestore)
        co_return;
    m_restore.reset();
    setState(m_showRestore, false);
    ScreenGuard guard = this->guard();
    co_await deleteOwnDraft();
    if (guard.stale())
        co_return;
    // Set only after the deletion. If drafts were allowed earlier, edits made during the wait
    // could be stored and then deleted with the old draft.
    m_draftReady = true;
    emit stateChanged();
}

QCoro::Task<void> RecordEditor::deleteOwnDraft()
{
    const std::optional<ModuleSpec> schemaModule = module();
    if (!m_owner || !schemaModule || m_foreignDraft)
        co_return;
    if (!m_vault)
        m_vault = DraftVault::shared();
    co_await m_vault->deleteDraft(*m_owner, schemaModule->id, draftRecordKey());
}

void RecordEditor::cancel()
{
    if (busy())
        return;
    // A form left as it was opened holds nothing to keep: it closes without
    // asking. A draft waiting to be restored is the member's earlier work, so
    // the leave dialog still asks then.
    if (!hasEdits() && !m_showRestore) {
        discardDraft();
        return;
    }
    setState(m_showClose, true);
}

void RecordEditor::continueEditing()
{
    setState(m_showClose, false);
}

void RecordEditor::keepDraftAndClose()
{
    keepDraft();
}

QCoro::Task<void> RecordEditor::keepDraft()
{
    setState(m_showClose, false);
    ScreenGuard guard = this->guard();
    try {
        co_await saveDeviceDraft();
    } catch (const std::exception &error) {
        if (!guard.stale())
            setDraftError(errorText(error));
        co_return;
    }
    if (guard.stale())
        co_return;
    // Edits that no draft can hold stay on screen: the member saves them or
    // discards them on purpose.
    if (!m_committed && hasEdits() && !m_draftReady) {
        setError(QStringLiteral("This form cannot be kept as a device draft. Save it, or discard your changes to leave."));
        co_return;
    }
    close();
}

void RecordEditor::discardDraftAndClose()
{
    discardDraft();
}

QCoro::Task<void> RecordEditor::discardDraft()
{
    setState(m_showClose, false);
    m_delay->stop();
    // Set before the wait, so that neither the timer nor a change of application state can write
    // the draft again while it is being deleted.
    m_committed = true;
    ScreenGuard guard = this->guard();
    co_await deleteOwnDraft();
    if (guard.stale())
        co_return;
    emit stateChanged();
    close();
}

void RecordEditor::close()
{
    m_delay->stop();
    // Several paths end here, so the flag makes sure that closed is emitted once.
    if (m_closed)
        return;
    m_closed = true;
    emit closed();
}

void RecordEditor::handleCompanyChange()
{
    const std::optional<QString> company = m_workspace ? companyOf(m_workspace->user()) : std::nullopt;
    refreshFields();
    emit stateChanged();
    // Nothing more happens while the company is the same; a change of role or name has already
    // been handled by the redraw above.
    if (company.value_or(QString()) == m_lastCompany && company.has_value() == !m_lastCompany.isEmpty())
        return;
    m_lastCompany = company.value_or(QString());
    if (!m_initialised)
        return;
    // A return to the owner's company leaves the form open, as the owner's data fits again.
    if (m_owner && company && *company == m_owner->company_id)
        return;
    if (!m_owner && !company)
        return;
    m_delay->stop();
    close();
}

// --- Saving -------------------------------------------------------------------

void RecordEditor::save()
{
    submitRecord(false);
}

void RecordEditor::submit()
{
    submitRecord(true);
}

QCoro::Task<void> RecordEditor::submitRecord(bool submit)
{
    // Saved once: the editor closes and sends nothing more.
    if (!m_workspace || !m_initialised || m_committed)
        co_return;
    const std::optional<WorkspaceUser> user = m_workspace->user();
    // Whether both are present is compared first, so the user is dereferenced only when there is
    // one.
    if (m_owner.has_value() != user.has_value() || (m_owner && m_owner->company_id != user->company_id)) {
        setError(companyChangedText);
        co_return;
    }
    const std::optional<ModuleSpec> schemaModule = module();
    if (!schemaModule || !m_workspace->canWriteModule(schemaModule->id)) {
        setError(companyChangedText);
        co_return;
    }
    std::optional<ScreenAction> action = beginAction();
    if (!action)
        co_return;
    m_draftErrorShown = false;
    m_photos->setCaptionsRefused(false);
    try {
        // A retry sends the record and key stored by the first attempt. They are not rebuilt, so
        // the checks below are skipped and later edits to the fields do not change what is sent.
        if (diaryPostPending()) {
            co_await postDiary();
            co_return;
        }

        // Only what the member can see and change is checked: the role's
        // fields, without the diary status the save sets itself.
        m_fieldErrors.clear();
        QList<FieldSpec> sent;
        for (const FieldSpec &field : schemaModule->fields) {
            if (!editor::roleAllows(field, user))
                continue;
            sent.append(field);
            if (isDiary() && field.key == QLatin1String("status"))
                continue;
            // Each field is built on its own so that one refusal does not hide the others: two bad
            // fields give two messages. The real payload is built further down from the same list.
            try {
                buildPayload({field}, m_values);
            } catch (const std::exception &error) {
                m_fieldErrors.insert(field.key, errorText(error));
            }
        }
        // Done before the refusal, so the rows already carry their errors when firstRefusedField
        // searches them.
        refreshFields();
        // A date or time typed that does not read says why under its control.
        if (!m_fieldErrors.isEmpty() || !m_unreadable.isEmpty()) {
            if (isDiary())
                setStage(0);
            emit fieldsRefused(firstRefusedField());
            throw TarvelError::message(QStringLiteral("Check the highlighted fields."));
        }
        Record payload = buildPayload(sent, m_values);
        if (m_repeat->showsRepeat())
            if (const std::optional<Record> repeat = editor::repeatObject(m_values))
                payload.insert(QStringLiteral("repeat"), *repeat);
        // An edit sends the row's id and the version it is based on. The form's own version wins
        // over the row's, because a restored draft may have started from an older one. Any values
        // the fields gave for these keys are dropped first.
        if (m_destination.row) {
            const Record &row = *m_destination.row;
            payload.remove(QStringLiteral("id"));
            payload.remove(QStringLiteral("expected_updated_at"));
            if (row.contains(QLatin1String("id")))
                payload.insert(QStringLiteral("id"), row.value(QLatin1String("id")));
            if (m_values.contains(QLatin1String("_expected_updated_at")))
                payload.insert(QStringLiteral("expected_updated_at"), m_values.value(QLatin1String("_expected_updated_at")));
            else if (row.contains(QLatin1String("updated_at")))
                payload.insert(QStringLiteral("expected_updated_at"), row.value(QLatin1String("updated_at")));
        }
        if (isDiary()) {
            // Saving a diary that is already submitted keeps it submitted. The attendance check
            // below looks at `submit` instead, so it applies to submitting and not to such a save.
            const bool submitted = submit
                                   || (m_destination.row
                                       && ::fieldText(*m_destination.row, QStringLiteral("status")) == QLatin1String("Submitted"));
            payload.insert(QStringLiteral("status"), submitted ? QStringLiteral("Submitted") : QStringLiteral("Draft"));
            // Submitting needs crew, activities and more than zero attendance hours. With 16
            // attendance hours, 16.005 allocated hours pass and 16.5 are refused. The negated test
            // also refuses a total that is not a number.
            if (submit
                && (m_attendance.isEmpty() || m_activities.isEmpty() || allocatedHours() > attendanceHours() + 0.01
                    || !(attendanceHours() > 0))) {
                setStage(0);
                emit attendanceRefused();
                throw TarvelError::message(QStringLiteral(
                    "Add valid attendance and keep allocated activity hours within attendance hours before submitting."));
            }
            if (std::any_of(m_photoRows.cbegin(), m_photoRows.cend(), &DiaryPhotoQueue::captionMissing)) {
                // The stage first, so that its rows are there to show the refusal.
                setStage(2);
                m_photos->setCaptionsRefused(true);
                throw TarvelError::message(DiaryPhotoQueue::missingCaptionText);
            }
            // Caught only to bring the safety stage forward; rethrowing lets the outer handler
            // report the reason.
            try {
                m_safety->addToPayload(payload, submitted);
            } catch (const std::exception &) {
                setStage(3);
                throw;
            }
            // The rows are converted into copies, so the form keeps its typed texts. A refused row
            // throws here, before a key is issued or anything is sent.
            QList<Record> crew;
            for (const Record &row : std::as_const(m_attendance))
                crew.append(editor::normalisedAttendanceRow(row));
            payload.insert(QStringLiteral("attendance"), toArray(crew));
            payload.insert(QStringLiteral("activities"), normalisedActivities());
        }
        if (m_destination.entity == QLatin1String("inspections"))
            payload.insert(QStringLiteral("items"), toArray(m_items));

        // The key is issued for exactly this entity and payload. The draft is stored right after
        // it, so the ticket is on the device before the request leaves.
        const QString key = issueKey(saveAction, QJsonObject{{"entity", schemaModule->id}, {"record", payload}});
        co_await saveDeviceDraft();
        if (action->stale())
            co_return;
        if (isDiary()) {
            // The payload and key become part of the values and are stored a second time before
            // sending. If the application ends in between, the restored draft can repeat this same
            // posting.
            m_values.insert(QStringLiteral("_diary_post_record"), payload);
            m_values.insert(QStringLiteral("_diary_post_key"), key);
            valuesEdited();
            co_await saveDeviceDraft();
            if (action->stale())
                co_return;
            co_await postDiary();
            co_return;
        }
        // A correction is stored with the mark that keeps its original held.
        co_await m_workspace->save(schemaModule->id, QStringLiteral("save"), payload, key, correctedSubmission());
        if (action->stale())
            co_return;
        // Set as soon as the save is accepted, so no later edit or timer stores a draft for a
        // record that is already saved.
        m_committed = true;
        m_delay->stop();
        co_await deleteOwnDraft();
        if (action->stale())
            co_return;
        action->succeed();
        close();
    } catch (const std::exception &error) {
        // The form stays open with its values, so the member can correct them and try again.
        action->fail(error);
    }
}

QCoro::Task<void> RecordEditor::postDiary()
{
    // Everything needed is read from the values instead of being passed in, so a first attempt and
    // a retry after a restart take the same path.
    const Record record = m_values.value(QLatin1String("_diary_post_record")).toObject();
    const QString key = ::fieldText(m_values, QStringLiteral("_diary_post_key"));
    ScreenGuard guard = this->guard();
    QString diaryID = ::fieldText(m_values, QStringLiteral("_diary_post_id"));
    // An id already held means the diary was recorded earlier; the save is skipped and only the
    // photographs are handed over.
    if (diaryID.isEmpty()) {
        const JSONValue reply
            = co_await m_workspace->save(diaries, QStringLiteral("save"), record, key, correctedSubmission());
        if (guard.stale())
            co_return;
        // Without an id the photographs would be linked to nothing: the
        // save counts as failed and its retry sends the same key.
        diaryID = DiaryPhotoQueue::savedDiaryID(reply);
        // Stored on the device before the photographs start, so a restart at this point does not
        // post the diary again.
        m_values.insert(QStringLiteral("_diary_post_id"), diaryID);
        valuesEdited();
        co_await saveDeviceDraft();
        if (guard.stale())
            co_return;
    }
    // A copy, because the form's rows can change during the wait and the closing message must
    // speak of the rows handed over.
    const QList<Record> rows = m_photoRows;
    co_await DiaryPhotoQueue::handOver(m_workspace, record, diaryID, rows);
    if (guard.stale())
        co_return;
    // Reached only after the photographs were handed over. A failure before this leaves the
    // posting pending and the form open for a retry.
    m_committed = true;
    m_delay->stop();
    try {
        co_await deleteOwnDraft();
    } catch (const std::exception &) {
        // The diary and its photographs are queued: a draft left behind
        // does not undo that.
    }
    if (guard.stale())
        co_return;
    m_workspace->setMessage(DiaryPhotoQueue::closingMessage(diaryID, rows, m_workspace->submissions()));
    clearError();
    close();
}

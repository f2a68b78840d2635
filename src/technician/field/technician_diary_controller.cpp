/*
 * Holds one site diary while a technician edits it, and gets it onto the device and into the
 * submission queue. load() fills the record and its crew, work and photo lists once, from a draft
 * or the source; edits then run through touched(), which counts a revision, redraws and restarts
 * the autosave wait. Stores take the joined result of buildRecord(). Two counters steer the saves:
 * m_autosaveRun drops the outcome of an overtaken autosave, and m_draftRevision against
 * m_savedRevision shows whether edits are still unwritten when the editor goes away. Give the
 * clock, workspace and source before load().
 */
#include "technician_diary_controller.h"
#include "ui/followed_store.h"

#include "autosave_timer.h"
#include "field_diary_comparison.h"
#include "field_diary_crew.h"
#include "field_diary_photos.h"
#include "field_diary_safety.h"
#include "field_diary_work.h"
#include "ui/row_model.h"
#include "diary_rules.h"
#include "foundation/model/dates.h"
#include "foundation/model/display_text.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/model/task_cancellation.h"
#include "registers/diary_safety_review.h"
#include "foundation/storage/pending_writes.h"
#include "technician/store/technician_workspace.h"
#include "technician/store/worker_rules.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QJSValue>
#include <QJsonArray>

namespace {

const QString savingText = QStringLiteral("Saving");
const QString savedText = QStringLiteral("Saved on this device");
const QString needsReviewText = QStringLiteral("Needs review");
const QString diaryKind = QStringLiteral("diary");
// Milliseconds without an edit before the draft is stored; each change starts the wait again.
constexpr int autosaveDelay = 500;

// The condition and handover keys, in the order they are shown.
const char *const conditionKeys[] = {"weather", "delays", "safety", "materials", "equipment", "problems", "tomorrow"};

// "weather" becomes "Weather"; "tomorrow" is the one key whose label is not its own name.
QString conditionLabel(const QString &key)
{
    if (key == QLatin1String("tomorrow"))
        return QStringLiteral("Next visit / handover");
    return key.left(1).toUpper() + key.mid(1);
}

QString textOf(const Record &record, const QString &key)
{
    return json::text(record.value(key));
}

} // namespace

TechnicianDiaryController::TechnicianDiaryController(QObject *parent)
    : ScreenController(parent)
    , m_clock([] { return currentInstant(); })
    , m_conditionRows(new RowModel({"key", "label", "value"}, this))
    , m_crew(new FieldDiaryCrew(this))
    , m_work(new FieldDiaryWork(this))
    , m_photoQueue(new FieldDiaryPhotos(this))
    , m_safety(new FieldDiarySafety(this))
    , m_comparison(new FieldDiaryComparison(this))
{
    m_crew->setImportDate(formatDateKey(m_clock()));
    setAutosaveTimer(new AutosaveTimer);
    // The cast gives null when the process runs without a GUI application; the diary then has no
    // save on leaving the foreground.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this,
                &TechnicianDiaryController::applicationStateChanged);
    // canSave() and submitLabel() depend on busy(), so a change of it has to reach whatever
    // listens to changed().
    connect(this, &ScreenController::busyChanged, this, &TechnicianDiaryController::changed);
    connect(this, &ScreenController::errorChanged, this, &TechnicianDiaryController::saveErrorChanged);
    connect(this, &TechnicianDiaryController::fieldErrorsChanged, this, &TechnicianDiaryController::saveErrorChanged);
    // Needs the child objects built in the initialiser list, because it refreshes the crew, work
    // and photo rows too.
    refreshRows();
    PendingWrites::shared().enrol(this, [this] { writePendingDraft(); });
}

TechnicianDiaryController::~TechnicianDiaryController()
{
    // The enrolled callback captures this object, so it has to be gone before the object is.
    PendingWrites::shared().withdraw(this);
    // Left within the quiet period (back, a closed sheet): the last edits
    // are still stored.
    writePendingDraft();
}

void TechnicianDiaryController::writePendingDraft()
{
    // Equal revisions mean that the latest edits are already stored or handed over. A locked diary
    // is left alone because its submission is still unconfirmed, and a closed one because its last
    // save has gone through.
    if (!m_loaded || m_closed || busy() || locked() || !m_workspace || m_draftRevision == m_savedRevision)
        return;
    // Marked as saved before the write starts, so a second call, such as the destructor's after
    // one from PendingWrites, does not write the same edits again. Raising the run makes an
    // autosave still under way drop its outcome.
    m_savedRevision = m_draftRevision;
    ++m_autosaveRun;
    m_timer->stop();
    // PendingWrites takes the running task because the destructor cannot wait for it.
    PendingWrites::shared().start(m_workspace->saveFieldDraft(diaryKind, buildRecord()));
}

void TechnicianDiaryController::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
    // Once loaded, the import date follows the diary's own date, and a new clock must not move it.
    if (!m_loaded)
        m_crew->setImportDate(formatDateKey(m_clock()));
}

// Takes ownership of the timer. It must be a new, non-null one: the timer held so far is deleted
// first, and its connection goes with it.
void TechnicianDiaryController::setAutosaveTimer(AutosaveTimer *timer)
{
    delete m_timer;
    m_timer = timer;
    m_timer->setParent(this);
    connect(m_timer, &AutosaveTimer::timeout, this, [this] { autosave(); });
}

void TechnicianDiaryController::setWorkspace(TechnicianWorkspace *workspace)
{
    if (!takeStore(this, m_workspace, workspace))
        return;
    if (workspace) {
        const auto refresh = [this] {
            refreshRows();
            emit changed();
        };
        connect(workspace, &TechnicianWorkspace::profileChanged, this, refresh);
        // The record moves onto its confirmed version before the redraw, so listeners to changed()
        // see the new version and lock state together.
        connect(workspace, &TechnicianWorkspace::offlinePacketChanged, this, [this, refresh] {
            followConfirmedVersion();
            refresh();
        });
    }
    emit workspaceChanged();
    refreshRows();
    emit changed();
}

// Keeps the source for load(); a source set after loading no longer reaches the form.
void TechnicianDiaryController::setSource(const QJsonObject &source)
{
    if (m_source == source)
        return;
    m_source = source;
    emit sourceChanged();
}

void TechnicianDiaryController::setSourceValue(const QVariant &source)
{
    QVariant value = source;
    // QML can hand over a JavaScript object wrapped in a QJSValue, which has to be unwrapped
    // before the JSON conversion. A value that is not an object ends as an empty source, which
    // load() opens as a new visit.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    setSource(QJsonValue::fromVariant(value).toObject());
}

// The flag counts twice: load() uses it to choose the short or full form, and buildRecord() passes
// it on for each stored or submitted record.
void TechnicianDiaryController::setQuick(bool quick)
{
    if (m_quick == quick)
        return;
    m_quick = quick;
    emit sourceChanged();
}

void TechnicianDiaryController::setFullMode(bool fullMode)
{
    if (m_fullMode == fullMode)
        return;
    m_fullMode = fullMode;
    emit fullModeChanged();
}

void TechnicianDiaryController::setExtraDetails(bool open)
{
    if (m_extraDetails == open)
        return;
    m_extraDetails = open;
    emit extraDetailsChanged();
}

void TechnicianDiaryController::setSaveStatus(const QString &status)
{
    if (m_saveStatus == status)
        return;
    m_saveStatus = status;
    emit saveStatusChanged();
}

// Has no equality check, unlike the setters above: clearing errors that are already empty still
// signals and redraws.
void TechnicianDiaryController::setFieldErrors(const QMap<QString, QString> &errors)
{
    m_fieldErrors = errors;
    emit fieldErrorsChanged();
    refreshRows();
}

// MARK: derived values

bool TechnicianDiaryController::locked() const
{
    // Without a packet no submission is known to be waiting, so the diary stays editable.
    if (!m_workspace || !m_workspace->offlinePacket())
        return false;
    return diary::hasUnconfirmedSubmission(m_workspace->offlinePacket()->pending, m_record);
}

QString TechnicianDiaryController::lockedReason() const
{
    if (!locked())
        return {};
    // The packet can be dereferenced here because locked() is true only when there is a workspace
    // with a packet.
    const QString state = diary::outcomeText(m_workspace->offlinePacket()->pending, diaryID());
    if (state == QLatin1String("Needs review"))
        return state + QStringLiteral(". Review or discard this diary in Saved work; it can then be edited again.");
    return state + QStringLiteral(". This diary can be edited again once the server has confirmed it.");
}

bool TechnicianDiaryController::canSave() const
{
    return m_loaded && !m_closed && !busy() && !photoPreparing() && !locked();
}

QString TechnicianDiaryController::submitLabel() const
{
    return busy() ? QStringLiteral("Saving…") : QStringLiteral("Submit diary");
}

QString TechnicianDiaryController::diaryID() const
{
    return textOf(m_record, QStringLiteral("id"));
}

QString TechnicianDiaryController::projectID() const
{
    return textOf(m_record, QStringLiteral("project_id"));
}

QString TechnicianDiaryController::date() const
{
    return textOf(m_record, QStringLiteral("date"));
}

QString TechnicianDiaryController::supervisor() const
{
    return textOf(m_record, QStringLiteral("supervisor"));
}

QString TechnicianDiaryController::conditions() const
{
    return textOf(m_record, QStringLiteral("conditions"));
}

// Falls back to the general name when the site is not in the profile, and also without a workspace
// or profile, as fieldList() is then empty.
QString TechnicianDiaryController::siteName() const
{
    const QString project = textOf(m_record, QStringLiteral("project_id"));
    for (const Record &site : fieldList(QStringLiteral("sites")))
        if (textOf(site, QStringLiteral("id")) == project)
            return textOf(site, QStringLiteral("name"));
    return QStringLiteral("Assigned site");
}

// Sections are tried in a fixed order, not in the order of the error map: with errors on the crew
// and on a photo the result is "photos". Photo errors have one key each, so they are found by
// prefix.
QString TechnicianDiaryController::firstErrorSection() const
{
    if (m_fieldErrors.contains(QStringLiteral("supervisor")))
        return QStringLiteral("supervisor");
    for (auto it = m_fieldErrors.cbegin(); it != m_fieldErrors.cend(); ++it)
        if (it.key().startsWith(QLatin1String("photo-")))
            return QStringLiteral("photos");
    for (const char *key : {"crew", "activities"})
        if (m_fieldErrors.contains(QLatin1String(key)))
            return QLatin1String(key);
    return {};
}

QString TechnicianDiaryController::totalsLine() const
{
    return diary::totalsLine(m_attendance, m_activities);
}

QString TechnicianDiaryController::previousHandover() const
{
    const std::optional<Record> previous = diary::previousVisit(fieldList(QStringLiteral("diaries")), m_record);
    return previous ? textOf(*previous, QStringLiteral("tomorrow")) : QString();
}

std::optional<Record> TechnicianDiaryController::serverCopy() const
{
    const std::optional<Record> copy = diary::serverDiary(fieldList(QStringLiteral("diaries")), m_record);
    if (!copy || !m_workspace || !m_workspace->offlinePacket())
        return copy;
    // The profile may have been read before the worker's own change was confirmed. Applying the
    // confirmed changes keeps that change from looking like somebody else's.
    return worker::withConfirmedChanges(m_workspace->offlinePacket()->pending, diary::draftKey(m_record), *copy);
}

QList<Record> TechnicianDiaryController::fieldList(const QString &key) const
{
    if (!m_workspace || !m_workspace->profile())
        return {};
    return diary::fieldList(*m_workspace->profile(), key);
}

bool TechnicianDiaryController::photoPreparing() const
{
    return m_photoQueue->photoPreparing();
}

// This and the three methods below swap a whole part and name it to touched(), so a replacement is
// counted, redrawn and autosaved like a typed edit.
void TechnicianDiaryController::replaceRecord(const Record &record)
{
    m_record = record;
    touched(RecordChange);
}

void TechnicianDiaryController::replaceAttendance(const QList<Record> &rows)
{
    m_attendance = rows;
    touched(AttendanceChange);
}

void TechnicianDiaryController::replaceActivities(const QList<Record> &rows)
{
    m_activities = rows;
    touched(ActivitiesChange);
}

void TechnicianDiaryController::replacePhotos(const QList<Record> &rows)
{
    m_photos = rows;
    touched(PhotosChange);
}

// photoPreparing() blocks both canSave() and the autosave, so the start and the end of a run must
// be announced.
void TechnicianDiaryController::photoRunChanged(bool ended)
{
    emit changed();
    if (!ended)
        return;
    // Edits made during the run started no timer. Its end counts as a change of its own and starts
    // the wait for all of them.
    ++m_draftRevision;
    emit changed();
    scheduleAutosave();
}

void TechnicianDiaryController::refreshRows()
{
    QList<QVariantMap> conditionRows;
    for (const char *key : conditionKeys) {
        const QString name = QLatin1String(key);
        conditionRows.append({{QStringLiteral("key"), name},
                              {QStringLiteral("label"), conditionLabel(name)},
                              {QStringLiteral("value"), textOf(m_record, name)}});
    }
    m_conditionRows->setRows(conditionRows);
    m_crew->refresh();
    m_work->refresh();
    m_photoQueue->refresh();
}

// MARK: loading and editing

void TechnicianDiaryController::load()
{
    // A second call must not replace what has been typed since the first.
    if (m_loaded)
        return;
    Record base = m_source;
    const QString today = formatDateKey(m_clock());
    if (base.isEmpty()) {
        const QString site = m_workspace ? m_workspace->selectedSite() : QString();
        base = diary::newVisit(diary::newDiaryID(), site,
                               m_workspace && m_workspace->profile() ? *m_workspace->profile() : JSONValue(), today);
    } else if (textOf(base, QStringLiteral("id")).isEmpty()) {
        // A visit started without an id gets its own now: drafts are kept by
        // id, and id-less visits would otherwise all share one draft.
        base.insert(QStringLiteral("id"), diary::newDiaryID());
    }
    const auto drafts = [this] {
        return m_workspace && m_workspace->offlinePacket() && m_workspace->offlinePacket()->fieldDrafts
            ? *m_workspace->offlinePacket()->fieldDrafts
            : QMap<QString, Record>();
    };
    Record record;
    if (const auto draft = drafts().constFind(diary::draftKey(base)); draft != drafts().constEnd()) {
        record = *draft;
    } else {
        // Without a draft the source's "updated_at" becomes the version the next save builds on. A
        // draft is taken as stored, without this step.
        record = base;
        if (base.contains(QStringLiteral("updated_at")))
            record.insert(QStringLiteral("expected_updated_at"), base.value(QStringLiteral("updated_at")));
    }
    m_record = record;
    // The draft may date from before the worker's own submission was confirmed; this brings its
    // base version forward before anything is saved.
    followConfirmedVersion();
    m_attendance = diary::records(record.value(QStringLiteral("attendance")));
    m_activities = diary::records(record.value(QStringLiteral("activities")));
    m_photos = diary::records(record.value(QStringLiteral("_photos")));
    m_crew->setImportDate(textOf(record, QStringLiteral("date")));
    // A quick visit opens in the short form only while it has no crew and no work: one attendance
    // row is enough for the full form.
    setFullMode(!m_quick || !m_attendance.isEmpty() || !m_activities.isEmpty());
    if (drafts().contains(diary::draftKey(m_record)))
        setSaveStatus(savedText);
    // Must be set before touched(), as scheduleAutosave() does nothing for a diary that is not
    // loaded.
    m_loaded = true;
    emit loadedChanged();
    touched(RecordChange | AttendanceChange | ActivitiesChange | PhotosChange);
}

void TechnicianDiaryController::followConfirmedVersion()
{
    if (!m_workspace || !m_workspace->offlinePacket())
        return;
    // Not an edit: the form is the same, on the version its own confirmed
    // change made.
    m_record = worker::onConfirmedVersions(m_workspace->offlinePacket()->pending, diary::draftKey(m_record), m_record);
}

// The three lists live beside m_record while they are edited, so m_record alone can hold outdated
// ones. Anything stored or sent has to be built here.
Record TechnicianDiaryController::buildRecord() const
{
    return diary::built(m_record, m_attendance, m_activities, m_photos, m_quick);
}

void TechnicianDiaryController::touched(int changes)
{
    // Each named part adds one: attendance and photos together raise the revision by two, the call
    // in load() by four. What matters is that the number differs from the saved one, not by how
    // much.
    for (int part : {RecordChange, AttendanceChange, ActivitiesChange, PhotosChange})
        if (changes & part)
            ++m_draftRevision;
    refreshRows();
    emit changed();
    scheduleAutosave();
}

void TechnicianDiaryController::setText(const QString &key, const QString &text)
{
    // Writing back the same text is no edit: it raises no revision and starts no save.
    if (m_record.value(key) == QJsonValue(text))
        return;
    m_record.insert(key, text);
    touched(RecordChange);
}

void TechnicianDiaryController::setDate(const QString &dateKey)
{
    setText(QStringLiteral("date"), dateKey);
}

void TechnicianDiaryController::copyPreviousHandover()
{
    const QString handover = previousHandover();
    if (handover.isEmpty())
        return;
    setText(QStringLiteral("conditions"), diary::notesWithHandover(conditions(), handover));
}


// MARK: saving

bool TechnicianDiaryController::savePending() const
{
    // A save is pending while the wait runs, while an autosave is being written and while "save
    // and close" is under way. Autosaves are counted, not flagged, because a new one can start
    // before the last has ended.
    return m_timer->isActive() || m_autosaving > 0 || m_deviceSaving;
}

void TechnicianDiaryController::scheduleAutosave()
{
    // Raised even when no timer is started below: an autosave already under way holds an older
    // record and must not report the new edit as saved.
    ++m_autosaveRun;
    if (!m_loaded || busy() || photoPreparing())
        return;
    setSaveStatus(savingText);
    m_timer->start(autosaveDelay);
    // setSaveStatus() is silent when the text is already "Saving", but the restarted timer may
    // have changed savePending().
    emit saveStatusChanged();
}

QCoro::Task<void> TechnicianDiaryController::autosave()
{
    if (!m_loaded || busy() || photoPreparing() || !m_workspace)
        co_return;
    // Both numbers are taken before the wait and belong to the record built below; edits made
    // while the store is busy move the members on.
    const quint64 run = m_autosaveRun;
    const int revision = m_draftRevision;
    ScreenGuard guard = this->guard();
    QPointer<TechnicianDiaryController> self(this);
    ++m_autosaving;
    // Runs on each way out, including errors and early returns. The editor may be destroyed during
    // the wait, hence the QPointer check before the counter is touched.
    const auto ended = qScopeGuard([self] {
        if (!self)
            return;
        --self->m_autosaving;
        emit self->saveStatusChanged();
    });
    try {
        co_await m_workspace->saveFieldDraft(diaryKind, buildRecord());
        // An edit during the wait raises the run, say from 7 to 8, so the result of 7 is dropped
        // and the timer started by that edit stores the newer record.
        if (guard.stale() || run != m_autosaveRun)
            co_return;
        m_savedRevision = revision;
        setSaveStatus(savedText);
    } catch (const CancelledError &) {
    } catch (const std::exception &failure) {
        // A failure of an overtaken run stays silent as well, since it concerns a record that is
        // no longer current.
        if (guard.stale() || run != m_autosaveRun)
            co_return;
        setSaveStatus(needsReviewText);
        setError(errorText(failure));
    }
}

void TechnicianDiaryController::applicationStateChanged(Qt::ApplicationState state)
{
    // Leaving the foreground stores at once instead of waiting for the timer, as the system may
    // suspend or end the app before it fires.
    if (state == Qt::ApplicationActive || !m_loaded || busy() || !m_workspace)
        return;
    saveInBackground(buildRecord(), m_draftRevision);
}

// Takes the record by value: the coroutine outlives the call that started it, and a reference
// could dangle after the first wait.
QCoro::Task<void> TechnicianDiaryController::saveInBackground(Record draft, int revision)
{
    ScreenGuard guard = this->guard();
    try {
        co_await m_workspace->saveFieldDraft(diaryKind, draft);
        if (guard.stale())
            co_return;
        // A slow save must not turn the number back: if revision 9 is already stored when the save
        // of 7 ends, it stays 9.
        m_savedRevision = std::max(m_savedRevision, revision);
        setSaveStatus(savedText);
    } catch (const CancelledError &) {
    } catch (const std::exception &failure) {
        if (!guard.stale())
            setError(errorText(failure));
    }
}

void TechnicianDiaryController::save(bool submit)
{
    validateAndSubmit(submit);
}

QCoro::Task<void> TechnicianDiaryController::validateAndSubmit(bool submit)
{
    // Handed over once: the editor closes and sends nothing more.
    if (m_closed || busy() || photoPreparing() || !m_workspace || !m_loaded)
        co_return;
    // Drops the marks of the previous attempt, so that corrected fields do not stay flagged.
    setFieldErrors({});
    try {
        // A safety problem arrives as an exception and goes to the general error text; the field
        // checks below give errors per section instead.
        validateDiarySafety(::safetyReview(m_record), submit, m_safety->hasSafetyOptions());
    } catch (const std::exception &failure) {
        setError(errorText(failure));
        co_return;
    }
    const QMap<QString, QString> errors = diary::fieldErrors(m_record, m_attendance, m_activities, m_photos, submit);
    // Crew and work belong to the full form, so it is opened before their errors are shown.
    if (errors.contains(QStringLiteral("crew")) || errors.contains(QStringLiteral("activities")))
        setFullMode(true);
    if (!errors.isEmpty()) {
        setFieldErrors(errors);
        co_return;
    }
    auto action = beginAction();
    if (!action)
        co_return;
    // This method stores the draft itself: the waiting autosave is cancelled, and one under way
    // can no longer change the status.
    ++m_autosaveRun;
    m_timer->stop();
    setSaveStatus(savingText);
    emit changed();
    bool stored = false;
    try {
        // Checked within the action, so a missing caption is reported through action->fail() like
        // a failed save. Captions of spaces alone count as missing, whether the diary is submitted
        // or not.
        for (const Record &photo : m_photos)
            if (textOf(photo, QStringLiteral("caption")).trimmed().isEmpty())
                throw TarvelError::message(diary::captionMissingText);
        const int revision = m_draftRevision;
        co_await m_workspace->saveFieldDraft(diaryKind, buildRecord());
        if (action->stale())
            co_return;
        m_savedRevision = revision;
        // Tells the handler below whether the failure came before or after the device draft was
        // written, which decides if the status may say it is saved.
        stored = true;
        const Record record = diary::submitted(buildRecord(), submit, m_clock());
        co_await m_workspace->submitDiary(record, m_photos, buildRecord());
        if (action->stale())
            co_return;
        // With a packet the text follows the state of this diary's queued command; without one
        // there is no queue to ask.
        const QString outcome = m_workspace->offlinePacket()
            ? diary::outcomeText(m_workspace->offlinePacket()->pending, diaryID())
            : QStringLiteral("Confirmed by server");
        m_workspace->setLastFieldSave(outcome);
        action->succeed();
        // Set before finished(), whose listeners may destroy the editor: the destructor then finds
        // a closed diary and writes no further draft.
        m_closed = true;
        emit finished();
    } catch (const std::exception &failure) {
        // A stale action belongs to an editor or session that has moved on, so its error is not
        // shown.
        if (action->stale())
            co_return;
        // The device draft stored before the hand-over stays; the editor stays open.
        if (stored)
            setSaveStatus(savedText);
        action->fail(failure);
    }
    emit changed();
}

void TechnicianDiaryController::saveOnDevice()
{
    saveDraftAndClose();
}

QCoro::Task<void> TechnicianDiaryController::saveDraftAndClose()
{
    // Unlike submitting, this runs no field, safety or caption checks: an unfinished diary can be
    // put aside as it is.
    if (busy() || photoPreparing() || !m_workspace || m_deviceSaving)
        co_return;
    ScreenGuard guard = this->guard();
    // The store may first wait for a running sync: the bar button says so
    // until the save has ended, however it ends.
    QPointer<TechnicianDiaryController> self(this);
    m_deviceSaving = true;
    emit saveStatusChanged();
    const auto ended = qScopeGuard([self] {
        if (!self)
            return;
        self->m_deviceSaving = false;
        emit self->saveStatusChanged();
    });
    setSaveStatus(savingText);
    const int revision = m_draftRevision;
    try {
        co_await m_workspace->saveFieldDraft(diaryKind, buildRecord());
        if (guard.stale())
            co_return;
        m_savedRevision = revision;
        m_workspace->setLastFieldSave(savedText);
        // As after submitting, closed comes before finished(), so that leaving the screen does not
        // store the draft a second time.
        m_closed = true;
        emit finished();
    } catch (const CancelledError &) {
    } catch (const std::exception &failure) {
        if (!guard.stale())
            setError(errorText(failure));
    }
}

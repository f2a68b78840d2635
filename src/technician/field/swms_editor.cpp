/*
 * Holds one SWMS as a JSON record and a separate list of steps, which recordWithSteps() joins
 * again whenever the form is stored, sent or compared. loadTask() must run first: it picks the
 * source, builds the record and opens the form to edits. Edits then meet in touched(), which
 * refreshes the rows and, in technician mode, starts the autosave timer. A technician's save
 * stores a device draft before it submits, while a manager's goes straight to the server. Work
 * resumed after a wait checks its guard first, because the page may have moved on.
 */
#include "swms_editor.h"

#include "autosave_timer.h"
#include "foundation/storage/pending_writes.h"
#include "diary_rules.h"
#include "swms_rules.h"
#include "foundation/model/dates.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/schema/mutation_ticket.h"
#include "foundation/transport/api_client.h"
#include "foundation/transport/query.h"
#include "safety/safety_request.h"
#include "technician/store/worker_rules.h"
#include "workspace/workspace.h"

#include <QJSValue>

namespace {

const QString fieldWorkPath = QStringLiteral("/api/field-work");
constexpr int autosaveDelay = 500;
// The editor's two changes: a save, and a save that publishes.
const QString saveAction = QStringLiteral("save");
const QString publishAction = QStringLiteral("publish");

QString textOf(const Record &record, const QString &key)
{
    return json::text(record.value(key));
}

// A QML value as a record: JS objects arrive as QJSValue or QVariantMap.
std::optional<Record> recordOf(const QVariant &value)
{
    // Null and undefined mean that no record was given. Another value that is not an object
    // becomes an empty record, which counts as given.
    QVariant plain = value;
    if (plain.metaType() == QMetaType::fromType<QJSValue>())
        plain = plain.value<QJSValue>().toVariant();
    if (!plain.isValid() || plain.isNull())
        return std::nullopt;
    if (plain.metaType() == QMetaType::fromType<Record>())
        return plain.value<Record>();
    return QJsonValue::fromVariant(plain).toObject();
}

RequestHeaders companyHeaders(Workspace *workspace)
{
    RequestHeaders headers;
    if (workspace && workspace->user())
        headers.companyID = workspace->user()->company_id;
    return headers;
}

} // namespace

FieldSWMSEditorController::FieldSWMSEditorController(QObject *parent)
    : ScreenController(parent)
    , m_clock([] { return currentInstant(); })
    , m_stepRows(new RowModel({"number", "step", "hazards", "controls", "responsible"}, this))
{
    setAutosaveTimer(new AutosaveTimer);
    connect(this, &ScreenController::busyChanged, this, &FieldSWMSEditorController::changed);
    connect(this, &ScreenController::doneChanged, this, &FieldSWMSEditorController::changed);
    PendingWrites::shared().enrol(this, [this] { writePendingDraft(); });
    // Once finished is emitted, the form has been saved or deliberately closed, so the destructor
    // must not write the draft again.
    connect(this, &FieldSWMSEditorController::finished, this, [this] { m_closed = true; });
}

FieldSWMSEditorController::~FieldSWMSEditorController()
{
    // Withdrawing comes first, so that the registry no longer holds a callback into an object
    // being destroyed. The last edits are then handed over directly.
    PendingWrites::shared().withdraw(this);
    writePendingDraft();
}

void FieldSWMSEditorController::writePendingDraft()
{
    // Edits still inside the quiet period are handed to the workspace, to be
    // stored even when this editor is gone.
    if (!m_timer->isActive() || m_closed || !m_loaded || m_manager || busy() || !m_technician)
        return;
    // Stopping the timer keeps the same edits from being written a second time, and the raised run
    // number makes an autosave still waiting ignore its outcome.
    m_timer->stop();
    ++m_autosaveRun;
    PendingWrites::shared().start(m_technician->saveFieldDraft(swms::draftKind, recordWithSteps()));
}

void FieldSWMSEditorController::setClock(std::function<QDateTime()> clock)
{
    m_clock = std::move(clock);
}

void FieldSWMSEditorController::setAutosaveTimer(AutosaveTimer *timer)
{
    // The editor owns its timer: the old one is deleted together with its connection, and the new
    // one becomes a child of this object.
    delete m_timer;
    m_timer = timer;
    m_timer->setParent(this);
    connect(m_timer, &AutosaveTimer::timeout, this, [this] { autosave(); });
}

void FieldSWMSEditorController::setTechnician(TechnicianWorkspace *technician)
{
    if (m_technician == technician)
        return;
    // Without this, the workspace being left would go on changing the form through its signals.
    if (m_technician)
        disconnect(m_technician, nullptr, this, nullptr);
    m_technician = technician;
    // Only the store of the current mode is followed here; setManager() switches over when the
    // mode changes.
    if (!m_manager)
        followStore(technician);
    if (technician) {
        connect(technician, &TechnicianWorkspace::profileChanged, this, &FieldSWMSEditorController::changed);
        connect(technician, &TechnicianWorkspace::offlinePacketChanged, this, [this] {
            // The record moves to its confirmed version before the signal, so that whoever reads
            // the form on `changed` sees the new one.
            followConfirmedVersion();
            emit changed();
        });
    }
    emit inputsChanged();
    emit changed();
}

Workspace *FieldSWMSEditorController::workspace() const
{
    return m_workspace;
}

void FieldSWMSEditorController::setWorkspace(Workspace *workspace)
{
    if (m_workspace == workspace)
        return;
    m_workspace = workspace;
    if (m_manager)
        followStore(workspace);
    emit inputsChanged();
}

void FieldSWMSEditorController::setManager(bool manager)
{
    if (m_manager == manager)
        return;
    m_manager = manager;
    if (manager)
        followStore(m_workspace.data());
    else
        followStore(m_technician.data());
    emit inputsChanged();
    emit changed();
}

// The site, the SWMS id and the source are read by loadTask() when it builds the form. Setting
// them after that leaves the open form as it is.
void FieldSWMSEditorController::setSiteId(const QString &site)
{
    if (m_site == site)
        return;
    m_site = site;
    emit inputsChanged();
}

void FieldSWMSEditorController::setSwmsId(const QString &id)
{
    if (m_swmsId == id)
        return;
    m_swmsId = id;
    emit inputsChanged();
}

void FieldSWMSEditorController::setSource(const std::optional<Record> &source)
{
    if (m_source == source)
        return;
    m_source = source;
    emit inputsChanged();
}

QVariant FieldSWMSEditorController::sourceValue() const
{
    return m_source ? QVariant(m_source->toVariantMap()) : QVariant();
}

void FieldSWMSEditorController::setSourceValue(const QVariant &source)
{
    setSource(recordOf(source));
}

void FieldSWMSEditorController::setField(const std::optional<Record> &field)
{
    // Unlike the source, the field data is read afresh on each use, so a new value changes the
    // template choices and the comparison of a form already open.
    if (m_field == field)
        return;
    m_field = field;
    emit fieldChanged();
    emit changed();
}

QVariant FieldSWMSEditorController::fieldValue() const
{
    return m_field ? QVariant(m_field->toVariantMap()) : QVariant();
}

void FieldSWMSEditorController::setFieldValue(const QVariant &field)
{
    setField(recordOf(field));
}

// MARK: derived values

Record FieldSWMSEditorController::fieldData() const
{
    // Data handed over by the page wins in both modes. Without it, a manager sees the reply that
    // loadTask() fetched and a technician sees the profile's field object.
    if (m_field)
        return *m_field;
    if (m_manager)
        return m_fetchedField.value_or(Record());
    if (m_technician && m_technician->profile())
        return diary::fieldObject(*m_technician->profile());
    return {};
}

QMap<QString, Record> FieldSWMSEditorController::drafts() const
{
    if (m_manager || !m_technician || !m_technician->offlinePacket() || !m_technician->offlinePacket()->fieldDrafts)
        return {};
    return *m_technician->offlinePacket()->fieldDrafts;
}

QList<WorkerPendingCommand> FieldSWMSEditorController::pending() const
{
    if (!m_technician || !m_technician->offlinePacket())
        return {};
    return m_technician->offlinePacket()->pending;
}

bool FieldSWMSEditorController::locked() const
{
    return !m_manager && diary::hasUnconfirmedSubmission(pending(), m_record);
}

Record FieldSWMSEditorController::recordWithSteps() const
{
    return swms::withSteps(m_record, m_steps);
}

QString FieldSWMSEditorController::swmsID() const
{
    return textOf(m_record, QStringLiteral("id"));
}

QString FieldSWMSEditorController::workDate() const
{
    return formatDateKey(parseDateKey(textOf(m_record, QStringLiteral("date"))));
}

QString FieldSWMSEditorController::title() const
{
    return textOf(m_record, QStringLiteral("title"));
}

QString FieldSWMSEditorController::work() const
{
    return textOf(m_record, QStringLiteral("work"));
}

QString FieldSWMSEditorController::templateRef() const
{
    return textOf(m_record, QStringLiteral("template_ref"));
}

QVariantList FieldSWMSEditorController::templateChoices() const
{
    return swms::templateChoices(fieldData(), m_record);
}

bool FieldSWMSEditorController::confirmed() const
{
    // Only the JSON value true counts; a missing key, a null or the text "true" leaves the form
    // unconfirmed.
    return m_record.value(QStringLiteral("confirmed")) == QJsonValue(true);
}

QString FieldSWMSEditorController::closeLabel() const
{
    return m_manager ? QStringLiteral("Close") : QStringLiteral("Save on device & close");
}

std::optional<Record> FieldSWMSEditorController::serverCopy() const
{
    return swms::serverCopy(fieldData(), m_record, pending());
}

bool FieldSWMSEditorController::showsComparison() const
{
    return m_loaded && swms::showsComparison(fieldData(), m_record, pending());
}

QString FieldSWMSEditorController::serverWork() const
{
    const std::optional<Record> item = serverCopy();
    const Record body = item ? item->value(QStringLiteral("body")).toObject() : Record();
    return QStringLiteral("Server work: ") + textOf(body, QStringLiteral("work"));
}

QString FieldSWMSEditorController::yourWork() const
{
    return QStringLiteral("Your work: ") + work();
}

QString FieldSWMSEditorController::serverJson() const
{
    const std::optional<Record> item = serverCopy();
    if (!item)
        return {};
    const JSONValue body = item->value(QStringLiteral("body"));
    // A server item without a body shows as JSON null, while no server item at all gives empty
    // text.
    if (body.isUndefined())
        return QStringLiteral("null");
    try {
        return QString::fromUtf8(json::sorted(body));
    } catch (const std::exception &) {
        return {};
    }
}

void FieldSWMSEditorController::refreshSteps()
{
    QList<QVariantMap> rows;
    for (qsizetype i = 0; i < m_steps.size(); ++i) {
        // Numbers are positions counted from 1 and are not stored in the steps. With three steps,
        // removing index 1 makes the former number 3 show as 2.
        QVariantMap row{{QStringLiteral("number"), int(i + 1)}};
        for (const QString &key : swms::stepKeys)
            row.insert(key, textOf(m_steps[i], key));
        rows.append(row);
    }
    m_stepRows->setRows(rows);
}

void FieldSWMSEditorController::showFailure(Failure kind, const std::exception &failure)
{
    // A cancelled operation is not a failure to tell the user about, so the message already shown
    // stays.
    if (dynamic_cast<const CancelledError *>(&failure))
        return;
    m_failure = kind;
    setError(errorText(failure));
}

void FieldSWMSEditorController::clearFailure(Failure kind)
{
    // A success clears only a message of its own kind. A good autosave removes a draft failure,
    // for example, but leaves the one about a source document that would not open.
    if (m_failure != kind)
        return;
    m_failure = Failure::None;
    setError({});
}

// MARK: loading and editing

void FieldSWMSEditorController::load()
{
    loadTask();
}

QCoro::Task<void> FieldSWMSEditorController::loadTask()
{
    // The form is built once. `m_loading` covers the wait for the company's data, when `m_loaded`
    // is still false and a second call would fetch again.
    if (m_loaded || m_loading)
        co_return;
    if (m_manager && !m_field) {
        // Opened without the page's data: the company's field work first.
        m_loading = true;
        ScreenGuard guard = this->guard();
        try {
            if (!m_workspace || !m_workspace->client())
                throw TarvelError::message(QStringLiteral("Sign in to continue."));
            const APIReply reply =
                co_await m_workspace->client()->send(fieldWorkPath, QStringLiteral("GET"), std::nullopt,
                                                     companyHeaders(m_workspace));
            if (guard.stale())
                co_return;
            // An empty reply body counts as an empty record, since parsing it as JSON would fail.
            m_fetchedField = reply.body.isEmpty() ? Record() : json::parse(reply.body).toObject();
        } catch (const std::exception &failure) {
            if (guard.stale())
                co_return;
            // Released on failure so that load() can be called again.
            m_loading = false;
            showFailure(Failure::Load, failure);
            co_return;
        }
        m_loading = false;
    }
    const Record field = fieldData();
    const QMap<QString, Record> kept = drafts();
    // An explicit source comes before the lookup by id. The opened source is kept apart from the
    // edited record because its status later decides how an unpublished save is treated.
    m_openedSource = m_source ? *m_source : swms::sourceFor(m_swmsId, field, kept);
    m_record = swms::opened(m_openedSource, m_site, formatDateKey(m_clock()), newUUIDText(), !m_manager, kept, pending());
    followConfirmedVersion();
    m_steps = swms::stepsOf(m_record);
    // Set before touched(), which starts the timer only for a loaded form. In technician mode,
    // opening a SWMS therefore schedules a draft save without an edit.
    m_loaded = true;
    emit loadedChanged();
    touched();
}

void FieldSWMSEditorController::followConfirmedVersion()
{
    // Because touched() is not called here, the confirmation stays on and no autosave is started.
    if (m_manager)
        return;
    // Not an edit: the form is the same, on the version its own confirmed
    // change made.
    m_record = worker::onConfirmedVersions(pending(), swms::draftKey(m_record), m_record);
}

void FieldSWMSEditorController::touched()
{
    compareForm();
    // An autosave already under way holds an older form, so its success or failure must no longer
    // change the message shown.
    ++m_autosaveRun;
    refreshSteps();
    emit changed();
    // The quiet period starts again with each change. Nothing is scheduled while an action runs,
    // and a manager has no device draft to write.
    if (m_loaded && !busy() && !m_manager && m_technician)
        m_timer->start(autosaveDelay);
}

void FieldSWMSEditorController::edited(const QString &key, const JSONValue &value)
{
    m_record.insert(key, value);
    // The confirmation belongs to the exact content, so a changed field takes it back and
    // publishing needs it given again.
    m_record.insert(QStringLiteral("confirmed"), false);
    touched();
}

void FieldSWMSEditorController::setText(const QString &key, const QString &text)
{
    // Setting the value already there is not an edit and keeps the confirmation. A missing key
    // differs from empty text, so storing "" in it does count as one.
    if (!m_loaded || m_record.value(key) == QJsonValue(text))
        return;
    edited(key, text);
}

void FieldSWMSEditorController::setWorkDate(const QString &dateKey)
{
    if (dateKey.isEmpty())
        return;
    setText(QStringLiteral("date"), dateKey);
}

void FieldSWMSEditorController::setConfirmed(bool confirmed)
{
    if (!m_loaded || m_record.value(QStringLiteral("confirmed")) == QJsonValue(confirmed))
        return;
    // Written directly because edited() would turn the switch off again at once.
    m_record.insert(QStringLiteral("confirmed"), confirmed);
    touched();
}

void FieldSWMSEditorController::setStepText(int index, const QString &key, const QString &text)
{
    // Steps exist only after loading, so the range check also turns away calls made before it.
    // Typing the same text again keeps the confirmation.
    if (index < 0 || index >= m_steps.size() || m_steps[index].value(key) == QJsonValue(text))
        return;
    m_steps[index].insert(key, text);
    m_record.insert(QStringLiteral("confirmed"), false);
    touched();
}

void FieldSWMSEditorController::addStep()
{
    if (!m_loaded)
        return;
    m_record.insert(QStringLiteral("confirmed"), false);
    m_steps.append(swms::emptyStep());
    touched();
}

void FieldSWMSEditorController::removeStep(int index)
{
    if (index < 0 || index >= m_steps.size())
        return;
    m_steps.removeAt(index);
    m_record.insert(QStringLiteral("confirmed"), false);
    touched();
}

void FieldSWMSEditorController::applyServerVersion()
{
    const std::optional<Record> item = serverCopy();
    if (!item)
        return;
    // Only the record is replaced; `m_steps` is not rebuilt, so the steps on the form stay as they
    // are.
    m_record = swms::appliedServerVersion(m_record, *item);
    touched();
}

// MARK: the source document

QCoro::Task<void> FieldSWMSEditorController::readSourceTask()
{
    const QString reference = templateRef();
    if (reference.isEmpty())
        co_return;
    ScreenGuard guard = this->guard();
    try {
        QByteArray bytes;
        if (m_manager) {
            if (!m_workspace || !m_workspace->client())
                throw TarvelError::message(QStringLiteral("Sign in to continue."));
            // The reference is encoded because it goes into a query string, where characters such
            // as & or # would otherwise cut it short.
            const APIReply reply = co_await m_workspace->client()->send(
                fieldWorkPath + QStringLiteral("?file=") + encodeQueryValue(reference), QStringLiteral("GET"),
                std::nullopt, companyHeaders(m_workspace));
            bytes = reply.body;
        } else {
            if (!m_technician)
                throw TarvelError::message(QStringLiteral("Sign in to continue."));
            bytes = co_await m_technician->openFieldFile(reference);
        }
        if (guard.stale())
            co_return;
        // The preview is replaced only after the bytes have arrived, so a failed read leaves an
        // open one in place.
        m_preview = PDFPreview::make(QStringLiteral("Source SWMS"), bytes);
        clearFailure(Failure::Read);
        emit previewChanged();
    } catch (const std::exception &failure) {
        if (!guard.stale())
            showFailure(Failure::Read, failure);
    }
}

void FieldSWMSEditorController::closePreview()
{
    if (!m_preview.isValid())
        return;
    m_preview = PDFPreview();
    emit previewChanged();
}

// MARK: saving

bool FieldSWMSEditorController::canPublish() const
{
    // An edit turns confirmed() off, so publishing is offered only for content confirmed as it
    // stands.
    return !busy() && !done(publishAction) && confirmed();
}

QVariant FieldSWMSEditorController::actionValues(const QString &action) const
{
    // The whole form, steps included, joins the base values, so that a changed form is not taken
    // for the one already sent.
    return QVariantList{ScreenController::actionValues(action), recordWithSteps()};
}

QString FieldSWMSEditorController::capturedAtFor(const Record &unsent)
{
    // A retry of the same content keeps its first instant. If a save at 10:00 fails and is
    // repeated unchanged at 10:05, it is stamped 10:00 again and the request is identical; after
    // an edit it is stamped 10:05.
    if (m_lastAttempt && m_lastAttempt->first == unsent)
        return m_lastAttempt->second;
    const QString stamp = diary::captureStamp(m_clock());
    m_lastAttempt = std::make_pair(unsent, stamp);
    return stamp;
}

QCoro::Task<void> FieldSWMSEditorController::save(bool publish)
{
    // A plain save needs only a loaded form, while publishing is checked again here in case the
    // call did not come from an enabled button.
    if (!m_loaded || (publish && !canPublish()))
        co_return;
    std::optional<ScreenAction> action = beginAction();
    if (!action)
        co_return;
    sends(publish ? publishAction : saveAction);
    m_failure = Failure::None;
    try {
        if (m_manager)
            co_await saveAsManager(publish);
        else
            co_await saveAsTechnician(publish);
        if (action->stale())
            co_return;
        // The attempt has arrived, so a later save of the same content is a new one with its own
        // instant.
        m_lastAttempt.reset();
        action->succeed();
        emit finished();
    } catch (const std::exception &failure) {
        if (action->stale())
            co_return;
        // No success elsewhere clears this kind, so a later autosave or document reading does not
        // wipe the message of a failed save.
        m_failure = Failure::Save;
        action->fail(failure);
    }
}

QCoro::Task<void> FieldSWMSEditorController::saveAsTechnician(bool publish)
{
    ScreenGuard guard = this->guard();
    if (!m_technician)
        throw TarvelError::message(QStringLiteral("Sign in to continue."));
    TechnicianWorkspace *technician = m_technician;
    // The draft is stored before anything is sent, so a failed submission does not lose the form.
    // If storing fails, the exception ends the save and nothing is submitted.
    co_await technician->saveFieldDraft(swms::draftKind, recordWithSteps());
    if (guard.stale())
        throw CancelledError();
    // The file is opened only to see that it can be; its bytes are dropped, and a failure stops
    // the publication before it is submitted.
    if (publish && !technician->online()) {
        // Offline, only a SWMS whose source document is on the device is published.
        co_await technician->openFieldFile(templateRef());
        if (guard.stale())
            throw CancelledError();
    }
    if (!publish && textOf(m_openedSource, QStringLiteral("status")) == swms::publishedStatus)
        co_return; // the amendment stays on the device; the published version stays current
    // The record is built twice: first without an instant, to be compared with the last attempt,
    // then with the instant that comparison gives. Comparing stamped records would make every
    // retry look new.
    const Record unsent = swms::sent(recordWithSteps(), publish, {});
    const Record record = swms::sent(unsent, publish, capturedAtFor(unsent));
    co_await technician->submit(QStringLiteral("save_swms"), record);
    if (guard.stale())
        throw CancelledError();
}

QCoro::Task<void> FieldSWMSEditorController::saveAsManager(bool publish)
{
    // A manager has no device draft to hold an unpublished amendment, so this save is refused,
    // where a technician's simply ends after storing the draft.
    if (!publish && textOf(m_openedSource, QStringLiteral("status")) == swms::publishedStatus)
        throw TarvelError::message(swms::amendmentRefusedText);
    const Record unsent = swms::sent(recordWithSteps(), publish, {});
    const Record body{{QStringLiteral("action"), QStringLiteral("save_swms")},
                      {QStringLiteral("record"), swms::sent(unsent, publish, capturedAtFor(unsent))}};
    // The key is issued for the finished body. That is why the instant has to be settled first: a
    // retry must bring the same body to get the same key.
    const QString key = issueKey(publish ? publishAction : saveAction, body);
    co_await safetyrequest::postJSON(m_workspace, fieldWorkPath, body, key, safetyrequest::Reply::EmptyOrJson);
}

QCoro::Task<void> FieldSWMSEditorController::closeTask()
{
    if (busy())
        co_return;
    // Nothing is kept on the device in manager mode or before loading, so the editor closes at
    // once, without storing the form.
    if (m_manager || !m_loaded) {
        emit finished();
        co_return;
    }
    ScreenGuard guard = this->guard();
    try {
        if (!m_technician)
            throw TarvelError::message(QStringLiteral("Sign in to continue."));
        co_await m_technician->saveFieldDraft(swms::draftKind, recordWithSteps());
        if (guard.stale())
            co_return;
        clearFailure(Failure::Draft);
        // Emitted only after the draft is stored. When storing fails, the editor stays open with
        // the message and the edits are still there.
        emit finished();
    } catch (const std::exception &failure) {
        if (!guard.stale())
            showFailure(Failure::Draft, failure);
    }
}

QCoro::Task<void> FieldSWMSEditorController::autosave()
{
    if (!m_loaded || m_manager || !m_technician)
        co_return;
    // Taken before the wait to recognise a newer edit. If run 4 is being stored when an edit
    // raises the number to 5, the result of 4 is ignored and the message is left to the next
    // autosave.
    const quint64 run = m_autosaveRun;
    ScreenGuard guard = this->guard();
    try {
        co_await m_technician->saveFieldDraft(swms::draftKind, recordWithSteps());
        if (guard.stale() || run != m_autosaveRun)
            co_return;
        clearFailure(Failure::Draft);
    } catch (const std::exception &failure) {
        if (!guard.stale() && run == m_autosaveRun)
            showFailure(Failure::Draft, failure);
    }
}

/*
 * Lets a member look over one queued submission and start a correction of it. The submission is
 * copied from the workspace queue once both the workspace and an id are set, and the rows, the
 * checks and the editor destinations read that copy, while connection and current record are
 * looked up live. Record and handover corrections first hold the submission back from the upload
 * and go on when that succeeds; a photo relink goes straight to the workspace. While a record
 * correction's editor is open its submission id is remembered, so that closing the editor can
 * release the hold.
 */
#include "editor/sync/submission_review.h"

#include "foundation/model/tarvel_error.h"
#include "ui/navigation.h"
#include "workspace/workspace.h"

#include <algorithm>
#include <utility>

namespace {

// Marks ids that have no server record yet: currentRecord refuses them, and entryRow looks for
// them among the pending records.
const QString localPrefix = QStringLiteral("local:");

} // namespace

// The order decides which link is used when a photograph has several: photoLink takes the first
// with a value, so one with both "diary_id" and "task_id" is relinked by its diary.
const QList<SubmissionReviewController::PhotoLink> &SubmissionReviewController::photoLinks()
{
    static const QList<PhotoLink> links = {
        {QStringLiteral("diary_id"), QStringLiteral("diaries")},
        {QStringLiteral("task_id"), QStringLiteral("tasks")},
        {QStringLiteral("inspection_id"), QStringLiteral("inspections")},
        {QStringLiteral("defect_id"), QStringLiteral("defects")},
    };
    return links;
}

// Limits canCreateCorrected. Photographs and handovers are left out because they are corrected by
// relinkPhoto and correctHandover.
const QStringList &SubmissionReviewController::correctableModules()
{
    static const QStringList modules = {QStringLiteral("tasks"), QStringLiteral("diaries"), QStringLiteral("inspections"),
                                        QStringLiteral("defects")};
    return modules;
}

SubmissionReviewController::SubmissionReviewController(QObject *parent)
    : WorkspaceScreen(parent), m_entries(new SyncRows({"key", "title", "value"}, this))
{
}

SubmissionReviewController::~SubmissionReviewController() = default;

// Tries takeCommand here as well as in setSubmissionId, since the workspace and the id may arrive
// in either order.
void SubmissionReviewController::followWorkspace(Workspace *workspace)
{
    if (workspace) {
        for (auto signal : {&Workspace::recordsChanged, &Workspace::onlineChanged, &Workspace::flushingChanged,
                            &Workspace::userChanged})
            connect(workspace, signal, this, &SubmissionReviewController::changed);
    }
    takeCommand();
}

// Announces without reading the submission again, so the checks are evaluated afresh while the
// copied entries stay as they were.
void SubmissionReviewController::refreshFromWorkspace()
{
    emit changed();
}

Navigation *SubmissionReviewController::navigation() const
{
    return m_navigation;
}

void SubmissionReviewController::setNavigation(Navigation *navigation)
{
    if (m_navigation == navigation)
        return;
    // Dropped before the switch, so an editor closing in the former navigation can no longer
    // release a submission from here.
    disconnect(m_editorClosed);
    m_navigation = navigation;
    if (navigation)
        m_editorClosed = connect(navigation, &Navigation::editorChanged, this, [this] {
            // The correction's editor closed: unless a correction was saved,
            // the original it held goes back to the member.
            if (m_correcting.isEmpty() || !m_navigation || m_navigation->editorShown())
                return;
            // Emptied before the release call, so a further editorChanged finds nothing to release
            // a second time.
            const QString id = std::exchange(m_correcting, QString());
            if (m_workspace)
                m_workspace->releaseFromCorrection(id);
        });
    emit navigationChanged();
}

void SubmissionReviewController::setSubmissionId(const QString &id)
{
    if (m_submissionId == id)
        return;
    m_submissionId = id;
    // takeCommand returns early while a copy is present, so the old one has to go before the new
    // id can be looked up.
    m_command.reset();
    takeCommand();
    emit submissionIdChanged();
    emit changed();
}

void SubmissionReviewController::takeCommand()
{
    // The submission as it stands when the screen opens; not read again.
    if (m_command || !m_workspace || m_submissionId.isEmpty())
        return;
    // An id that is not in the queue leaves m_command empty: found() is then false, the rows are
    // cleared, and a later call searches again.
    for (const LocalSubmission &submission : m_workspace->submissions()) {
        if (submission.id == m_submissionId) {
            m_command = submission;
            break;
        }
    }
    QList<QVariantMap> rows;
    if (m_command) {
        QStringList keys = m_command->record.keys();
        std::sort(keys.begin(), keys.end()); // code-point order
        for (const QString &key : std::as_const(keys))
            rows.append(entryRow(key));
    }
    m_entries->setRows(std::move(rows));
}

// Work is open to correction when it needs review, however often it was sent, or when it was never
// tried. With 0 attempts it qualifies in any state; with 1 attempt it does so in needsReview
// alone. An unknown outcome rules out both, as the service may already have the original.
bool SubmissionReviewController::openToCorrection() const
{
    if (!m_command || !m_workspace || !m_workspace->online() || m_workspace->flushing() || outcomeUnknown())
        return false;
    return m_command->state == SubmissionState::needsReview || m_command->attempts == 0;
}

bool SubmissionReviewController::showsHandoverCorrection() const
{
    return m_command && m_command->entity == QLatin1String("map_areas") && openToCorrection();
}

// Unlike openToCorrection this looks at neither state nor attempts. With "diary_id" empty and
// "task_id" set to "t1" it returns the task link. Being offline or flushing gives none, which also
// hides the relink and empties photoChoices.
std::optional<SubmissionReviewController::PhotoLink> SubmissionReviewController::photoLink() const
{
    if (!m_command || m_command->entity != QLatin1String("photos") || !m_workspace || !m_workspace->online()
        || m_workspace->flushing() || outcomeUnknown())
        return std::nullopt;
    for (const PhotoLink &link : photoLinks())
        if (!json::text(m_command->record.value(link.key)).isEmpty())
            return link;
    return std::nullopt;
}

// m_command and m_workspace are used unchecked after the first test, because photoLink returns a
// link just when both are set.
QVariantList SubmissionReviewController::photoChoices() const
{
    const std::optional<PhotoLink> link = photoLink();
    if (!link)
        return {};
    // The prompt row has an empty id; with that as the photo parent, relinkPhotoTask returns
    // without doing anything.
    QVariantList choices{QVariantMap{{"id", QString()}, {"title", QStringLiteral("Choose corrected record")}}};
    for (const Record &record : m_workspace->recordsWithPending(link->module)) {
        if (json::text(record.value(QLatin1String("project_id"))) != m_command->project)
            continue;
        choices.append(QVariantMap{{"id", recordID(record)}, {"title", recordTitle(record)}});
    }
    return choices;
}

void SubmissionReviewController::setPhotoParent(const QString &id)
{
    if (m_photoParent == id)
        return;
    m_photoParent = id;
    emit photoParentChanged();
}

// Looked up on each call, so a record that arrives or disappears while the screen is open changes
// which corrections are offered.
std::optional<Record> SubmissionReviewController::currentRecord() const
{
    if (!m_command || !m_workspace)
        return std::nullopt;
    const QString id = json::text(m_command->record.value(QLatin1String("id")));
    if (id.isEmpty() || id.startsWith(localPrefix))
        return std::nullopt;
    return m_workspace->record(m_command->entity, id);
}

// The order of the tests matters: the first two establish that m_command and m_workspace exist
// before they are dereferenced.
bool SubmissionReviewController::canReviewAgainstCurrent() const
{
    return showsCurrentRecord() && openToCorrection() && m_workspace->schema().module(m_command->entity)
        && m_workspace->canWriteModule(m_command->entity);
}

// The saved record must have no id at all. One with "local:5" has no current record either, yet is
// refused here, so neither of the two record corrections is offered for it.
bool SubmissionReviewController::canCreateCorrected() const
{
    return !showsCurrentRecord() && openToCorrection() && correctableModules().contains(m_command->entity)
        && json::text(m_command->record.value(QLatin1String("id"))).isEmpty();
}

// Callers must have m_command and m_workspace set. The schema's lookup goes first, so a module can
// point "project_id" or a photo key elsewhere than the fixed fallbacks below. "id" counts as a
// link just when the schema knows the submission's module.
std::optional<QString> SubmissionReviewController::linkedModule(const QString &key) const
{
    const TarvelSchema &schema = m_workspace->schema();
    if (const std::optional<ModuleSpec> module = schema.module(m_command->entity)) {
        for (const FieldSpec &field : module->fields)
            if (field.key == key && field.lookup)
                return *field.lookup;
        // An edit's own record.
        if (key == QLatin1String("id"))
            return m_command->entity;
    }
    for (const PhotoLink &link : photoLinks())
        if (link.key == key)
            return link.module;
    if (key == QLatin1String("project_id"))
        return QStringLiteral("projects");
    if (key == QLatin1String("map_id"))
        return QStringLiteral("site_maps"); // a handover's plan
    return std::nullopt;
}

// Starts from the plain title and value, then replaces them for linked entries. For "task_id"
// holding "t9" with no label, the title becomes the singular name of the tasks module, and the
// value the task's title or the not-found text. An empty link keeps "Saved field data".
QVariantMap SubmissionReviewController::entryRow(const QString &key) const
{
    const std::optional<ModuleSpec> module = m_workspace->schema().module(m_command->entity);
    const QList<FieldSpec> fields = module ? module->fields : QList<FieldSpec>();
    const JSONValue value = m_command->record.value(key);
    QString title = entryTitle(key, fields);
    QString shown = entryValue(value);
    if (const std::optional<QString> linked = linkedModule(key)) {
        // Named as the module names the linked kind of record ("Site",
        // "Task", "Site plan") where the schema gives the field no label.
        const bool labelled = std::any_of(fields.begin(), fields.end(), [&](const FieldSpec &field) {
            return field.key == key && !field.label.isEmpty();
        });
        if (!labelled) {
            if (const std::optional<ModuleSpec> kind = m_workspace->schema().module(*linked))
                title = kind->singular;
            else if (*linked == QLatin1String("site_maps"))
                title = QStringLiteral("Site plan");
        }
        // The linked record's title where the device holds it, pending
        // records included; otherwise it is named missing, in words rather
        // than by its id.
        const QString id = json::text(value);
        std::optional<Record> record = id.isEmpty() ? std::nullopt : m_workspace->record(*linked, id);
        // The pending records are searched just for a local id that the direct lookup did not
        // find.
        if (!record && !id.isEmpty() && id.startsWith(localPrefix)) {
            for (const Record &pending : m_workspace->recordsWithPending(*linked))
                if (recordID(pending) == id)
                    record = pending;
        }
        if (record)
            shown = recordTitle(*record);
        else if (!id.isEmpty())
            shown = QStringLiteral("Not found on this device");
    }
    return {{"key", key}, {"title", title}, {"value", shown}};
}

QString SubmissionReviewController::entryTitle(const QString &key, const QList<FieldSpec> &fields)
{
    for (const FieldSpec &field : fields)
        if (field.key == key && !field.label.isEmpty())
            return field.label;
    // Letters after the first are lowered, so "siteURL_ref" becomes "Siteurl Ref".
    QStringList words = QString(key).replace(QLatin1Char('_'), QLatin1Char(' ')).split(QLatin1Char(' '));
    for (QString &word : words)
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

QString SubmissionReviewController::entryValue(const JSONValue &value)
{
    const QString text = json::text(value);
    return text.isEmpty() ? QStringLiteral("Saved field data") : text;
}

// Combines the saved entries with the record as it is now: the record is what gets edited, the
// entries travel along as retained values.
EditorDestination SubmissionReviewController::againstCurrentDestination(const Record &current) const
{
    Record retained = m_command->record;
    // A saved stamp may come from an older state of the record, so it is replaced by the current
    // one, or removed when the current record has none.
    if (current.contains(QLatin1String("updated_at")))
        retained.insert(QStringLiteral("_expected_updated_at"), current.value(QLatin1String("updated_at")));
    else
        retained.remove(QStringLiteral("_expected_updated_at"));
    retained.insert(QStringLiteral("_recovery_id"), m_command->id);
    EditorDestination destination = EditorDestination::edit(m_command->entity, current);
    destination.project = m_command->project;
    destination.retained = retained;
    return destination;
}

// Starts a new record on the submission's project. "_recovery_id" ties the correction to the
// submission it came from, as in againstCurrentDestination.
EditorDestination SubmissionReviewController::correctedDestination() const
{
    Record retained = m_command->record;
    retained.insert(QStringLiteral("_recovery_id"), m_command->id);
    EditorDestination destination = EditorDestination::newRecord(m_command->entity, m_command->project);
    destination.retained = retained;
    return destination;
}

// The conditions are tested again on the call, since the connection or the record may have changed
// after the button was shown.
void SubmissionReviewController::reviewAgainstCurrent()
{
    if (const std::optional<Record> current = currentRecord(); current && canReviewAgainstCurrent())
        openEditorTask(againstCurrentDestination(*current));
}

void SubmissionReviewController::createCorrected()
{
    if (canCreateCorrected())
        openEditorTask(correctedDestination());
}

void SubmissionReviewController::relinkPhoto()
{
    relinkPhotoTask();
}

void SubmissionReviewController::correctHandover()
{
    if (showsHandoverCorrection())
        correctHandoverTask();
}

void SubmissionReviewController::openCurrentRecord()
{
    if (const std::optional<Record> current = currentRecord(); current && m_navigation)
        m_navigation->openRecord(m_command->entity, recordID(*current));
}

// The action is taken by reference and belongs to the calling coroutine, which stays suspended in
// co_await until this returns.
QCoro::Task<bool> SubmissionReviewController::holdCommand(ScreenAction &action)
{
    try {
        co_await m_workspace->holdForCorrection(m_command->id);
    } catch (const std::exception &failure) {
        action.fail(failure);
        co_return false;
    }
    // A stale action ends without marking success, and the false result keeps the caller from
    // opening anything.
    if (action.stale())
        co_return false;
    action.succeed();
    co_return true;
}

// The destination is taken by value because the coroutine outlives the caller's temporary once it
// suspends.
QCoro::Task<void> SubmissionReviewController::openEditorTask(EditorDestination destination)
{
    std::optional<ScreenAction> action = beginAction();
    if (!action || !m_command)
        co_return;
    if (!co_await holdCommand(*action))
        co_return;
    // Navigation is a QPointer and may have become null during the wait.
    if (m_navigation) {
        m_navigation->presentEditor(destination);
        // Set after presentEditor, so an editorChanged emitted during that call does not release
        // this submission at once.
        m_correcting = m_command->id;
    }
}

// Passes the submission id to a screen of its own instead of presenting an editor here, so
// m_correcting is not set.
QCoro::Task<void> SubmissionReviewController::correctHandoverTask()
{
    std::optional<ScreenAction> action = beginAction();
    if (!action || !m_command)
        co_return;
    if (!co_await holdCommand(*action))
        co_return;
    if (m_navigation)
        m_navigation->open(Destination::MapSubmissionCorrection, {{QStringLiteral("submissionId"), m_command->id}});
}

QCoro::Task<void> SubmissionReviewController::relinkPhotoTask()
{
    // The link is copied before the wait, so a queue or connection change meanwhile cannot alter
    // the key that is sent. Without a chosen parent no action is begun.
    const std::optional<PhotoLink> link = photoLink();
    if (!link || m_photoParent.isEmpty() || !m_command)
        co_return;
    std::optional<ScreenAction> action = beginAction();
    if (!action)
        co_return;
    try {
        co_await m_workspace->relinkPhotoSubmission(m_command->id, m_photoParent, link->key);
        if (action->stale())
            co_return;
        action->succeed();
    } catch (const std::exception &failure) {
        action->fail(failure);
    }
}

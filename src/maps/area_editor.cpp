/*
 * Runs the form of the work-area sheet from opening to saving. load() fills m_values from a
 * correction, the edited area or defaults and, for a signed-in member with write access, looks for
 * a stored draft. Changes to values or marking restart a timer that stores the form as a draft, as
 * far as mayWriteDraft() and the flags of setDraftState() allow. save() builds a record from
 * values and marking, hands it to the workspace and then removes the draft. The map, area and
 * retained values have to be set before load(), which fills the form once.
 */
#include "area_editor.h"

#include "foundation/storage/pending_writes.h"

#include "plan_features.h"
#include "plan_geometry.h"
#include "foundation/model/tarvel_error.h"
#include "workspace/workspace.h"

#include <QGuiApplication>
#include <cmath>

namespace {

const QString module = QStringLiteral("map_areas");
// The sheet's one change: the area saved, or retired, once.
const QString saveAction = QStringLiteral("save");
const QString invalidCoordinates = QStringLiteral("Enter valid numeric coordinates.");

// Gives one inner array per position: (1, 2) and (3, 4) become [[1,2],[3,4]]. The drafts hold
// their points in this form, and restoreDraft() reads them back from it.
QJsonArray pointsJSON(const QList<WorkGeometry::Position> &points)
{
    QJsonArray array;
    for (const WorkGeometry::Position &point : points) {
        QJsonArray position;
        for (double value : point)
            position.append(value);
        array.append(position);
    }
    return array;
}

} // namespace

AreaEditorController::AreaEditorController(QObject *parent)
    : WorkspaceScreen(parent)
{
    // Single shot and restarted by each change, the timer waits for a pause: edits at 0, 200 and
    // 400 ms lead to one write at about 900 ms.
    m_autosave.setSingleShot(true);
    m_autosave.setInterval(500);
    connect(&m_autosave, &QTimer::timeout, this, [this] { autosave(); });
    connect(this, &AreaEditorController::valuesChanged, this, &AreaEditorController::scheduleAutosave);
    connect(this, &AreaEditorController::markingChanged, this, &AreaEditorController::scheduleAutosave);
    // Without a GUI application the cast gives null, and no write on deactivation is connected.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                writeOnLeaving();
        });
    }
    PendingWrites::shared().enrol(this, [this] { writePendingDraft(); });
}

AreaEditorController::~AreaEditorController()
{
    // The enrolled callback holds this object, so it is withdrawn before the object goes.
    PendingWrites::shared().withdraw(this);
    // Left within the quiet period: the last marking is still stored.
    writePendingDraft();
}

// A running timer is the sign of a change not yet stored; an idle one means there is nothing to
// hand over. The envelope is built before this returns and nothing here is awaited, which is why
// the destructor can call it.
void AreaEditorController::writePendingDraft()
{
    if (!m_autosave.isActive())
        return;
    m_autosave.stop();
    if (mayWriteDraft())
        PendingWrites::shared().store(vault(), draftEnvelope());
}

bool AreaEditorController::mayWriteDraft() const
{
    // While a restore is on offer, a write would replace the stored draft before the member has
    // chosen. load() also leaves m_draftReady false when the draft is blocked, or when there is no
    // owner or no write access.
    if (!m_initialised || !m_draftReady || m_showRestore || m_committed || !canWrite() || !m_owner)
        return false;
    // Only the member the draft belongs to, in the same company and role.
    const std::optional<WorkspaceUser> &user = m_workspace->user();
    return user && user->id == m_owner->id && user->company_id == m_owner->company_id && user->role == m_owner->role;
}

void AreaEditorController::followWorkspace(Workspace *workspace)
{
    refreshOn(workspace, {&Workspace::recordsChanged, &Workspace::onlineChanged, &Workspace::userChanged});
    if (workspace)
        connect(workspace, &Workspace::recordVersionMoved, this, &AreaEditorController::followConfirmedVersion);
}

void AreaEditorController::followConfirmedVersion(const QString &entity, const QString &id, const JSONValue &from,
                                                  const JSONValue &to)
{
    // A new area has no stored version to move, and the versions of other records do not concern
    // this form.
    if (entity != module || !editingArea() || recordID(m_area) != id)
        return;
    if (moveOpenFormVersion(m_values, m_area, from, to) == OpenFormVersion::Row)
        emit openedChanged();
    // A draft waiting to be restored was moved where it is stored.
    if (m_restored)
        moveFormVersion(m_restored->values, from, to);
}

void AreaEditorController::refreshFromWorkspace()
{
    // canWrite, offlineNotice and taskChoices are worked out from the workspace whenever they are
    // read, so it is enough to have them read again.
    emit accessChanged();
}

void AreaEditorController::setMap(const QJsonObject &map)
{
    if (m_map == map)
        return;
    m_map = map;
    emit openedChanged();
    // The task choices depend on the plan's "project_id" and the offline notice on its kind, so
    // both may change with the map.
    emit accessChanged();
}

void AreaEditorController::setArea(const QJsonObject &area)
{
    if (m_area == area)
        return;
    m_area = area;
    emit openedChanged();
}

void AreaEditorController::setRetained(const QJsonObject &retained)
{
    if (m_retained == retained)
        return;
    m_retained = retained;
    emit openedChanged();
}

std::shared_ptr<DraftVault> AreaEditorController::vault() const
{
    return m_vault ? m_vault : DraftVault::shared();
}

QString AreaEditorController::title() const
{
    return editingArea() ? QStringLiteral("Work area & handover") : QStringLiteral("Mark work area");
}

bool AreaEditorController::imagePlan() const
{
    return isImagePlan(m_map);
}

QJsonArray AreaEditorController::surfaceAreas() const
{
    return editingArea() ? QJsonArray{m_area} : QJsonArray{};
}

bool AreaEditorController::canWrite() const
{
    return m_workspace && m_workspace->canWrite();
}

bool AreaEditorController::offlineNotice() const
{
    return m_workspace && !m_workspace->online() && !imagePlan();
}

QVariantList AreaEditorController::taskChoices() const
{
    // The empty id of "None" becomes a null "task_id" in submittedRecord().
    QVariantList choices{QVariantMap{{QStringLiteral("id"), QString()}, {QStringLiteral("title"), QStringLiteral("None")}}};
    if (!m_workspace)
        return choices;
    const QString site = fieldText(m_map, QStringLiteral("project_id"));
    for (const Record &task : m_workspace->recordsWithPending(QStringLiteral("tasks")))
        if (fieldText(task, QStringLiteral("project_id")) == site)
            choices.append(QVariantMap{{QStringLiteral("id"), recordID(task)}, {QStringLiteral("title"), recordTitle(task)}});
    return choices;
}

QVariantList AreaEditorController::statusChoices()
{
    QVariantList choices;
    // The text serves as the id too and is what "status" stores, so "Not started" has to stay the
    // same as the default in load().
    for (const char *status : {"Not started", "In progress", "Completed", "Blocked"})
        choices.append(QVariantMap{{QStringLiteral("id"), QString::fromUtf8(status)}, {QStringLiteral("title"), QString::fromUtf8(status)}});
    return choices;
}

QVariantList AreaEditorController::typeChoices()
{
    // The ids go unchanged into WorkGeometry::make(), and addVertex() compares with "Point"; the
    // titles are for display.
    return {
        QVariantMap{{QStringLiteral("id"), QStringLiteral("Point")}, {QStringLiteral("title"), QStringLiteral("Point")}},
        QVariantMap{{QStringLiteral("id"), QStringLiteral("LineString")}, {QStringLiteral("title"), QStringLiteral("Line")}},
        QVariantMap{{QStringLiteral("id"), QStringLiteral("Polygon")}, {QStringLiteral("title"), QStringLiteral("Area")}},
    };
}

void AreaEditorController::setValue(const QString &key, const QString &text)
{
    // Setting the text already held sends no signal, and so does not put off the autosave.
    if (m_values.value(key) == JSONValue(text))
        return;
    m_values.insert(key, text);
    emit valuesChanged();
}

// Points already marked are kept when the type changes. After three points of a Polygon, a change
// to Point leaves all three until the next addVertex() puts one in their place.
void AreaEditorController::setType(const QString &type)
{
    if (m_type == type)
        return;
    m_type = type;
    emit markingChanged();
}

// Chooses what save() sends: the new points when true, the stored m_geometry when false. Neither
// is erased, so switching back loses nothing.
void AreaEditorController::setDrawing(bool drawing)
{
    if (m_drawing == drawing)
        return;
    m_drawing = drawing;
    emit markingChanged();
}

QJsonArray AreaEditorController::vertices() const
{
    return pointsJSON(m_vertices);
}

QString AreaEditorController::markingHint() const
{
    return QStringLiteral("Tap the plan to add points. %1 marked. Saving closes an area boundary.").arg(m_vertices.size());
}

// Typed coordinates are not part of the draft, and their signal does not start the autosave; they
// count once addCoordinate() has made a point of them.
void AreaEditorController::setCoordinateX(const QString &text)
{
    if (m_coordinateX == text)
        return;
    m_coordinateX = text;
    emit coordinatesChanged();
}

void AreaEditorController::setCoordinateY(const QString &text)
{
    if (m_coordinateY == text)
        return;
    m_coordinateY = text;
    emit coordinatesChanged();
}

// The key is worked out anew for opening, storing and deleting, so a change of map, area or
// retained values in between would lead to a different draft. A correction goes first, which keeps
// its draft apart from that of an ordinary edit of the same area.
QString AreaEditorController::draftKey() const
{
    const QString recovery = fieldText(m_retained, QStringLiteral("_recovery_id"));
    if (!recovery.isEmpty())
        return correctionDraftKey(recovery);
    return workAreaDraftKey(fieldText(m_map, QStringLiteral("id")),
                            editingArea() ? recordID(m_area) : QStringLiteral("new"));
}

// Sets the four flags together before one signal, so that a listener does not see them half
// changed. Callers pass the present member for a flag they leave alone.
void AreaEditorController::setDraftState(bool initialised, bool showRestore, bool draftReady, bool committed)
{
    if (m_initialised == initialised && m_showRestore == showRestore && m_draftReady == draftReady
        && m_committed == committed)
        return;
    m_initialised = initialised;
    m_showRestore = showRestore;
    m_draftReady = draftReady;
    m_committed = committed;
    emit draftStateChanged();
}

QCoro::Task<void> AreaEditorController::load()
{
    // m_loading covers the wait for the vault, while m_initialised is still false: a second
    // start() in that time ends here.
    if (m_initialised || m_loading)
        co_return;
    m_loading = true;
    ScreenGuard guard = this->guard();
    // The owner is fixed at opening. mayWriteDraft() compares the current user with it, so someone
    // else signing in later does not write to this draft.
    m_owner = m_workspace ? m_workspace->user() : std::nullopt;
    // When both are given, the retained values fill the form, while m_area still supplies the id
    // in submittedRecord().
    if (!m_retained.isEmpty()) {
        m_values = m_retained;
    } else if (editingArea()) {
        m_values = m_area;
    } else {
        m_values = Record{
            {QStringLiteral("status"), QStringLiteral("Not started")},
            {QStringLiteral("work_date"), m_workspace ? m_workspace->today() : QString()},
            {QStringLiteral("crew"), m_owner ? m_owner->name : QString()},
            {QStringLiteral("name"), QString()},
            {QStringLiteral("completed_notes"), QString()},
            {QStringLiteral("next_notes"), QString()},
            {QStringLiteral("constraints_notes"), QString()},
            {QStringLiteral("task_id"), QString()},
        };
    }
    m_geometry = WorkGeometry::parse(m_values.value(QLatin1String("geometry")));
    // Without a geometry that can be read the sheet starts in drawing mode; otherwise the stored
    // shape stands until the member chooses to draw.
    m_drawing = !m_geometry.has_value();
    // Under this name submittedRecord() and draftEnvelope() find the version before they fall back
    // on "updated_at" of m_area.
    if (m_retained.contains(QLatin1String("expected_updated_at")))
        m_values.insert(QStringLiteral("_expected_updated_at"), m_retained.value(QLatin1String("expected_updated_at")));
    // m_initialised is still false, so scheduleAutosave() ignores these two signals. The timer is
    // started at the end of load(), when the flags tell whether a draft may be written.
    emit valuesChanged();
    emit markingChanged();

    if (m_owner && canWrite()) {
        // A draft file this member cannot use (unreadable, or another role's)
        // is never written over nor removed: no draft is kept here.
        const DraftOpening opening = co_await vault()->open(*m_owner, module, draftKey());
        if (guard.stale())
            co_return;
        if (!opening.blocked.isEmpty()) {
            m_foreignDraft = true;
            setError(opening.blocked);
            setDraftState(true, false, false, m_committed);
        } else {
            m_restored = opening.draft;
            // A draft that was found is offered, not applied: showRestore true and draftReady
            // false hold the autosave back until restoreDraft() or discardDraft(). With none found
            // the two are reversed, and writing may begin.
            setDraftState(true, opening.draft.has_value(), !opening.draft.has_value(), m_committed);
        }
    } else {
        // The form opens all the same, but with draftReady false no draft is written for it.
        setDraftState(true, false, false, m_committed);
    }
    m_loading = false;
    scheduleAutosave();
}

void AreaEditorController::addVertex(const QVariantList &point)
{
    // A list of another length, a value that is no number or a position that cannot be marked is
    // dropped without a message, unlike in addCoordinate().
    if (point.size() != 2)
        return;
    bool xOK = false, yOK = false;
    const double x = point[0].toDouble(&xOK), y = point[1].toDouble(&yOK);
    if (!xOK || !yOK || !plan::markablePosition(x, y, imagePlan()))
        return;
    if (m_type == QLatin1String("Point"))
        m_vertices = {{x, y}};
    else
        m_vertices.append({x, y});
    emit markingChanged();
}

void AreaEditorController::addCoordinate()
{
    const std::optional<double> x = plan::coordinateNumber(m_coordinateX);
    const std::optional<double> y = plan::coordinateNumber(m_coordinateY);
    // addVertex() would refuse these in silence, so they are tested here first to show an error.
    // The fields are cleared after a point was accepted; refused text stays to be corrected.
    if (!x || !y || !plan::markablePosition(*x, *y, imagePlan())) {
        setError(invalidCoordinates);
        return;
    }
    addVertex({*x, *y});
    setCoordinateX({});
    setCoordinateY({});
}

void AreaEditorController::undoLastPoint()
{
    if (m_vertices.isEmpty())
        return;
    m_vertices.removeLast();
    emit markingChanged();
}

void AreaEditorController::clearNewPoints()
{
    if (m_vertices.isEmpty())
        return;
    // The stored shape in m_geometry is not touched.
    m_vertices.clear();
    emit markingChanged();
}

Record AreaEditorController::submittedRecord(const WorkGeometry &geometry, bool retire) const
{
    Record record;
    // Keys with a leading underscore, such as "_vertices" or "_recovery_id", serve the form and
    // its draft and are not sent.
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        if (!it.key().startsWith(QLatin1Char('_')))
            record.insert(it.key(), it.value());
    record.insert(QStringLiteral("map_id"), fieldText(m_map, QStringLiteral("id")));
    record.insert(QStringLiteral("geometry"), geometry.toJSON());
    const JSONValue task = m_values.value(QLatin1String("task_id"));
    record.insert(QStringLiteral("task_id"), json::text(task).isEmpty() ? JSONValue() : task);
    record.insert(QStringLiteral("retired"), retire);
    // The id comes from the area being edited, not from the form's values, which may stem from a
    // correction or a draft.
    if (editingArea()) {
        if (m_area.contains(QLatin1String("id")))
            record.insert(QStringLiteral("id"), m_area.value(QLatin1String("id")));
        else
            record.remove(QStringLiteral("id"));
        // The version the form was based on goes before that of the row. If a draft holds version
        // A and the area was opened at version B, the record names A.
        if (m_values.contains(QLatin1String("_expected_updated_at")))
            record.insert(QStringLiteral("expected_updated_at"), m_values.value(QLatin1String("_expected_updated_at")));
        else if (m_area.contains(QLatin1String("updated_at")))
            record.insert(QStringLiteral("expected_updated_at"), m_area.value(QLatin1String("updated_at")));
    }
    return record;
}

DraftEnvelope AreaEditorController::draftEnvelope() const
{
    DraftEnvelope envelope;
    if (m_owner) {
        envelope.user = m_owner->id;
        envelope.company = m_owner->company_id;
        envelope.role = m_owner->role;
    }
    envelope.module = module;
    envelope.record = draftKey();
    Record values = m_values;
    // Restored values may already hold these keys from the earlier draft; the inserts replace them
    // with the present marking.
    values.insert(QStringLiteral("_geometry"), m_geometry ? JSONValue(m_geometry->toJSON()) : JSONValue());
    values.insert(QStringLiteral("_vertices"), pointsJSON(m_vertices));
    values.insert(QStringLiteral("_type"), m_type);
    values.insert(QStringLiteral("_drawing"), m_drawing);
    // Keeps the version the form stands on with the draft, so that restoring it over a newer row
    // does not pass it off as an edit of that row.
    if (editingArea() && !values.contains(QLatin1String("_expected_updated_at"))
        && m_area.contains(QLatin1String("updated_at")))
        values.insert(QStringLiteral("_expected_updated_at"), m_area.value(QLatin1String("updated_at")));
    envelope.values = values;
    envelope.modified = m_workspace ? m_workspace->now() : QDateTime::currentDateTimeUtc();
    // ticket() cannot be called on a const object, hence the cast. The ticket travels with the
    // draft and restoreDraft() puts it back, so a save repeated after restoring goes on with the
    // same one.
    envelope.ticket = const_cast<AreaEditorController *>(this)->ticket(saveAction);
    return envelope;
}

QCoro::Task<void> AreaEditorController::saveDeviceDraft()
{
    // Returns without an error when no draft may be written, so keepAndClose() then closes without
    // one.
    if (!mayWriteDraft())
        co_return;
    co_await vault()->save(draftEnvelope());
}

void AreaEditorController::scheduleAutosave()
{
    if (m_initialised)
        m_autosave.start();
}

QCoro::Task<void> AreaEditorController::autosave()
{
    ScreenGuard guard = this->guard();
    // The timer starts this without awaiting it, so a failure has to be caught here to reach the
    // member.
    try {
        co_await saveDeviceDraft();
    } catch (const std::exception &failure) {
        if (!guard.stale())
            setError(errorText(failure));
    }
}

// Does not wait for the quiet period, since the system may stop an application in the background
// before it ends. A running timer is left alone and may store the same form once more.
QCoro::Task<void> AreaEditorController::writeOnLeaving()
{
    ScreenGuard guard = this->guard();
    try {
        co_await saveDeviceDraft();
    } catch (const std::exception &failure) {
        if (!guard.stale())
            setError(QStringLiteral("Device draft could not be saved: ") + errorText(failure));
    }
}

QCoro::Task<void> AreaEditorController::deleteDraft()
{
    if (m_owner && !m_foreignDraft)
        co_await vault()->deleteDraft(*m_owner, module, draftKey());
}

QCoro::Task<void> AreaEditorController::save(bool retire)
{
    // Saved once: the sheet closes and sends nothing more.
    if (m_committed)
        co_return;
    auto action = beginAction();
    if (!action)
        co_return;
    try {
        WorkGeometry geometry;
        // In drawing mode the new points alone count; a stored geometry does not stand in for them
        // when there are none.
        if (m_drawing)
            geometry = WorkGeometry::make(m_type, m_vertices);
        else if (m_geometry)
            geometry = *m_geometry;
        else
            throw TarvelError::message(QStringLiteral("Mark a point, line or area on the plan."));
        // The area as it came from the service passes the rules of marking
        // too: nothing off the plan or no number is sent back. Retiring
        // takes the area off the plan, whatever its coordinates.
        if (!retire && !plan::markableGeometry(geometry, imagePlan()))
            throw TarvelError::message(invalidCoordinates);
        if (!m_workspace)
            throw TarvelError::message(QStringLiteral("Sign in to continue."));
        Record record = submittedRecord(geometry, retire);
        // The key is issued before the draft is written, as the draft stores the ticket of this
        // same action. A form restored after an interrupted save can then continue it.
        const QString key = issueKey(saveAction, record);
        co_await saveDeviceDraft();
        if (action->stale())
            co_return;
        // Added after issueKey() has seen the record, so "project_id" plays no part in the key.
        if (m_map.contains(QLatin1String("project_id")))
            record.insert(QStringLiteral("project_id"), m_map.value(QLatin1String("project_id")));
        // A correction is stored with the mark that keeps the handover it
        // replaces held.
        co_await m_workspace->save(module, QStringLiteral("save"), record, key,
                                   fieldText(m_retained, QStringLiteral("_recovery_id")));
        if (action->stale())
            co_return;
        // Set before the draft is deleted: mayWriteDraft() now refuses, so a timer still running
        // cannot write the draft back. If deleting or refreshing fails after this, another save()
        // sends nothing.
        setDraftState(m_initialised, m_showRestore, m_draftReady, true);
        co_await deleteDraft();
        co_await m_workspace->refresh(true);
        if (action->stale())
            co_return;
        action->succeed();
        emit closeRequested();
    } catch (const std::exception &failure) {
        action->fail(failure);
    }
}

void AreaEditorController::restoreDraft()
{
    if (m_restored) {
        // The draft's values replace the form's, with no merging. Its marking is read from the
        // underscore keys, because "geometry" still holds the shape the form was opened with.
        m_values = m_restored->values;
        m_geometry = WorkGeometry::parse(m_values.value(QLatin1String("_geometry")));
        m_vertices = plan::readPoints(m_values.value(QLatin1String("_vertices")));
        m_type = json::text(m_values.value(QLatin1String("_type")));
        // A missing or non-boolean value counts as false.
        m_drawing = m_values.value(QLatin1String("_drawing")) == JSONValue(true);
        // A draft without a ticket gets a new one instead of the one this form held.
        ticket(saveAction) = m_restored->ticket.value_or(MutationTicket());
        emit valuesChanged();
        emit markingChanged();
    }
    // Also reached without a draft, to close the offer. The signals above have started the timer,
    // and by the time it fires these flags let the draft be written.
    setDraftState(m_initialised, false, true, m_committed);
}

void AreaEditorController::discardDraft()
{
    deleteDraft();
    // The form stays as it stands, and the next change lets the autosave store it as the new
    // draft.
    setDraftState(m_initialised, false, true, m_committed);
}

QCoro::Task<void> AreaEditorController::keepAndClose()
{
    ScreenGuard guard = this->guard();
    try {
        co_await saveDeviceDraft();
        if (guard.stale())
            co_return;
        // Reached once the write has succeeded or was not allowed. When it fails, the sheet stays
        // open with the error, and the marking is still there.
        emit closeRequested();
    } catch (const std::exception &failure) {
        if (!guard.stale())
            setError(errorText(failure));
    }
}

void AreaEditorController::keepDraftAndClose()
{
    keepAndClose();
}

void AreaEditorController::discardDraftAndClose()
{
    // Marked as committed although nothing was sent: this keeps the timer and the destructor from
    // storing the draft again after its deletion, and save() from sending the form.
    setDraftState(m_initialised, m_showRestore, m_draftReady, true);
    deleteDraft();
    emit closeRequested();
}

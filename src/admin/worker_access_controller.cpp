/*
 * Edits one worker's access by holding the record as last read beside the editable switch, crew
 * link and site choice. The save methods build a record from both and pass it to submit(), which
 * checks the user, the role and the connection before send() posts it. send() then reads the list
 * again and feeds the fresh record to setWorker(), so the next change carries the new
 * "updated_at". Requests run as coroutines that can outlast the screen, so each checks for
 * staleness before it touches the controller again.
 */
#include "admin/worker_access_controller.h"

#include "admin/admin_request.h"
#include "foundation/model/export_files.h"
#include "foundation/model/company_roles.h"
#include "admin/people_access_controller.h"
#include "foundation/model/tarvel_error.h"
#include "workspace/workspace.h"

#include <QJsonArray>

namespace {

const QString workerAdminPath = QStringLiteral("/api/worker-admin");

// The sheet's changes (the service's action names), each done on its own.
const QString updateAction = QStringLiteral("update");
const QString linkAction = QStringLiteral("link_employee");
const QString renewAction = QStringLiteral("renew");
const QString resetAction = QStringLiteral("reset");

// Only the number 1 counts as set; 0 or 2 reads as off.
bool flagSet(const Record &worker, const QString &key)
{
    return fieldNumber(worker, key) == 1;
}

} // namespace

WorkerAccessController::WorkerAccessController(QObject *parent)
    : WorkspaceScreen(parent), m_sites(new SiteChoiceModel(this))
{
    // Being busy and being done both enter the enabled getters, so either signal has to make QML
    // read them again.
    for (auto signal : {&ScreenController::busyChanged, &ScreenController::doneChanged})
        connect(this, signal, this, &WorkerAccessController::actionsEnabledChanged);
    // The site choice lives in the child model, so its signal is what has the form compared again
    // after a switch is flipped.
    connect(m_sites, &SiteChoiceModel::selectionChanged, this, &ScreenController::compareForm);
}

// A link file still waiting for the share sheet must not outlast the screen.
WorkerAccessController::~WorkerAccessController()
{
    closeShare();
}

// Also runs with a null workspace: nothing is connected to its records then, and refreshChoices()
// empties the site rows.
void WorkerAccessController::followWorkspace(Workspace *workspace)
{
    if (workspace)
        connect(workspace, &Workspace::recordsChanged, this, &WorkerAccessController::refreshChoices);
    refreshOn(workspace, {&Workspace::onlineChanged});
    refreshChoices();
}

void WorkerAccessController::refreshFromWorkspace()
{
    emit actionsEnabledChanged();
}

void WorkerAccessController::setDirectory(PeopleAccessController *directory)
{
    if (m_directory == directory)
        return;
    m_directory = directory;
    emit directoryChanged();
}

// Replaces the offered rows only. The chosen ids stay, even those whose site has just left the
// list.
void WorkerAccessController::refreshChoices()
{
    m_sites->setSites(m_workspace ? offeredSites(m_workspace->records(QStringLiteral("projects"), false)) : QList<Record>(),
                      true);
    emit choicesChanged();
}

// Overwrites the form, unsaved edits included, with the state of the given record. The ids are
// taken as text because the site rows are matched by text.
void WorkerAccessController::setWorker(const QJsonObject &worker)
{
    m_worker = worker;
    QSet<QString> ids;
    for (const QJsonValue &id : worker.value(QStringLiteral("project_ids")).toArray())
        ids.insert(json::text(id));
    m_sites->setSelection(ids);
    m_active = flagSet(worker, QStringLiteral("active"));
    m_employee = fieldText(worker, QStringLiteral("employee_id"));
    emit workerChanged();
    emit formChanged();
}

QString WorkerAccessController::header() const
{
    return fieldText(m_worker, QStringLiteral("name")) + QStringLiteral(" · ")
        + fieldText(m_worker, QStringLiteral("organisation"));
}

QString WorkerAccessController::email() const
{
    return fieldText(m_worker, QStringLiteral("email"));
}

void WorkerAccessController::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit formChanged();
}

void WorkerAccessController::setEmployee(const QString &employee)
{
    if (m_employee == employee)
        return;
    m_employee = employee;
    emit formChanged();
}

QVariantList WorkerAccessController::employeeChoices() const
{
    // The leading :: is needed, as the member of the same name hides the free function.
    return ::employeeChoices(m_workspace, QStringLiteral("No crew record linked"), true);
}

// Judged by the loaded record and not by the form's switch, so flipping the switch changes nothing
// here before it is saved. With "active" 1 and "activated" 0 only renewing is offered; with
// "activated" 1 only resetting is; with both 0 neither is.
bool WorkerAccessController::canRenew() const
{
    return flagSet(m_worker, QStringLiteral("active")) && !flagSet(m_worker, QStringLiteral("activated"));
}

bool WorkerAccessController::canReset() const
{
    return flagSet(m_worker, QStringLiteral("activated"));
}

bool WorkerAccessController::actionsEnabled() const
{
    return !busy() && m_workspace && m_workspace->online();
}

// Done is tracked for each action name, so a saved access does not lock the crew link or the two
// link actions.
bool WorkerAccessController::saveAccessEnabled() const
{
    return actionsEnabled() && !done(updateAction);
}

bool WorkerAccessController::crewLinkEnabled() const
{
    return actionsEnabled() && !done(linkAction);
}

bool WorkerAccessController::renewEnabled() const
{
    return actionsEnabled() && !done(renewAction);
}

bool WorkerAccessController::resetEnabled() const
{
    return actionsEnabled() && !done(resetAction);
}

// These values decide whether a finished action may be sent again. The worker's id is part of
// each, so loading another worker counts as a change. "updated_at" is left out: the record read
// after a save may bring a new one, which would count as a change nobody made in the form.
QVariant WorkerAccessController::actionValues(const QString &action) const
{
    const QString worker = fieldText(m_worker, QStringLiteral("id"));
    if (action == updateAction)
        return QVariantList{worker, m_active, m_sites->sortedSelection()};
    if (action == linkAction)
        return QVariantList{worker, m_employee};
    return worker;
}

// Sends the whole choice and not the difference from the loaded record. "expected_updated_at"
// names the state of the worker that the form was filled from.
Record WorkerAccessController::updateRecord() const
{
    return Record{{QStringLiteral("id"), fieldText(m_worker, QStringLiteral("id"))},
                  {QStringLiteral("active"), m_active},
                  {QStringLiteral("project_ids"), QJsonArray::fromStringList(m_sites->sortedSelection())},
                  {QStringLiteral("expected_updated_at"), fieldText(m_worker, QStringLiteral("updated_at"))}};
}

Record WorkerAccessController::crewRecord() const
{
    return Record{{QStringLiteral("id"), fieldText(m_worker, QStringLiteral("id"))},
                  {QStringLiteral("employee_id"), m_employee},
                  {QStringLiteral("expected_updated_at"), fieldText(m_worker, QStringLiteral("updated_at"))}};
}

// Ids are compared as text. The exception ends up in the catch of reload() or send(), which
// reports it through the action.
Record WorkerAccessController::findWorker(const JSONValue &reply) const
{
    const QString id = fieldText(m_worker, QStringLiteral("id"));
    for (const QJsonValue &value : json::lookup(reply, QStringLiteral("workers")).toArray()) {
        const Record candidate = value.toObject();
        if (fieldText(candidate, QStringLiteral("id")) == id)
            return candidate;
    }
    throw TarvelError::message(QStringLiteral("Worker access is no longer available."));
}

QCoro::Task<void> WorkerAccessController::reload()
{
    if (!m_workspace || !m_workspace->user() || !m_workspace->online())
        co_return;
    // Begun without an action name, so a reload marks none of the four changes as done.
    auto action = beginAction();
    if (!action)
        co_return;
    try {
        const JSONValue reply = co_await sendAdminRequest(m_workspace->client(), workerAdminPath, QStringLiteral("GET"),
                                                          std::nullopt, m_workspace->user()->company_id);
        // The screen may be gone or showing another workspace after the wait, so this comes before
        // any member is used.
        if (action->stale())
            co_return;
        setWorker(findWorker(reply));
    } catch (const std::exception &failure) {
        action->fail(failure);
    }
}

// Gives QML a plain void call. A QCoro task starts at once and runs on after its task object is
// dropped.
void WorkerAccessController::startReload()
{
    reload();
}

void WorkerAccessController::submit(const QString &action, const Record &record)
{
    if (!m_workspace || !m_workspace->user() || !managesCompany(m_workspace->user()->role) || !m_workspace->online())
        return;
    // The worker requests carry no key: each change is done once it went
    // through, so the same one is not sent twice.
    auto screenAction = beginAction(action);
    if (!screenAction)
        return;
    // The company id is taken now, so that the post and the list read after it name the same
    // company even if the user changes meanwhile.
    send(std::move(*screenAction), m_workspace, action, record, m_workspace->user()->company_id);
}

// Static and with every argument by value, because the coroutine may outlive the controller. The
// controller is reached only through screenAction, and only after stale() has said no.
QCoro::Task<> WorkerAccessController::send(ScreenAction screenAction, QPointer<Workspace> workspace, QString action,
                                          Record record, QString companyID)
{
    try {
        APIClient *client = workspace ? workspace->client() : nullptr;
        Record body;
        body.insert(QStringLiteral("action"), action);
        body.insert(QStringLiteral("record"), record);
        const JSONValue reply = co_await sendAdminRequest(client, workerAdminPath, QStringLiteral("POST"), body, companyID);
        const QString token = json::text(json::lookup(reply, QStringLiteral("token")));
        if (screenAction.stale())
            co_return;
        auto *self = static_cast<WorkerAccessController *>(screenAction.screen());
        // Stored before the list is read, so the new link remains available if that read fails. A
        // reply without a token leaves an earlier link in place.
        if (!token.isEmpty()) {
            self->m_invitation = inviteLink(workspace->originText(), QStringLiteral("technician"), token);
            emit self->invitationChanged();
        }
        const JSONValue list = co_await sendAdminRequest(workspace ? workspace->client() : nullptr, workerAdminPath,
                                                         QStringLiteral("GET"), std::nullopt, companyID);
        if (screenAction.stale())
            co_return;
        self = static_cast<WorkerAccessController *>(screenAction.screen());
        self->setWorker(self->findWorker(list));
        if (self->m_directory)
            co_await self->m_directory->load();
        // Comes last, so the change counts as done only after the worker and the directory have
        // been read again.
        screenAction.succeed();
    } catch (const std::exception &failure) {
        screenAction.fail(failure);
    }
}

void WorkerAccessController::saveAccess()
{
    submit(updateAction, updateRecord());
}

void WorkerAccessController::saveCrewLink()
{
    submit(linkAction, crewRecord());
}

// Sends the id alone; unlike the other three changes it carries no "expected_updated_at".
void WorkerAccessController::renewInvitation()
{
    submit(renewAction, Record{{QStringLiteral("id"), fieldText(m_worker, QStringLiteral("id"))}});
}

void WorkerAccessController::resetPassword()
{
    submit(resetAction,
           Record{{QStringLiteral("id"), fieldText(m_worker, QStringLiteral("id"))},
                  {QStringLiteral("expected_updated_at"), fieldText(m_worker, QStringLiteral("updated_at"))}});
}

void WorkerAccessController::share()
{
    // There is no ScreenAction here to report through, so a failure is set on the screen directly.
    try {
        shareLink(m_invitation, m_shareFile, [this] { emit shareFileChanged(); });
    } catch (const std::exception &failure) {
        setError(errorText(failure));
    }
}

void WorkerAccessController::closeShare()
{
    // The signal depends on the result, so a call that removes nothing stays silent.
    if (removeExportFile(m_shareFile))
        emit shareFileChanged();
}

/*
 * Fills a table with the member's companies and runs the company changes: switch, rename, accept
 * and create. Each change reads its input first, then hands a coroutine to perform, which asks
 * beginAction for leave and lets runAction await the work and report the outcome to the
 * ScreenAction. Once the service has answered, the workspace is brought up to date, and
 * loadCompanies comes last so that the current mark is compared with the user the workspace holds
 * by then. The screen may vanish during a wait, which is why its members are touched again only
 * after a stale() or null check.
 */
#include "admin/company_controller.h"

#include "admin/admin_request.h"
#include "foundation/model/company_roles.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/transport/api_client.h"
#include "foundation/model/link_routing.h"
#include "workspace/workspace.h"

namespace {

const QString companiesPath = QStringLiteral("/api/companies");

// The screen's changes, each done on its own.
const QString createAction = QStringLiteral("create");
const QString renameAction = QStringLiteral("rename");
const QString acceptAction = QStringLiteral("accept");

} // namespace

CompanyController::CompanyController(QObject *parent)
    : WorkspaceScreen(parent), m_companies(new RowModel({"companyID", "title", "roleText", "current"}, this))
{
    // The workspace is not followed: this screen's own actions move it to
    // another company, and what they do next (reloading the list) belongs to
    // the company they moved to. Its guards only ask whether the screen is still there.
    connect(this, &ScreenController::busyChanged, this, &CompanyController::formChanged);
    // canAccept, canCreate and canRename read both busy() and done(), so both signals have to be
    // passed on as formChanged; otherwise bindings would keep showing the state from before the
    // action.
    connect(this, &ScreenController::doneChanged, this, &CompanyController::formChanged);
}

bool CompanyController::canAccept() const
{
    return !busy() && !m_joinLink.isEmpty() && !done(acceptAction);
}

bool CompanyController::canCreate() const
{
    // Spaces around the name do not count: " A " has one character left and is refused, "AB"
    // passes. Only this check trims; createCompany sends the name as typed.
    return !busy() && m_newName.trimmed().size() >= 2 && !done(createAction);
}

bool CompanyController::canRename() const
{
    return !busy() && !done(renameAction);
}

QVariant CompanyController::actionValues(const QString &action) const
{
    if (action == createAction)
        return m_newName;
    // The company id is part of the value, so the same name typed for another company is a
    // different rename. With nobody signed in the id part is an empty string.
    if (action == renameAction)
        return QVariantList{companyHeader().value_or(QString()), m_rename};
    if (action == acceptAction)
        return m_joinLink;
    return WorkspaceScreen::actionValues(action);
}

void CompanyController::followWorkspace(Workspace *workspace)
{
    // Its actions move the workspace to another company and go on there:
    // the guards follow no generation, only whether the screen is there.
    followStore(static_cast<Workspace *>(nullptr));
    followAccess(workspace, this, &CompanyController::accessChanged);
}

void CompanyController::refreshFromWorkspace()
{
    emit accessChanged();
}

void CompanyController::setNewName(const QString &name)
{
    if (m_newName == name)
        return;
    m_newName = name;
    emit newNameChanged();
    emit formChanged();
}

void CompanyController::setRename(const QString &name)
{
    if (m_rename == name)
        return;
    m_rename = name;
    emit renameChanged();
}

void CompanyController::setJoinLink(const QString &link)
{
    if (m_joinLink == link)
        return;
    m_joinLink = link;
    emit joinLinkChanged();
    emit formChanged();
}

bool CompanyController::manages() const
{
    return m_workspace && m_workspace->user() && managesCompany(m_workspace->user()->role) && m_workspace->canWrite();
}

// Builds on the origin's own path instead of replacing it, adding the separating slash only when
// it is missing: an empty path gives "/account/setup", and "/app" and "/app/" both give
// "/app/account/setup". Without a workspace or client the URL is empty.
QUrl CompanyController::setupURL() const
{
    if (!m_workspace || !m_workspace->client())
        return {};
    QUrl url = m_workspace->client()->origin();
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + QStringLiteral("account/setup"));
    return url;
}

// Returns no value, rather than an empty string, when nobody is signed in, because
// sendAdminRequest leaves "X-Company-ID" out only when the optional holds nothing.
std::optional<QString> CompanyController::companyHeader() const
{
    if (m_workspace && m_workspace->user())
        return m_workspace->user()->company_id;
    return std::nullopt;
}

QCoro::Task<void> CompanyController::loadCompanies()
{
    // Taken before the wait, so that the check after it can tell whether the screen is still
    // there; no member may be touched before that check.
    const ScreenGuard guard = this->guard();
    const JSONValue reply = co_await sendAdminRequest(m_workspace ? m_workspace->client() : nullptr, companiesPath,
                                                      QStringLiteral("GET"));
    if (guard.stale())
        co_return;
    // Read after the reply, because a switch or reset may have changed the user. It stays empty
    // when nobody is signed in, and the isEmpty() test below then keeps a record without an id
    // from being marked as current.
    const QString current = m_workspace && m_workspace->user() ? m_workspace->user()->company_id : QString();
    QList<QVariantMap> rows;
    // toArray gives an empty array for a value that is not an array, so such a reply empties the
    // table instead of failing.
    for (const QJsonValue &value : json::lookup(reply, QStringLiteral("companies")).toArray()) {
        const Record entry = value.toObject();
        const QString id = recordID(entry);
        rows.append({{QStringLiteral("companyID"), id},
                     {QStringLiteral("title"), recordTitle(entry)},
                     {QStringLiteral("roleText"), capitalizedWords(fieldText(entry, QStringLiteral("role")))},
                     {QStringLiteral("current"), !current.isEmpty() && id == current}});
    }
    m_companies->setRows(std::move(rows));
}

void CompanyController::appear()
{
    // The returned task is dropped: a QCoro task starts at once and runs on without being awaited.
    // Errors therefore have to be handled inside runAppear, as no caller would see them.
    runAppear(guard());
}

// Static, with the guard passed by value: the coroutine keeps its own copy and reaches the screen
// only through guard.screen(), which is tested for null after the wait.
QCoro::Task<> CompanyController::runAppear(ScreenGuard guard)
{
    try {
        // No null test is needed here, since this part runs synchronously inside appear(), while
        // the screen exists.
        co_await static_cast<CompanyController *>(guard.screen())->loadCompanies();
    } catch (const CancelledError &) {
    } catch (const std::exception &failure) {
        if (auto *self = static_cast<CompanyController *>(guard.screen()))
            self->setError(errorText(failure));
    }
    // Reached after success, failure and cancellation alike, because the name comes from the
    // workspace and not from the list reply. It replaces whatever was typed into the field while
    // the list was loading.
    if (auto *self = static_cast<CompanyController *>(guard.screen()))
        self->setRename(self->m_workspace && self->m_workspace->user() ? self->m_workspace->user()->company_name
                                                                       : QString());
}

void CompanyController::setSuccess(const QString &success)
{
    if (m_success == success)
        return;
    m_success = success;
    emit successChanged();
}

void CompanyController::perform(const QString &change, Action action)
{
    auto screenAction = change.isEmpty() ? beginAction() : beginAction(change);
    // An empty result means the action may not start now; returning before setSuccess leaves the
    // last success text in place.
    if (!screenAction)
        return;
    setSuccess({});
    runAction(std::move(*screenAction), std::move(action));
}

// Both parameters are taken by value so that they live in this coroutine's frame. The action's
// captures stay inside the std::function, and the guard it receives is a reference to
// screenAction; both must last until the awaited work has finished.
QCoro::Task<> CompanyController::runAction(ScreenAction screenAction, Action action)
{
    try {
        co_await action(static_cast<CompanyController *>(screenAction.screen()), screenAction);
        screenAction.succeed();
    } catch (const std::exception &failure) {
        screenAction.fail(failure);
    }
}

void CompanyController::selectCompany(int row)
{
    // The id is looked up before the action starts, because the row number means nothing once
    // loadCompanies has replaced the rows.
    const QString id = m_companies->value(row, "companyID").toString();
    // Passes no change name, so the same company can be chosen again after an earlier switch
    // succeeded.
    perform({}, [id](CompanyController *self, const ScreenGuard &guard) -> QCoro::Task<void> {
        QPointer<Workspace> workspace = self->m_workspace;
        if (workspace)
            co_await workspace->switchCompany(id);
        if (!guard.stale())
            co_await self->loadCompanies();
    });
}

void CompanyController::renameCompany()
{
    if (!canRename())
        return;
    const JSONValue updatedAt = m_workspace ? json::lookup(m_workspace->module(QStringLiteral("company")),
                                                           QStringLiteral("updated_at"))
                                            : JSONValue(QJsonValue::Null);
    // A missing "updated_at" is sent as an explicit null: inserting an undefined value into a
    // QJsonObject drops the key, and the request would then lack "expected_updated_at" altogether.
    const Record body{{QStringLiteral("action"), QStringLiteral("rename")},
                      {QStringLiteral("name"), m_rename},
                      {QStringLiteral("expected_updated_at"), updatedAt.isUndefined() ? QJsonValue::Null : updatedAt}};
    // Fixed before the request starts, so that the header names the company whose name and
    // "updated_at" are in the body, even if the workspace moves on.
    const std::optional<QString> company = companyHeader();
    perform(renameAction, [body, company](CompanyController *self, const ScreenGuard &guard) -> QCoro::Task<void> {
        QPointer<Workspace> workspace = self->m_workspace;
        co_await sendAdminRequest(workspace ? workspace->client() : nullptr, companiesPath, QStringLiteral("POST"),
                                  body, company);
        // Refreshed even when the screen has gone, since the new name concerns the whole
        // workspace; only the list belongs to the screen. The QPointer turns null if the workspace
        // was destroyed during the request.
        if (workspace)
            co_await workspace->refresh(true);
        if (!guard.stale())
            co_await self->loadCompanies();
    });
}

void CompanyController::acceptInvitation()
{
    if (!canAccept())
        return;
    const Record body{{QStringLiteral("action"), QStringLiteral("accept")},
                      {QStringLiteral("record"), Record{{QStringLiteral("token"), linkParameter(m_joinLink)}}}};
    const std::optional<QString> company = companyHeader();
    perform(acceptAction, [body, company](CompanyController *self, const ScreenGuard &guard) -> QCoro::Task<void> {
        QPointer<Workspace> workspace = self->m_workspace;
        co_await sendAdminRequest(workspace ? workspace->client() : nullptr, QStringLiteral("/api/invitations"),
                                  QStringLiteral("POST"), body, company);
        // The invitation is used up once the service has accepted it, whatever
        // the reload after it brings; a failed reload says only that.
        if (!guard.stale()) {
            // Runs before the reset, so a failure there leaves the link emptied and the success
            // text standing beside the error. The empty link also makes canAccept false.
            self->setJoinLink({});
            self->setSuccess(QStringLiteral("Invitation accepted."));
        }
        try {
            if (workspace)
                co_await workspace->resetForCompanySwitch();
            if (!guard.stale())
                co_await self->loadCompanies();
        } catch (const CancelledError &) {
            // Passed on unchanged, so that a cancellation does not get the reload message of the
            // handler below.
            throw;
        } catch (const std::exception &failure) {
            throw TarvelError::message(QStringLiteral("Your companies could not be reloaded: ") + errorText(failure));
        }
    });
}

void CompanyController::createCompany()
{
    if (!canCreate())
        return;
    Record body{{QStringLiteral("action"), QStringLiteral("create")}, {QStringLiteral("name"), m_newName}};
    QString key;
    try {
        // Issued for the body before "client_request_id" is added, since the key cannot be part of
        // what it is issued for. If this throws, the error is shown and no action is started.
        key = issueKey(createAction, body);
    } catch (const std::exception &failure) {
        setError(errorText(failure));
        return;
    }
    // The same key goes into the body here and into the "Idempotency-Key" header with the request
    // below.
    body.insert(QStringLiteral("client_request_id"), key);
    const std::optional<QString> company = companyHeader();
    perform(createAction, [body, company, key](CompanyController *self, const ScreenGuard &guard) -> QCoro::Task<void> {
        QPointer<Workspace> workspace = self->m_workspace;
        co_await sendAdminRequest(workspace ? workspace->client() : nullptr, companiesPath, QStringLiteral("POST"),
                                  body, company, key);
        if (workspace)
            co_await workspace->resetForCompanySwitch();
        // Emptied once created: a later company of the same name is a new
        // company, not a retry.
        if (!guard.stale())
            self->setNewName({});
        // Comes after the reset, so the new list is compared with the company the workspace has
        // moved to. If the reset throws, neither this nor the emptying of the name happens.
        if (!guard.stale())
            co_await self->loadCompanies();
    });
}

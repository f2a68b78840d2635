/*
 * Holds the fields of one invitation, decides when they may be sent and turns the reply into a
 * link that can be shared. The setters, the site selection and the workspace all end in
 * formChanged, from which the screen reads canCreate again. invite() copies the form into a
 * request and hands it to run(), which stores the link, refreshes the workspace and then marks the
 * action done. share() needs that link, and closeShare() removes the file it wrote.
 */
#include "admin/person_invitation_controller.h"

#include "admin/admin_request.h"
#include "foundation/model/export_files.h"
#include "foundation/model/company_roles.h"
#include "foundation/model/tarvel_error.h"
#include "workspace/workspace.h"

#include <QJsonArray>

namespace {

const QString inviteAction = QStringLiteral("invite");

} // namespace

PersonInvitationController::PersonInvitationController(QObject *parent)
    : WorkspaceScreen(parent), m_sites(new SiteChoiceModel(this))
{
    // canCreate reads busy() and done(), so both have to raise its notify signal, or bindings
    // would keep an old answer.
    connect(this, &ScreenController::busyChanged, this, &PersonInvitationController::formChanged);
    connect(this, &ScreenController::doneChanged, this, &PersonInvitationController::formChanged);
    // The selection lives in the site model and passes through no setter here, so this connection
    // is what tells the form about it.
    connect(m_sites, &SiteChoiceModel::selectionChanged, this, [this] {
        compareForm();
        emit formChanged();
    });
}

PersonInvitationController::~PersonInvitationController()
{
    // A link file still waiting for the share sheet goes with the form.
    closeShare();
}

void PersonInvitationController::followWorkspace(Workspace *workspace)
{
    if (workspace)
        connect(workspace, &Workspace::recordsChanged, this, &PersonInvitationController::refreshChoices);
    refreshOn(workspace, {&Workspace::onlineChanged});
    refreshChoices();
}

void PersonInvitationController::refreshFromWorkspace()
{
    emit formChanged();
}

void PersonInvitationController::refreshChoices()
{
    // Without a workspace the list is emptied, so no sites of a former one stay on offer.
    m_sites->setSites(m_workspace ? offeredSites(m_workspace->records(QStringLiteral("projects"), false)) : QList<Record>(),
                      false);
    emit choicesChanged();
}

void PersonInvitationController::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit formChanged();
}

void PersonInvitationController::setEmail(const QString &email)
{
    if (m_email == email)
        return;
    m_email = email;
    emit formChanged();
}

void PersonInvitationController::setRole(const QString &role)
{
    if (m_role == role)
        return;
    m_role = role;
    emit formChanged();
}

void PersonInvitationController::setEmployee(const QString &employee)
{
    if (m_employee == employee)
        return;
    m_employee = employee;
    emit formChanged();
}

QVariantList PersonInvitationController::roleChoices() const
{
    // The empty second argument stands for a person who has no role yet; canCreate puts the same
    // question for the chosen role.
    const QString actor = signedInRole(m_workspace);
    QVariantList choices;
    for (const QString &role : companyRoles())
        if (mayAssignRole(actor, QString(), role))
            choices.append(QVariantMap{{QStringLiteral("id"), role}, {QStringLiteral("title"), roleLabel(role)}});
    return choices;
}

QVariantList PersonInvitationController::employeeChoices() const
{
    // The leading :: reaches the free function, which the member of the same name would otherwise
    // hide.
    return ::employeeChoices(m_workspace, QStringLiteral("Link later"), false);
}

QString PersonInvitationController::roleGuideText() const
{
    return roleGuide(m_role);
}

bool PersonInvitationController::showsSites() const
{
    return m_role == u"technician" || isSiteBoundRole(m_role);
}

QString PersonInvitationController::companyTitle() const
{
    return QStringLiteral("Invite to ")
        + (m_workspace && m_workspace->user() ? m_workspace->user()->company_name : QStringLiteral("company"));
}

bool PersonInvitationController::canCreate() const
{
    // The role starts as technician, so a fresh form with name and e-mail filled in still waits
    // for at least one site. Another site-bound role shows the sites but is not held to a
    // selection here.
    return !busy() && !done(inviteAction) && m_workspace && m_workspace->online() && !m_name.trimmed().isEmpty()
        && !m_email.isEmpty() && (m_role != u"technician" || !m_sites->selection().isEmpty())
        && mayAssignRole(signedInRole(m_workspace), QString(), m_role);
}

QVariant PersonInvitationController::actionValues(const QString &action) const
{
    // Sorting makes the value independent of the order in which the sites were ticked.
    return QVariantList{WorkspaceScreen::actionValues(action), m_sites->sortedSelection()};
}

Record PersonInvitationController::record() const
{
    return Record{
        {QStringLiteral("name"), m_name},
        {QStringLiteral("email"), m_email.trimmed().toLower()},
        {QStringLiteral("role"), m_role},
        {QStringLiteral("project_ids"), QJsonArray::fromStringList(m_sites->sortedSelection())},
        {QStringLiteral("employee_id"), m_employee},
    };
}

void PersonInvitationController::invite()
{
    // user() is tested separately because canCreate does not cover it and company_id is read from
    // it below.
    if (!m_workspace || !m_workspace->user() || !canCreate())
        return;
    auto action = beginAction();
    if (!action)
        return;
    // The invitation request carries no key: the invitation is done once
    // created, so the same one is not created twice.
    sends(inviteAction);
    // Body and company are passed by value, so edits made while the request is under way do not
    // change what is sent.
    run(std::move(*action), m_workspace,
        Record{{QStringLiteral("action"), QStringLiteral("invite")}, {QStringLiteral("record"), record()}},
        m_workspace->user()->company_id);
}

QCoro::Task<> PersonInvitationController::run(ScreenAction action, QPointer<Workspace> workspace, Record body,
                                              QString companyID)
{
    // The screen may disappear during either wait, so it is reached only through the action, and
    // only after stale() has said no.
    try {
        const JSONValue reply = co_await sendAdminRequest(workspace ? workspace->client() : nullptr,
                                                          QStringLiteral("/api/company-access"), QStringLiteral("POST"),
                                                          body, companyID);
        const QString token = json::text(json::lookup(reply, QStringLiteral("token")));
        // A reply without a token leaves nothing to share; the throw ends in the catch below,
        // before any link is stored.
        if (token.isEmpty())
            throw TarvelError::message(QStringLiteral("Invitation link was not returned. Refresh and create a replacement."));
        if (action.stale())
            co_return;
        auto *self = static_cast<PersonInvitationController *>(action.screen());
        self->m_link = inviteLink(workspace->originText(), json::text(json::lookup(reply, QStringLiteral("kind"))), token);
        emit self->linkChanged();
        // The link is already published at this point, so it can be seen while the refresh is
        // still running.
        co_await workspace->refresh(true);
        if (action.stale())
            co_return;
        action.succeed();
    } catch (const std::exception &failure) {
        action.fail(failure);
    }
}

void PersonInvitationController::share()
{
    // Failures while writing the file become the screen's error text instead of leaving a method
    // that QML calls.
    try {
        shareLink(m_link, m_shareFile, [this] { emit shareFileChanged(); });
    } catch (const std::exception &failure) {
        setError(errorText(failure));
    }
}

void PersonInvitationController::closeShare()
{
    if (removeExportFile(m_shareFile))
        emit shareFileChanged();
}

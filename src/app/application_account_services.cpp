/*
 * Passes each account request on to one of two objects it refers to but does not own: the company
 * workspace or the technician side. It keeps no copy of their data, so every getter answers with
 * their state at the moment of the call. Link changes on the technician side come back as this
 * object's own signal. Both objects must outlive this one.
 */
#include "app/application_account_services.h"

#include "app/technician_side.h"
#include "foundation/transport/configured_origin.h"
#include "workspace/workspace.h"

QString applicationWebHost()
{
    // Only the host is kept: the scheme and any port of the origin are left out.
    return QUrl(defaultWorkspaceOrigin).host();
}

ApplicationAccountServices::ApplicationAccountServices(Workspace &workspace, TechnicianSide &technician, QObject *parent)
    : AccountServices(parent), m_workspace(workspace), m_technician(technician)
{
    // Signal to signal, so a listener needs only this object to follow link changes.
    connect(&technician, &TechnicianSide::incomingLinkChanged, this, &AccountServices::incomingLinkChanged);
}

QString ApplicationAccountServices::applicationWebHost() const
{
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::applicationWebHost();
}

QString ApplicationAccountServices::originText() const
{
    return m_workspace.originText();
}

std::optional<QString> ApplicationAccountServices::companyID() const
{
    // The user is optional and must be tested before it is read; with none, the caller gets
    // nullopt rather than an empty ID.
    if (!m_workspace.user())
        return std::nullopt;
    return m_workspace.user()->company_id;
}

bool ApplicationAccountServices::hasCompanyUser() const
{
    return m_workspace.user().has_value();
}

QString ApplicationAccountServices::companyMessage() const
{
    return m_workspace.message();
}

QCoro::Task<APIReply> ApplicationAccountServices::postCompany(QString path, QByteArray body, RequestHeaders headers)
{
    // The client's task is returned as it is, so the caller awaits the send itself.
    return m_workspace.client()->send(std::move(path), QStringLiteral("POST"), std::move(body), std::move(headers));
}

QCoro::Task<> ApplicationAccountServices::refreshCompany()
{
    return m_workspace.refresh(true);
}

void ApplicationAccountServices::useTechnicianOrigin(const QString &origin)
{
    m_technician.useOrigin(origin);
}

QCoro::Task<APIReply> ApplicationAccountServices::postTechnician(QString path, QByteArray body, RequestHeaders headers)
{
    return m_technician.post(std::move(path), std::move(body), std::move(headers));
}

QCoro::Task<> ApplicationAccountServices::refreshTechnician()
{
    return m_technician.refresh();
}

bool ApplicationAccountServices::hasWorkerProfile() const
{
    return m_technician.hasProfile();
}

QString ApplicationAccountServices::technicianError() const
{
    return m_technician.message();
}

QUrl ApplicationAccountServices::incomingLink() const
{
    return m_technician.incomingLink();
}

void ApplicationAccountServices::setIncomingLink(const QUrl &link)
{
    m_technician.setIncomingLink(link);
}

QCoro::Task<> ApplicationAccountServices::openWorkerLink(QUrl link)
{
    return m_technician.openLink(std::move(link));
}

QCoro::Task<> ApplicationAccountServices::activateWorker(QString link, QString password)
{
    return m_technician.activate(std::move(link), std::move(password));
}

// Worker links: the check against the origin, links opened while the app runs,
// activation from an invitation, sign-in from a site link and the working site.

#include "technician/store/technician_workspace.h"

#include "foundation/model/link_routing.h"
#include "foundation/model/tarvel_error.h"
#include "technician/store/technician_steps.h"
#include "technician/store/worker_protocol.h"
#include "technician/store/worker_rules.h"

#include <QPointer>

namespace {

const QString accessUnopenedText = QStringLiteral("Could not open worker access.");

} // namespace

QUrl TechnicianWorkspace::validateLink(const QString &text) const
{
    return worker::validateLink(text, m_origin);
}

QCoro::Task<void> TechnicianWorkspace::openLink(QUrl link)
{
    QUrl parsed;
    try {
        parsed = validateLink(link.toString(QUrl::FullyEncoded));
    } catch (const TarvelError &) {
        co_return;
    }
    const QString site = worker::siteParameter(parsed);
    if (!site.isEmpty() && m_profile) {
        if (worker::inWorkingAccess(*m_profile, site))
            co_await selectSite(site);
        co_return;
    }
    if (!m_profile)
        setIncomingLink(link);
}

QCoro::Task<APIReply> TechnicianWorkspace::sendSignIn(QString path, QByteArray body, RequestHeaders headers)
{
    QPointer<TechnicianWorkspace> self(this);
    const qint64 revision = m_revision;
    APIReply reply = co_await m_client->send(path, QStringLiteral("POST"), body, headers);
    if (!self || m_revision != revision)
        throw CancelledError();
    // The session may now be another worker's: the packet saved last must not
    // open for it. The refresh marks this account's own packet again when it
    // has one.
    forgetActivePacket();
    co_return reply;
}

QCoro::Task<void> TechnicianWorkspace::signInWith(QByteArray envelope)
{
    const worker::Request request = worker::sessionCommand(envelope);
    const APIReply reply = co_await sendSignIn(request.path, *request.body, request.headers);
    worker::decodeReply(reply.body);
}

QCoro::Task<void> TechnicianWorkspace::requireProfile()
{
    QPointer<TechnicianWorkspace> self(this);
    co_await refresh();
    if (!self)
        throw CancelledError();
    if (!m_profile)
        throw TarvelError::message(m_message.isEmpty() ? accessUnopenedText : m_message);
}

QCoro::Task<void> TechnicianWorkspace::activate(QString linkText, QString password)
{
    validateLink(linkText);
    // The same reading as the link router's and the account sheet's, so that
    // every invitation they accept can be activated here.
    const QString token = worker::invitationToken(linkText);
    if (token.size() < minimumInvitationLength)
        throw TarvelError::message(worker::invitationIncompleteText);
    co_await signInWith(worker::envelope(QStringLiteral("activate"), worker::activationRecord(token, password)));
    co_await requireProfile();
}

QCoro::Task<void> TechnicianWorkspace::login(QString linkText, QString email, QString password)
{
    const QString site = worker::siteParameter(validateLink(linkText));
    if (site.isEmpty())
        throw TarvelError::message(worker::siteLinkMissingText);
    QPointer<TechnicianWorkspace> self(this);
    co_await signInWith(worker::envelope(QStringLiteral("login"), worker::loginRecord(site, email, password)));
    if (!self)
        throw CancelledError();
    setSelectedSite(site);
    co_await requireProfile();
}

QCoro::Task<void> TechnicianWorkspace::selectSite(QString siteID)
{
    QPointer<TechnicianWorkspace> self(this);
    // A site outside the loaded profile's access is never the working site.
    if (m_profile && !worker::inWorkingAccess(*m_profile, siteID))
        siteID.clear();
    setSelectedSite(siteID);
    setSiteData(std::nullopt);
    if (siteID.isEmpty())
        co_return;
    std::exception_ptr failure;
    try {
        co_await loadSite(siteID);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        setMessage(failure ? worker::step::failureText(failure) : QString());
}

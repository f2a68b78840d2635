// The technician workspace's state: creation, the observable setters, the rules
// every operation shares, the change of server and sign-out.

#include "technician_workspace.h"

#include "foundation/storage/pending_writes.h"

#include "foundation/model/dates.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/model/task_cancellation.h"
#include "foundation/storage/keychain.h"
#include "foundation/storage/stored_json.h"
#include "foundation/transport/api_client.h"
#include "foundation/transport/configured_origin.h"
#include "technician/store/worker_protocol.h"

namespace {

using namespace std::chrono_literals;

// Holds the workspace's state and changes it through setters that store the new value before they
// emit, so a listener reads the current state. Operations that wait are kept apart by two means:
// the busy flags, which requireIdle and waitForIdle consult and PacketEdit raises, and the
// revision, which a change of server or a sign-out advances so that older work can tell it is
// stale. Both of those also clear the worker's state, but only a sign-out forgets the session and
// the active-packet marker.
constexpr std::chrono::milliseconds idlePoll = 100ms;

// Two empty values are equal and an empty one never equals a filled one; the dereference is
// reached only when both hold a value.
bool sameJSON(const std::optional<JSONValue> &a, const std::optional<JSONValue> &b)
{
    return a.has_value() == b.has_value() && (!a || json::equal(*a, *b));
}

} // namespace

TechnicianWorkspace::TechnicianWorkspace(TechnicianEnvironment environment, QObject *parent)
    : QObject(parent)
    , m_clock(environment.clock ? std::move(environment.clock) : &currentInstant)
    , m_sleep(std::move(environment.sleep))
    , m_store(environment.store ? std::move(environment.store) : WorkerOfflineStore::shared())
    , m_profileExpiresAt(stored::distantPast())
{
    // A configured origin that is missing or not text gives way to the built-in
    // one. One that is not a valid server address leaves no origin: nothing is
    // sent, and the rule's sentence shows, until a valid one is adopted.
    const ConfiguredServer server
        = configuredServer(environment.configuredOrigin ? *environment.configuredOrigin : configuredOrigin());
    m_origin = server.origin;
    m_message = server.refusal;
    m_client = newClient(m_origin);
    // canDownload() has no stored value of its own to compare, so a change of any of its four
    // inputs is passed on as its signal, even if the result stays the same.
    for (const auto changed : {&TechnicianWorkspace::onlineChanged, &TechnicianWorkspace::refreshingChanged,
                               &TechnicianWorkspace::flushingChanged, &TechnicianWorkspace::queueMutatingChanged})
        connect(this, changed, this, &TechnicianWorkspace::canDownloadChanged);
}

TechnicianWorkspace::~TechnicianWorkspace() = default;

// The session account is derived from the origin, so a client for another server gets the account
// name of that server. The workspace is the parent and deletes the client with itself.
APIClient *TechnicianWorkspace::newClient(const QUrl &origin)
{
    return new APIClient(origin, worker::sessionAccount(origin), worker::sessionCookieName, this);
}

// --- Observable setters ----------------------------------------------------------

void TechnicianWorkspace::setStarting(bool starting)
{
    if (m_starting == starting)
        return;
    m_starting = starting;
    emit startingChanged();
}

// Clearing the profile leaves the selected site and its detail alone, as the access check needs a
// profile; callers that pass none clear those two themselves.
void TechnicianWorkspace::setProfile(const std::optional<JSONValue> &profile)
{
    if (sameJSON(m_profile, profile))
        return;
    m_profile = profile;
    emit profileChanged();
    // A site the new profile no longer gives access to stops being the
    // working site at once, with its detail.
    if (profile && !m_selectedSite.isEmpty() && !worker::inWorkingAccess(*profile, m_selectedSite)) {
        // With the selection emptied, a loadSite still waiting for this site finds that its ID no
        // longer matches and drops the reply, so the detail cleared next does not come back.
        setSelectedSite(QString());
        setSiteData(std::nullopt);
    }
}

void TechnicianWorkspace::setSiteData(const std::optional<JSONValue> &siteData)
{
    if (sameJSON(m_siteData, siteData))
        return;
    m_siteData = siteData;
    emit siteDataChanged();
}

void TechnicianWorkspace::setSelectedSite(const QString &site)
{
    if (m_selectedSite == site)
        return;
    m_selectedSite = site;
    emit selectedSiteChanged();
}

void TechnicianWorkspace::setIncomingLink(const QUrl &link)
{
    if (m_incomingLink == link)
        return;
    m_incomingLink = link;
    emit incomingLinkChanged();
}

void TechnicianWorkspace::setMessage(const QString &message)
{
    if (m_message == message)
        return;
    m_message = message;
    emit messageChanged();
}

void TechnicianWorkspace::setOnline(bool online)
{
    if (m_online == online)
        return;
    m_online = online;
    emit onlineChanged();
    // The status text depends on the connection when no saved work is unconfirmed, so it has to be
    // read again here too.
    emit savedWorkChanged();
}

void TechnicianWorkspace::setOfflinePacket(const std::optional<WorkerOfflinePacket> &packet)
{
    m_offlinePacket = packet;
    emit offlinePacketChanged();
    emit savedWorkChanged();
}

void TechnicianWorkspace::setFlushing(bool flushing)
{
    if (m_flushing == flushing)
        return;
    m_flushing = flushing;
    emit flushingChanged();
}

void TechnicianWorkspace::setRefreshing(bool refreshing)
{
    if (m_refreshing == refreshing)
        return;
    m_refreshing = refreshing;
    emit refreshingChanged();
}

void TechnicianWorkspace::setQueueMutating(bool mutating)
{
    if (m_queueMutating == mutating)
        return;
    m_queueMutating = mutating;
    emit queueMutatingChanged();
}

void TechnicianWorkspace::setProfileExpiresAt(const QDateTime &expiresAt)
{
    if (m_profileExpiresAt == expiresAt)
        return;
    m_profileExpiresAt = expiresAt;
    emit profileExpiresAtChanged();
}

void TechnicianWorkspace::setLastFieldSave(const QString &text)
{
    if (m_lastFieldSave == text)
        return;
    m_lastFieldSave = text;
    emit lastFieldSaveChanged();
}

void TechnicianWorkspace::setTicket(const MutationTicket &ticket)
{
    m_ticket = ticket;
    emit ticketChanged();
}

void TechnicianWorkspace::setPhotoTicket(const MutationTicket &ticket)
{
    m_photoTicket = ticket;
    emit photoTicketChanged();
}

// Work under way compares for inequality: a download that recorded 4 and finds 5 after its wait
// throws CancelledError and does not adopt its packet.
void TechnicianWorkspace::advanceRevision()
{
    ++m_revision;
    emit generationChanged();
}

// --- Shared rules ------------------------------------------------------------------

void TechnicianWorkspace::requireIdle() const
{
    if (syncBusy())
        throw TarvelError::message(QStringLiteral("Wait for the current sync to finish."));
}

void TechnicianWorkspace::requireRevision(qint64 recorded) const
{
    if (m_revision != recorded)
        throw CancelledError();
}

// Running out of attempts is not an error: the method returns as it does when idle, so a caller
// must check syncBusy() again before it edits. If the workspace is idle at the start, it returns
// without looking at the cancellation.
QCoro::Task<void> TechnicianWorkspace::waitForIdle(int attempts, std::shared_ptr<TaskCancellation> cancellation)
{
    QPointer<TechnicianWorkspace> self(this);
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (!syncBusy())
            co_return;
        if (m_sleep)
            co_await m_sleep(idlePoll);
        else
            co_await sleepFor(idlePoll, cancellation);
        // The injected sleep is not given the cancellation, so it is checked here after either
        // kind of sleep. The workspace comes first, because the next turn of the loop reads its
        // members.
        if (!self || (cancellation && cancellation->isCancelled()))
            throw CancelledError();
    }
}

// The flag is a plain bool and not a count: if two edits overlapped, the first to end would clear
// it for both. Callers therefore make sure that nothing is running before they create one.
TechnicianWorkspace::PacketEdit::PacketEdit(TechnicianWorkspace *workspace) : m_workspace(workspace)
{
    workspace->setQueueMutating(true);
}

TechnicianWorkspace::PacketEdit::~PacketEdit()
{
    if (m_workspace)
        m_workspace->setQueueMutating(false);
}

// --- Server and session ------------------------------------------------------------

void TechnicianWorkspace::useOrigin(const QString &originText)
{
    // Validation comes before any change, so an address it rejects by throwing leaves the current
    // server and its state in place.
    const QUrl origin = APIClient::validateOrigin(originText);
    if (origin == m_origin)
        return;
    // The revision moves before the state is cleared, so code that runs in answer to the signals
    // below already sees earlier work as stale.
    advanceRevision();
    setProfile(std::nullopt);
    setSiteData(std::nullopt);
    setSelectedSite(QString());
    setOfflinePacket(std::nullopt);
    setTicket(MutationTicket());
    setPhotoTicket(MutationTicket());
    m_origin = origin;
    emit originChanged();
    // Requests still in flight on the old client end as cancelled.
    APIClient *previous = m_client;
    // The new client is in place before clientChanged is emitted, and the old one is deleted later
    // from the event loop, so listeners can let go of it first.
    m_client = newClient(origin);
    emit clientChanged();
    previous->deleteLater();
}

QCoro::Task<void> TechnicianWorkspace::signOut()
{
    QPointer<TechnicianWorkspace> self(this);
    // The open forms' last edits are stored on the device first.
    co_await PendingWrites::shared().settle();
    if (!self)
        co_return;
    // This waits until the edits have settled: a draft save records the revision when it starts
    // and would end as cancelled if the number moved under it.
    advanceRevision();
    // The marker's name is taken before the request, because the origin it is built from may
    // change during the wait.
    const QString marker = worker::activePacketAccount(originText());
    const worker::Request logout = worker::sessionCommand(worker::logoutEnvelope());
    // The client may be replaced while the request runs; the session forgotten
    // is the one the request was sent on.
    QPointer<APIClient> client(m_client);
    try {
        co_await client->send(logout.path, logout.method, logout.body, logout.headers);
    } catch (...) {
        // The local sign-out happens whatever the service answered.
    }
    if (!self)
        co_return;
    // A change of server during the request may have deleted this client; the pointer is then null
    // and there is no session to clear through it.
    if (client)
        client->clearSession();
    deleteKeychainItem(marker);
    setProfile(std::nullopt);
    setSiteData(std::nullopt);
    setSelectedSite(QString());
    setMessage(QString());
    setOfflinePacket(std::nullopt);
    // A date in the distant past leaves no grant time, so downloadOfflineWork would compute 0 ms
    // remaining until a refresh sets a new expiry.
    setProfileExpiresAt(stored::distantPast());
    setTicket(MutationTicket());
    setPhotoTicket(MutationTicket());
}

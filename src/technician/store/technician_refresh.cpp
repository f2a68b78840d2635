// The worker profile: its fetch, the online grant anchored at the device's
// clock, the packet of the same account brought up to date, and what a refused
// or failed fetch does.

#include "technician/store/technician_workspace.h"

#include "foundation/model/tarvel_error.h"
#include "foundation/storage/keychain.h"
#include "technician/store/technician_steps.h"
#include "technician/store/worker_protocol.h"
#include "technician/store/worker_rules.h"

#include <QPointer>

using worker::step::failureText;

namespace {

const QString packetUnopenedText =
    QStringLiteral("Saved offline work could not be opened. It has been retained on this device. ");

bool isUnauthorised(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const TarvelError &error) {
        return error.isHttp() && error.status() == 401;
    } catch (...) {
    }
    return false;
}

} // namespace

void TechnicianWorkspace::forgetActivePacket()
{
    deleteKeychainItem(worker::activePacketAccount(originText()));
}

void TechnicianWorkspace::endSessionOnDevice(bool forgetSession)
{
    if (forgetSession)
        m_client->clearSession();
    setProfile(std::nullopt);
    setSiteData(std::nullopt);
    setSelectedSite(QString());
    forgetActivePacket();
    setOfflinePacket(std::nullopt);
}

QCoro::Task<bool> TechnicianWorkspace::renewPacket(JSONValue profile, qint64 grantMilliseconds, qint64 revision)
{
    QPointer<TechnicianWorkspace> self(this);
    const std::shared_ptr<WorkerOfflineStore> store = m_store;
    const worker::GrantIdentity identity = worker::grantIdentity(profile);
    if (!identity.complete()) {
        // No account to keep offline: the marker may name another worker's packet.
        forgetActivePacket();
        co_return true;
    }

    // A packet that cannot be opened or stored leaves memory; its file stays.
    const auto keepNone = [this](std::exception_ptr failure) {
        setOfflinePacket(std::nullopt);
        setMessage(packetUnopenedText + failureText(failure));
    };
    std::optional<WorkerOfflinePacket> packet;
    if (m_offlinePacket && m_offlinePacket->worker == identity.worker && m_offlinePacket->company == identity.company) {
        packet = m_offlinePacket;
    } else {
        std::exception_ptr failure;
        try {
            packet = co_await store->load(originText(),
                                          WorkerOfflineStore::fileID(originText(), identity.worker, identity.company));
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || m_revision != revision)
            co_return false;
        if (failure) {
            keepNone(failure);
            co_return true;
        }
        if (!packet) {
            // This account has no packet; the marker must not lead a later
            // launch to another account's.
            forgetActivePacket();
            setOfflinePacket(std::nullopt);
            co_return true;
        }
    }

    const QDateTime received = now();
    packet->profile = profile;
    packet->receivedAt = received;
    packet->expiresAt = received.addMSecs(grantMilliseconds);
    packet->writable = identity.writable;
    std::exception_ptr failure;
    try {
        co_await store->save(*packet);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || m_revision != revision)
        co_return false;
    if (failure) {
        keepNone(failure);
        co_return true;
    }
    setOfflinePacket(packet);
    co_await flushPending();
    // A replay answered 401 has ended the session meanwhile.
    co_return self && m_revision == revision && m_profile.has_value();
}

QCoro::Task<void> TechnicianWorkspace::refresh()
{
    if (m_refreshing || m_queueMutating)
        co_return;
    QPointer<TechnicianWorkspace> self(this);
    setRefreshing(true);
    const qint64 revision = m_revision;
    bool fetchingProfile = true;
    std::exception_ptr failure;
    try {
        const worker::Request request = worker::profileFetch();
        const APIReply reply
            = co_await m_client->send(request.path, request.method, request.body, request.headers, Transfer::SyncBulk);
        const JSONValue profile = worker::decodeReply(reply.body);
        if (!self)
            co_return;
        if (m_revision != revision) {
            setRefreshing(false);
            co_return;
        }
        fetchingProfile = false;
        m_lastRefreshFailure.reset();
        setProfile(profile);
        setOnline(true);
        setMessage(QString());
        const qint64 grant = worker::grantMilliseconds(profile);
        setProfileExpiresAt(now().addMSecs(grant));

        if (!co_await renewPacket(profile, grant, revision)) {
            if (self)
                setRefreshing(false);
            co_return;
        }

        // setProfile has dropped a working site outside the access; the only
        // site there is becomes the working site.
        const QStringList sites = worker::workingSites(profile);
        if (m_selectedSite.isEmpty() && sites.size() == 1)
            setSelectedSite(sites.first());
        // A flush that found the service unreachable has ended the sync as
        // offline: the site detail would wait out the same connection.
        if (!m_selectedSite.isEmpty() && m_online)
            co_await loadSite(m_selectedSite);
        if (self)
            setRefreshing(false);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }

    if (!self)
        co_return;
    if (m_revision != revision) {
        setRefreshing(false);
        co_return;
    }
    if (fetchingProfile) {
        const worker::RefreshFailure kind = worker::refreshFailure(failure);
        m_lastRefreshFailure = kind;
        if (kind == worker::RefreshFailure::AccessRefused) {
            // The service refused the worker: nothing of the account stays in
            // memory and no later launch opens its packet. A 401 also ends the
            // session; a 403 keeps it and shows the service's reason.
            const bool unauthorised = isUnauthorised(failure);
            endSessionOnDevice(unauthorised);
            if (!unauthorised)
                setMessage(failureText(failure));
            setRefreshing(false);
            co_return;
        }
    } else if (isUnauthorised(failure)) {
        endSessionOnDevice(true);
        setRefreshing(false);
        co_return;
    }
    setOnline(false);
    setMessage(failureText(failure));
    setRefreshing(false);
}

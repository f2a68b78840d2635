// The offline work packet: its readiness, the status line of saved work, the
// download that builds it and the device field drafts kept inside it.

#include "technician_workspace.h"

#include "foundation/model/tarvel_error.h"
#include "technician/store/technician_steps.h"
#include "technician/store/worker_rules.h"

#include <algorithm>

// Judges from the packet in memory whether offline writes are open and what the status line says,
// and rewrites that packet in two coroutines. Each of them holds a PacketEdit, saves a separate
// packet value to the store and adopts it in memory only after the save, once the workspace and
// its revision prove unchanged. A draft save with no packet runs the download first, while
// connected, and takes its own edit only afterwards.
bool TechnicianWorkspace::isOfflineReady() const
{
    return m_offlinePacket && m_offlinePacket->writable
           && worker::step::insideWindow(m_offlinePacket->receivedAt, m_offlinePacket->expiresAt, now());
}

QString TechnicianWorkspace::statusText() const
{
    qsizetype unconfirmed = 0;
    bool review = false;
    if (m_offlinePacket) {
        for (const WorkerPendingCommand &command : m_offlinePacket->pending) {
            if (command.state == worker::stateConfirmed)
                continue;
            ++unconfirmed;
            // One command in review sets the wording for the whole count: three waiting and one in
            // review read "Needs review · 4 saved entries".
            review = review || command.state == worker::stateNeedsReview;
        }
    }
    if (unconfirmed == 0)
        return m_online ? QStringLiteral("Connected") : QStringLiteral("Offline · check saved work");
    return (review ? QStringLiteral("Needs review · %1 saved entries") : QStringLiteral("Waiting to sync · %1 saved entries"))
        .arg(unconfirmed);
}

QCoro::Task<void> TechnicianWorkspace::downloadOfflineWork()
{
    QPointer<TechnicianWorkspace> self(this);
    const qint64 recorded = m_revision;
    // This has to come before the PacketEdit, which raises a flag syncBusy() reads; the other way
    // round the download would refuse itself.
    requireIdle();
    const PacketEdit edit(this);
    if (!m_online || !m_profile)
        throw TarvelError::message(QStringLiteral("Connect before downloading your work."));

    const JSONValue profile = *m_profile;
    const worker::GrantIdentity grant = worker::grantIdentity(profile);
    // A grant that ended a minute ago gives -60000 ms, clamped to 0 and refused below; one with
    // two hours left gives 7200000 ms.
    const qint64 remaining
        = std::clamp<qint64>(now().msecsTo(m_profileExpiresAt), 0, worker::maximumGrantSeconds * 1000);
    if (!grant.complete() || remaining == 0 || !grant.writable)
        throw TarvelError::message(QStringLiteral("Your account does not currently have offline write access."));

    const QString origin = originText();
    const std::shared_ptr<WorkerOfflineStore> packets = m_store;
    const std::optional<WorkerOfflinePacket> stored
        = co_await packets->load(origin, WorkerOfflineStore::fileID(origin, grant.worker, grant.company));
    if (!self)
        throw CancelledError();
    requireRevision(recorded);

    WorkerOfflinePacket packet;
    packet.origin = origin;
    packet.worker = grant.worker;
    packet.company = grant.company;
    packet.profile = profile;
    packet.receivedAt = now();
    packet.expiresAt = packet.receivedAt.addMSecs(remaining);
    packet.writable = true;
    // The fresh packet starts without queued work, so the save below would lose the account's
    // unsent commands and drafts if they were not carried over here.
    if (stored) {
        packet.pending = stored->pending;
        packet.fieldDrafts = stored->fieldDrafts;
        packet.fieldDownloads = stored->fieldDownloads;
    }
    co_await packets->save(packet);
    if (!self)
        throw CancelledError();
    requireRevision(recorded);
    setOfflinePacket(packet);
}

QCoro::Task<void> TechnicianWorkspace::saveFieldDraft(QString kind, Record record,
                                                      std::shared_ptr<TaskCancellation> cancellation)
{
    QPointer<TechnicianWorkspace> self(this);
    const qint64 started = m_revision;
    // The wait also returns normally when its 100 tries of 0.1 s run out, which is why syncBusy()
    // is asked again below.
    co_await waitForIdle(worker::step::idleAttempts, cancellation);
    requireRevision(started);
    if (!m_offlinePacket && m_online) {
        co_await downloadOfflineWork();
        if (!self)
            throw CancelledError();
    }
    if (syncBusy())
        throw TarvelError::message(QStringLiteral("Wait for the current sync before saving this draft."));
    if (!m_offlinePacket)
        throw TarvelError::message(QStringLiteral("Download your work while connected first."));

    const qint64 recorded = m_revision;
    const PacketEdit edit(this);
    // The draft goes into a copy, so a failed save leaves the packet in memory as it was.
    WorkerOfflinePacket packet = *m_offlinePacket;
    if (!packet.fieldDrafts)
        packet.fieldDrafts.emplace();
    // A draft written from a form still on the version one of the worker's
    // own confirmed changes replaced is stored on the version that change made.
    const QString key = worker::draftKey(kind, record);
    packet.fieldDrafts->insert(key, worker::onConfirmedVersions(packet.pending, key, record));
    const std::shared_ptr<WorkerOfflineStore> packets = m_store;
    co_await packets->save(packet);
    if (!self)
        throw CancelledError();
    requireRevision(recorded);
    setOfflinePacket(packet);
}

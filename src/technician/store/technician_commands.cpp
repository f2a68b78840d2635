// Field commands, diaries and photographs: posted directly while the worker is
// online without a ready packet, otherwise queued in the packet and flushed at
// once when online.

#include "technician/store/technician_workspace.h"

#include "foundation/model/tarvel_error.h"
#include "technician/store/technician_steps.h"
#include "technician/store/worker_protocol.h"
#include "technician/store/worker_rules.h"

#include <QJsonArray>
#include <QPointer>
#include <algorithm>

namespace {

const QString queueUnavailableText = QStringLiteral("Download your work while connected before saving offline.");
const QString siteOutsideText = QStringLiteral("This site is not in your downloaded access.");
const QString duplicateText = QStringLiteral("This work is already saved on this device and waiting to sync.");
const QString reviewPrefix = QStringLiteral("Saved on this device and needs review: ");
const QString undiscardableText = QStringLiteral("This saved item cannot be discarded here.");

const QString diaryUnavailableText = QStringLiteral("Download your work while connected first.");
const QString diarySiteOutsideText = QStringLiteral("This site is outside your downloaded access.");
const QString diaryUnconfirmedText =
    QStringLiteral("This diary already has an unconfirmed submission. Sync or review it first.");
const QString tooManyPhotosText = QStringLiteral("Choose up to six new photographs.");
const QString draftChangedText = QStringLiteral("This device draft changed in another window. Reopen before submitting.");
const QString diaryPhotoText = QStringLiteral("Choose photographs under 5 MB and captions of 1–500 characters.");

const QString photoInvalidText = QStringLiteral("Choose an issue or task, a caption and a photograph under 5 MB.");
const QString photoTargetText = QStringLiteral("Choose one of your downloaded issues or tasks.");
const QString photoDuplicateText = QStringLiteral("This photo is already saved on this device and waiting to sync.");
const QString photoLimitText = QStringLiteral("Sync the six saved photos before adding another.");

const QString photoAction = QStringLiteral("upload_photo");
const QString diaryAction = QStringLiteral("save_diary");

// The id is also the idempotency key: commitQueued finds the entry by it after the flush, and the
// replay sends it as the command's identity. Fingerprints are left unset here; callers fill in the
// one their action needs.
WorkerPendingCommand waitingCommand(const QString &id, const QString &action, const Record &record,
                                    const QDateTime &createdAt)
{
    WorkerPendingCommand command;
    command.id = id;
    command.action = action;
    command.record = record;
    command.createdAt = createdAt;
    command.state = worker::stateWaiting;
    return command;
}

} // namespace

// issueKey works on a copy of the ticket, which must be stored again, or what it recorded for this
// payload would be lost. The ticket then stays until the send or the queueing succeeds and an
// empty one replaces it, so a failed attempt leaves it in place.
QString TechnicianWorkspace::issueTicketKey(const JSONValue &payload)
{
    MutationTicket ticket = m_ticket;
    const QString key = ticket.issueKey(payload);
    setTicket(ticket);
    return key;
}

// Writes the packet to the device first and to memory second: if the save throws, m_offlinePacket
// still matches what was stored before. The revision is checked between the two, so a packet
// belonging to an earlier state is not put back into memory.
QCoro::Task<void> TechnicianWorkspace::storePacket(WorkerOfflinePacket packet, qint64 revision)
{
    QPointer<TechnicianWorkspace> self(this);
    // The local shared pointer keeps the store alive while the save is suspended, even if the
    // workspace is destroyed meanwhile.
    const std::shared_ptr<WorkerOfflineStore> packets = m_store;
    co_await packets->save(packet);
    // The QPointer turns null when the workspace is destroyed during the wait. This test has to
    // come before any member is touched; the other coroutines here follow the same pattern.
    if (!self)
        throw CancelledError();
    requireRevision(revision);
    setOfflinePacket(packet);
}

// The last stage shared by submit, submitDiary and savePhoto: store the packet, renew the ticket,
// then flush and refresh when online. The edit comes by reference so that it can be released here
// before the refresh, and renewTicket picks the command ticket or the photo ticket.
QCoro::Task<void> TechnicianWorkspace::commitQueued(WorkerOfflinePacket work, QString key, qint64 revision,
                                                    std::optional<PacketEdit> &edit,
                                                    void (TechnicianWorkspace::*renewTicket)(const MutationTicket &))
{
    QPointer<TechnicianWorkspace> self(this);
    // If this throws, the ticket is not renewed, since the work never reached the device. Once it
    // returns, the work is queued, and offline that already counts as success.
    co_await storePacket(work, revision);
    (this->*renewTicket)(MutationTicket());
    if (!m_online)
        co_return;
    // The flush runs with the packet edit still held, so no refresh or other
    // edit starts meanwhile.
    co_await flushPending();
    if (!self)
        throw CancelledError();
    requireRevision(revision);
    // flushPending catches replay failures instead of throwing them, so a refusal shows only in
    // the entry's state. Only the entry with this key is looked up: for a diary that is the diary
    // itself, and a photograph of it that needs review is not reported here.
    if (m_offlinePacket) {
        const qsizetype index = worker::commandIndex(m_offlinePacket->pending, key);
        if (index >= 0 && m_offlinePacket->pending.at(index).state == worker::stateNeedsReview)
            throw TarvelError::message(reviewPrefix + m_offlinePacket->pending.at(index).error);
    }
    // A replay answered 401 has ended the session: nothing is left to refresh.
    if (!m_online || !m_profile)
        co_return;
    // The edit has to end before the refresh, because no refresh starts while one is held.
    edit.reset();
    co_await refresh();
}

// Takes one of two routes. Online, a command is posted directly unless it can be queued and the
// packet is ready; otherwise it is added to the packet and commitQueued flushes it when connected.
// An online queue-capable command with a ready packet is therefore queued first and sent from
// there.
QCoro::Task<void> TechnicianWorkspace::submit(QString action, Record record, QString key)
{
    QPointer<TechnicianWorkspace> self(this);
    if (worker::isPreDownload(action) && m_online && !isOfflineReady()) {
        co_await downloadOfflineWork();
        if (!self)
            throw CancelledError();
    }
    // The versions are adjusted before the key is issued, so the key belongs to the payload that
    // is really sent.
    if (worker::isDraftTracking(action) && m_offlinePacket)
        record = worker::onConfirmedVersions(m_offlinePacket->pending, worker::commandDraftKey(action, record), record);
    if (key.isEmpty())
        key = issueTicketKey(worker::commandPayload(action, record));

    if (m_online && !(worker::isQueueCapable(action) && isOfflineReady())) {
        const qint64 revision = m_revision;
        const worker::Request request = worker::directCommand(worker::envelope(action, record), key);
        const APIReply reply
            = co_await m_client->send(request.path, request.method, request.body, request.headers, Transfer::Sync);
        // Called only for its check: a reply it rejects throws here, before the ticket is renewed.
        worker::decodeReply(reply.body);
        if (!self || m_revision != revision)
            throw CancelledError();
        setTicket(MutationTicket());
        co_await refresh();
        co_return;
    }

    const qint64 revision = m_revision;
    // Online, both conditions already hold at this point, so this refuses only offline work.
    if (!worker::isQueueCapable(action) || !isOfflineReady())
        throw TarvelError::message(queueUnavailableText);
    // A sync that runs ends within its transfer limits: the work waits for it,
    // as a device draft does, before it is refused.
    co_await waitForIdle(worker::step::idleAttempts, {});
    requireRevision(revision);
    requireIdle();
    std::optional<PacketEdit> edit(std::in_place, this);
    // Edits go into a copy. The throws below leave the stored queue untouched, because only
    // storePacket writes the copy back.
    WorkerOfflinePacket work = *m_offlinePacket;
    if (!worker::listsSite(work.profile, json::text(record.value(QStringLiteral("project_id")))))
        throw TarvelError::message(siteOutsideText);
    // The same work under a different key is refused as a duplicate. Under the same key it passes,
    // is not appended a second time, and still goes through commitQueued, so repeating a
    // submission only tries the flush again.
    if (worker::queuedUnderAnotherKey(work.pending, action, record, key))
        throw TarvelError::message(duplicateText);
    if (worker::commandIndex(work.pending, key) < 0) {
        WorkerPendingCommand command = waitingCommand(key, action, record, now());
        if (worker::isDraftTracking(action) && work.fieldDrafts) {
            const auto draft = work.fieldDrafts->constFind(worker::commandDraftKey(action, record));
            // Records which content of the device draft was submitted; the replay hands this to
            // reconcileDrafts together with the service's result.
            if (draft != work.fieldDrafts->constEnd())
                command.fieldFingerprint = worker::fieldFingerprint(action, *draft);
        }
        work.pending.append(command);
    }
    co_await commitQueued(work, key, revision, edit, &TechnicianWorkspace::setTicket);
}

// Removes an entry only when it is in the needs-review state. A waiting or confirmed entry, an
// unknown id and a missing packet all end in the same refusal.
QCoro::Task<void> TechnicianWorkspace::discardPending(QString id)
{
    QPointer<TechnicianWorkspace> self(this);
    const qint64 revision = m_revision;
    requireIdle();
    const qsizetype index = m_offlinePacket ? worker::commandIndex(m_offlinePacket->pending, id) : -1;
    if (index < 0 || m_offlinePacket->pending.at(index).state != worker::stateNeedsReview)
        throw TarvelError::message(undiscardableText);
    const PacketEdit edit(this);
    WorkerOfflinePacket work = *m_offlinePacket;
    // The index is still valid, as nothing suspends between the lookup and this removal.
    work.pending.removeAt(index);
    co_await storePacket(work, revision);
}

// Queues a diary and its photographs in one packet save, even when online. The diary is appended
// before its photographs, so the flush replays it first, and a photograph is held back until its
// diary is confirmed.
QCoro::Task<void> TechnicianWorkspace::submitDiary(Record record, QList<Record> photos, Record draft)
{
    QPointer<TechnicianWorkspace> self(this);
    if (m_online && !isOfflineReady()) {
        co_await downloadOfflineWork();
        if (!self)
            throw CancelledError();
    }
    const qint64 started = m_revision;
    co_await waitForIdle(worker::step::idleAttempts, {});
    // The wait may have let a sync replace the packet or change the session, so the revision,
    // idleness and readiness are all checked after it.
    requireRevision(started);
    requireIdle();
    if (!isOfflineReady())
        throw TarvelError::message(diaryUnavailableText);
    const QString diaryID = json::text(record.value(QStringLiteral("id")));
    if (!worker::listsSite(m_offlinePacket->profile, json::text(record.value(QStringLiteral("project_id")))))
        throw TarvelError::message(diarySiteOutsideText);
    if (worker::diaryUnconfirmed(m_offlinePacket->pending, diaryID))
        throw TarvelError::message(diaryUnconfirmedText);
    if (photos.size() > worker::maximumDiaryPhotos)
        throw TarvelError::message(tooManyPhotosText);
    record = worker::onConfirmedVersions(m_offlinePacket->pending, worker::commandDraftKey(diaryAction, record), record);
    QJsonArray photoList;
    for (const Record &photo : photos)
        photoList.append(photo);
    // The photographs are part of the payload, so the key stands for the diary together with its
    // pictures, not for the text alone.
    const QString key =
        issueTicketKey(JSONValue(Record{{QStringLiteral("record"), record}, {QStringLiteral("photos"), photoList}}));

    const qint64 revision = m_revision;
    std::optional<PacketEdit> edit(std::in_place, this);
    WorkerOfflinePacket work = *m_offlinePacket;
    const QString submitted = worker::fieldFingerprint(diaryAction, draft);
    // With no stored draft the caller's own draft is the default, so the comparison below matches
    // and the diary goes on. It fails only when a stored draft differs from the one submitted.
    const Record stored = work.fieldDrafts
                              ? work.fieldDrafts->value(worker::draftKey(QStringLiteral("diary"), record), draft)
                              : draft;
    if (worker::fieldFingerprint(diaryAction, stored) != submitted)
        throw TarvelError::message(draftChangedText);
    WorkerPendingCommand diary = waitingCommand(key, diaryAction, record, now());
    diary.fieldFingerprint = submitted;
    work.pending.append(diary);
    for (const Record &photo : photos) {
        // Throwing in mid-loop queues nothing: if the third photograph is unacceptable, the diary
        // and the first two exist only in the local copy, which is dropped.
        if (!worker::diaryPhotoAcceptable(photo))
            throw TarvelError::message(diaryPhotoText);
        const Record photoRecord = worker::diaryPhotoRecord(record, photo);
        const QString fingerprint = worker::jsonFingerprint(photoRecord);
        // Entries in any state count, confirmed ones included, and so do those appended earlier in
        // this loop. A photograph chosen twice is queued once.
        const bool queued = std::any_of(work.pending.cbegin(), work.pending.cend(), [&](const auto &command) {
            return command.action == photoAction && command.photoFingerprint == fingerprint;
        });
        if (queued)
            continue;
        // Each photograph gets its own id, because the ticket's key already identifies the diary
        // entry.
        WorkerPendingCommand command = waitingCommand(newUUIDText(), photoAction, photoRecord, now());
        command.photoFingerprint = fingerprint;
        work.pending.append(command);
    }
    co_await commitQueued(work, key, revision, edit, &TechnicianWorkspace::setTicket);
}

QCoro::Task<void> TechnicianWorkspace::savePhoto(QByteArray image, QString projectID, QString kind, QString targetID,
                                                 QString caption)
{
    QPointer<TechnicianWorkspace> self(this);
    if (!worker::photoAcceptable(kind, image, caption))
        throw TarvelError::message(photoInvalidText);
    const Record photo = worker::photoRecord(projectID, kind, targetID, caption, image);
    // Photographs have a ticket of their own, so issuing a key for one does not disturb the ticket
    // of another command.
    MutationTicket photoTicket = m_photoTicket;
    const QString key = photoTicket.issueKey(JSONValue(photo));
    setPhotoTicket(photoTicket);

    if (m_online && !isOfflineReady()) {
        const QMap<QString, QString> fields{{QStringLiteral("project_id"), projectID},
                                            {worker::photoTargetMember(kind), targetID},
                                            {QStringLiteral("caption"), caption.trimmed()}};
        const worker::Request request = worker::directPhotoUpload(worker::photoForm(fields, image), key);
        const APIReply reply
            = co_await m_client->send(request.path, request.method, request.body, request.headers, Transfer::SyncBulk);
        worker::checkPhotoReply(reply.body);
        if (!self)
            throw CancelledError();
        // Renewed only after checkPhotoReply has accepted the reply; a failed upload keeps the
        // ticket for the next attempt.
        setPhotoTicket(MutationTicket());
        co_await refresh();
        co_return;
    }

    const qint64 revision = m_revision;
    co_await waitForIdle(worker::step::idleAttempts, {});
    requireRevision(revision);
    requireIdle();
    std::optional<PacketEdit> edit(std::in_place, this);
    if (!isOfflineReady())
        throw TarvelError::message(queueUnavailableText);
    WorkerOfflinePacket work = *m_offlinePacket;
    if (!worker::photoTargetKnown(work.profile, work.pending, kind, targetID, projectID))
        throw TarvelError::message(photoTargetText);
    if (worker::queuedUnderAnotherKey(work.pending, photoAction, photo, key))
        throw TarvelError::message(photoDuplicateText);
    // A photograph already queued under this key is exempt from the limit, since it adds nothing.
    // With the queue full, retrying one of its photographs still reaches the flush, while a new
    // one is refused.
    const bool queued = worker::commandIndex(work.pending, key) >= 0;
    if (worker::unconfirmedPhotoCount(work.pending) >= worker::maximumQueuedPhotos && !queued)
        throw TarvelError::message(photoLimitText);
    if (!queued)
        work.pending.append(waitingCommand(key, photoAction, photo, now()));
    co_await commitQueued(work, key, revision, edit, &TechnicianWorkspace::setPhotoTicket);
}

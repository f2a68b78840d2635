// The replay of the worker's pending commands, oldest first, one at a time.

#include "technician/store/technician_workspace.h"

#include "foundation/model/tarvel_error.h"
#include "technician/store/technician_steps.h"
#include "technician/store/worker_protocol.h"
#include "technician/store/worker_rules.h"

#include <QPointer>

using worker::step::failureText;

namespace {

const QString photoAction = QStringLiteral("upload_photo");
const QString unreadablePhotoText = QStringLiteral("The saved photo could not be read.");

// Sends one command or photograph of the working packet. Returns false when the
// photograph is held back because its diary has not been accepted yet; throws
// whatever the request, the reply or the draft reconciliation throws.
QCoro::Task<bool> replay(APIClient *client, WorkerOfflinePacket &work, qsizetype index)
{
    const WorkerPendingCommand command = work.pending.at(index);
    // The identity carries the id stored with the command, so a command sent again after a lost
    // reply goes out under the same id.
    const worker::ReplayIdentity identity{command.id, work.worker, work.company};
    if (command.action != photoAction) {
        const worker::Request request = worker::replayCommand(command.action, command.record, identity);
        const APIReply reply
            = co_await client->send(request.path, request.method, request.body, request.headers, Transfer::Sync);
        const Record result = worker::commandResult(worker::decodeReply(reply.body));
        work.pending[index].result = result;
        // Changes only the working packet; flushPending saves it together with the confirmed
        // state.
        if (worker::isDraftTracking(command.action))
            work.fieldDrafts = worker::reconcileDrafts(work.fieldDrafts.value_or(QMap<QString, Record>()), command.action,
                                                       command.record, command.fieldFingerprint, result);
        co_return true;
    }
    const std::optional<QByteArray> image =
        worker::strictBase64(json::text(command.record.value(QStringLiteral("image"))));
    // Raised as an HTTP 400 although nothing was sent, so that replayFailure sorts it like a
    // refusal by the service.
    if (!image || image->isEmpty())
        throw TarvelError::http(400, unreadablePhotoText);
    const QMap<QString, QString> fields = worker::photoFields(command.record);
    const QString diaryID = fields.value(QStringLiteral("diary_id"));
    // Looks at the working packet, so a diary confirmed earlier in this same run already releases
    // its photographs. A photograph without a diary id is not held back.
    if (!diaryID.isEmpty() && worker::diaryUnconfirmed(work.pending, diaryID))
        co_return false;
    const worker::Request request = worker::replayPhotoUpload(worker::photoForm(fields, *image), identity);
    const APIReply reply
        = co_await client->send(request.path, request.method, request.body, request.headers, Transfer::SyncBulk);
    worker::checkPhotoReply(reply.body);
    co_return true;
}

} // namespace

// Sends the waiting entries from a working copy and saves after each success. Replay failures are
// not thrown to the caller; they end up in the entry's state, the message, the online flag or the
// end of the session.
QCoro::Task<void> TechnicianWorkspace::flushPending()
{
    if (!m_online || m_flushing || !m_offlinePacket)
        co_return;
    QPointer<TechnicianWorkspace> self(this);
    const qint64 revision = m_revision;
    const std::shared_ptr<WorkerOfflineStore> store = m_store;
    // Tests self first, so a destroyed workspace is not read for its revision.
    const auto stale = [&] { return !self || m_revision != revision; };
    setFlushing(true);
    // Later saves write this whole copy back, so a packet edit made elsewhere during the run would
    // be overwritten.
    WorkerOfflinePacket work = *m_offlinePacket;
    const qsizetype count = work.pending.size();

    for (qsizetype i = 0; i < count; ++i) {
        if (work.pending.at(i).state != worker::stateWaiting)
            continue;
        if (stale())
            break;
        std::exception_ptr failure;
        bool sent = false;
        try {
            sent = co_await replay(m_client, work, i);
            if (sent && !stale()) {
                WorkerPendingCommand &command = work.pending[i];
                command.state = worker::stateConfirmed;
                command.error.clear();
                // The picture is no longer needed once accepted; dropping it shrinks the packet
                // while the rest of the record stays.
                if (command.action == photoAction)
                    command.record.remove(QStringLiteral("image"));
                co_await store->save(work);
            }
        } catch (...) {
            // Kept for after the handler, because co_await is not allowed inside a catch block and
            // the review case has to save.
            failure = std::current_exception();
        }
        if (stale())
            break;
        if (!failure) {
            // A photograph held back was not sent and changed nothing: it stays waiting and the
            // loop goes on to the next entry.
            if (sent)
                setOfflinePacket(work);
            continue;
        }

        // Every failure ends the run. If the second of three entries is refused, the first stays
        // confirmed, the second needs review and the third stays waiting; the next flush skips the
        // first two and sends the third.
        switch (worker::replayFailure(failure)) {
        case worker::ReplayFailure::Review: {
            // The review state goes into a separate copy and reaches memory only once the device
            // has saved it.
            WorkerOfflinePacket reviewed = work;
            reviewed.pending[i].state = worker::stateNeedsReview;
            reviewed.pending[i].error = failureText(failure);
            std::exception_ptr storeFailure;
            try {
                co_await store->save(reviewed);
            } catch (...) {
                storeFailure = std::current_exception();
            }
            if (stale())
                break;
            if (storeFailure) {
                // The device still holds the entry as waiting, and so does
                // memory: it is replayed later and the failure is shown.
                setOnline(false);
                setMessage(failureText(storeFailure));
            } else {
                setOfflinePacket(reviewed);
            }
            break;
        }
        case worker::ReplayFailure::EndSession:
            endSessionOnDevice(true);
            break;
        case worker::ReplayFailure::Wait:
            setOnline(false);
            setMessage(failureText(failure));
            break;
        }
        break;
    }
    // Reached after a stale break as well, so the flag is cleared whenever the workspace still
    // exists; left set, it would block every later flush.
    if (self)
        setFlushing(false);
}

// The upload of the queue of local submissions: one pass over the queue as it
// stood when the run began, in creation order.

#include "workspace.h"

#include "foundation/model/tarvel_error.h"
#include "foundation/model/task_cancellation.h"
#include "foundation/storage/draft_vault.h"
#include "foundation/transport/api_client.h"
#include "workspace/submission_upload.h"

namespace {

const QString roleChangedText
    = QStringLiteral("Your role changed. Contact your administrator before resubmitting.");
const QString linkedSubmissionText = QStringLiteral(
    "Waiting for a linked submission. If its values need correction, review this work after correcting the parent record.");
const QString unreadablePhotoText
    = QStringLiteral("This photograph can no longer be read on this device. Discard it and take the photograph again.");

} // namespace

int Workspace::unconfirmedCount() const
{
    int count = 0;
    for (const LocalSubmission &submission : m_submissions)
        count += submission.state != SubmissionState::confirmed;
    return count;
}

std::optional<QString> Workspace::confirmedServerID(const QString &submissionID) const
{
    for (const LocalSubmission &submission : m_submissions)
        if (submission.id == submissionID && submission.state == SubmissionState::confirmed)
            return submission.serverID;
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> Workspace::storeReporting(LocalSubmission submission, WorkspaceUser user)
{
    QPointer<Workspace> self(this);
    try {
        co_await m_store->saveCommand(submission, user, m_originText);
    } catch (const std::exception &error) {
        co_return errorText(error);
    }
    if (self)
        co_await followStored(std::move(submission), std::move(user));
    co_return std::nullopt;
}

QCoro::Task<void> Workspace::storeQuietly(LocalSubmission submission, WorkspaceUser user)
{
    // A decision already taken stands even when it cannot be stored; the
    // next run looks again.
    co_await storeReporting(std::move(submission), std::move(user));
}

QCoro::Task<void> Workspace::flushSubmissions(std::shared_ptr<TaskCancellation> cancellation)
{
    if (!m_online || m_flushing || !m_user)
        co_return;
    setFlushing(true);
    m_flushWithdrawn.clear();
    const WorkspaceUser user = *m_user;
    const qint64 generation = m_generation;
    const QList<LocalSubmission> snapshot = m_submissions;
    QPointer<Workspace> self(this);
    bool confirmedAny = false;

    for (const LocalSubmission &queued : snapshot) {
        if (queued.state == SubmissionState::confirmed || queued.state == SubmissionState::needsReview
            || queued.nextAttempt > now())
            continue;
        if ((cancellation && cancellation->isCancelled()) || m_generation != generation || m_user != user)
            break;
        // Being changed in the Sync Centre, or changed there since the run
        // began: the copy here is out of date.
        if (heldFromFlush(queued.id) || waitsForEarlierChange(queued))
            continue;
        LocalSubmission item = queued;
        // A change of the same record confirmed earlier in this run may have
        // moved the version it names on.
        if (const LocalSubmission *live = submission(queued.id))
            item.record = live->record;
        m_flushCurrent = queued.id;
        const bool goOn = co_await flushItem(std::move(item), user, confirmedAny);
        if (!self)
            co_return;
        m_flushCurrent.clear();
        if (!goOn)
            break;
    }

    if (self && confirmedAny && m_generation == generation)
        co_await refresh(true);
    if (!self)
        co_return;
    m_flushWithdrawn.clear();
    setFlushing(false);
}

bool Workspace::waitsForEarlierChange(const LocalSubmission &submission) const
{
    for (const LocalSubmission &earlier : m_submissions) {
        if (earlier.id == submission.id)
            return false;
        if (earlier.state != SubmissionState::confirmed && earlier.state != SubmissionState::needsReview
            && upload::changesSameRecord(submission, earlier))
            return true;
    }
    return false;
}

QCoro::Task<void> Workspace::rebaseLaterChanges(LocalSubmission confirmed, JSONValue version, WorkspaceUser user)
{
    QList<LocalSubmission> rebased;
    bool later = false;
    for (const LocalSubmission &submission : std::as_const(m_submissions)) {
        if (submission.id == confirmed.id) {
            later = true;
            continue;
        }
        // One the Sync Centre is changing or has discarded is left to it.
        if (!later || submission.state == SubmissionState::confirmed || heldFromFlush(submission.id))
            continue;
        if (std::optional<Record> record = upload::rebasedChange(submission, confirmed, version)) {
            rebased.append(submission);
            rebased.last().record = std::move(*record);
        }
    }
    QPointer<Workspace> self(this);
    for (LocalSubmission &submission : rebased) {
        co_await storeQuietly(std::move(submission), user);
        if (!self)
            co_return;
    }
}

QCoro::Task<void> Workspace::moveOntoConfirmedVersion(LocalSubmission confirmed, JSONValue version, WorkspaceUser user)
{
    static const QString versionKey = QStringLiteral("expected_updated_at");
    QPointer<Workspace> self(this);
    co_await rebaseLaterChanges(confirmed, version, user);
    const QString id = json::text(confirmed.record.value(QLatin1String("id")));
    const JSONValue replaced = confirmed.record.value(versionKey);
    if (!self || id.isEmpty() || !confirmed.record.contains(versionKey) || json::equal(replaced, version))
        co_return;
    // The open forms first: a draft they write from now on stands on the new
    // version, and one written before is moved below.
    emit recordVersionMoved(confirmed.entity, id, replaced, version);
    const std::shared_ptr<DraftVault> drafts = m_drafts ? m_drafts : DraftVault::shared();
    try {
        co_await drafts->moveVersion(user, confirmed.entity, id, replaced, version);
    } catch (const std::exception &) {
        // The draft keeps its version: its save is refused and reviewed.
    }
}

QCoro::Task<bool> Workspace::flushItem(LocalSubmission item, WorkspaceUser user, bool &confirmedAny)
{
    QPointer<Workspace> self(this);

    if (item.role != user.role) {
        item.state = SubmissionState::needsReview;
        item.error = roleChangedText;
        co_await storeQuietly(item, user);
        co_return true;
    }
    for (const QString &dependency : item.dependencies) {
        if (!confirmedServerID(dependency)) {
            item.error = linkedSubmissionText;
            co_await storeQuietly(item, user);
            co_return true;
        }
    }

    // Everything that can be decided on the device is decided before the
    // submission is marked as uploading: such problems are not the network's.
    QByteArray body;
    QString contentType = QStringLiteral("application/json");
    QString path = upload::commandsPath;
    const bool photo = upload::isPhotoUpload(item);
    if (photo) {
        QList<QPair<QString, QString>> fields;
        bool linked = true;
        try {
            fields = upload::photoFields(item.record, [this](const QString &id) { return confirmedServerID(id); });
        } catch (const TarvelError &) {
            linked = false;
        }
        if (!linked) {
            item.error = upload::linkWaitingText; // waits like a linked submission
            co_await storeQuietly(item, user);
            co_return true;
        }
        QByteArray image;
        bool readable = true;
        try {
            image = co_await m_store->readAsset(*item.attachment, user, m_originText);
        } catch (const std::exception &) {
            readable = false;
        }
        if (!self)
            co_return false;
        if (!readable) {
            item.state = SubmissionState::needsReview;
            item.error = unreadablePhotoText;
            co_await storeQuietly(item, user);
            co_return true;
        }
        const QString boundary = upload::newBoundary();
        body = upload::multipartBody(boundary, fields, image);
        contentType = QStringLiteral("multipart/form-data; boundary=") + boundary;
        path = upload::photoPath;
    } else {
        body = upload::commandBody(item);
    }

    item.state = SubmissionState::uploading;
    if (const std::optional<QString> failed = co_await storeReporting(item, user)) {
        // Nothing is sent that the device could not record as sent.
        if (self)
            setMessage(*failed);
        co_return false;
    }
    if (!self)
        co_return false;

    RequestHeaders headers;
    headers.contentType = contentType;
    headers.companyID = user.company_id;
    headers.idempotencyKey = item.id;
    std::exception_ptr failure;
    QString serverID;
    std::optional<JSONValue> version;
    try {
        const APIReply reply = co_await m_client->send(path, QStringLiteral("POST"), body, headers,
                                                       photo ? Transfer::SyncBulk : Transfer::Sync);
        serverID = photo ? upload::photoServerID(reply.body) : upload::commandServerID(reply.body);
        if (serverID.isEmpty())
            throw TarvelError::message(upload::noConfirmationText);
        if (!photo)
            version = upload::commandVersion(reply.body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;

    if (failure) {
        const upload::FailureOutcome outcome = upload::classifyFailure(failure);
        upload::applyFailure(item, outcome, now());
        co_await storeQuietly(item, user);
        if (!self)
            co_return false;
        if (outcome.removesSite) {
            try {
                co_await m_store->removeSite(item.project, user, m_originText);
            } catch (const std::exception &) {
                // The download is dropped again by the next refresh.
            }
            // The downloads changed: they are read again.
            if (self)
                co_await reloadLocalWork();
        }
        if (!self)
            co_return false;
        if (outcome.marksOffline)
            setOnline(false);
        if (outcome.endsRun)
            co_return false;
        co_return true;
    }

    // What was made from the same copy takes the version this change made,
    // before it is stored as confirmed.
    if (version) {
        co_await moveOntoConfirmedVersion(item, *version, user);
        if (!self)
            co_return false;
    }
    item.state = SubmissionState::confirmed;
    item.serverID = serverID;
    item.error.clear();
    item.outcomeUnknown = false;
    confirmedAny = true;
    if (const std::optional<QString> failed = co_await storeReporting(item, user)) {
        // Still "Uploading" on the device: the next run sends it again under
        // the same key and the service answers as before.
        if (self)
            setMessage(*failed);
        co_return false;
    }
    if (!self)
        co_return false;
    if (item.attachment) {
        try {
            co_await m_store->deleteAsset(*item.attachment, user, m_originText);
        } catch (const std::exception &) {
            // A left-over sealed file is only space; the submission is confirmed.
        }
    }
    co_return bool(self);
}

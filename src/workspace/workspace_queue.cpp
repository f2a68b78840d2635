// Saving records: site work through the local submission queue, everything
// else directly; photographs; the business date and the pending records.

#include "workspace.h"

#include "foundation/model/dates.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/transport/api_client.h"
#include "workspace/submission_upload.h"

namespace {

// A record that exists only in the queue goes by this text and its submission's id, so key "k1"
// gives "local:k1". workspace_records.cpp holds the same text and finds such records by it, so the
// two must stay equal.
const QString localPrefix = QStringLiteral("local:");

QString leaseID(const OfflineSite &site)
{
    return json::text(json::lookup(json::lookup(site.packet, QStringLiteral("lease")), QStringLiteral("id")));
}

} // namespace

// Gives one of three answers: ok with the service's id when the submission was confirmed before
// the return, queued with a local id when it is so far only stored on the device, or the service's
// own reply to a direct request. A throw before the store is written means nothing was queued.
QCoro::Task<JSONValue> Workspace::save(QString entity, QString action, Record record, QString key, QString corrects)
{
    if (!m_user)
        throw TarvelError::message(QStringLiteral("Sign in to continue."));
    const WorkspaceUser user = *m_user;
    QPointer<Workspace> self(this);
    // Nothing is sent or queued for a module the member's role may not write.
    if (!roleCanWrite(entity, user))
        throw TarvelError::message(roleCannotWriteText);

    // Site work takes the queue even with a connection, so it is stored before it is sent. Another
    // action on the same entities goes directly and needs the connection.
    if (action == QLatin1String("save") && offlineEntities().contains(entity)) {
        const QString project = json::text(record.value(QLatin1String("project_id")));
        if (m_online)
            co_await confirmSiteAccess(project);
        // The wait above can outlast a sign-out or a change of account; the record must not then
        // be stored for the user who began the save.
        if (!self || m_user != user)
            throw CancelledError();
        if (!canWriteOffline(entity, project))
            throw TarvelError::message(QStringLiteral("Download this site while connected before recording offline work."));
        QString lease;
        for (const OfflineSite &site : m_offlineSites) {
            if (site.id() == project) {
                lease = leaseID(site);
                break;
            }
        }
        const LocalSubmission submission
            = upload::newSubmission(key, user.id, user.company_id, user.role, entity, record, lease, now());
        co_await m_store->saveSubmission(submission, std::nullopt, user, m_originText, corrects,
                                         correctionSavedMark(key, Replacement::Correction));
        // A correction marks its original's stored row as well: the queue is
        // read again rather than taking the one submission in.
        if (self && corrects.isEmpty())
            co_await followStored(submission, user, true);
        else if (self)
            co_await reloadLocalWork();
        // Returns at once when a run is already going, and that run works from its own earlier
        // copy of the queue. The submission may therefore still be waiting afterwards, so its
        // state is looked up below rather than assumed.
        if (self && m_online)
            co_await flushSubmissions();
        if (self) {
            for (const LocalSubmission &stored : m_submissions) {
                if (stored.id == key && stored.state == SubmissionState::confirmed)
                    co_return Record{{QStringLiteral("ok"), true},
                                     {QStringLiteral("result"), Record{{QStringLiteral("id"), stored.serverID}}}};
            }
            setSyncCentreMessage(QStringLiteral("Saved on this device. Open Sync Centre to check confirmation."));
        }
        // Reached also when the workspace is gone, since the submission is already in the store by
        // now.
        co_return Record{{QStringLiteral("queued"), true},
                         {QStringLiteral("result"), Record{{QStringLiteral("id"), localPrefix + key}}}};
    }

    if (!m_online)
        throw TarvelError::message(QStringLiteral("This action requires a connection. Your field work is retained."));
    const QByteArray body = json::sorted(Record{
        {QStringLiteral("action"), action}, {QStringLiteral("entity"), entity}, {QStringLiteral("record"), record}});
    RequestHeaders headers;
    headers.contentType = QStringLiteral("application/json");
    headers.companyID = user.company_id;
    headers.idempotencyKey = key;
    const APIReply reply
        = co_await m_client->send(QStringLiteral("/api/data"), QStringLiteral("POST"), body, headers, Transfer::Sync);
    const JSONValue answer = reply.body.isEmpty() ? JSONValue(Record()) : json::parse(reply.body);
    if (self)
        co_await refresh(true);
    co_return answer;
}

// Keeps the order of save(): confirm access, store, take into the held queue, then send. Returning
// means the photograph is stored, not that it has arrived.
QCoro::Task<void> Workspace::savePhoto(QByteArray photo, Record record, QString key)
{
    if (!m_user)
        throw TarvelError::message(QStringLiteral("Sign in to save this photograph."));
    const WorkspaceUser user = *m_user;
    QPointer<Workspace> self(this);
    const QString project = json::text(record.value(QLatin1String("project_id")));
    if (m_online)
        co_await confirmSiteAccess(project);
    if (!self || m_user != user)
        throw CancelledError();
    const LocalSubmission submission = newPhotoSubmission(record, key, user);
    co_await m_store->saveSubmission(submission, photo, user, m_originText);
    if (self)
        co_await followStored(submission, user, true);
    if (self && m_online)
        co_await flushSubmissions();
}

// Throws before anything is stored when the site has no usable download. The right to write is
// asked for "diaries" because "photos" is not among offlineEntities() and canWriteOffline() would
// refuse it.
LocalSubmission Workspace::newPhotoSubmission(const Record &record, const QString &key, const WorkspaceUser &user) const
{
    const QString project = json::text(record.value(QLatin1String("project_id")));
    const OfflineSite *site = usableSite(project, now());
    if (!site || !canWriteOffline(QStringLiteral("diaries"), project))
        throw TarvelError::message(QStringLiteral("Download the site before recording offline photos."));
    LocalSubmission submission = upload::newSubmission(key, user.id, user.company_id, user.role,
                                                       QStringLiteral("photos"), record, leaseID(*site), now());
    // flushItem() reads the image back under this name and asks for its deletion once the
    // submission is confirmed.
    submission.attachment = QStringLiteral("photo:") + key;
    return submission;
}

QString Workspace::today() const
{
    // Cached data may name the day of an earlier sync, so the synced day counts only while the
    // data is live; otherwise the device's clock decides.
    if (!m_cached) {
        const QString synced = json::text(module(QStringLiteral("today")));
        if (!synced.isEmpty())
            return synced;
    }
    // Asked for every record a list filters by the day; the day can only
    // turn on a whole second.
    const QDateTime at = now();
    const qint64 second = at.toSecsSinceEpoch();
    if (second != m_todaySecond || m_todayText.isEmpty()) {
        m_todaySecond = second;
        m_todayText = formatDateKey(at);
    }
    return m_todayText;
}

QList<Record> Workspace::recordsWithPending(const QString &module) const
{
    QList<Record> list = records(module, false);
    if (!offlineEntities().contains(module))
        return list;
    // A record with an id of its own changes one the module already holds, and adding it would
    // show that record twice; recordAsSaved() lays such a change over the record instead.
    for (const LocalSubmission &submission : m_submissions) {
        if (submission.entity != module || submission.state == SubmissionState::confirmed
            || submission.state == SubmissionState::needsReview
            || !json::text(submission.record.value(QLatin1String("id"))).isEmpty()
            || !isSubmissionVisible(submission))
            continue;
        Record pending = submission.record;
        pending.insert(QStringLiteral("id"), localPrefix + submission.id);
        pending.insert(QStringLiteral("_pending"), true);
        list.append(pending);
    }
    return list;
}

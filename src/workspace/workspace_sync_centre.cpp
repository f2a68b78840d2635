// Sync Centre operations: retry, discard, and the relink of a photograph.
//
// A running flush works on its own copy of each submission. So that retry and
// discard never race it, they wait while the flush is busy with that very
// submission, and withdraw it from the rest of the run before they change it:
// a discarded submission is then neither written back nor sent, and a
// confirmed one is never turned back into waiting.

#include "workspace.h"

#include "foundation/model/tarvel_error.h"
#include "workspace/task_cancellation.h"

#include <QUuid>

namespace {

const QString relinkRefusedText = QStringLiteral("Retry an uncertain upload before changing its link.");
const QString relinkReviewText = QStringLiteral(
    "A corrected photo submission was requested. Keep this original until the replacement is confirmed, then discard it.");
constexpr std::chrono::milliseconds flushPoll{20};

} // namespace

QCoro::Task<void> Workspace::withdrawFromFlush(QString id)
{
    QPointer<Workspace> self(this);
    while (self && m_flushing && m_flushCurrent == id)
        co_await sleepFor(flushPoll, nullptr);
    if (self && m_flushing)
        m_flushWithdrawn.insert(id);
}

const LocalSubmission *Workspace::submission(const QString &id) const
{
    for (const LocalSubmission &submission : m_submissions)
        if (submission.id == id)
            return &submission;
    return nullptr;
}

QCoro::Task<void> Workspace::retrySubmission(QString id)
{
    if (!m_user)
        co_return;
    const WorkspaceUser user = *m_user;
    QPointer<Workspace> self(this);
    const LocalSubmission *found = submission(id);
    if (!found)
        co_return;
    const QString project = found->project;

    if (m_online) {
        try {
            co_await renewSiteAccess(project);
        } catch (const std::exception &error) {
            if (self)
                setMessage(errorText(error));
            co_return;
        }
    }
    if (!self)
        co_return;
    co_await withdrawFromFlush(id);
    if (!self)
        co_return;
    // Taken afresh: the flush may have moved it on meanwhile.
    found = submission(id);
    if (!found || found->state == SubmissionState::confirmed)
        co_return;
    LocalSubmission copy = *found;
    copy.state = SubmissionState::waiting;
    copy.nextAttempt = LocalSubmission::distantPast();
    copy.error.clear();
    if (const OfflineSite *site = usableSite(project, now()))
        copy.lease = json::text(json::lookup(json::lookup(site->packet, QStringLiteral("lease")), QStringLiteral("id")));
    try {
        co_await m_store->saveCommand(copy, user, m_originText);
    } catch (const std::exception &error) {
        if (self)
            setMessage(errorText(error));
        co_return;
    }
    if (self)
        co_await reloadLocalWork();
    if (self)
        co_await refresh(true);
}

QCoro::Task<void> Workspace::discardSubmission(QString id)
{
    if (!m_user)
        co_return;
    const WorkspaceUser user = *m_user;
    QPointer<Workspace> self(this);
    co_await withdrawFromFlush(id);
    if (!self)
        co_return;
    try {
        co_await m_store->discardSubmission(id, user, m_originText);
    } catch (const std::exception &error) {
        if (self)
            setMessage(errorText(error));
        co_return;
    }
    if (self)
        co_await reloadLocalWork();
}

QCoro::Task<void> Workspace::relinkPhotoSubmission(QString id, QString recordID, QString field)
{
    static const QStringList linkFields = {QStringLiteral("diary_id"), QStringLiteral("task_id"),
                                           QStringLiteral("inspection_id"), QStringLiteral("defect_id")};
    const LocalSubmission *found = nullptr;
    if (m_online && !m_flushing && m_user) {
        for (const LocalSubmission &candidate : m_submissions) {
            if (candidate.id == id && candidate.entity == QLatin1String("photos")
                && candidate.state != SubmissionState::confirmed) {
                found = &candidate;
                break;
            }
        }
    }
    if (!found || found->outcomeUnknown.value_or(false) || !found->attachment || !linkFields.contains(field)
        || !isSubmissionVisible(*found))
        throw TarvelError::message(relinkRefusedText);

    const WorkspaceUser user = *m_user;
    LocalSubmission original = *found;
    QPointer<Workspace> self(this);
    const QByteArray image = co_await m_store->readAsset(*original.attachment, user, m_originText);
    if (!self)
        throw CancelledError();
    co_await withdrawFromFlush(id);
    if (!self)
        throw CancelledError();
    if (const LocalSubmission *current = submission(id); !current || current->state == SubmissionState::confirmed)
        throw TarvelError::message(relinkRefusedText);
    Record corrected = original.record;
    corrected.insert(field, recordID);
    original.state = SubmissionState::needsReview;
    original.error = relinkReviewText;
    co_await m_store->saveCommand(original, user, m_originText);
    if (self)
        co_await reloadLocalWork();
    if (!self)
        throw CancelledError();
    co_await savePhoto(image, corrected, QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// Sync Centre operations: retry, discard, and the relink of a photograph.
//
// A running flush works on its own copy of each submission. So that these
// operations never race it, they wait while a flush is busy with that very
// submission and hold it away from every run until they are done, and from
// the rest of a run that began before: a discarded submission is then neither
// written back nor sent, and a confirmed one is never turned back into waiting.

#include "workspace.h"

#include "foundation/model/tarvel_error.h"
#include "foundation/model/task_cancellation.h"
#include "workspace/submission_upload.h"

#include <QUuid>

namespace {

const QString relinkRefusedText = QStringLiteral("Retry an uncertain upload before changing its link.");
const QString relinkReviewText = QStringLiteral(
    "A corrected photo submission was requested. Keep this original until the replacement is confirmed, then discard it.");
const QString correctionReviewText = QStringLiteral(
    "A correction replaces this submission, so it will not be sent. Keep it until the correction is confirmed, then discard it.");
const QString correctionSavedText = QStringLiteral(
    "A correction of this submission was saved, so it will not be sent. Keep it until the correction is confirmed, "
    "then discard it.");
const QString correctionReleasedText = QStringLiteral(
    "The correction was closed without being saved, so this submission is no longer held. Retry sends it as it was "
    "saved; discard it if it is no longer needed.");
const QString supersededText = QStringLiteral(
    "A newer change of this record is already confirmed, so this older change was not sent: it would undo the newer "
    "one.");
const QString correctionChangedText
    = QStringLiteral("This work changed meanwhile. Check it in Sync Centre before correcting it.");
constexpr std::chrono::milliseconds flushPoll{20};

// Held for a correction, showing the line. What it was before is kept from
// the first hold on, to be given back when the hold ends.
LocalSubmission heldFor(LocalSubmission submission, const QString &line)
{
    if (!submission.correctionHold)
        submission.correctionHold = CorrectionHold{submission.state, submission.error, {}};
    submission.state = SubmissionState::needsReview;
    submission.error = line;
    return submission;
}

// Whether the service may have taken it: confirmed, or sent without an answer.
bool mayHaveLanded(const LocalSubmission &submission)
{
    return submission.state == SubmissionState::confirmed || submission.state == SubmissionState::uploading
        || submission.outcomeUnknown.value_or(false);
}

} // namespace

Workspace::FlushHold::FlushHold(Workspace *workspace, QStringList ids) : m_workspace(workspace), m_ids(std::move(ids))
{
    for (const QString &id : std::as_const(m_ids)) {
        ++m_workspace->m_centreHolds[id];
        if (m_workspace->m_flushing)
            m_workspace->m_flushWithdrawn.insert(id);
    }
}

Workspace::FlushHold::~FlushHold()
{
    if (!m_workspace)
        return;
    for (const QString &id : std::as_const(m_ids)) {
        if (--m_workspace->m_centreHolds[id] <= 0)
            m_workspace->m_centreHolds.remove(id);
        // The run in progress took its copy before the change.
        if (m_workspace->m_flushing)
            m_workspace->m_flushWithdrawn.insert(id);
    }
}

QCoro::Task<std::unique_ptr<Workspace::FlushHold>> Workspace::holdFromFlush(QStringList ids)
{
    QPointer<Workspace> self(this);
    while (self && m_flushing && ids.contains(m_flushCurrent))
        co_await sleepFor(flushPoll, nullptr);
    if (!self)
        co_return std::unique_ptr<FlushHold>();
    co_return std::make_unique<FlushHold>(this, std::move(ids));
}

bool Workspace::heldFromFlush(const QString &id) const
{
    return m_centreHolds.contains(id) || m_flushWithdrawn.contains(id);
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
    if (const std::optional<QString> refusal = retryRefusal(*found)) {
        setMessage(*refusal);
        co_return;
    }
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
    std::unique_ptr<FlushHold> hold = co_await holdFromFlush(QStringList(id));
    if (!self)
        co_return;
    // Taken afresh: the flush may have moved it on meanwhile.
    found = submission(id);
    if (!found || found->state == SubmissionState::confirmed)
        co_return;
    if (const std::optional<QString> refusal = retryRefusal(*found)) {
        setMessage(*refusal);
        co_return;
    }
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
        co_await followStored(copy, user);
    if (!self)
        co_return;
    hold.reset();
    co_await refresh(true);
}

std::optional<QString> Workspace::retryRefusal(const LocalSubmission &submission) const
{
    // Sending it would put the original beside its correction.
    if (isHeldForCorrection(submission))
        return submission.error;
    // Nor may older values land over newer ones the service already took.
    bool later = false;
    for (const LocalSubmission &other : m_submissions) {
        if (later && other.state == SubmissionState::confirmed && upload::changesSameRecord(submission, other))
            return supersededText;
        later = later || other.id == submission.id;
    }
    return std::nullopt;
}

QCoro::Task<void> Workspace::discardSubmission(QString id)
{
    if (!m_user)
        co_return;
    const WorkspaceUser user = *m_user;
    QPointer<Workspace> self(this);
    // The originals it corrects may change with it.
    QStringList changing(id);
    for (const LocalSubmission &original : std::as_const(m_submissions))
        if (original.correctionHold && original.correctionHold->corrections.contains(id))
            changing.append(original.id);
    const std::unique_ptr<FlushHold> hold = co_await holdFromFlush(changing);
    if (!self)
        co_return;
    QList<LocalSubmission> released;
    try {
        released = co_await m_store->discardSubmission(id, user, m_originText, correctionDiscardedRelease());
    } catch (const std::exception &error) {
        if (self)
            setMessage(errorText(error));
        co_return;
    }
    if (self)
        co_await followDiscarded(id, user);
    for (LocalSubmission &original : released)
        if (self)
            co_await followStored(std::move(original), user);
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
    const LocalSubmission original = *found;
    QPointer<Workspace> self(this);
    const QByteArray image = co_await m_store->readAsset(*original.attachment, user, m_originText);
    if (!self)
        throw CancelledError();
    // The copy is queued under the site's access as any photograph; nothing
    // is stored when it cannot be.
    if (m_online)
        co_await confirmSiteAccess(original.project);
    if (!self || m_user != user)
        throw CancelledError();
    std::unique_ptr<FlushHold> hold = co_await holdFromFlush(QStringList(id));
    if (!self)
        throw CancelledError();
    // A flush that took it meanwhile may have confirmed it or left its
    // outcome uncertain.
    const LocalSubmission *current = submission(id);
    if (!current || current->state == SubmissionState::confirmed || current->outcomeUnknown.value_or(false))
        throw TarvelError::message(relinkRefusedText);
    Record corrected = current->record;
    corrected.insert(field, recordID);
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const LocalSubmission replacement = newPhotoSubmission(corrected, key, user);
    co_await m_store->saveSubmission(replacement, image, user, m_originText, id,
                                     correctionSavedMark(key, Replacement::Relink));
    // The original's stored row changed as well: the queue is read again.
    if (self)
        co_await reloadLocalWork();
    if (!self)
        throw CancelledError();
    hold.reset();
    if (m_online)
        co_await flushSubmissions();
}

QCoro::Task<void> Workspace::holdForCorrection(QString id)
{
    if (!m_user)
        throw TarvelError::message(correctionChangedText);
    const WorkspaceUser user = *m_user;
    QPointer<Workspace> self(this);
    std::unique_ptr<FlushHold> hold = co_await holdFromFlush(QStringList(id));
    if (!self)
        throw CancelledError();
    // Taken after any upload of it has ended.
    const LocalSubmission *current = submission(id);
    if (!current || current->state == SubmissionState::confirmed || current->outcomeUnknown.value_or(false))
        throw TarvelError::message(correctionChangedText);
    // One that needs review for its own reasons, or already replaced by a
    // saved correction, stays as it is; one released from an earlier
    // correction is held again.
    if (current->state == SubmissionState::needsReview && current->error != correctionReleasedText)
        co_return;
    const LocalSubmission held = heldFor(*current, correctionReviewText);
    co_await m_store->saveCommand(held, user, m_originText);
    if (self)
        co_await followStored(held, user);
}

bool Workspace::isHeldForCorrection(const LocalSubmission &submission)
{
    return submission.state == SubmissionState::needsReview
        && (submission.error == correctionReviewText || submission.error == correctionSavedText
            || submission.error == relinkReviewText);
}

OfflineStore::Amendment Workspace::correctionSavedMark(const QString &correction, Replacement replacement)
{
    // Applied to the original as stored when the correction is stored,
    // whatever it was (refused, released, still due): while its correction
    // is on the device or may have reached the service it is never sent, so
    // that it cannot land over the correction. A confirmed one is final; a
    // discarded one is not brought back.
    const QString line = replacement == Replacement::Relink ? relinkReviewText : correctionSavedText;
    return [correction, line](LocalSubmission stored) -> std::optional<LocalSubmission> {
        if (stored.state == SubmissionState::confirmed)
            return std::nullopt;
        stored = heldFor(std::move(stored), line);
        if (!stored.correctionHold->corrections.contains(correction))
            stored.correctionHold->corrections.append(correction);
        return stored;
    };
}

OfflineStore::DiscardAmendment Workspace::correctionDiscardedRelease()
{
    return [](const LocalSubmission &discarded, LocalSubmission original) -> std::optional<LocalSubmission> {
        if (!original.correctionHold || !original.correctionHold->corrections.contains(discarded.id))
            return std::nullopt;
        // A correction the service may have taken keeps holding its original,
        // also once it is gone from the device.
        if (mayHaveLanded(discarded))
            return std::nullopt;
        CorrectionHold &hold = *original.correctionHold;
        hold.corrections.removeAll(discarded.id);
        if (!hold.corrections.isEmpty())
            return original; // still held by another correction
        original.state = hold.state;
        original.error = hold.error;
        original.correctionHold.reset();
        // Held before for a correction's editor alone (as stored without
        // what came before), which is closed by now: released as when that
        // editor closes unsaved.
        if (original.error == correctionReviewText)
            original.error = correctionReleasedText;
        return original;
    };
}

QCoro::Task<void> Workspace::releaseFromCorrection(QString id)
{
    if (!m_user)
        co_return;
    const WorkspaceUser user = *m_user;
    QPointer<Workspace> self(this);
    std::unique_ptr<FlushHold> hold = co_await holdFromFlush(QStringList(id));
    if (!self)
        co_return;
    // Only the hold of a record correction not saved is released: a saved
    // correction, or a relinked photograph's replacement, is already queued.
    const LocalSubmission *current = submission(id);
    if (!current || current->state != SubmissionState::needsReview || current->error != correctionReviewText)
        co_return;
    LocalSubmission released = *current;
    released.error = correctionReleasedText;
    released.correctionHold.reset();
    const std::optional<QString> failed = co_await storeReporting(released, user);
    if (!self)
        co_return;
    if (failed)
        setMessage(*failed);
}

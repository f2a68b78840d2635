// The queue as held, following what this process writes to the stored queue
// instead of reading the whole queue again after every write.

#include "workspace.h"

#include <algorithm>

namespace {

// The order of a read of the store: rows come in id order (SQLite compares
// their UTF-8 bytes) and are sorted stably by creation time.
bool storedBefore(const LocalSubmission &a, const LocalSubmission &b)
{
    if (a.createdAt != b.createdAt)
        return a.createdAt < b.createdAt;
    return a.id != b.id && a.id.toUtf8() < b.id.toUtf8();
}

} // namespace

QString Workspace::queueScope(const WorkspaceUser &user)
{
    return user.id + QLatin1Char('|') + user.company_id;
}

bool Workspace::holdsStoredQueue() const
{
    return m_user && m_queueRead == queueScope(*m_user);
}

QCoro::Task<void> Workspace::followStored(LocalSubmission submission, WorkspaceUser user, bool keepHeld)
{
    // Written to another account's queue than the one held: its next read
    // shows it.
    if (!m_user || queueScope(*m_user) != queueScope(user))
        co_return;
    if (!holdsStoredQueue()) {
        co_await reloadLocalWork();
        co_return;
    }
    const auto held = std::find_if(m_submissions.cbegin(), m_submissions.cend(),
                                   [&submission](const LocalSubmission &s) { return s.id == submission.id; });
    const QString id = submission.id;
    // Not held before: one that came. One that changes its place (a new
    // creation time) is announced as a change of the queue only.
    const bool came = held == m_submissions.cend();
    if (!came) {
        if (keepHeld || *held == submission)
            co_return;
        const qsizetype at = held - m_submissions.cbegin();
        if (held->createdAt == submission.createdAt) {
            m_submissions[at] = std::move(submission);
            emit submissionChanged(id);
            emit submissionsChanged();
            emit recordsChanged();
            co_return;
        }
        m_submissions.remove(at);
    }
    const auto place = std::upper_bound(m_submissions.cbegin(), m_submissions.cend(), submission, storedBefore);
    m_submissions.insert(place - m_submissions.cbegin(), std::move(submission));
    if (came)
        emit submissionChanged(id);
    emit submissionsChanged();
    emit recordsChanged();
}

QCoro::Task<void> Workspace::followDiscarded(QString id, WorkspaceUser user)
{
    if (!m_user || queueScope(*m_user) != queueScope(user))
        co_return;
    if (!holdsStoredQueue()) {
        co_await reloadLocalWork();
        co_return;
    }
    const qsizetype removed = m_submissions.removeIf([&id](const LocalSubmission &s) { return s.id == id; });
    if (removed > 0) {
        emit submissionChanged(id);
        emit submissionsChanged();
        emit recordsChanged();
    }
    // A row that could not be read is removed by its id too; its count
    // follows as after a read.
    if (std::any_of(m_unreadableSubmissions.cbegin(), m_unreadableSubmissions.cend(),
                    [&id](const UnreadableRow &row) { return row.id == id; })) {
        QList<UnreadableRow> rest = m_unreadableSubmissions;
        rest.removeIf([&id](const UnreadableRow &row) { return row.id == id; });
        setSubmissions(m_submissions, rest);
        m_queueRead = queueScope(user);
    }
}

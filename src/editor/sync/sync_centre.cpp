/*
 * Fills the lists of downloaded sites, waiting submissions, recently confirmed ones and unreadable
 * rows, and passes sync, retry, download and discard requests to the workspace. A change of one
 * submission is noted by id and handled when recordsChanged follows, by updating a single row;
 * where that is not possible, or other things changed, the lists are made again. Both paths take
 * their submission rows from one cache, so unchanged rows stay identical. Discarding takes two
 * steps, a request and a confirmation, and the request is withdrawn if its row disappears in
 * between.
 */
#include "editor/sync/sync_centre.h"

#include "foundation/model/dates.h"
#include "foundation/model/json.h"
#include "foundation/model/tarvel_error.h"
#include "workspace/workspace.h"

#include <algorithm>
#include <utility>

namespace {

// The queue is walked newest first, so of 25 visible confirmed submissions the latest 20 are
// listed and the 5 oldest left out.
constexpr int confirmedShown = 20;

} // namespace

// The names given to each SyncRows are the keys of the maps built in rebuild and submissionRow; a
// new column has to be added in both places.
SyncCentreController::SyncCentreController(QObject *parent)
    : WorkspaceScreen(parent),
      m_sites(new SyncRows({"siteId", "name", "access", "plans"}, this)),
      m_submissions(new SyncRows({"submissionId", "title", "kind", "state", "error", "entity", "canOpen", "canReview", "canRetry"},
                                   this)),
      m_confirmed(new SyncRows({"submissionId", "title"}, this)),
      m_unreadable(new SyncRows({"submissionId", "error"}, this))
{
}

SyncCentreController::~SyncCentreController() = default;

void SyncCentreController::followWorkspace(Workspace *workspace)
{
    // Cached rows contain text from the former workspace's schema, and submissionRow compares just
    // the submission, so it would not notice that the schema is another one.
    m_madeRows.clear();
    m_changedAlone.reset();
    // What the lists are made of (recordsChanged follows every change of the
    // queue, the downloads, the data and the user); the rest only changes
    // what the screen says about the connection and the work. A change of one
    // submission alone updates its row; any other change makes the lists
    // again.
    refreshOn(workspace, {&Workspace::offlineNowChanged, &Workspace::unreadableSubmissionsChanged});
    if (!workspace)
        return;
    // Just notes the id; the work is done on the recordsChanged that follows. Were that signal to
    // come first, it would find no id and make the lists again.
    connect(workspace, &Workspace::submissionChanged, this, [this](const QString &id) { m_changedAlone = id; });
    connect(workspace, &Workspace::recordsChanged, this, [this] {
        // Taking the id out makes it count for one recordsChanged; the next without a new id leads
        // to a rebuild.
        const std::optional<QString> id = std::exchange(m_changedAlone, std::nullopt);
        if (!id || !updateRow(*id))
            rebuild();
    });
    for (auto signal : {&Workspace::onlineChanged, &Workspace::flushingChanged, &Workspace::downloadingChanged,
                        &Workspace::transferProgressChanged, &Workspace::messageChanged})
        connect(workspace, signal, this, &SyncCentreController::changed);
}

void SyncCentreController::refreshFromWorkspace()
{
    // The rebuild covers the noted change as well. Left in place, the id would make the next
    // recordsChanged pass for a change of that submission alone.
    m_changedAlone.reset();
    rebuild();
}

bool SyncCentreController::online() const
{
    return m_workspace && m_workspace->online();
}

QString SyncCentreController::connectionText() const
{
    return online() ? QStringLiteral("Connected to your company") : QStringLiteral("Working from downloaded sites");
}

QString SyncCentreController::connectionSymbol() const
{
    return online() ? QStringLiteral("checkmark.icloud") : QStringLiteral("wifi.slash");
}

bool SyncCentreController::flushing() const
{
    return m_workspace && m_workspace->flushing();
}

bool SyncCentreController::downloading() const
{
    return m_workspace && m_workspace->downloading();
}

double SyncCentreController::transferProgress() const
{
    return m_workspace ? m_workspace->transferProgress() : 0;
}

QString SyncCentreController::syncButtonText() const
{
    return flushing() ? QStringLiteral("Checking submissions…") : QStringLiteral("Sync now");
}

QString SyncCentreController::submissionsHeading() const
{
    const int count = m_workspace ? m_workspace->unconfirmedCount() : 0;
    return count > 0 ? QString::number(count) + QStringLiteral(" awaiting confirmation") : QStringLiteral("Submissions");
}

QString SyncCentreController::retainedText() const
{
    return QString::number(m_retained)
           + QStringLiteral(" retained submissions require renewed site access before their contents can be opened.");
}

// A message that sends the member here is left out: this screen lists
// that work itself.
QString SyncCentreController::message() const
{
    return m_workspace && !m_workspace->messageLeadsToSyncCentre() ? m_workspace->message() : QString();
}

// An entity that is neither in the schema nor "photos" is named a handover, so a new kind outside
// the schema needs its own case here.
QString SyncCentreController::kindText(const TarvelSchema &schema, const QString &entity)
{
    if (const std::optional<ModuleSpec> module = schema.module(entity))
        return module->label;
    return entity == QLatin1String("photos") ? QStringLiteral("Photo evidence") : QStringLiteral("Crew handover");
}

QString SyncCentreController::accessText(const OfflineSite &site, const QDateTime &now)
{
    if (!site.isUsable(now))
        return QStringLiteral("Access expired · reconnect to check permissions");
    const QDateTime expiry = site.expiry();
    return QStringLiteral("Available until ") + formatTimeKey(expiry) + QStringLiteral(" · ")
        + displayDate(formatDateKey(expiry));
}

QString SyncCentreController::plansText(const OfflineSite &site)
{
    return QString::number(site.mapIDs.size()) + QStringLiteral(" plans downloaded · confirmed ")
        + formatTimeKey(site.receivedAt);
}

// Reads data.projects[0].name from the downloaded packet, and falls back to "Site" when the list
// is missing or empty.
QString SyncCentreController::siteName(const OfflineSite &site)
{
    const JSONValue projects = json::lookup(json::lookup(site.packet, QStringLiteral("data")), QStringLiteral("projects"));
    if (!projects.isArray() || projects.toArray().isEmpty())
        return QStringLiteral("Site");
    return json::text(json::lookup(projects.toArray().first(), QStringLiteral("name")));
}

// Returns the cached row unless the submission differs from the one it was made from. Whatever a
// row shows must therefore follow from the submission, or the cache must be cleared when it
// changes.
QVariantMap SyncCentreController::submissionRow(const Workspace &w, const LocalSubmission &s)
{
    // For an unknown id this inserts an empty entry, whose empty row makes the test below build
    // it.
    MadeRow &made = m_madeRows[s.id];
    // Stamped even when the row is reused, because rebuild drops entries whose number is not that
    // of the current pass.
    made.listed = m_rebuilds;
    if (made.row.isEmpty() || made.submission != s) {
        made.submission = s;
        // Photographs and handovers cannot be opened from the list. A submission with dependencies
        // can be reviewed even when its state is not needsReview.
        made.row = {{"submissionId", s.id},
                    {"title", recordTitle(s.record)},
                    {"kind", kindText(w.schema(), s.entity)},
                    {"state", s.state},
                    {"error", s.error},
                    {"entity", s.entity},
                    {"canOpen", s.entity != QLatin1String("photos") && s.entity != QLatin1String("map_areas")},
                    {"canReview", s.state == SubmissionState::needsReview || !s.dependencies.isEmpty()},
                    // Held while a correction replaces it: never sent.
                    {"canRetry", !Workspace::isHeldForCorrection(s)}};
    }
    return made.row;
}

// The lists are made again from the workspace on every change of what they
// show but a change of one submission alone (updateRow); a row whose
// submission did not change is handed back as it was, so the model announces
// only the rows that did.
void SyncCentreController::rebuild()
{
    QList<QVariantMap> sites, submissions, confirmed, unreadable;
    int retained = 0;
    // Numbers this pass: in pass 7 the listed rows get 7, and an entry still at 6 belongs to a
    // submission no longer listed.
    ++m_rebuilds;
    if (m_workspace) {
        const Workspace &w = *m_workspace;
        // From cached data, site access is judged by the workspace's offline time when that is
        // valid, otherwise by its ordinary time.
        const QDateTime now = w.cached() && w.offlineNow().isValid() ? w.offlineNow() : w.now();
        for (const OfflineSite &site : w.offlineSites())
            sites.append({{"siteId", site.id()},
                          {"name", siteName(site)},
                          {"access", accessText(site, now)},
                          {"plans", plansText(site)}});
        // Whether a submission may be shown follows from its role and site,
        // so the workspace is asked once for each pair.
        QHash<std::pair<QString, QString>, bool> visibility;
        const auto isVisible = [&w, &visibility](const LocalSubmission &s) {
            const std::pair<QString, QString> key{s.role, s.project};
            auto known = visibility.constFind(key);
            if (known == visibility.cend())
                known = visibility.insert(key, w.isSubmissionVisible(s));
            return *known;
        };
        const QList<LocalSubmission> &queue = w.submissions();
        submissions.reserve(queue.size());
        // The queue runs from oldest to newest, so going backwards puts the newest on top;
        // updateRow relies on the same order.
        for (auto it = queue.crbegin(); it != queue.crend(); ++it) {
            const LocalSubmission &s = *it;
            const bool visible = isVisible(s);
            // Confirmed submissions are dealt with before the visibility test below, so hidden
            // ones are not counted as retained.
            if (s.state == SubmissionState::confirmed) {
                if (visible && confirmed.size() < confirmedShown)
                    confirmed.append({{"submissionId", s.id}, {"title", recordTitle(s.record)}});
                continue;
            }
            if (!visible) {
                // Counted but not listed: the member learns that such work exists without seeing
                // its contents.
                ++retained;
                continue;
            }
            submissions.append(submissionRow(w, s));
        }
        for (const UnreadableRow &row : w.unreadableSubmissions())
            unreadable.append({{"submissionId", row.id}, {"error", row.error}});
    }
    // Each listed submission has a cache entry, so the cache is larger than the list just when it
    // holds leftovers, and the sweep can be skipped otherwise.
    if (m_madeRows.size() > submissions.size())
        m_madeRows.removeIf([this](const auto &made) { return made.value().listed != m_rebuilds; });
    m_sites->setRows(std::move(sites));
    m_submissions->setRows(std::move(submissions));
    m_confirmed->setRows(std::move(confirmed));
    m_unreadable->setRows(std::move(unreadable));
    m_retained = retained;
    // Has to come after setRows, since it asks the new lists whether the submission awaiting
    // discard is still there.
    if (!m_discard.isEmpty() && m_submissions->indexOf(m_discard) < 0 && m_unreadable->indexOf(m_discard) < 0) {
        m_discard.clear();
        emit discardChanged();
    }
    emit changed();
}

// Changes one row in place and returns true, or returns false to have the caller rebuild. It gives
// up when the change concerns the confirmed list or a hidden submission, as those lists and the
// retained count are worked out in rebuild.
bool SyncCentreController::updateRow(const QString &id)
{
    if (!m_workspace || m_confirmed->indexOf(id) >= 0)
        return false;
    const Workspace &w = *m_workspace;
    const QList<LocalSubmission> &queue = w.submissions();
    const auto held = std::find_if(queue.cbegin(), queue.cend(), [&id](const LocalSubmission &s) { return s.id == id; });
    const int shown = m_submissions->indexOf(id);
    if (held == queue.cend()) {
        // Gone: one that was not listed here was retained.
        if (shown < 0)
            return false;
        m_submissions->removeRowAt(shown);
        m_madeRows.remove(id);
    } else {
        if (held->state == SubmissionState::confirmed || !w.isSubmissionVisible(*held))
            return false;
        const QVariantMap row = submissionRow(w, *held);
        if (shown >= 0) {
            m_submissions->replaceRow(shown, row);
        } else {
            // Newest first: just below the next newer submission listed.
            int at = 0;
            // With a queue of A, B, C, D and rows D, C, A, adding B finds C at row 1 and inserts
            // at 2, above A. If no newer submission is listed, the row goes to the top.
            for (auto newer = held + 1; newer != queue.cend(); ++newer) {
                if (const int listed = m_submissions->indexOf(newer->id); listed >= 0) {
                    at = listed + 1;
                    break;
                }
            }
            m_submissions->insertRowAt(at, row);
        }
    }
    // Other rows are untouched here, so a pending discard needs checking just when it names this
    // submission.
    if (m_discard == id && m_submissions->indexOf(m_discard) < 0 && m_unreadable->indexOf(m_discard) < 0) {
        m_discard.clear();
        emit discardChanged();
    }
    emit changed();
    return true;
}

void SyncCentreController::syncNow()
{
    if (m_workspace && !m_workspace->flushing())
        m_workspace->startRefresh(true);
}

void SyncCentreController::refreshDownload(const QString &siteID)
{
    refreshDownloadTask(siteID);
}

// The id is taken by value because the caller's string may be gone when the coroutine resumes
// after the download.
QCoro::Task<void> SyncCentreController::refreshDownloadTask(QString siteID)
{
    if (!m_workspace)
        co_return;
    // Taken before the wait, so that a result arriving after the screen has moved on leaves its
    // error text alone.
    ScreenGuard guard = this->guard();
    try {
        co_await m_workspace->downloadSite(siteID);
        if (guard.stale())
            co_return;
        setError({}); // a success clears an earlier failure
    } catch (const std::exception &failure) {
        if (guard.stale())
            co_return;
        setError(errorText(failure));
    }
}

// Ignored while offline or while a flush is running.
void SyncCentreController::retry(const QString &id)
{
    if (m_workspace && m_workspace->online() && !m_workspace->flushing())
        m_workspace->retrySubmission(id);
}

// Refused during a flush. A request for another submission replaces the earlier one, so at most
// one awaits confirmation.
void SyncCentreController::requestDiscard(const QString &id)
{
    if (flushing() || m_discard == id)
        return;
    m_discard = id;
    emit discardChanged();
}

void SyncCentreController::confirmDiscard()
{
    if (m_discard.isEmpty())
        return;
    if (m_workspace)
        m_workspace->discardSubmission(m_discard);
    // If the discard has already led to a rebuild that cleared m_discard, this returns at once and
    // discardChanged is not emitted twice.
    cancelDiscard();
}

void SyncCentreController::cancelDiscard()
{
    if (m_discard.isEmpty())
        return;
    m_discard.clear();
    emit discardChanged();
}

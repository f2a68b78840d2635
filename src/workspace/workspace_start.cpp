// The workspace over time: the launch start, the refresh loop and the offline
// clock, discarding unconfirmed work and the company switch.

#include "workspace.h"

#include "foundation/model/export_files.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/model/task_cancellation.h"
#include "foundation/storage/keychain.h"
#include "foundation/transport/api_client.h"

#include <algorithm>
#include <utility>

namespace {

using namespace std::chrono_literals;

constexpr qint64 failureCeiling = 8;
constexpr std::chrono::milliseconds resetPoll = 30ms;

QCoro::Task<void> pause(const Workspace::Sleeper &sleep, std::chrono::milliseconds period,
                        const std::shared_ptr<TaskCancellation> &cancellation)
{
    // A given sleeper receives the period but not the cancellation, so both loops check for
    // cancellation again after the pause.
    if (sleep)
        return sleep(period);
    return sleepFor(period, cancellation);
}

} // namespace

QCoro::Task<void> Workspace::start()
{
    // Goes null if the workspace is destroyed while the coroutine is suspended, so it is checked
    // after a co_await before members are touched.
    QPointer<Workspace> self(this);
    removeExportFiles();
    if (!m_client->hasSession()) {
        setStarting(false);
        co_return;
    }
    if (const std::optional<WorkspaceUser> offlineUser = loadOfflineUser(m_originText)) {
        if (!m_lastSync.isValid()) {
            setUser(offlineUser);
            m_storedOfflineUser = offlineUser;
            std::optional<SiteData> stored = co_await loadLocalWork(true);
            // Checked a second time: a sync may have finished while the stored work was read, and
            // stored sites must not cover its newer data.
            if (self && !m_lastSync.isValid())
                applyOfflineSites(std::move(stored));
        }
        if (!self)
            co_return;
        // With an offline user the starting state ends before the network refresh, so a slow or
        // held refresh does not keep the stored work waiting.
        setStarting(false);
        if (m_startRefreshHeld)
            co_await untilSignalOrCancelled(self, &Workspace::startRefreshReleased, std::make_shared<TaskCancellation>());
        if (!self)
            co_return;
    }
    co_await refresh(true);
    if (self)
        setStarting(false);
}

void Workspace::releaseStartRefresh()
{
    // The exchange lets the first call emit and makes later ones do nothing. A release before
    // start() reaches its check leaves the flag false, so start() skips the wait instead of
    // missing the signal.
    if (!std::exchange(m_startRefreshHeld, false))
        return;
    emit startRefreshReleased();
}

std::chrono::milliseconds Workspace::refreshPeriod(bool online, qint64 failures)
{
    if (online)
        return 30s;
    // One failure waits 15 s, three wait 45 s, eight or more 120 s. Zero counts as one, so the
    // loop does not spin when offline without a counted failure.
    return std::chrono::seconds(std::clamp<qint64>(failures, 1, failureCeiling) * 15);
}

QCoro::Task<void> Workspace::runRefreshLoop(std::shared_ptr<TaskCancellation> cancellation, Sleeper sleep)
{
    QPointer<Workspace> self(this);
    while (self && !cancellation->isCancelled()) {
        co_await pause(sleep, refreshPeriod(m_online, m_refreshFailures), cancellation);
        if (!self || cancellation->isCancelled())
            co_return;
        if (!m_user)
            continue;
        co_await refresh(false);
        if (!self)
            co_return;
        setRefreshFailures(m_online ? 0 : std::min(m_refreshFailures + 1, failureCeiling));
    }
}

QCoro::Task<void> Workspace::runOfflineClock(std::shared_ptr<TaskCancellation> cancellation, Sleeper sleep)
{
    QPointer<Workspace> self(this);
    while (self && !cancellation->isCancelled()) {
        if (!m_cached) {
            // Nothing reads the clock then: it waits, without waking, until
            // the workspace shows its downloads.
            co_await untilSignalOrCancelled(self, &Workspace::cachedChanged, cancellation);
            continue;
        }
        setOfflineNow(now());
        co_await pause(sleep, 1s, cancellation);
    }
}

QCoro::Task<bool> Workspace::discardUnconfirmedWork()
{
    if (m_flushing || !m_user)
        co_return false;
    const WorkspaceUser user = *m_user;
    const QString scope = m_originText;
    // Copies of the user, scope and shared store let the discards go on even if the workspace is
    // destroyed between two of them.
    const std::shared_ptr<OfflineStore> store = m_store;
    QPointer<Workspace> self(this);
    QStringList newestFirst;
    // Walked backwards so that a correction queued after its original goes first. Its discard may
    // rewrite the original through correctionDiscardedRelease(); a later turn then discards that
    // original too.
    for (auto it = m_submissions.crbegin(); it != m_submissions.crend(); ++it)
        if (it->state != SubmissionState::confirmed)
            newestFirst.append(it->id);
    // No flush runs now; one that starts before the discards are done leaves them alone.
    const FlushHold hold(this, newestFirst);
    for (const QString &id : newestFirst) {
        try {
            // The first failure ends the loop: of three, if the second fails, the first is gone
            // and the third is still stored.
            co_await store->discardSubmission(id, user, scope, correctionDiscardedRelease());
        } catch (const std::exception &error) {
            if (self)
                setMessage(errorText(error));
            co_return false;
        }
    }
    if (!self)
        co_return false;
    co_await reloadLocalWork();
    co_return true;
}

QCoro::Task<void> Workspace::switchCompany(QString companyID)
{
    if (!m_user)
        co_return;
    // Taken before the request, which goes out under the company being left. If sending throws,
    // the reset below is not reached and the workspace keeps its data.
    const QString leaving = m_user->company_id;
    QPointer<Workspace> self(this);
    advanceGeneration();
    const QByteArray body = json::sorted(
        Record{{QStringLiteral("action"), QStringLiteral("switch")}, {QStringLiteral("company_id"), companyID}});
    RequestHeaders headers;
    headers.contentType = QStringLiteral("application/json");
    headers.companyID = leaving;
    const APIReply reply = co_await m_client->send(QStringLiteral("/api/companies"), QStringLiteral("POST"), body, headers);
    if (!reply.body.isEmpty())
        json::parse(reply.body);
    if (self)
        co_await resetForCompanySwitch();
}

QCoro::Task<void> Workspace::resetForCompanySwitch(std::shared_ptr<TaskCancellation> cancellation)
{
    QPointer<Workspace> self(this);
    advanceGeneration();
    // Polls until a running load has ended, so that it cannot fill the workspace again after the
    // clearing below. Cancelling here leaves the data in place.
    while (self && m_loading) {
        if (cancellation && cancellation->isCancelled())
            co_return;
        co_await sleepFor(resetPoll, cancellation);
    }
    if (!self || (cancellation && cancellation->isCancelled()))
        co_return;
    setOfflineSites({});
    setSubmissions({});
    setPreferenceScope(QString());
    setUser(std::nullopt);
    setData({});
    setRevision(QString());
    selectSite(QString()); // no keychain write: the user is already gone
    co_await refresh(true);
}

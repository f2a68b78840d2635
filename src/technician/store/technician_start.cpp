// The launch of the technician workspace and its 15-second loop.

#include "technician/store/technician_workspace.h"

#include "foundation/model/task_cancellation.h"
#include "technician/store/technician_steps.h"
#include "technician/store/worker_rules.h"

#include <QPointer>
#include <algorithm>
#include <ctime>

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds loopPeriod = 15s;
// The longest single wait of a sleep that follows the boot clock.
constexpr std::chrono::milliseconds sleepStep = 1s;

// A clock that keeps counting while the device sleeps.
std::chrono::milliseconds bootClock()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::nanoseconds(now.tv_nsec));
}

} // namespace

QCoro::Task<void> TechnicianWorkspace::sleepCountingSuspend(std::chrono::milliseconds duration,
                                                            std::shared_ptr<TaskCancellation> cancellation)
{
    // Timers stop while the device sleeps; the boot clock does not. Waiting in
    // short steps against it ends the wait on time after a suspend.
    const std::chrono::milliseconds end = bootClock() + duration;
    for (auto now = bootClock(); now < end && !cancellation->isCancelled(); now = bootClock())
        co_await sleepFor(std::min(end - now, sleepStep), cancellation);
}

QCoro::Task<void> TechnicianWorkspace::start()
{
    QPointer<TechnicianWorkspace> self(this);
    if (!m_client->hasSession()) {
        setStarting(false);
        co_return;
    }
    co_await refresh();
    if (!self)
        co_return;
    // The saved packet stands in for the server only when the server could not
    // be reached or failed; a refused session or access never opens it.
    if (!m_profile && !m_online && m_lastRefreshFailure == worker::RefreshFailure::Unreachable) {
        const qint64 revision = m_revision;
        std::optional<WorkerOfflinePacket> packet;
        std::exception_ptr failure;
        try {
            packet = co_await m_store->loadActive(originText());
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (m_revision == revision) {
            if (failure) {
                setMessage(worker::step::failureText(failure));
            } else if (packet && worker::step::insideWindow(packet->receivedAt, packet->expiresAt, now())) {
                setOfflinePacket(packet);
                setProfile(packet->profile);
            }
        }
    }
    setStarting(false);
}

QCoro::Task<void> TechnicianWorkspace::runRefreshLoop(std::shared_ptr<TaskCancellation> cancellation)
{
    QPointer<TechnicianWorkspace> self(this);
    while (self && !cancellation->isCancelled()) {
        if (!m_profile) {
            // With no technician signed in there is nothing to refresh or
            // expire: the loop waits, without waking, for a profile, and
            // then a period as it would have.
            co_await untilSignalOrCancelled(self, &TechnicianWorkspace::profileChanged, cancellation);
            if (!self || cancellation->isCancelled())
                co_return;
            if (!m_profile)
                continue;
            if (m_sleep)
                co_await m_sleep(loopPeriod);
            else
                co_await sleepCountingSuspend(loopPeriod, cancellation);
            continue;
        }
        if (!m_online && m_profile) {
            const QDateTime expiry = m_offlinePacket ? m_offlinePacket->expiresAt : m_profileExpiresAt;
            if (now() >= expiry) {
                setProfile(std::nullopt);
                setSiteData(std::nullopt);
                setSelectedSite(QString());
                setMessage(QStringLiteral("Downloaded access expired. Connect and sign in again."));
            }
        }
        if (m_profile)
            co_await refresh();
        if (!self || cancellation->isCancelled())
            co_return;
        if (m_sleep)
            co_await m_sleep(loopPeriod);
        else
            co_await sleepCountingSuspend(loopPeriod, cancellation);
    }
}

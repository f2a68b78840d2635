#include "background_sync.h"

#include "foundation/model/task_cancellation.h"
#include "workspace/workspace.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QDeadlineTimer>
#include <QTimer>

#include <limits>

namespace {

// Resumes once the workspace's flush changes state (or the workspace goes), or
// the run is cancelled.
QCoro::Task<void> flushStateChanged(QPointer<Workspace> target, std::shared_ptr<TaskCancellation> cancellation)
{
    QTimer wake;
    wake.setSingleShot(true);
    const auto resume = [&wake] { wake.start(0); };
    QObject::connect(target.data(), &Workspace::flushingChanged, &wake, resume);
    QObject::connect(target.data(), &QObject::destroyed, &wake, resume);
    QObject::connect(cancellation.get(), &TaskCancellation::cancelled, &wake, resume);
    // Only the signals above end the wait; the timer is armed so that QCoro's
    // timer awaitable (which returns at once for a stopped timer) waits on it.
    wake.start(std::numeric_limits<int>::max());
    co_await wake;
}

} // namespace

BackgroundSync::BackgroundSync(std::chrono::milliseconds allowance, QObject *parent) : QObject(parent)
{
    m_allowance.setSingleShot(true);
    m_allowance.setInterval(allowance);
    connect(&m_allowance, &QTimer::timeout, this, &BackgroundSync::expire);
}

BackgroundSync::~BackgroundSync()
{
    if (m_cancellation)
        m_cancellation->cancel();
}

BackgroundSync &BackgroundSync::shared()
{
    static BackgroundSync *instance = new BackgroundSync(std::chrono::minutes(3), QCoreApplication::instance());
    return *instance;
}

void BackgroundSync::handleApplicationState(Qt::ApplicationState state, Workspace &workspace)
{
    if (state != Qt::ApplicationActive)
        begin(workspace);
}

void BackgroundSync::begin(Workspace &workspace)
{
    if (m_run != 0 || workspace.unconfirmedCount() < 1 || !workspace.user())
        return;
    const quint64 run = ++m_lastRun;
    m_run = run;
    m_cancellation = std::make_shared<TaskCancellation>();
    m_allowance.start();
    emit runningChanged();

    const std::shared_ptr<TaskCancellation> cancellation = m_cancellation;
    QPointer<Workspace> target(&workspace);
    QPointer<BackgroundSync> self(this);
    [](QPointer<Workspace> target, QPointer<BackgroundSync> self, std::shared_ptr<TaskCancellation> cancellation,
       quint64 run) -> QCoro::Task<void> {
        while (target && target->flushing() && !cancellation->isCancelled())
            co_await flushStateChanged(target, cancellation);
        if (target && !cancellation->isCancelled())
            co_await target->flushSubmissions(cancellation);
        if (self)
            self->endRun(run);
    }(target, self, cancellation, run);
}

void BackgroundSync::expire()
{
    if (m_cancellation)
        m_cancellation->cancel();
    end();
}

void BackgroundSync::end()
{
    endRun(m_run);
}

// A run that finishes after it was expired, and a later run began, must not
// end that later run.
void BackgroundSync::endRun(quint64 run)
{
    if (run == 0 || run != m_run)
        return;
    m_allowance.stop();
    m_run = 0;
    m_cancellation.reset();
    emit runningChanged();
}

bool BackgroundSync::waitForFlush(Workspace &workspace, std::chrono::milliseconds limit)
{
    QDeadlineTimer deadline(limit);
    QPointer<Workspace> target(&workspace);
    while (target && target->flushing() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !target || !target->flushing();
}

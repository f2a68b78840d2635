#pragma once

#include <QCoroTask>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <limits>
#include <memory>

// A request to stop a long-running task (the refresh loop, the offline clock,
// a background flush). The task looks at it between its steps; sleeps end
// early when it is given.
class TaskCancellation : public QObject {
    Q_OBJECT
public:
    bool isCancelled() const { return m_cancelled; }
    void cancel();

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};

// Sleeps for the duration on the main thread's event loop, or until the
// cancellation is given (without an error).
QCoro::Task<void> sleepFor(std::chrono::milliseconds duration, std::shared_ptr<TaskCancellation> cancellation);

// Waits, without waking in between, until `sender` emits `signal` (or is
// destroyed), or the cancellation is given.
template<typename Sender, typename Signal>
QCoro::Task<void> untilSignalOrCancelled(QPointer<Sender> sender, Signal signal,
                                         std::shared_ptr<TaskCancellation> cancellation)
{
    if (!sender || cancellation->isCancelled())
        co_return;
    // The timer runs (on the longest interval) so that QCoro's timer
    // awaitable waits on it; each way out restarts it at once. QTimer::timeout
    // carries a private argument that the generic signal awaiter cannot hold.
    QTimer wake;
    wake.setSingleShot(true);
    const auto resume = [&wake] { wake.start(0); };
    QObject::connect(sender.data(), signal, &wake, resume);
    QObject::connect(sender.data(), &QObject::destroyed, &wake, resume);
    QObject::connect(cancellation.get(), &TaskCancellation::cancelled, &wake, resume);
    wake.start(std::numeric_limits<int>::max());
    co_await wake;
}

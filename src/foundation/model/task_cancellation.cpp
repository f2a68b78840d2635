#include "foundation/model/task_cancellation.h"

#include <QCoroTimer>
#include <QTimer>

void TaskCancellation::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    emit cancelled();
}

QCoro::Task<void> sleepFor(std::chrono::milliseconds duration, std::shared_ptr<TaskCancellation> cancellation)
{
    if (cancellation && cancellation->isCancelled())
        co_return;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    if (cancellation)
        QObject::connect(cancellation.get(), &TaskCancellation::cancelled, &timer, [&timer] { timer.start(0); });
    timer.start(duration);
    // QCoro's own timer awaitable: QTimer::timeout carries a private argument
    // that the generic signal awaiter cannot hold.
    co_await timer;
}

#include "foundation/model/task_cancellation.h"

#include <QCoroSignal>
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
    co_await qCoro(&timer, &QTimer::timeout);
}

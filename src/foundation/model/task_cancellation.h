#pragma once

#include <QCoroTask>
#include <QObject>
#include <chrono>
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

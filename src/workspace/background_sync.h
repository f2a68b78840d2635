#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <memory>

class Workspace;
class TaskCancellation;

// Keeps confirming field submissions for a while after the application leaves
// the active state: lets a running flush finish, runs one more, then lets go.
// The process keeps running on a desktop, so the extra time is an allowance of
// our own; when it runs out the run is cancelled and the flush stops before
// its next submission. Lives on the main thread.
class BackgroundSync : public QObject {
    Q_OBJECT
public:
    // The name under which the extra time is held.
    static inline const QString taskName = QStringLiteral("Confirm field submissions");

    explicit BackgroundSync(std::chrono::milliseconds allowance = std::chrono::minutes(3), QObject *parent = nullptr);
    ~BackgroundSync() override;
    static BackgroundSync &shared();

    // Starts a run when none is held, the workspace has unconfirmed work and a
    // signed-in member.
    void begin(Workspace &workspace);
    // Calls begin whenever the application leaves the active state.
    void handleApplicationState(Qt::ApplicationState state, Workspace &workspace);
    // Gives the time back and forgets the run.
    void end();
    // The allowance ran out: cancels the run and ends it at once.
    void expire();

    bool running() const { return m_run != 0; }

    // For quitting: runs the event loop until the workspace's flush has
    // finished or the time is up; true when no flush runs any more.
    static bool waitForFlush(Workspace &workspace, std::chrono::milliseconds limit);

signals:
    void runningChanged();

private:
    void endRun(quint64 run);

    quint64 m_run = 0; // the run in place; 0 when idle
    quint64 m_lastRun = 0;
    std::shared_ptr<TaskCancellation> m_cancellation;
    QTimer m_allowance;
};

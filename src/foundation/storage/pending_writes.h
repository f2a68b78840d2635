#pragma once

#include "foundation/storage/draft_vault.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>

// Device-draft writes that must outlive the form that started them. A form
// with a delayed write enrols while it lives; leaving it by any road gets its
// last edits stored: a form that goes away (back, a closed sheet) hands its
// write to start(), and signing out or quitting asks every enrolled form to
// write now and waits for the writes to end. Main thread only.
class PendingWrites : public QObject {
    Q_OBJECT

public:
    static PendingWrites &shared();

    // `writeNow` starts the form's pending write, if it has one, through start().
    void enrol(QObject *form, std::function<void()> writeNow);
    void withdraw(QObject *form);

    // Runs the write to its end, whoever started it is gone; a failure is
    // logged (the form that could show it has gone).
    void start(QCoro::Task<void> write);
    int running() const { return m_running; }
    // Stores a device draft in the vault through start(); the vault lives as
    // long as the write.
    void store(std::shared_ptr<DraftVault> vault, DraftEnvelope envelope);

    // Every enrolled form writes now; the writes are started, not awaited.
    void writeAllNow();
    // writeAllNow, then waits until every write has ended.
    QCoro::Task<void> settle();
    // writeAllNow, then runs the event loop until every write has ended or
    // the limit has passed (the application is quitting). False when one still runs.
    bool finish(std::chrono::milliseconds limit);

signals:
    // The last running write ended.
    void settled();

private:
    QCoro::Task<void> run(QCoro::Task<void> write);

    QHash<QObject *, std::function<void()>> m_forms;
    int m_running = 0;
};

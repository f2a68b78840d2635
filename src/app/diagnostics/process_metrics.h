#pragma once

#include "app/diagnostics/tarvel_metrics.h"

#include <QDateTime>
#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// What the process has used so far (getrusage of the process itself).
struct ResourceUsage {
    qint64 peakMemoryBytes = 0;
    qint64 userMicroseconds = 0;
    qint64 systemMicroseconds = 0;

    static ResourceUsage current();
};

// The producer of reports on a system without a metric service of its own:
// - a "performance" report of each run (launch time, peak memory, CPU time),
//   delivered at a clean exit;
// - a "diagnostics" report of a run that ended abnormally, delivered at the
//   next start. A run holds a lock file while it lives and removes it when it
//   ends cleanly; a lock left by a process that no longer runs is that report.
// Lives on the main thread.
class ProcessMetricManager {
public:
    struct Environment {
        // The run's lock file; empty: "running.lock" in TarvelMetrics::defaultFolder().
        QString lockPath;
        // Wall clock for the report times; empty: the system clock.
        std::function<QDateTime()> clock;
        // Milliseconds since this process started; empty: from the kernel's
        // start time of the process and the boot-time clock.
        std::function<qint64()> processAge;
        // empty: ResourceUsage::current.
        std::function<ResourceUsage()> usage;
        QString applicationVersion;
    };

    explicit ProcessMetricManager(Environment environment = {});
    ~ProcessMetricManager();
    ProcessMetricManager(const ProcessMetricManager &) = delete;
    ProcessMetricManager &operator=(const ProcessMetricManager &) = delete;

    // The application's one instance.
    static ProcessMetricManager &shared();

    // The subscriber stays registered for the life of the manager.
    void addSubscriber(MetricSubscriber *subscriber);

    // Begins the run: reports the abnormal end of the last run, if any, and takes
    // the lock. With a running application, a clean quit then calls finish().
    // Returns false when another running instance holds the lock; this run then
    // reports nothing.
    bool start();
    // The first frame is on screen: the launch took the process's age so far.
    // Only the first call counts.
    void launchFinished();
    // Ends the run cleanly: delivers the run's performance report and removes the
    // lock. Later calls do nothing.
    void finish();

    // The performance report of the run so far.
    QByteArray performancePayload() const;

private:
    QByteArray abnormalExitPayload(qint64 processID, const QDateTime &startedAt) const;

    Environment m_environment;
    QList<MetricSubscriber *> m_subscribers;
    std::unique_ptr<QLockFile> m_lock;
    QDateTime m_startedAt;
    std::optional<qint64> m_launchMilliseconds;
    bool m_finished = false;
};

/*
 * Checks the life of a ProcessMetricManager: start takes the lock file, launchFinished records the
 * launch time, and finish delivers a performance report and removes the lock. A lock left by a
 * process that died becomes a diagnostic report for the next run, while a lock still held makes
 * start fail. Clock, process age and resource usage are injected, so reports can be compared
 * exactly; one test uses the system's own readings. The crash is real: a helper program takes the
 * same lock and aborts.
 */
#include "app/diagnostics/process_metrics.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The outer list has one entry for each delivery and the inner one holds its payloads, so two
// deliveries of one payload can be told from one delivery of two.
struct RecordingSubscriber : MetricSubscriber {
    QList<QList<QByteArray>> metrics;
    QList<QList<QByteArray>> diagnostics;

    void didReceiveMetricPayloads(const QList<QByteArray> &payloads) override { metrics.append(payloads); }
    void didReceiveDiagnosticPayloads(const QList<QByteArray> &payloads) override { diagnostics.append(payloads); }
};

// Bytes that are not a JSON object give an empty object, so the comparisons with expected values
// fail instead of crashing.
QJsonObject object(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

class ProcessMetricsTest : public ::testing::Test {
protected:
    ProcessMetricManager::Environment environment()
    {
        ProcessMetricManager::Environment environment;
        environment.lockPath = lockPath;
        environment.clock = [] { return QDateTime(QDate(2025, 3, 5), QTime(6, 7), Qt::UTC); };
        // Reads the member at each call, so a test can change age after the manager was made. It
        // captures the fixture, which must outlive the manager.
        environment.processAge = [this] { return age; };
        // Peak memory is in bytes; the two processor times are in microseconds and are reported in
        // milliseconds, so 1500000 becomes 1500 and 250000 becomes 250.
        environment.usage = [] { return ResourceUsage{52428800, 1500000, 250000}; };
        environment.applicationVersion = "1.0";
        return environment;
    }

    QTemporaryDir root;
    // The subfolder does not exist in the fresh temporary folder, so a successful start also shows
    // that it gets created.
    QString lockPath = root.filePath("TarvelDiagnostics/running.lock");
    qint64 age = 850;
};

} // namespace

TEST_F(ProcessMetricsTest, ACleanRunReportsItsPerformanceAndLeavesNoLock)
{
    RecordingSubscriber subscriber;
    ProcessMetricManager manager(environment());
    manager.addSubscriber(&subscriber);
    ASSERT_TRUE(manager.start());
    EXPECT_TRUE(QFile::exists(lockPath));

    manager.launchFinished();
    age = 5000; // only the first frame counts
    manager.launchFinished();
    manager.finish();
    // Finishing twice is allowed: the second call delivers nothing, as the single delivery below
    // shows.
    manager.finish();

    ASSERT_EQ(subscriber.metrics.size(), 1);
    ASSERT_EQ(subscriber.metrics[0].size(), 1);
    // Whole objects are compared, so an additional or missing key fails too. Start and end are
    // equal because the clock does not move.
    EXPECT_EQ(object(subscriber.metrics[0][0]), (QJsonObject{
                                                    {"application_version", "1.0"},
                                                    {"started_at", "2025-03-05T06:07:00.000Z"},
                                                    {"ended_at", "2025-03-05T06:07:00.000Z"},
                                                    {"launch_duration_ms", 850},
                                                    {"peak_memory_bytes", 52428800},
                                                    {"cpu_user_ms", 1500},
                                                    {"cpu_system_ms", 250},
                                                }));
    EXPECT_TRUE(subscriber.diagnostics.isEmpty());
    EXPECT_FALSE(QFile::exists(lockPath));
}

TEST_F(ProcessMetricsTest, TheSystemsOwnReadingsArePlausible)
{
    // Only the lock path is set, so everything else comes from the environment's defaults.
    ProcessMetricManager::Environment system;
    system.lockPath = lockPath;
    ProcessMetricManager manager(system);
    ASSERT_TRUE(manager.start());
    manager.launchFinished();
    const QJsonObject report = object(manager.performancePayload());
    manager.finish();
    // This test process has been running for some time, and less than a day.
    EXPECT_GT(report["launch_duration_ms"].toDouble(), 0);
    // One day is 24 × 60 × 60 × 1000 = 86400000 milliseconds.
    EXPECT_LT(report["launch_duration_ms"].toDouble(), 86400000);
    // At least one mebibyte, which also catches a wrong unit: a 50 MiB peak given in kibibytes
    // would be 51200 and fail.
    EXPECT_GT(report["peak_memory_bytes"].toDouble(), 1 << 20);
    EXPECT_GE(report["cpu_user_ms"].toDouble() + report["cpu_system_ms"].toDouble(), 0);
}

TEST_F(ProcessMetricsTest, ARunThatDiedIsReportedOnceAtTheNextStart)
{
    QProcess helper;
    helper.start(ABNORMAL_EXIT_HELPER, {lockPath});
    ASSERT_TRUE(helper.waitForStarted());
    // Read while the helper is known to have started, because QProcess gives 0 once the process
    // has ended.
    const qint64 deadProcess = helper.processId();
    ASSERT_TRUE(helper.waitForFinished(30000));
    // Tells the abort from the helper's own error returns, which would be normal exits and might
    // leave no lock.
    ASSERT_EQ(helper.exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(QFile::exists(lockPath));

    TarvelMetrics files(root.filePath("TarvelDiagnostics"));
    RecordingSubscriber subscriber;
    {
        ProcessMetricManager manager(environment());
        manager.addSubscriber(&subscriber);
        // The same report goes to both subscribers; the second writes it beside the lock file,
        // where it is compared with the first.
        manager.addSubscriber(&files);
        ASSERT_TRUE(manager.start());
        manager.finish();
    }
    ASSERT_EQ(subscriber.diagnostics.size(), 1);
    const QJsonObject report = object(subscriber.diagnostics[0].value(0));
    const QJsonObject exit = report["abnormal_exit"].toObject();
    // JSON numbers are read as doubles, so the process id is converted for the comparison.
    EXPECT_EQ(exit["process_id"].toDouble(), double(deadProcess));
    EXPECT_EQ(exit["detected_at"], "2025-03-05T06:07:00.000Z");
    // The helper ran on its own clock, not the fixed one, so its start time can only be checked
    // for being there.
    EXPECT_FALSE(exit["started_at"].toString().isEmpty());
    QFile written(root.filePath("TarvelDiagnostics/diagnostics.json"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(object(written.readAll()), report);

    // The clean run after it has nothing more to report.
    RecordingSubscriber later;
    ProcessMetricManager next(environment());
    next.addSubscriber(&later);
    ASSERT_TRUE(next.start());
    next.finish();
    EXPECT_TRUE(later.diagnostics.isEmpty());
}

TEST_F(ProcessMetricsTest, ASecondRunningInstanceReportsNothingAndKeepsTheFirstsLock)
{
    RecordingSubscriber first, second;
    ProcessMetricManager running(environment());
    running.addSubscriber(&first);
    ASSERT_TRUE(running.start());

    ProcessMetricManager another(environment());
    another.addSubscriber(&second);
    // Both managers live in this one process, so the lock must refuse a second holder even when
    // the process id is the same.
    EXPECT_FALSE(another.start());
    // Finishing after a refused start must neither report nor remove the lock, which belongs to
    // the first manager.
    another.finish();
    EXPECT_TRUE(second.metrics.isEmpty());
    EXPECT_TRUE(second.diagnostics.isEmpty());
    EXPECT_TRUE(QFile::exists(lockPath));

    running.finish();
    EXPECT_EQ(first.metrics.size(), 1);
    EXPECT_TRUE(first.diagnostics.isEmpty());
    EXPECT_FALSE(QFile::exists(lockPath));
}

/*
 * Measures the run of this process and hands JSON reports to the registered subscribers. start()
 * takes a lock file and first looks for one left by an earlier run, launchFinished() records the
 * launch time, and finish() delivers the performance report and gives up the lock. Subscribers
 * must be added before start(), or they miss the report of an abnormal exit. Clock, process age
 * and usage come through the environment's functions, so each can be replaced.
 */
#include "app/diagnostics/process_metrics.h"

#include "app/diagnostics/peak_memory.h"

#include "foundation/model/application_info.h"
#include "foundation/storage/private_files.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace {

qint64 microseconds(const timeval &value)
{
    // Widened to 64 bits before multiplying; 2 s and 500000 µs give 2500000.
    return qint64(value.tv_sec) * 1000000 + value.tv_usec;
}

// The age of this process: the boot-time clock now, less the process's start
// time as the kernel counts it (field 22 of /proc/self/stat, in clock ticks
// since boot). -1 when either cannot be read.
qint64 kernelProcessAge()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name (field 2) is in parentheses and may hold spaces.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    // Skips the parenthesis and the space after it, so the split begins at the process state.
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // fields[0] is field 3, so field 22 is fields[19].
    bool ok = false;
    // value() gives an empty array when the line has too few fields; the conversion then fails and
    // ok stays false.
    const qint64 startTicks = fields.value(19).toLongLong(&ok);
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    timespec now {};
    if (!ok || ticksPerSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return -1;
    const qint64 nowMs = qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    // Multiplying before dividing keeps the fraction of a second: at 100 ticks per second, 12345
    // ticks are 123450 ms, and with the clock at 125000 ms the age is 1550 ms.
    return nowMs - startTicks * 1000 / ticksPerSecond;
}

QString isoText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

ResourceUsage ResourceUsage::current()
{
    rusage usage {};
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return {};
    // Peak memory arrives in kilobytes and is stored in bytes; only the CPU times are taken from
    // getrusage.
    return {qint64(peakResidentKilobytes()) * 1024, microseconds(usage.ru_utime), microseconds(usage.ru_stime)};
}

ProcessMetricManager::ProcessMetricManager(Environment environment) : m_environment(std::move(environment))
{
    // Every setting left empty gets its default here, so the other methods call the functions
    // without testing them.
    if (m_environment.lockPath.isEmpty())
        m_environment.lockPath = TarvelMetrics::defaultFolder() + QStringLiteral("/running.lock");
    if (!m_environment.clock)
        m_environment.clock = [] { return QDateTime::currentDateTimeUtc(); };
    if (!m_environment.processAge)
        m_environment.processAge = kernelProcessAge;
    if (!m_environment.usage)
        m_environment.usage = ResourceUsage::current;
    if (m_environment.applicationVersion.isEmpty())
        m_environment.applicationVersion = applicationVersion();
}

// Destroying a manager that still holds its lock releases it through QLockFile, without delivering
// a performance report.
ProcessMetricManager::~ProcessMetricManager() = default;

ProcessMetricManager &ProcessMetricManager::shared()
{
    static ProcessMetricManager manager;
    return manager;
}

void ProcessMetricManager::addSubscriber(MetricSubscriber *subscriber)
{
    // Null is ignored, and a subscriber added twice still gets each report once. The pointer is
    // not owned and must stay valid as long as reports can be delivered.
    if (subscriber && !m_subscribers.contains(subscriber))
        m_subscribers.append(subscriber);
}

bool ProcessMetricManager::start()
{
    // A run already begun is left as it is, so a second call neither reports again nor connects to
    // the quit signal twice.
    if (m_lock)
        return true;
    try {
        ensurePrivateFolder(QFileInfo(m_environment.lockPath).absolutePath());
    } catch (const std::exception &) {
        return false;
    }

    // A lock left behind by a process that has ended is the mark of a run that
    // never reached finish(). A live holder is another running instance.
    std::optional<std::pair<qint64, QDateTime>> leftBehind;
    auto lock = std::make_unique<QLockFile>(m_environment.lockPath);
    // With 0, age alone never makes a lock stale, so a long-running instance keeps its lock;
    // QLockFile still takes over the lock of a process that has ended.
    lock->setStaleLockTime(0);
    // This must be read before tryLock(), which replaces a stale file and with it the old holder's
    // ID and time. The file's modification time stands for the start of that earlier run.
    if (QFileInfo::exists(m_environment.lockPath)) {
        qint64 holder = 0;
        QString host, application;
        lock->getLockInfo(&holder, &host, &application);
        leftBehind = {holder, QFileInfo(m_environment.lockPath).lastModified()};
    }
    // Does not wait. If a live instance holds the lock, leftBehind describes that instance and is
    // dropped unreported.
    if (!lock->tryLock(0))
        return false;
    QFile::setPermissions(m_environment.lockPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_lock = std::move(lock);
    m_startedAt = m_environment.clock();
    m_finished = false;

    if (leftBehind) {
        const QByteArray report = abnormalExitPayload(leftBehind->first, leftBehind->second);
        for (MetricSubscriber *subscriber : std::as_const(m_subscribers))
            subscriber->didReceiveDiagnosticPayloads({report});
    }
    // The lambda uses this manager, so it must still exist when the application is about to quit.
    if (QCoreApplication *application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, application, [this] { finish(); });
    return true;
}

void ProcessMetricManager::launchFinished()
{
    if (m_launchMilliseconds)
        return;
    const qint64 age = m_environment.processAge();
    // A negative age means it could not be read; the launch time stays empty, and a later call may
    // still set it.
    if (age >= 0)
        m_launchMilliseconds = age;
}

void ProcessMetricManager::finish()
{
    if (!m_lock || m_finished)
        return;
    // Set before the delivery, so a subscriber that leads back into finish() does not cause a
    // second report.
    m_finished = true;
    const QByteArray report = performancePayload();
    for (MetricSubscriber *subscriber : std::as_const(m_subscribers))
        subscriber->didReceiveMetricPayloads({report});
    // Released only after the delivery: a process that dies while delivering leaves its lock and
    // is reported at the next start.
    m_lock->unlock();
    m_lock.reset();
}

QByteArray ProcessMetricManager::performancePayload() const
{
    const ResourceUsage usage = m_environment.usage();
    // A launch time that was never recorded is written as null, not 0. CPU times are cut to whole
    // milliseconds, so 1999 µs becomes 1.
    QJsonObject report{
        {QStringLiteral("application_version"), m_environment.applicationVersion},
        {QStringLiteral("started_at"), isoText(m_startedAt)},
        {QStringLiteral("ended_at"), isoText(m_environment.clock())},
        {QStringLiteral("launch_duration_ms"),
         m_launchMilliseconds ? QJsonValue(double(*m_launchMilliseconds)) : QJsonValue()},
        {QStringLiteral("peak_memory_bytes"), double(usage.peakMemoryBytes)},
        {QStringLiteral("cpu_user_ms"), double(usage.userMicroseconds / 1000)},
        {QStringLiteral("cpu_system_ms"), double(usage.systemMicroseconds / 1000)},
    };
    return QJsonDocument(report).toJson(QJsonDocument::Compact);
}

QByteArray ProcessMetricManager::abnormalExitPayload(qint64 processID, const QDateTime &startedAt) const
{
    const QJsonObject report{
        {QStringLiteral("application_version"), m_environment.applicationVersion},
        {QStringLiteral("abnormal_exit"),
         QJsonObject{
             {QStringLiteral("process_id"), double(processID)},
             {QStringLiteral("started_at"), isoText(startedAt)},
             {QStringLiteral("detected_at"), isoText(m_environment.clock())},
         }},
    };
    return QJsonDocument(report).toJson(QJsonDocument::Compact);
}

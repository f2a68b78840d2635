#pragma once

// The stand-in service of trial runs (the tarvel-standin executable) as a
// process of its own, as scripts/run starts it. The including target defines
// TARVEL_STANDIN_EXECUTABLE.

#include "foundation/transport/api_client.h"
#include "support/test_support.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <memory>

class StandinProcess {
public:
    ~StandinProcess() { stop(); }

    // Starts it with the arguments (besides its ready file) and waits until
    // it listens; its certificate is then trusted. False when it ended first
    // or did not start in time: errors() tells why.
    bool start(const QStringList &arguments)
    {
        stop();
        m_folder = std::make_unique<QTemporaryDir>();
        m_process = std::make_unique<QProcess>();
        // Its own temporary files (the certificate) go with the test's, also after a kill.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), m_folder->path());
        m_process->setProcessEnvironment(environment);
        // A file, not a pipe, so that errors() has whatever it wrote before it listened.
        m_process->setStandardErrorFile(m_folder->filePath(QStringLiteral("stderr")));
        const QString ready = m_folder->filePath(QStringLiteral("ready"));
        m_process->start(QStringLiteral(TARVEL_STANDIN_EXECUTABLE),
                         QStringList{QStringLiteral("--ready-file"), ready, QStringLiteral("--quiet")} + arguments);
        if (!m_process->waitForStarted(10000))
            return false;
        if (!waitUntil([&] { return QFile::exists(ready) || m_process->state() == QProcess::NotRunning; }, 30000)
            || !QFile::exists(ready))
            return false;
        QFile file(ready);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        m_origin = lines.value(0);
        return trustCertificateFile(lines.value(1));
    }

    // Ends it with SIGTERM, as scripts/run does when it ends, or with
    // SIGKILL, as when the machine or scripts/run is killed.
    void stop(int signal = SIGTERM)
    {
        if (!m_process || m_process->state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process->processId()), signal);
        m_process->waitForFinished(30000);
    }

    // Waits for it to end by itself; its exit code, or -1 when it did not.
    int exitCode()
    {
        if (m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(30000))
            return -1;
        if (m_process->exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process->exitCode();
    }

    QString origin() const { return m_origin; }
    quint16 port() const { return quint16(m_origin.section(QLatin1Char(':'), -1).toUInt()); }
    // What it wrote to stderr so far.
    QString errors() const
    {
        QFile file(m_folder->filePath(QStringLiteral("stderr")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QProcess> m_process;
    QString m_origin;
};

#include "app/diagnostics/tarvel_metrics.h"

#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

#include <sys/stat.h>

bool TarvelMetrics::preparePrivateFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    return (status.st_mode & 07777) == 0700 || ::chmod(native.constData(), 0700) == 0;
}

TarvelMetrics::TarvelMetrics(const QString &folder) : m_folder(folder) {}

TarvelMetrics &TarvelMetrics::shared()
{
    static TarvelMetrics metrics;
    return metrics;
}

QString TarvelMetrics::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/TarvelDiagnostics");
}

void TarvelMetrics::didReceiveMetricPayloads(const QList<QByteArray> &payloads)
{
    storeLastPayload(payloads, QStringLiteral("performance"));
}

void TarvelMetrics::didReceiveDiagnosticPayloads(const QList<QByteArray> &payloads)
{
    storeLastPayload(payloads, QStringLiteral("diagnostics"));
}

void TarvelMetrics::storeLastPayload(const QList<QByteArray> &payloads, const QString &kind)
{
    if (!payloads.isEmpty())
        writePayload(payloads.constLast(), kind);
}

void TarvelMetrics::writePayload(const QByteArray &json, const QString &kind)
{
    if (m_folder.isEmpty() || !preparePrivateFolder(m_folder))
        return;
    QSaveFile file(m_folder + u'/' + kind + QStringLiteral(".json"));
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(json) != json.size())
        return; // the unfinished copy is discarded; the earlier file stays
    file.commit();
}

/*
 * Stores the newest report of each delivery in a private folder, one file per kind. Both receiving
 * methods differ only in the kind they pass to storeLastPayload(), which picks the report that
 * writePayload() then writes.
 */
#include "app/diagnostics/tarvel_metrics.h"

#include "foundation/storage/private_files.h"

#include <QStandardPaths>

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
    // Reports come oldest first, so the last is the newest; the others in the delivery are not
    // stored.
    if (!payloads.isEmpty())
        writePayload(payloads.constLast(), kind);
}

void TarvelMetrics::writePayload(const QByteArray &json, const QString &kind)
{
    // Without a folder the path would begin at the file system's root, so nothing is written.
    if (m_folder.isEmpty())
        return;
    try {
        ensurePrivateFolder(m_folder);
        writePrivateFile(m_folder + u'/' + kind + QStringLiteral(".json"), json);
    } catch (const std::exception &) {
        // Nothing is retried, logged or shown; an earlier report stays as it was.
    }
}

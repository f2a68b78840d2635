#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A receiver of performance and diagnostic reports. The producer hands over each
// delivery as a list of reports, oldest first, each as its JSON bytes; it may call
// from any thread.
class MetricSubscriber {
public:
    virtual ~MetricSubscriber() = default;
    virtual void didReceiveMetricPayloads(const QList<QByteArray> &payloads) = 0;
    virtual void didReceiveDiagnosticPayloads(const QList<QByteArray> &payloads) = 0;
};

// Keeps the latest report of each kind as "<kind>.json" in a private folder:
// "performance.json" and "diagnostics.json" in "TarvelDiagnostics" under the
// application's data folder. Nothing reads them back and nothing sends them.
// Holds no state besides the folder path, so deliveries may come from any
// thread; two of one kind replace the file atomically, the later one winning.
class TarvelMetrics : public MetricSubscriber {
public:
    explicit TarvelMetrics(const QString &folder = defaultFolder());

    // The one instance of the application, writing into defaultFolder().
    static TarvelMetrics &shared();
    // "TarvelDiagnostics" under the application's data folder.
    static QString defaultFolder();

    QString folder() const { return m_folder; }

    void didReceiveMetricPayloads(const QList<QByteArray> &payloads) override;
    void didReceiveDiagnosticPayloads(const QList<QByteArray> &payloads) override;

    // Writes the last payload of the list as the report of that kind; an empty
    // list leaves the earlier report as it was.
    void storeLastPayload(const QList<QByteArray> &payloads, const QString &kind);
    // Writes "<kind>.json" (0600) atomically into the folder (0700, created when
    // missing). Any failure ends the write silently, leaving the earlier file.
    void writePayload(const QByteArray &json, const QString &kind);

private:
    QString m_folder;
};

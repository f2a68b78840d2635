#pragma once

#include "ui/screen_controller.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>

// The "App & support" screen: the application's version and build, the system,
// the company workspace's connection and local queue, and a plain-text support
// summary shared as a file. The screen binds the workspace's state into
// online, unconfirmedCount and downloadedSites.
//
// The summary file lives only while it is being shared: discardSummaryFile (on
// closing the share sheet, or when the screen goes) deletes it. The last
// failure to prepare a summary stays in `error` until the screen closes.
class DiagnosticsController : public ScreenController {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool online READ online WRITE setOnline NOTIFY statusChanged)
    Q_PROPERTY(int unconfirmedCount READ unconfirmedCount WRITE setUnconfirmedCount NOTIFY statusChanged)
    Q_PROPERTY(int downloadedSites READ downloadedSites WRITE setDownloadedSites NOTIFY statusChanged)
    // Empty when the application has none.
    Q_PROPERTY(QString version READ version WRITE setVersion NOTIFY applicationChanged)
    Q_PROPERTY(QString build READ build WRITE setBuild NOTIFY applicationChanged)

    // The rows of "App & connection".
    Q_PROPERTY(QString versionText READ versionText NOTIFY applicationChanged)
    Q_PROPERTY(QString buildText READ buildText NOTIFY applicationChanged)
    Q_PROPERTY(QString systemTitle READ systemTitle CONSTANT)
    Q_PROPERTY(QString systemVersion READ systemVersion CONSTANT)
    Q_PROPERTY(QString connectionText READ connectionText NOTIFY statusChanged)
    Q_PROPERTY(QString unconfirmedText READ unconfirmedText NOTIFY statusChanged)
    Q_PROPERTY(QString downloadedSitesText READ downloadedSitesText NOTIFY statusChanged)

    Q_PROPERTY(QUrl contactSupportURL READ contactSupportURL CONSTANT)
    // The summary file being shared; empty when none (the share sheet is shown
    // while `sharing`).
    Q_PROPERTY(QUrl summaryFile READ summaryFile NOTIFY summaryFileChanged)
    Q_PROPERTY(bool sharing READ sharing NOTIFY summaryFileChanged)

public:
    // Writes the summary bytes as a shareable file with the extension and
    // returns its URL; throws on failure.
    using FileWriter = std::function<QUrl(const QByteArray &data, const QString &extension)>;

    explicit DiagnosticsController(QObject *parent = nullptr);
    ~DiagnosticsController() override;

    bool online() const { return m_online; }
    void setOnline(bool online);
    int unconfirmedCount() const { return m_unconfirmedCount; }
    void setUnconfirmedCount(int count);
    int downloadedSites() const { return m_downloadedSites; }
    void setDownloadedSites(int count);
    QString version() const { return m_version; }
    void setVersion(const QString &version);
    QString build() const { return m_build; }
    void setBuild(const QString &build);

    QString versionText() const;
    QString buildText() const;
    static QString systemTitle();
    static QString systemVersion();
    QString connectionText() const;
    QString unconfirmedText() const;
    QString downloadedSitesText() const;
    static QUrl contactSupportURL();

    QUrl summaryFile() const { return m_summaryFile; }
    bool sharing() const { return !m_summaryFile.isEmpty(); }
    // The eight lines of the summary, as of the business clock's now.
    QString summaryText() const;
    // Writes the summary to a new file and shares it; a failure goes to error.
    Q_INVOKABLE void supportSummary();
    // Deletes the shared summary file, if any (a failure is ignored), and stops sharing.
    Q_INVOKABLE void discardSummaryFile();

    void setFileWriter(FileWriter writer) { m_writeFile = std::move(writer); }

signals:
    void statusChanged();
    void applicationChanged();
    void summaryFileChanged();

private:
    bool m_online = true;
    int m_unconfirmedCount = 0;
    int m_downloadedSites = 0;
    QString m_version;
    QString m_build;
    QUrl m_summaryFile;
    FileWriter m_writeFile;
};

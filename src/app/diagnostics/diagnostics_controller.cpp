/*
 * Turns the state bound by the screen into display rows and a plain-text support summary. The
 * setters signal only real changes, and the texts are computed anew on each read, so nothing
 * derived is stored. The one resource held is the summary file: supportSummary() replaces it, and
 * discardSummaryFile() or the destructor deletes it.
 */
#include "app/diagnostics/diagnostics_controller.h"

#include "foundation/model/application_info.h"
#include "foundation/model/dates.h"
#include "foundation/model/export_files.h"
#include "foundation/model/tarvel_error.h"

#include <QFile>
#include <QLocale>
#include <QSysInfo>

namespace {

const QString missingValue = QStringLiteral("—");

// Counts on screen follow the application's locale, with digit grouping.
QString groupedCount(int count)
{
    // Groups by thousands, so 12345 becomes "12,345", whatever locale the system uses.
    return QLocale(QLocale::English, QLocale::Australia).toString(count);
}

} // namespace

// Version, build and file writer start with the application's own values, and each can be replaced
// through its setter.
DiagnosticsController::DiagnosticsController(QObject *parent)
    : ScreenController(parent), m_version(applicationVersion()), m_build(applicationBuild()), m_writeFile(writeExportFile)
{
}

DiagnosticsController::~DiagnosticsController()
{
    // Leaving the screen while the summary is shared still deletes it.
    if (!m_summaryFile.isEmpty())
        QFile::remove(m_summaryFile.toLocalFile());
}

void DiagnosticsController::setOnline(bool online)
{
    // An equal value ends here, so a binding that writes the same state again causes no signal and
    // no re-reading of the rows.
    if (m_online == online)
        return;
    m_online = online;
    emit statusChanged();
}

void DiagnosticsController::setUnconfirmedCount(int count)
{
    if (m_unconfirmedCount == count)
        return;
    m_unconfirmedCount = count;
    emit statusChanged();
}

void DiagnosticsController::setDownloadedSites(int count)
{
    if (m_downloadedSites == count)
        return;
    m_downloadedSites = count;
    emit statusChanged();
}

void DiagnosticsController::setVersion(const QString &version)
{
    if (m_version == version)
        return;
    m_version = version;
    emit applicationChanged();
}

void DiagnosticsController::setBuild(const QString &build)
{
    if (m_build == build)
        return;
    m_build = build;
    emit applicationChanged();
}

QString DiagnosticsController::versionText() const
{
    return m_version.isEmpty() ? missingValue : m_version;
}

QString DiagnosticsController::buildText() const
{
    return m_build.isEmpty() ? missingValue : m_build;
}

QString DiagnosticsController::systemTitle()
{
    // The :: reaches the free function of the same name; the unqualified name would be this method
    // again.
    return ::systemTitle();
}

QString DiagnosticsController::systemVersion()
{
    return QSysInfo::prettyProductName();
}

QString DiagnosticsController::connectionText() const
{
    return m_online ? QStringLiteral("Connected") : QStringLiteral("Not confirmed");
}

QString DiagnosticsController::unconfirmedText() const
{
    return groupedCount(m_unconfirmedCount);
}

QString DiagnosticsController::downloadedSitesText() const
{
    return groupedCount(m_downloadedSites);
}

QUrl DiagnosticsController::contactSupportURL()
{
    return QUrl(QStringLiteral("mailto:") + supportEmailAddress());
}

QString DiagnosticsController::summaryText() const
{
    // The clock is read once, so date and time in the last line belong to the same instant even
    // when the minute or day turns meanwhile.
    const QDateTime now = currentInstant();
    const QString unknown = QStringLiteral("unknown");
    // Unlike the rows on screen, the summary writes counts without grouping, 12345 and not
    // "12,345", and a missing version or build as "unknown" instead of a dash.
    const QStringList lines{
        QStringLiteral("Pellard Tarvel support summary"),
        QStringLiteral("Version: ") + (m_version.isEmpty() ? unknown : m_version),
        QStringLiteral("Build: ") + (m_build.isEmpty() ? unknown : m_build),
        systemTitle() + QStringLiteral(": ") + systemVersion(),
        QStringLiteral("Connected: ") + (m_online ? QStringLiteral("true") : QStringLiteral("false")),
        QStringLiteral("Awaiting confirmation: ") + QString::number(m_unconfirmedCount),
        QStringLiteral("Downloaded sites: ") + QString::number(m_downloadedSites),
        QStringLiteral("Created: ") + displayDate(formatDateKey(now)) + u' ' + formatTimeKey(now)
            + QStringLiteral(" Perth"),
    };
    return lines.join(u'\n');
}

void DiagnosticsController::supportSummary()
{
    QUrl file;
    try {
        // The new file is written before the old one is touched, so a failure leaves an earlier
        // summary shared and intact. The writer must return a path other than the one still
        // shared, since that file is removed below.
        file = m_writeFile(summaryText().toUtf8(), QStringLiteral("txt"));
    } catch (const std::exception &failure) {
        setError(errorText(failure));
        return;
    }
    // A summary still shared is replaced; its file goes.
    if (!m_summaryFile.isEmpty())
        QFile::remove(m_summaryFile.toLocalFile());
    m_summaryFile = file;
    emit summaryFileChanged();
}

void DiagnosticsController::discardSummaryFile()
{
    if (m_summaryFile.isEmpty())
        return;
    // The file goes first because its path is known only from m_summaryFile, which is cleared
    // next. The result of the removal is not checked: sharing ends either way.
    QFile::remove(m_summaryFile.toLocalFile());
    m_summaryFile.clear();
    emit summaryFileChanged();
}

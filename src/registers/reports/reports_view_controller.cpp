/*
 * Lets the user choose a report and a date range, fetches it as CSV and offers the result as a CSV
 * or PDF export. load() notes the choices, sends the request and keeps the reply only if the
 * choices are still the same when it arrives. Changing the report, the range or the selected site
 * clears the result through clearResult(), so the rows held belong to the choices shown.
 * setResult() stores rows and raw bytes together; share() writes one of the two forms to a file
 * and asks for it to be shared.
 */
#include "reports_view_controller.h"

#include "foundation/model/company_roles.h"
#include "foundation/model/csv.h"
#include "foundation/model/dates.h"
#include "foundation/model/export_files.h"
#include "foundation/model/pdf_report.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/model/workspace_user.h"
#include "foundation/transport/api_client.h"
#include "foundation/transport/query.h"
#include "workspace/workspace.h"

#include <QStringDecoder>
#include <QVariantMap>

namespace {

// The ids double as the report parameter of the request, and the order here is the order of the
// choices.
const QList<ReportChoice> &reportTable()
{
    static const QList<ReportChoice> table = {
        {QStringLiteral("daily"), QStringLiteral("Daily site report")},
        {QStringLiteral("weekly"), QStringLiteral("Weekly project report")},
        {QStringLiteral("productivity"), QStringLiteral("Labour productivity")},
        {QStringLiteral("materials"), QStringLiteral("Materials report")},
        {QStringLiteral("quality"), QStringLiteral("Quality report")},
        {QStringLiteral("performance"), QStringLiteral("Project performance")},
        {QStringLiteral("finances"), QStringLiteral("Project costs")},
        {QStringLiteral("timesheets"), QStringLiteral("Timesheet register")},
    };
    return table;
}

} // namespace

QList<ReportChoice> reportChoices(const std::optional<WorkspaceUser> &user)
{
    QList<ReportChoice> choices;
    // Project costs are offered only to a user whose role manages the company; without a user they
    // are left out.
    for (const ReportChoice &choice : reportTable())
        if (choice.id != QLatin1String("finances") || (user && managesCompany(user->role)))
            choices.append(choice);
    return choices;
}

QString reportTitle(const QString &id)
{
    // Searches the full table rather than the filtered choices, so the title does not depend on
    // the user's role.
    for (const ReportChoice &choice : reportTable())
        if (choice.id == id)
            return choice.title;
    return QStringLiteral("Pellard Tarvel report");
}

QString reportPath(const QString &report, const QString &project, const QString &from, const QString &to)
{
    // Each value is encoded on its own, so a character such as & in one cannot start another
    // parameter.
    return QStringLiteral("/api/export?report=") + encodeQueryValue(report) + QStringLiteral("&project=")
           + encodeQueryValue(project) + QStringLiteral("&from=") + encodeQueryValue(from) + QStringLiteral("&to=")
           + encodeQueryValue(to);
}

// Both dates start as today. m_to is copied from m_from, which works only while m_from is declared
// first in the class.
ReportsViewController::ReportsViewController(QObject *parent)
    : WorkspaceScreen(parent)
    , m_from(formatDateKey(currentInstant()))
    , m_to(m_from)
    , m_records(new ReportRecordsModel(this))
{
}

ReportsViewController::~ReportsViewController()
{
    removeExport();
}

void ReportsViewController::followWorkspace(Workspace *workspace)
{
    refreshOn(workspace, {&Workspace::userChanged});
    // A result belongs to the site it was loaded for, so choosing another site drops it.
    if (workspace)
        connect(workspace, &Workspace::selectedProjectChanged, this, &ReportsViewController::clearResult);
}

void ReportsViewController::refreshFromWorkspace()
{
    emit choicesChanged();
}

void ReportsViewController::setReport(const QString &report)
{
    if (report == m_report)
        return;
    m_report = report;
    clearResult();
    emit reportChanged();
}

void ReportsViewController::setFrom(const QString &key)
{
    if (!readDateKey(key) || key == m_from)
        return;
    m_from = key;
    // Keeps the range from running backwards: moving the start to the 10th while the end is the
    // 3rd makes both the 10th. Keys are compared as text, which relies on them sorting like their
    // dates.
    if (m_to < m_from)
        m_to = m_from;
    clearResult();
    emit rangeChanged();
}

void ReportsViewController::setTo(const QString &key)
{
    if (!readDateKey(key))
        return;
    // An end before the start is raised to the start instead of moving it: with a start on the
    // 10th, choosing the 3rd gives the 10th.
    const QString to = key < m_from ? m_from : key;
    if (to == m_to) {
        emit rangeChanged(); // the picker shows the kept date again
        return;
    }
    m_to = to;
    clearResult();
    emit rangeChanged();
}

QVariantList ReportsViewController::choices() const
{
    QVariantList list;
    for (const ReportChoice &choice : reportChoices(m_workspace ? m_workspace->user() : std::nullopt))
        list.append(QVariantMap{{QStringLiteral("id"), choice.id}, {QStringLiteral("title"), choice.title}});
    return list;
}

QString ReportsViewController::recordsTitle() const
{
    // The first row is the header, so five rows make four records; without the test an empty
    // result would count as -1.
    return QStringLiteral("%1 records").arg(m_rows.isEmpty() ? 0 : m_rows.size() - 1);
}

void ReportsViewController::resetDates()
{
    if (!m_workspace)
        return;
    const QString today = m_workspace->today();
    const QString weekStart = json::text(m_workspace->module(QStringLiteral("week_start")));
    // The range runs from the workspace's week start to its today, or covers today alone when no
    // week start is given. If it is already in force, the loaded result is kept.
    const QString from = formatDateKey(parseDateKey(weekStart.isEmpty() ? today : weekStart));
    const QString to = formatDateKey(parseDateKey(today));
    if (from == m_from && to == m_to)
        return;
    m_from = from;
    m_to = to;
    clearResult();
    emit rangeChanged();
}

ReportsViewController::Choices ReportsViewController::current() const
{
    // Gathers everything a request depends on, so load() can compare two of these as a whole. A
    // new request parameter belongs here too, or a reply for its old value would be accepted.
    Choices choices{QString(), std::nullopt, m_report, m_from, m_to};
    if (m_workspace) {
        choices.project = m_workspace->selectedProject();
        if (m_workspace->user())
            choices.company = m_workspace->user()->company_id;
    }
    return choices;
}

void ReportsViewController::loadReport()
{
    [](ReportsViewController *screen) -> QCoro::Task<void> { co_await screen->load(); }(this);
}

QCoro::Task<void> ReportsViewController::load()
{
    auto action = beginAction();
    if (!action || !m_workspace)
        co_return;
    // Taken before the wait and used for the whole request, so later changes on the screen do not
    // mix into it.
    const Choices taken = current();
    QPointer<APIClient> client = m_workspace->client();
    if (!client) {
        action->fail(QStringLiteral("Cannot reach your workspace. Check your connection and retry."));
        co_return;
    }
    RequestHeaders headers;
    headers.companyID = taken.company;
    APIReply reply;
    try {
        reply = co_await client->send(reportPath(taken.report, taken.project, taken.from, taken.to),
                                      QStringLiteral("GET"), std::nullopt, headers);
    } catch (const std::exception &failure) {
        // A failure of a report no longer shown says nothing about the one
        // that is.
        if (!action->stale() && current() == taken)
            action->fail(failure);
        co_return;
    }
    // Staleness is tested first, so current() is not called for a stale action. Changing a choice
    // and then back again during the wait still accepts the reply, as only the values are
    // compared.
    if (action->stale() || current() != taken)
        co_return;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(reply.body);
    if (decoder.hasError()) {
        action->fail(QStringLiteral("The report is not valid UTF-8."));
        co_return;
    }
    try {
        // If parsing throws, setResult() is not reached and the previous result stays. The body is
        // stored as received, so the CSV export has the server's exact bytes.
        setResult(parseCSV(text), reply.body);
    } catch (const std::exception &failure) {
        action->fail(failure);
    }
}

void ReportsViewController::clearResult()
{
    setResult({}, std::nullopt);
}

void ReportsViewController::setResult(const QList<QStringList> &rows, const std::optional<QByteArray> &csv)
{
    // With no rows before or after, the list would look the same, so neither the model reset nor
    // the signal is needed.
    if (rows.isEmpty() && m_rows.isEmpty()) {
        m_csvData = csv;
        return;
    }
    m_rows = rows;
    m_csvData = csv;
    m_records->setRows(rows);
    emit resultChanged();
}

void ReportsViewController::shareCSV()
{
    // Does nothing until a report has been loaded.
    if (m_csvData)
        share(*m_csvData, QStringLiteral("csv"));
}

void ReportsViewController::sharePDF()
{
    const QString company = m_workspace && m_workspace->user() ? m_workspace->user()->company_name : QString();
    // Drawn from the parsed rows, not the CSV bytes. The title of the current choice fits them
    // because setReport() clears the rows when the choice changes.
    share(renderPDFReport(reportTitle(m_report), company, m_rows), QStringLiteral("pdf"));
}

void ReportsViewController::share(const QByteArray &data, const QString &extension)
{
    // The previous export is removed before a new one is written, as m_exportURL holds only one.
    // If writing fails, the error is shown and no sharing is requested.
    removeExport();
    try {
        m_exportURL = writeExportFile(data, extension);
    } catch (const std::exception &failure) {
        setError(errorText(failure));
        return;
    }
    emit exportChanged();
    emit shareRequested(m_exportURL);
}

void ReportsViewController::removeExport()
{
    // Also called by the destructor, so an export does not outlive the screen; the signal is sent
    // only when a removal is reported.
    if (removeExportFile(m_exportURL))
        emit exportChanged();
}

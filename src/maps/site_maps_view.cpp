/*
 * Lists the site plans of a workspace, narrowed to one site when there is one, and uploads new
 * plan files. A refresh from the workspace or a new project runs recompute(), which rebuilds the
 * plan records and the rows drawn for them together. Uploading takes two steps: importPlan() reads
 * the chosen file into m_pending, then upload() posts it with the plan name and site and refreshes
 * the workspace. The two steps share the "upload" ticket, which importPlan() renews and under
 * which upload() asks for its idempotency key.
 */
#include "site_maps_view.h"

#include "foundation/model/display_text.h"
#include "plan_features.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/storage/private_files.h"
#include "foundation/transport/api_client.h"
#include "workspace/submission_upload.h"
#include "workspace/workspace.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {

// The screen's one change.
const QString uploadAction = QStringLiteral("upload");

} // namespace

SiteMapsController::SiteMapsController(QObject *parent)
    : WorkspaceScreen(parent)
    , m_plans(new RowModel({"rowId", "title", "subtitle"}, this))
{
    // canUpload reads busy() but is announced by formChanged, so a change of busy is passed on
    // here; otherwise QML would keep the old value.
    connect(this, &ScreenController::busyChanged, this, &SiteMapsController::formChanged);
}

void SiteMapsController::followWorkspace(Workspace *workspace)
{
    refreshOn(workspace, {&Workspace::recordsChanged, &Workspace::onlineChanged, &Workspace::userChanged});
}

void SiteMapsController::refreshFromWorkspace()
{
    recompute();
}

void SiteMapsController::setProject(const QString &project)
{
    if (m_project == project)
        return;
    m_project = project;
    emit projectChanged();
    // uploadShown depends on site() and is announced by stateChanged, which recompute() emits;
    // projectChanged alone covers only project and showsScope.
    recompute();
}

QString SiteMapsController::site() const
{
    if (!m_project.isEmpty() || !m_workspace)
        return m_project;
    return m_workspace->selectedProject();
}

bool SiteMapsController::uploadShown() const
{
    // A plan is posted with a project_id, so the upload stays hidden while no site is fixed or
    // selected.
    return m_workspace && m_workspace->canWrite() && m_workspace->online() && !site().isEmpty();
}

QString SiteMapsController::emptyText() const
{
    return m_workspace && m_workspace->canWrite() ? QStringLiteral("No site plan uploaded. Add an image or map file.")
                                                  : QStringLiteral("No site plan uploaded. Ask your supervisor to add one.");
}

void SiteMapsController::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit formChanged();
}

bool SiteMapsController::canUpload() const
{
    // The optional only has to hold a value, so a chosen file of zero bytes counts as pending. A
    // name made of spaces does not count as a name.
    return m_pending && !busy() && !m_name.trimmed().isEmpty();
}

QVariantMap SiteMapsController::planAt(int row) const
{
    // The row indexes m_planRecords, which recompute() fills in the same order as the rows. An
    // index out of range, such as -1 for no selection, gives an empty map.
    return row >= 0 && row < m_planRecords.size() ? m_planRecords[row].toVariantMap() : QVariantMap();
}

void SiteMapsController::recompute()
{
    m_planRecords.clear();
    QList<QVariantMap> rows;
    if (m_workspace) {
        const QString siteID = site();
        for (const Record &plan : m_workspace->records(QStringLiteral("site_maps"), false)) {
            // An empty site ID filters nothing, so the plans of all sites are listed.
            if (!siteID.isEmpty() && fieldText(plan, QStringLiteral("project_id")) != siteID)
                continue;
            m_planRecords.append(plan);
            const QString kind = isImagePlan(plan) ? QStringLiteral("Image plan") : QStringLiteral("Map file");
            rows.append({
                {QStringLiteral("rowId"), recordID(plan)},
                {QStringLiteral("title"), recordTitle(plan)},
                {QStringLiteral("subtitle"),
                 joinShown({kind, m_workspace->displayValue(QStringLiteral("project_id"), plan.value(QLatin1String("project_id")))})},
            });
        }
    }
    m_plans->setRows(rows);
    emit stateChanged();
}

void SiteMapsController::importFailed(const QString &description)
{
    setError(description);
}

void SiteMapsController::importPlan(const QUrl &file)
{
    QByteArray bytes;
    try {
        bytes = readChosenFile(file.toLocalFile(), maximumPlanBytes);
    } catch (const std::exception &failure) {
        setError(errorText(failure));
        return;
    }
    // The limit itself is allowed by this check: 5242880 bytes (5 × 1024 × 1024) pass, one more is
    // refused. A refused file leaves the earlier pending file and its name in place.
    if (bytes.size() > maximumPlanBytes) {
        setError(QStringLiteral("Choose a plan under 5 MB."));
        return;
    }
    m_pending = bytes;
    m_filename = QFileInfo(file.toLocalFile()).fileName();
    // A file chosen is a new upload, even when it is the same file again.
    ticket(uploadAction) = MutationTicket();
    setError({});
    emit formChanged();
}

QString SiteMapsController::contentType(const QString &filename)
{
    // Only the name decides, the bytes are not looked at: "Plan.JPG" gives image/jpeg, while
    // "plan.png.txt" falls through to GeoJSON.
    const QString lower = filename.toLower();
    if (lower.endsWith(QLatin1String(".png")))
        return QStringLiteral("image/png");
    if (lower.endsWith(QLatin1String(".jpg")) || lower.endsWith(QLatin1String(".jpeg")))
        return QStringLiteral("image/jpeg");
    return QStringLiteral("application/geo+json");
}

QByteArray SiteMapsController::multipartBody(const QString &boundary, const QList<QPair<QString, QString>> &fields,
                                             const QString &filename, const QString &contentType, const QByteArray &bytes)
{
    QList<QPair<QString, QString>> sorted = fields;
    // The stable sort keeps parts with the same name in the order given.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // Each part opens with two dashes and the boundary, and the last line adds two more: boundary
    // "X" gives "--X" before a part and "--X--" at the end.
    const QByteArray dashes = "--" + boundary.toUtf8();
    QByteArray body;
    for (const auto &[field, value] : sorted)
        body += dashes + "\r\nContent-Disposition: form-data; name=\"" + ::upload::headerSafe(field).toUtf8() + "\"\r\n\r\n"
                + value.toUtf8() + "\r\n";
    // The empty line ends the part's headers. The line break after the bytes belongs to the next
    // delimiter, so the file's content arrives unchanged.
    body += dashes + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + ::upload::headerSafe(filename).toUtf8()
            + "\"\r\nContent-Type: " + contentType.toUtf8() + "\r\n\r\n" + bytes + "\r\n";
    body += dashes + "--\r\n";
    return body;
}

QCoro::Task<void> SiteMapsController::upload()
{
    // The user is required because the company ID sent in the headers is read from it below.
    if (!m_pending || !m_workspace || !m_workspace->user())
        co_return;
    auto action = beginAction();
    if (!action)
        co_return;
    emit formChanged();
    const QString siteID = site();
    const QString type = contentType(m_filename);
    const QList<QPair<QString, QString>> fields{{QStringLiteral("name"), m_name}, {QStringLiteral("project_id"), siteID}};
    // The key stands for the file's content, its name, the plan name and the site.
    const Record content{
        {QStringLiteral("file"), QString::fromLatin1(QCryptographicHash::hash(*m_pending, QCryptographicHash::Sha256).toHex())},
        {QStringLiteral("filename"), m_filename},
        {QStringLiteral("name"), m_name},
        {QStringLiteral("project_id"), siteID},
    };
    try {
        // The key is issued inside the try block so that an exception here also ends in
        // action->fail().
        const QString key = issueKey(uploadAction, content);
        const QString boundary = ::upload::newBoundary();
        RequestHeaders headers;
        headers.contentType = QStringLiteral("multipart/form-data; boundary=") + boundary;
        headers.companyID = m_workspace->user()->company_id;
        headers.idempotencyKey = key;
        const APIReply reply = co_await m_workspace->client()->send(
            QStringLiteral("/api/site-maps"), QStringLiteral("POST"),
            multipartBody(boundary, fields, m_filename, type, *m_pending), headers);
        // The action can go stale while the request is under way; the form is then left as it is.
        if (action->stale())
            co_return;
        // The parsed reply is not used. If parsing throws, the form keeps its content, because it
        // is emptied only below.
        json::parse(reply.body);
        // Sent and stored: the form empties; a file chosen again renews the key.
        m_pending.reset();
        m_filename.clear();
        m_name.clear();
        emit formChanged();
        // The form is already empty at this point, so a failing refresh reports an error without
        // offering the stored plan for upload again.
        co_await m_workspace->refresh(true);
        if (action->stale())
            co_return;
        action->succeed();
    } catch (const std::exception &failure) {
        action->fail(failure);
    }
}

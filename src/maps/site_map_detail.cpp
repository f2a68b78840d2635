/*
 * Holds what the screen of one plan shows: its areas and handovers, taken from the workspace's
 * records, and its file, loaded once per plan id. A new map or workspace leads to recompute, which
 * rebuilds the lists at once, and to startLoad, which fetches and reads the file through
 * coroutines. Later record changes run recompute alone. Each coroutine takes a guard before its
 * first wait and asks it afterwards before touching the screen, since the screen may have moved on
 * meanwhile. Failures end as the screen's error text.
 */
#include "site_map_detail.h"

#include "plan_features.h"
#include "foundation/model/dates.h"
#include "foundation/model/display_text.h"
#include "foundation/model/export_files.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/transport/api_client.h"
#include "foundation/transport/query.h"
#include "workspace/workspace.h"

SiteMapDetailController::SiteMapDetailController(QObject *parent)
    : WorkspaceScreen(parent)
    , m_areasHolder(new JsonArrayHolder(this))
    , m_areaRows(new RowModel({"rowId", "title", "status", "when", "nextNotes", "constraints"}, this))
    , m_handovers(new RowModel({"rowId", "heading", "area", "status", "completed", "next", "constraints"}, this))
{
}

SiteMapDetailController::~SiteMapDetailController()
{
    // An exported file is not kept beyond the screen that made it.
    removeExport();
}

void SiteMapDetailController::followWorkspace(Workspace *workspace)
{
    if (workspace) {
        connect(workspace, &Workspace::recordsChanged, this, &SiteMapDetailController::recompute);
        connect(workspace, &Workspace::onlineChanged, this, &SiteMapDetailController::recompute);
        // Downloading changes no row, and downloading() asks the workspace directly, so the signal
        // is passed on without a recompute.
        connect(workspace, &Workspace::downloadingChanged, this, &SiteMapDetailController::listsChanged);
        connect(workspace, &Workspace::userChanged, this, &SiteMapDetailController::recompute);
    }
}

void SiteMapDetailController::refreshFromWorkspace()
{
    recompute();
    startLoad();
}

void SiteMapDetailController::setMap(const QJsonObject &map)
{
    // Setting an equal record again must not rebuild the lists or start a load.
    if (m_map == map)
        return;
    m_map = map;
    emit mapChanged();
    recompute();
    startLoad();
}

QString SiteMapDetailController::title() const
{
    return recordTitle(m_map);
}

QString SiteMapDetailController::caption() const
{
    return isImagePlan(m_map) ? QStringLiteral("Image plan · pixel coordinates") : QStringLiteral("Geographic plan · WGS84");
}

bool SiteMapDetailController::exportable() const
{
    // Narrower than the caption, which calls every plan that is not an image geographic: only a
    // source type of "geojson" can be exported.
    return fieldText(m_map, QStringLiteral("source_type")) == QLatin1String("geojson");
}

bool SiteMapDetailController::online() const
{
    return m_workspace && m_workspace->online();
}

bool SiteMapDetailController::downloading() const
{
    return m_workspace && m_workspace->downloading();
}

bool SiteMapDetailController::canWrite() const
{
    return m_workspace && m_workspace->canWrite();
}

QVariantMap SiteMapDetailController::areaAt(int row) const
{
    // The row number from the area list fits m_areas because recompute fills both in the same
    // order. A row outside the list gives an empty map.
    return row >= 0 && row < m_areas.size() ? m_areas[row].toObject().toVariantMap() : QVariantMap();
}

void SiteMapDetailController::recompute()
{
    const QString planID = fieldText(m_map, QStringLiteral("id"));
    QJsonArray areas;
    QList<QVariantMap> areaRows;
    QList<QVariantMap> handovers;
    // No plan yet (the screen is being made): no areas or handovers are its own.
    if (m_workspace && !planID.isEmpty()) {
        for (const Record &area : m_workspace->records(QStringLiteral("map_areas"), false)) {
            // Areas of other plans and areas with a non-zero "retired" are left out of both the
            // drawing and the list.
            if (fieldText(area, QStringLiteral("map_id")) != planID || fieldNumber(area, QStringLiteral("retired")) != 0)
                continue;
            // Both lists must grow together, or areaAt would answer with a different area than the
            // row shows.
            areas.append(area);
            areaRows.append({
                {QStringLiteral("rowId"), recordID(area)},
                {QStringLiteral("title"), recordTitle(area)},
                {QStringLiteral("status"), fieldText(area, QStringLiteral("status"))},
                {QStringLiteral("when"), displayDate(fieldText(area, QStringLiteral("work_date"))) + QStringLiteral(" · ")
                                             + fieldText(area, QStringLiteral("crew"))},
                {QStringLiteral("nextNotes"), fieldText(area, QStringLiteral("next_notes"))},
                {QStringLiteral("constraints"), fieldText(area, QStringLiteral("constraints_notes")).isEmpty()
                                                    ? QString()
                                                    : QStringLiteral("Constraints: ") + fieldText(area, QStringLiteral("constraints_notes"))},
            });
        }
        for (const Record &handover : m_workspace->records(QStringLiteral("map_handovers"), false)) {
            if (fieldText(handover, QStringLiteral("map_id")) != planID)
                continue;
            // The handover keeps the area's later state as JSON text. Text that is no object gives
            // an empty record, so the row still appears, with its heading but without those
            // details.
            const Record after = jsonObject(fieldText(handover, QStringLiteral("after_json")));
            handovers.append({
                {QStringLiteral("rowId"), recordID(handover)},
                {QStringLiteral("heading"), joinShown({fieldText(handover, QStringLiteral("actor_name")),
                                                       fieldText(handover, QStringLiteral("created_at"))})},
                {QStringLiteral("area"), fieldText(after, QStringLiteral("name"))},
                {QStringLiteral("status"), fieldText(after, QStringLiteral("status"))},
                {QStringLiteral("completed"), fieldText(after, QStringLiteral("completed_notes"))},
                {QStringLiteral("next"), fieldText(after, QStringLiteral("next_notes"))},
                {QStringLiteral("constraints"), fieldText(after, QStringLiteral("constraints_notes"))},
            });
        }
    }
    // Changed areas come in a new holder, so that QML sees a new value.
    QPointer<JsonArrayHolder> previous;
    // Equal areas keep the present holder, so a change elsewhere in the records does not hand QML
    // a new object to draw.
    if (areas != m_areas) {
        previous = m_areasHolder;
        m_areasHolder = new JsonArrayHolder(this);
        m_areasHolder->array = areas;
    }
    // Set before the row models reset, so that areaAt already answers for the new rows when views
    // react.
    m_areas = areas;
    m_areaRows->setRows(areaRows);
    m_handovers->setRows(handovers);
    emit listsChanged();
    // The old holder must outlive listsChanged, because QML may refer to it until it has read the
    // new one. deleteLater puts the deletion off until control returns to the event loop.
    if (previous)
        previous->deleteLater();
}

void SiteMapDetailController::startLoad()
{
    const QString planID = fieldText(m_map, QStringLiteral("id"));
    // A changed record with the same id updates the lists through recompute but does not fetch the
    // file again.
    if (!m_workspace || m_map.isEmpty() || planID == m_loadedID)
        return;
    // Noted before the load begins, so another call during the wait does not start a second load
    // of the same plan.
    m_loadedID = planID;
    loadPlan();
}

QCoro::Task<void> SiteMapDetailController::loadPlan()
{
    if (!m_workspace || !m_workspace->user())
        co_return;
    // Copied before the waits, to be compared afterwards with the company of whoever is signed in
    // by then.
    const QString company = m_workspace->user()->company_id;
    ScreenGuard guard = this->guard();
    QByteArray bytes;
    try {
        bytes = co_await m_workspace->openSitePlan(fieldText(m_map, QStringLiteral("id")));
    } catch (const std::exception &failure) {
        if (!guard.stale())
            setError(errorText(failure));
        co_return;
    }
    if (guard.stale())
        co_return;
    // The record and bytes are passed by value, so the reader works on its own copies while this
    // screen goes on.
    const PlanContent content = co_await readPlanContent(m_map, bytes);
    // A file fetched for one company must not appear after a switch to another, or after the user
    // has gone. The guard is asked first, so a stale screen's members are not read.
    if (guard.stale() || !m_workspace || !m_workspace->user() || m_workspace->user()->company_id != company)
        co_return;
    if (isImagePlan(m_map)) {
        m_image = content.image;
        emit planLoaded();
        co_return;
    }
    // On a geographic plan a reading failure is shown as the error, and planLoaded is not emitted.
    if (!content.error.isEmpty()) {
        setError(content.error);
        co_return;
    }
    // This is the whole plan record with its "_source_features" added, the form that
    // plan::drawables reads.
    m_prepared = content.prepared;
    emit planLoaded();
}

QCoro::Task<void> SiteMapDetailController::downloadForOffline()
{
    if (!m_workspace)
        co_return;
    ScreenGuard guard = this->guard();
    try {
        // Downloads by the plan's project, not by the plan alone.
        co_await m_workspace->downloadSite(fieldText(m_map, QStringLiteral("project_id")));
        // Success clears the error an earlier attempt may have left.
        if (!guard.stale())
            setError({});
    } catch (const std::exception &failure) {
        if (!guard.stale())
            setError(errorText(failure));
    }
}

QCoro::Task<void> SiteMapDetailController::exportGeoJSON()
{
    if (!m_workspace || !m_workspace->client())
        co_return;
    ScreenGuard guard = this->guard();
    RequestHeaders headers;
    if (const std::optional<WorkspaceUser> &user = m_workspace->user())
        headers.companyID = user->company_id;
    // The id is encoded so that a character such as "&" in it cannot begin another query
    // parameter.
    const QString path = QStringLiteral("/api/site-maps?id=") + encodeQueryValue(fieldText(m_map, QStringLiteral("id")))
                         + QStringLiteral("&export=geojson");
    try {
        const APIReply reply = co_await m_workspace->client()->send(path, QStringLiteral("GET"), std::nullopt, headers);
        if (guard.stale())
            co_return;
        // The older file goes only once a reply has arrived, so a failed request leaves it in
        // place. It must go before the next line, after which m_exportURL no longer names it.
        removeExport();
        m_exportURL = writeExportFile(reply.body, QStringLiteral("geojson"));
        setError({});
        emit shareChanged();
    } catch (const std::exception &failure) {
        if (!guard.stale())
            setError(errorText(failure));
    }
}

void SiteMapDetailController::removeExport()
{
    // Listeners hear of it only when removeExportFile reports a removal, so calling this with
    // nothing exported is quiet.
    if (removeExportFile(m_exportURL))
        emit shareChanged();
}

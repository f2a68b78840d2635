/*
 * Presents a site's plans in three ways: a card previewing the first plan, a list with each plan's
 * saved state, and a page for one plan with its areas. Each takes its data from the workspace and
 * refreshes in workspaceUpdated, which the project and map setters also call. The card and the
 * page fetch plan bytes only when an identity string changes, and they number each load so that a
 * late reply cannot replace a newer one. Downloads run separately, as actions.
 */
#include "technician/screens/technician_plans.h"

#include "foundation/model/dates.h"
#include "foundation/model/tarvel_error.h"
#include "maps/plan_features.h"
#include "technician/screens/technician_rules.h"
#include "technician/store/technician_workspace.h"

namespace {

QString text(const Record &record, const char *key) { return json::text(record.value(QLatin1String(key))); }

// shortForm alters only the text for a plan that is not saved: list rows pass true, the card and
// the page pass false.
QString savedText(bool saved, bool shortForm)
{
    if (saved)
        return QStringLiteral("Plan saved on this device");
    return shortForm ? QStringLiteral("Not downloaded for offline use") : QStringLiteral("Plan not downloaded for offline use");
}

// The site's plans: none without a workspace.
QList<Record> plansOf(const TechnicianWorkspace *workspace, const QString &project)
{
    return workspace ? workspace->sitePlans(project) : QList<Record>();
}

} // namespace

// ---- Plan card ------------------------------------------------------------------

void TechnicianMapShortcutController::setProject(const QString &project)
{
    if (m_project == project)
        return;
    m_project = project;
    emit projectChanged();
    // Runs before changed is emitted, so when the new site needs another preview, the old bytes
    // are already gone by the time readers look again.
    workspaceUpdated();
    emit changed();
}

bool TechnicianMapShortcutController::hasPlan() const { return !plansOf(workspace(), m_project).isEmpty(); }

QJsonObject TechnicianMapShortcutController::firstPlan() const
{
    const QList<Record> plans = plansOf(workspace(), m_project);
    // An empty record stands in when there are no plans, so the title, id and source type are read
    // from it and first() is never called on an empty list.
    return plans.isEmpty() ? Record() : plans.first();
}

QString TechnicianMapShortcutController::planTitle() const { return recordTitle(firstPlan()); }

bool TechnicianMapShortcutController::opensPlan() const { return plansOf(workspace(), m_project).size() == 1; }

QString TechnicianMapShortcutController::openLine() const
{
    // One plan gives "Open site plan", three give "Choose from 3 site plans". The size test
    // matches opensPlan, so the text and the action agree.
    const qsizetype count = plansOf(workspace(), m_project).size();
    return count == 1 ? QStringLiteral("Open site plan")
                      : QStringLiteral("Choose from ") + QString::number(count) + QStringLiteral(" site plans");
}

QString TechnicianMapShortcutController::savedLine() const
{
    // hasPlan comes first because it is false without a workspace, which keeps the pointer after
    // it from being used when null.
    return savedText(hasPlan() && workspace()->isPlanSaved(firstPlan()), false);
}

bool TechnicianMapShortcutController::geojson() const { return text(firstPlan(), "source_type") == QLatin1String("geojson"); }

QString TechnicianMapShortcutController::previewLine() const
{
    // The error text is the only sign of failure: loadPreview clears it at the start and sets it
    // when a fetch fails.
    return error().isEmpty() ? QStringLiteral("Loading plan preview…") : QStringLiteral("Plan preview unavailable");
}

void TechnicianMapShortcutController::workspaceUpdated()
{
    if (!workspace())
        return;
    // Joins the plan id, the origin and the connection state. For plan 7, going offline turns the
    // ending from "true" to "false", so the preview is loaded again.
    const QString identity = text(firstPlan(), "id") + workspace()->originText()
                             + (workspace()->online() ? QStringLiteral("true") : QStringLiteral("false"));
    // Updates that change none of the three parts stop here and keep the present preview. A failed
    // load is likewise not repeated until one of them changes or the workspace differs in this
    // text.
    if (identity == m_identity)
        return;
    m_identity = identity;
    loadPreview();
}

QCoro::Task<> TechnicianMapShortcutController::loadPreview()
{
    // Raised before the check for plans, so switching to a site without any also outdates a reply
    // still on its way.
    const quint64 load = ++m_load;
    m_bytes.reset();
    setError({});
    const QList<Record> plans = plansOf(workspace(), m_project);
    // A missing workspace also gives an empty list, so the use of workspace() below relies on this
    // return.
    if (plans.isEmpty())
        co_return;
    ScreenGuard screen = guard();
    try {
        const QByteArray bytes = co_await workspace()->openSitePlan(text(plans.first(), "id"));
        if (screen.stale() || load != m_load)
            co_return;
        m_bytes = bytes;
        emit changed();
    } catch (const std::exception &failure) {
        // A cancelled request is not shown as a failure; the cast gives null for other exception
        // types, which go on to the error text.
        if (screen.stale() || load != m_load || dynamic_cast<const CancelledError *>(&failure))
            co_return;
        setError(QStringLiteral("Preview unavailable. Open the plan for details."));
        emit changed();
    }
}

// ---- Plan list -------------------------------------------------------------------

TechnicianSitePlansController::TechnicianSitePlansController(QObject *parent)
    : TechnicianScreen(parent)
    , m_plans(new RowModel({"key", "title", "savedLine", "plan"}, this))
{
    // canDownload depends on busy() but is not told of its changes otherwise, so they are passed
    // on as changed.
    connect(this, &ScreenController::busyChanged, this, &TechnicianScreen::changed);
}

void TechnicianSitePlansController::setProject(const QString &project)
{
    if (m_project == project)
        return;
    m_project = project;
    emit projectChanged();
    workspaceUpdated();
    emit changed();
}

bool TechnicianSitePlansController::canDownload() const
{
    return workspace() && workspace()->canDownload() && !busy();
}

void TechnicianSitePlansController::workspaceUpdated()
{
    QList<QVariantMap> rows;
    // The body may use workspace() unchecked, since plansOf returns no plans without one.
    for (const Record &plan : plansOf(workspace(), m_project))
        rows.append({
            {QStringLiteral("key"), text(plan, "id")},
            {QStringLiteral("title"), recordTitle(plan)},
            {QStringLiteral("savedLine"), savedText(workspace()->isPlanSaved(plan), true)},
            {QStringLiteral("plan"), plan},
        });
    m_plans->setRows(rows);
}

QCoro::Task<> TechnicianSitePlansController::downloadTask()
{
    auto action = beginAction();
    if (!action || !workspace())
        co_return;
    try {
        co_await workspace()->downloadSitePlans(m_project);
        // A stale action ends without reporting success, even though the download itself has
        // returned.
        if (action->stale())
            co_return;
        action->succeed();
    } catch (const std::exception &failure) {
        action->fail(failure);
    }
}

// ---- Plan page -------------------------------------------------------------------

TechnicianMapDetailController::TechnicianMapDetailController(QObject *parent)
    : TechnicianScreen(parent)
    , m_areas(new RowModel({"key", "title", "status", "dateCrew", "next", "constraints", "completed"}, this))
{
    connect(this, &ScreenController::busyChanged, this, &TechnicianScreen::changed);
    // When a fetch fails, load only calls setError, so this link is what announces the failure
    // through changed.
    connect(this, &ScreenController::errorChanged, this, &TechnicianScreen::changed);
}

void TechnicianMapDetailController::setMap(const QJsonObject &map)
{
    // The whole object is compared, so a map with the same id but another title still refreshes
    // the page, while workspaceUpdated decides separately whether its bytes are fetched again.
    if (m_map == map)
        return;
    m_map = map;
    emit mapChanged();
    workspaceUpdated();
    emit changed();
}

QString TechnicianMapDetailController::title() const { return recordTitle(m_map); }

bool TechnicianMapDetailController::inAccess() const
{
    // Checks the map against the site's present plans, so a page left open turns false once its
    // plan is no longer listed, and also without a workspace.
    const QString id = text(m_map, "id");
    for (const Record &plan : plansOf(workspace(), text(m_map, "project_id")))
        if (text(plan, "id") == id)
            return true;
    return false;
}

QString TechnicianMapDetailController::savedLine() const
{
    return savedText(workspace() && workspace()->isPlanSaved(m_map), false);
}

bool TechnicianMapDetailController::geojson() const { return text(m_map, "source_type") == QLatin1String("geojson"); }

bool TechnicianMapDetailController::canDownload() const
{
    return workspace() && workspace()->canDownload() && !busy();
}

void TechnicianMapDetailController::workspaceUpdated()
{
    if (!workspace())
        return;
    QList<QVariantMap> rows;
    // Emptied and refilled in the same loop as the rows, so an index means the same area in both.
    m_areaRecords = {};
    for (const Record &area : technician::planAreas(workspace()->profileValue(), text(m_map, "id"))) {
        m_areaRecords.append(area);
        rows.append({
            {QStringLiteral("key"), text(area, "id")},
            {QStringLiteral("title"), recordTitle(area)},
            {QStringLiteral("status"), text(area, "status")},
            {QStringLiteral("dateCrew"), displayDate(text(area, "work_date")) + QStringLiteral(" · ") + text(area, "crew")},
            {QStringLiteral("next"), text(area, "next_notes")},
            {QStringLiteral("constraints"), text(area, "constraints_notes")},
            {QStringLiteral("completed"), text(area, "completed_notes")},
        });
    }
    m_areas->setRows(rows);
    emit changed();
    const QString identity = text(m_map, "id") + (workspace()->online() ? QStringLiteral("true") : QStringLiteral("false"));
    // An empty map neither loads nor stores its identity, so the first real map still triggers a
    // load. The identity is stored before load starts, so further updates during the fetch do not
    // start it again.
    if (identity != m_identity && !m_map.isEmpty()) {
        m_identity = identity;
        load();
    }
}

QCoro::Task<> TechnicianMapDetailController::load()
{
    const quint64 load = ++m_load;
    // The previous plan's bytes, features and image go at once, so they cannot appear under the
    // new title while the fetch runs or after it fails.
    m_bytes.reset();
    m_prepared = {};
    m_image = {};
    setError({});
    if (!workspace())
        co_return;
    ScreenGuard screen = guard();
    try {
        const QByteArray bytes = co_await workspace()->openSitePlan(text(m_map, "id"));
        if (screen.stale() || load != m_load)
            co_return;
        m_bytes = bytes;
        // One of the two results is filled and the other stays empty from the reset above. Both
        // steps are inside the try, so a standard exception from preparing features becomes the
        // page's error.
        if (isImagePlan(m_map))
            m_image = QImage::fromData(bytes);
        else
            m_prepared = prepareSourceFeatures(m_map, bytes);
        emit changed();
    } catch (const std::exception &failure) {
        if (screen.stale() || load != m_load || dynamic_cast<const CancelledError *>(&failure))
            co_return;
        setError(errorText(failure));
    }
}

QCoro::Task<> TechnicianMapDetailController::downloadTask()
{
    auto action = beginAction();
    if (!action || !workspace())
        co_return;
    try {
        // Asked for by the map's project, not by the id of this one plan.
        co_await workspace()->downloadSitePlans(text(m_map, "project_id"));
        if (action->stale())
            co_return;
        action->succeed();
    } catch (const std::exception &failure) {
        action->fail(failure);
    }
}

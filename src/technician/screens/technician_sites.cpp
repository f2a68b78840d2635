/*
 * Turns the workspace's profile and site detail into what three pages show: a visit, the list of
 * assigned sites and one site. The list and site pages rebuild whole row sets in workspaceUpdated
 * and hand them to their models, while the remaining values are worked out from the profile or the
 * visit each time they are read. The visit and site pages make their own site the working site in
 * appear, and links that need that site stay off until the workspace reports it as selected. New
 * diaries are only built here and returned to the caller.
 */
#include "technician/screens/technician_sites.h"

#include "foundation/model/dates.h"
#include "foundation/model/display_text.h"
#include "technician/screens/technician_rules.h"
#include "technician/store/technician_workspace.h"

namespace {

QString text(const Record &record, const char *key) { return json::text(record.value(QLatin1String(key))); }

// Without a workspace the profile is Undefined, so the readers below can pass it on without
// testing the pointer themselves.
JSONValue profileOf(const TechnicianWorkspace *workspace)
{
    return workspace ? workspace->profileValue() : JSONValue(QJsonValue::Undefined);
}

// Shared by the due work and the site's tasks, so both lists have the same keys as their models
// declare.
QList<QVariantMap> taskRows(const QList<Record> &tasks)
{
    QList<QVariantMap> rows;
    for (const Record &task : tasks)
        rows.append({
            {QStringLiteral("key"), text(task, "id")},
            {QStringLiteral("title"), recordTitle(task)},
            {QStringLiteral("line"), joinShown({text(task, "status"), displayDate(text(task, "due_date"))})},
            {QStringLiteral("notes"), text(task, "notes")},
        });
    return rows;
}

} // namespace

// ---- Visit ------------------------------------------------------------------

void TechnicianVisitController::setVisit(const QJsonObject &visit)
{
    // Setting an equal visit again emits nothing, so the page's bindings are not evaluated for no
    // change.
    if (m_visit == visit)
        return;
    m_visit = visit;
    // Both signals are needed: the visit's texts notify through visitChanged, but siteLinksEnabled
    // notifies through changed and also depends on the visit's site.
    emit visitChanged();
    emit changed();
}

QString TechnicianVisitController::siteID() const { return text(m_visit, "project_id"); }

QString TechnicianVisitController::siteName() const { return technician::visitSiteName(m_visit); }

QString TechnicianVisitController::timeSpan() const
{
    return timeRange(text(m_visit, "start_time"), text(m_visit, "finish_time"));
}

QStringList TechnicianVisitController::lines() const
{
    QStringList lines;
    for (const char *key : {"task_name", "project_address", "notes"})
        if (!text(m_visit, key).isEmpty())
            lines.append(text(m_visit, key));
    return lines;
}

bool TechnicianVisitController::siteLinksEnabled() const
{
    // Compares with the workspace's current choice, so choosing another site elsewhere turns the
    // links off even though this visit is unchanged.
    return workspace() && workspace()->selectedSite() == siteID();
}

void TechnicianVisitController::appear()
{
    if (workspace())
        workspace()->selectSite(siteID());
}

QJsonObject TechnicianVisitController::beginDiary() const
{
    // The record is made from the profile, this visit and today's key at the moment of the call;
    // nothing is kept in the controller.
    return technician::visitDiaryRecord(profileOf(workspace()), m_visit, todayKey());
}

// ---- Site list --------------------------------------------------------------

TechnicianSitesController::TechnicianSitesController(QObject *parent)
    : TechnicianScreen(parent)
    , m_sites(new RowModel({"key", "title", "address", "planLine", "hasPlans", "demo"}, this))
{
}

void TechnicianSitesController::workspaceUpdated()
{
    QList<QVariantMap> rows;
    for (const Record &site : technician::fieldList(profileOf(workspace()), QStringLiteral("sites"))) {
        // One count feeds both the line and the flag, so they cannot disagree: with 0 plans
        // hasPlans is false, with 1 or more it is true.
        const int plans = int(workspace()->sitePlans(text(site, "id")).size());
        rows.append({
            {QStringLiteral("key"), text(site, "id")},
            {QStringLiteral("title"), recordTitle(site)},
            {QStringLiteral("address"), text(site, "address")},
            {QStringLiteral("planLine"), technician::planLine(plans)},
            {QStringLiteral("hasPlans"), plans > 0},
            {QStringLiteral("demo"), fieldNumber(site, QStringLiteral("demo")) == 1},
        });
    }
    m_sites->setRows(rows);
}

// ---- Site overview ------------------------------------------------------------

TechnicianSiteOverviewController::TechnicianSiteOverviewController(QObject *parent)
    : TechnicianScreen(parent)
    , m_alerts(new RowModel({"title", "message"}, this))
    , m_due(new RowModel({"key", "title", "line", "notes"}, this))
    , m_tasks(new RowModel({"key", "title", "line", "notes"}, this))
    , m_diaries(new RowModel({"key", "label", "editable", "diary"}, this))
{
}

void TechnicianSiteOverviewController::setProject(const QString &project)
{
    if (m_project == project)
        return;
    // The order matters: the rows are filtered by m_project, so it is set before they are rebuilt,
    // and changed comes last because alertsTitle and dueTitle count the rebuilt rows.
    m_project = project;
    emit projectChanged();
    workspaceUpdated();
    emit changed();
}

bool TechnicianSiteOverviewController::inAccess() const
{
    return technician::assignedSite(profileOf(workspace()), m_project).has_value();
}

QJsonObject TechnicianSiteOverviewController::site() const
{
    // A site the profile does not list gives an empty record, so the header texts are read from
    // that; inAccess is what tells this case from a listed site with empty fields.
    return technician::assignedSite(profileOf(workspace()), m_project).value_or(Record());
}

QString TechnicianSiteOverviewController::siteText(const char *key) const { return text(site(), key); }

QString TechnicianSiteOverviewController::title() const { return recordTitle(site()); }

bool TechnicianSiteOverviewController::demo() const { return fieldNumber(site(), QStringLiteral("demo")) == 1; }

QUrl TechnicianSiteOverviewController::directions() const
{
    const QString address = text(site(), "address");
    // An empty address gives an empty URL, which hasDirections reports as false.
    return address.isEmpty() ? QUrl() : technician::directionsLink(address);
}

bool TechnicianSiteOverviewController::safetyEnabled() const
{
    return workspace() && workspace()->selectedSite() == m_project;
}

QString TechnicianSiteOverviewController::alertsTitle() const
{
    // Counts the model's rows, not the workspace's alerts, so it reads "Current site alerts · 0"
    // while the loaded detail belongs to another site.
    return QStringLiteral("Current site alerts · ") + QString::number(m_alerts->count());
}

QStringList TechnicianSiteOverviewController::notes() const
{
    QStringList notes;
    for (const char *key : {"description", "scope"})
        if (!text(site(), key).isEmpty())
            notes.append(text(site(), key));
    return notes;
}

QString TechnicianSiteOverviewController::dueTitle() const
{
    return QStringLiteral("Due work · ") + QString::number(m_due->count());
}

void TechnicianSiteOverviewController::appear()
{
    if (workspace())
        workspace()->selectSite(m_project);
}

QJsonObject TechnicianSiteOverviewController::beginDiary() const
{
    return technician::newDiaryRecord(m_project, todayKey());
}

void TechnicianSiteOverviewController::workspaceUpdated()
{
    const JSONValue profile = profileOf(workspace());
    QList<QVariantMap> alerts;
    if (workspace() && workspace()->siteData()) {
        const JSONValue detail = *workspace()->siteData();
        // The loaded detail can be for a different site than this page's, so its alerts are taken
        // only when the ids match. Otherwise the empty list is still set below, which clears
        // alerts left from an earlier site.
        if (json::text(json::lookup(json::lookup(detail, QStringLiteral("site")), QStringLiteral("id"))) == m_project) {
            for (const Record &alert : technician::listOf(json::lookup(detail, QStringLiteral("alerts"))))
                alerts.append({{QStringLiteral("title"), text(alert, "title")}, {QStringLiteral("message"), text(alert, "message")}});
        }
    }
    m_alerts->setRows(alerts);
    // Due work is judged against today's key, while the site's tasks on the next line are picked
    // without a date.
    m_due->setRows(taskRows(technician::dueTasks(profile, m_project, todayKey())));
    m_tasks->setRows(taskRows(technician::siteTasks(profile, m_project)));
    QList<QVariantMap> diaries;
    for (const Record &diary : technician::siteDiaries(profile, m_project)) {
        // Only a JSON true counts; a missing value, the number 1 or the text "true" leaves the
        // diary read-only.
        const bool editable = diary.value(QLatin1String("editable")) == QJsonValue(true);
        const QString date = displayDate(text(diary, "date"));
        // A draft is labelled "Continue draft · " and its date, any other diary by its date and
        // status. The row carries the whole record, so the page can open the diary without looking
        // it up again.
        diaries.append({
            {QStringLiteral("key"), text(diary, "id")},
            {QStringLiteral("label"), editable ? QStringLiteral("Continue draft · ") + date
                                               : joinShown({date, text(diary, "status")})},
            {QStringLiteral("editable"), editable},
            {QStringLiteral("diary"), diary},
        });
    }
    m_diaries->setRows(diaries);
}

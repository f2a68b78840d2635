/*
 * Supplies the data for a site's overview page and for the shortcut to its plans.
 * SiteMapShortcutController sorts the site's plans, takes the first as the one to preview and
 * loads its file in a coroutine, with m_key telling which load is current. SiteOverviewController
 * reads the site record and its related records from the workspace and turns them into row models
 * in recompute(). Its work and resource lists are SiteModuleGroup objects, which rebuildGroups()
 * must create before recompute() can fill them. The free functions give the sort orders and build
 * the directions link.
 */
#include "site_overview.h"

#include "foundation/model/display_text.h"
#include "plan_features.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/transport/query.h"
#include "workspace/field_access.h"
#include "workspace/workspace.h"

#include <QDesktopServices>
#include <QSettings>
#include <algorithm>
#include <cmath>

namespace {

// Used when the caller names no service and the "DirectionsAddress" setting is absent.
const QString defaultDirections = QStringLiteral("https://maps.google.com/");

// The keys the site details never list: shown elsewhere, and commercial.
const QStringList shownElsewhere = {
    QStringLiteral("name"), QStringLiteral("address"), QStringLiteral("description"), QStringLiteral("scope"),
    QStringLiteral("status"), QStringLiteral("estimated_hours"), QStringLiteral("budget_status"),
};
// Left out of the site details for every role. The three budget keys among them can still appear
// in the cost rows, which recompute() builds for administrators and managers.
const QStringList commercialKeys = {
    QStringLiteral("rate"), QStringLiteral("licences"), QStringLiteral("budget"), QStringLiteral("labour_budget"),
    QStringLiteral("material_budget"), QStringLiteral("unit_cost"), QStringLiteral("amount"),
};
// Shown in this order after the budget fields. For other roles recompute() adds these keys to the
// hidden set, so they cannot turn up among the details either.
const QList<std::pair<QString, QString>> costRows = {
    {QStringLiteral("actual_cost"), QStringLiteral("Actual cost · AUD")},
    {QStringLiteral("labour_cost"), QStringLiteral("Labour cost · AUD")},
    {QStringLiteral("material_cost"), QStringLiteral("Material cost · AUD")},
    {QStringLiteral("remaining_budget"), QStringLiteral("Remaining budget · AUD")},
};
// A module gets a group only if the workspace's schema has it, so an entry here may have no list
// on the page.
const QList<std::pair<QString, QString>> workModules = {
    {QStringLiteral("tasks"), QStringLiteral("All tasks")},
    {QStringLiteral("diaries"), QStringLiteral("Site diaries")},
    {QStringLiteral("assignments"), QStringLiteral("Crew schedule")},
    {QStringLiteral("inspections"), QStringLiteral("Quality inspections")},
    {QStringLiteral("defects"), QStringLiteral("Defects & issues")},
};
const QList<std::pair<QString, QString>> resourceModules = {
    {QStringLiteral("equipment"), QStringLiteral("Equipment")},
    {QStringLiteral("materials"), QStringLiteral("Materials")},
    {QStringLiteral("plants"), QStringLiteral("Plant register")},
};

QVariantMap row(const QString &title, const QString &value)
{
    return {{QStringLiteral("title"), title}, {QStringLiteral("value"), value}};
}

} // namespace

// Puts the latest updated_at first and an empty one last. The values are compared as text, which
// matches time order only while they share one format. Equal times fall back to the higher record
// ID, so the first plan, the one previewed, does not depend on the order of the stored records.
bool planOrder(const Record &a, const Record &b)
{
    const QString ua = fieldText(a, QStringLiteral("updated_at")), ub = fieldText(b, QStringLiteral("updated_at"));
    if (ua == ub)
        return recordID(a) > recordID(b);
    return ua > ub;
}

// Earliest due date first, compared as text. An empty date sorts before any other, so tasks
// without one lead the list.
bool dueDateOrder(const Record &a, const Record &b)
{
    return fieldText(a, QStringLiteral("due_date")) < fieldText(b, QStringLiteral("due_date"));
}

QUrl directionsURL(const QString &address, const QString &service)
{
    if (address.isEmpty())
        return {};
    QUrl url(service.isEmpty() ? QSettings().value(QStringLiteral("DirectionsAddress"), defaultDirections).toString()
                               : service);
    // Anything but an https URL with a host gives an empty URL, which openDirections() takes as
    // nothing to open.
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return {};
    // The path, fragment and query of the configured service are replaced, so a setting with its
    // own path or query still leads to the plain "/?daddr=" form.
    url.setPath(QStringLiteral("/"));
    url.setFragment({});
    // The address is encoded beforehand, so that an "&" or "#" in it cannot end the value.
    // StrictMode makes QUrl take the text as already encoded instead of correcting it.
    url.setQuery(QStringLiteral("daddr=") + encodeQueryValue(address), QUrl::StrictMode);
    return url;
}

// --- SiteMapShortcutController ---------------------------------------------

SiteMapShortcutController::SiteMapShortcutController(QObject *parent)
    : WorkspaceScreen(parent)
{
}

void SiteMapShortcutController::followWorkspace(Workspace *workspace)
{
    refreshOn(workspace, {&Workspace::recordsChanged, &Workspace::userChanged, &Workspace::onlineChanged,
                          &Workspace::offlineSitesChanged, &Workspace::offlineNowChanged});
}

void SiteMapShortcutController::refreshFromWorkspace()
{
    recompute();
}

void SiteMapShortcutController::setProject(const QString &project)
{
    if (m_project == project)
        return;
    m_project = project;
    emit projectChanged();
    recompute();
}

QList<Record> SiteMapShortcutController::maps() const
{
    if (!m_workspace)
        return {};
    QList<Record> plans
        = m_workspace->recordsWhere(QStringLiteral("site_maps"), false, QStringLiteral("project_id"), m_project);
    // The first plan after sorting is the one that planTitle(), saved() and the preview use.
    std::stable_sort(plans.begin(), plans.end(), planOrder);
    return plans;
}

QString SiteMapShortcutController::planTitle() const
{
    return m_maps.isEmpty() ? QString() : recordTitle(m_maps.first());
}

QString SiteMapShortcutController::callToAction() const
{
    // One plan is opened directly; with three the text reads "Choose from 3 site plans".
    return count() == 1 ? QStringLiteral("Open site plan")
                        : QStringLiteral("Choose from ") + QString::number(count()) + QStringLiteral(" site plans");
}

bool SiteMapShortcutController::saved() const
{
    if (m_maps.isEmpty() || !m_workspace)
        return false;
    // Only the first plan is looked for. It counts as saved when one offline site has this
    // project's ID, is usable at the present time and lists the plan.
    const QString planID = fieldText(m_maps.first(), QStringLiteral("id"));
    const QDateTime now = m_workspace->now();
    for (const OfflineSite &site : m_workspace->offlineSites())
        if (site.id() == m_project && site.isUsable(now) && site.mapIDs.contains(planID))
            return true;
    return false;
}

QString SiteMapShortcutController::savedText() const
{
    return saved() ? QStringLiteral("Plan saved on this device") : QStringLiteral("Plan not downloaded for offline use");
}

bool SiteMapShortcutController::needsConnection() const
{
    // value(0) gives an empty record when there are no plans, where first() would not be allowed.
    return saved() && fieldText(m_maps.value(0), QStringLiteral("source_type")) == QLatin1String("geojson");
}

void SiteMapShortcutController::recompute()
{
    m_maps = maps();
    // Announced on every run, as the list or the saved state may differ even when the preview key
    // below stays the same.
    emit changed();
    const QString company = m_workspace && m_workspace->user() ? m_workspace->user()->company_id : QString();
    // The preview is reloaded when the first plan, the company or the connection changes: plan
    // "p7" of company "c1" gives "p7c1true" online and "p7c1false" offline. Other record changes
    // keep the loaded image.
    const QString key = fieldText(m_maps.value(0), QStringLiteral("id")) + company
                        + (m_workspace && m_workspace->online() ? QStringLiteral("true") : QStringLiteral("false"));
    if (key == m_key && !m_key.isNull())
        return;
    // Must be set before the load starts, because loadPreview() compares m_key with its own key
    // after each wait and gives up when they differ.
    m_key = key;
    loadPreview(key);
}

// The key is taken by value so that the coroutine keeps its own copy while m_key moves on to a
// newer load.
QCoro::Task<void> SiteMapShortcutController::loadPreview(QString key)
{
    // The old preview is cleared before anything is awaited, so the previous plan's picture is not
    // shown under the new one.
    m_bytes.reset();
    m_image = {};
    m_prepared = {};
    setError({});
    emit previewChanged();
    if (m_maps.isEmpty() || !m_workspace)
        co_return;
    const Record plan = m_maps.first();
    const std::optional<QString> company = m_workspace->user() ? std::optional(m_workspace->user()->company_id) : std::nullopt;
    // The controller or the workspace may be destroyed while the coroutine waits. The guarded
    // pointers turn null then, and self has to be tested before any member is touched.
    QPointer<SiteMapShortcutController> self(this);
    QPointer<Workspace> workspace(m_workspace);
    try {
        const QByteArray bytes = co_await m_workspace->openSitePlan(fieldText(plan, QStringLiteral("id")));
        if (!self || !workspace || self->m_key != key)
            co_return;
        // A file that is neither a picture nor a JSON document leaves the preview box empty.
        PlanContent content = co_await readPlanContent(plan, bytes);
        // Reading the content is a second wait, so the same test is needed again.
        if (!self || !workspace || self->m_key != key)
            co_return;
        // Catches a change of company that recompute() has not yet put into m_key, so that one
        // company's plan is not shown to another.
        if ((workspace->user() ? std::optional(workspace->user()->company_id) : std::nullopt) != company)
            co_return;
        m_bytes = bytes;
        m_image = std::move(content.image);
        m_prepared = std::move(content.prepared);
        emit previewChanged();
    } catch (const CancelledError &) {
    } catch (const std::exception &) {
        // A late failure of an older load must not put its error over the newer preview.
        if (!self || self->m_key != key)
            co_return;
        setError(QStringLiteral("Preview unavailable. Open the plan for details."));
        emit previewChanged();
    }
}

// --- SiteModuleGroup ----------------------------------------------------------

SiteModuleGroup::SiteModuleGroup(QString module, QString label, QObject *parent)
    : QObject(parent)
    , module(std::move(module))
    , label(std::move(label))
    , m_records(new RowModel({"rowId", "record"}, this))
{
}

void SiteModuleGroup::set(const QList<QVariantMap> &rows, bool canAdd, const QString &addLabel)
{
    // The rows and both add values are set before the single changed signal, so a listener sees
    // them in step.
    m_records->setRows(rows);
    m_canAdd = canAdd;
    m_addLabel = addLabel;
    emit changed();
}

// --- SiteOverviewController ---------------------------------------------------

SiteOverviewController::SiteOverviewController(QObject *parent)
    : WorkspaceScreen(parent)
    , m_alerts(new RowModel({"rowId", "title", "message"}, this))
    , m_dueTasks(new RowModel({"rowId", "record"}, this))
    , m_details(new RowModel({"title", "value"}, this))
    , m_costs(new RowModel({"title", "value"}, this))
    , m_audit(new RowModel({"rowId", "title", "value"}, this))
{
}

void SiteOverviewController::followWorkspace(Workspace *workspace)
{
    // These signals run recompute() alone, so data changes refill the existing groups instead of
    // deleting and making them anew.
    if (workspace) {
        for (auto signal : {&Workspace::recordsChanged, &Workspace::userChanged, &Workspace::onlineChanged,
                            &Workspace::selectedProjectChanged, &Workspace::offlineNowChanged})
            connect(workspace, signal, this, &SiteOverviewController::recompute);
    }
}

void SiteOverviewController::refreshFromWorkspace()
{
    // The groups come first: new ones are empty until recompute() gives them their rows.
    rebuildGroups();
    recompute();
}

void SiteOverviewController::setSiteId(const QString &id)
{
    if (m_siteId == id)
        return;
    m_siteId = id;
    emit siteIdChanged();
    recompute();
}

bool SiteOverviewController::canWrite() const
{
    return m_workspace && m_workspace->canWrite();
}

QString SiteOverviewController::todayButton() const
{
    return m_workspace && m_workspace->selectedProject() == m_siteId ? QStringLiteral("Working site for Today")
                                                                     : QStringLiteral("Use this site on Today");
}

QString SiteOverviewController::alertsHeading() const
{
    return QStringLiteral("Current site alerts · ") + QString::number(m_alerts->count());
}

bool SiteOverviewController::alertsMayBeStale() const
{
    return m_workspace && !m_workspace->online();
}

QString SiteOverviewController::completion() const
{
    return percentText(m_row, QStringLiteral("progress"));
}

bool SiteOverviewController::costsShown() const
{
    // Also decides, in recompute(), whether restricted fields and the audit entries are shown.
    return m_workspace && isAdminOrManager(*m_workspace);
}

bool SiteOverviewController::budgetConfigured() const
{
    // Only the exact text "Not configured" counts as no budget; any other status, an empty one
    // included, counts as configured.
    return fieldText(m_row, QStringLiteral("budget_status")) != QLatin1String("Not configured");
}

QList<Record> SiteOverviewController::siteRecords(const QString &module) const
{
    // No site yet (the page is being made): no records are its own.
    if (!m_workspace || m_siteId.isEmpty())
        return {};
    return m_workspace->recordsWhere(module, false, QStringLiteral("project_id"), m_siteId);
}

QList<Record> SiteOverviewController::dueTaskRecords() const
{
    return dueAmong(siteRecords(QStringLiteral("tasks")));
}

QList<Record> SiteOverviewController::dueAmong(const QList<Record> &tasks) const
{
    // Due means not completed and already startable: a task starting today or without a start date
    // is kept, one starting later is dropped. The due date only sets the order, so overdue tasks
    // stay in the list.
    QList<Record> due;
    const QString today = m_workspace ? m_workspace->today() : QString();
    for (const Record &task : tasks) {
        if (fieldText(task, QStringLiteral("status")) == QLatin1String("Completed"))
            continue;
        const QString start = fieldText(task, QStringLiteral("start_date"));
        if (!start.isEmpty() && start > today)
            continue;
        due.append(task);
    }
    std::stable_sort(due.begin(), due.end(), dueDateOrder);
    return due;
}

void SiteOverviewController::rebuildGroups()
{
    // The parent would free the groups only when the controller itself goes, so each rebuild
    // deletes the old ones here.
    qDeleteAll(m_workGroups);
    qDeleteAll(m_resourceGroups);
    m_workGroups.clear();
    m_resourceGroups.clear();
    if (m_workspace) {
        for (const auto &[module, label] : workModules)
            if (m_workspace->schema().module(module))
                m_workGroups.append(new SiteModuleGroup(module, label, this));
        for (const auto &[module, label] : resourceModules)
            if (m_workspace->schema().module(module))
                m_resourceGroups.append(new SiteModuleGroup(module, label, this));
    }
    emit groupsChanged();
}

void SiteOverviewController::recompute()
{
    // Reset first, so that a missing site leaves an empty record and not the previous site's
    // values.
    m_row = {};
    if (m_workspace && !m_siteId.isEmpty())
        m_row = m_workspace->record(QStringLiteral("projects"), m_siteId).value_or(Record{});

    // An alert is current while its closed_at is empty.
    QList<QVariantMap> alerts;
    for (const Record &alert : siteRecords(QStringLiteral("site_alerts")))
        if (fieldText(alert, QStringLiteral("closed_at")).isEmpty())
            alerts.append({{QStringLiteral("rowId"), recordID(alert)},
                           {QStringLiteral("title"), fieldText(alert, QStringLiteral("title"))},
                           {QStringLiteral("message"), fieldText(alert, QStringLiteral("message"))}});
    m_alerts->setRows(alerts);

    // The rows hold the records as stored (shared, not copied): a row's
    // label reads them only once a group is opened and the row is drawn.
    const auto linkRows = [](const QList<Record> &records) {
        QList<QVariantMap> rows;
        rows.reserve(records.size());
        for (const Record &record : records)
            rows.append({{QStringLiteral("rowId"), recordID(record)}, {QStringLiteral("record"), QVariant::fromValue(record)}});
        return rows;
    };
    // Fetched once and used twice, for the due list and for the "tasks" group below.
    const QList<Record> tasks = siteRecords(QStringLiteral("tasks"));
    const QList<Record> due = dueAmong(tasks);
    // The count covers all due tasks while the list stops at five: with eight due, the count is 8
    // and five rows are shown.
    m_dueCount = int(due.size());
    m_dueTasks->setRows(linkRows(due.mid(0, 5)));

    for (QObject *object : m_workGroups + m_resourceGroups) {
        // The cast holds because rebuildGroups() puts nothing but SiteModuleGroup objects into
        // these lists.
        auto *group = static_cast<SiteModuleGroup *>(object);
        const QList<QVariantMap> rows = linkRows(group->module == QLatin1String("tasks") ? tasks : siteRecords(group->module));
        const std::optional<ModuleSpec> schemaModule = m_workspace->schema().module(group->module);
        // The label is made from the schema's singular name: "Task" gives "Add task".
        group->set(rows, m_workspace->canWriteModule(group->module),
                   QStringLiteral("Add ") + (schemaModule ? schemaModule->singular.toLower() : QString()));
    }

    // Site details: costs and restricted fields only for administrators and managers.
    const bool privileged = costsShown();
    QSet<QString> hidden;
    if (m_workspace && !privileged) {
        hidden = hiddenFieldKeys(*m_workspace, QStringLiteral("projects"));
        for (const auto &[key, label] : costRows)
            hidden.insert(key);
    }
    QList<QVariantMap> details;
    QList<QVariantMap> costs;
    if (m_workspace) {
        if (const std::optional<ModuleSpec> schemaModule = m_workspace->schema().module(QStringLiteral("projects"))) {
            for (const FieldSpec &field : schemaModule->fields) {
                if (shownElsewhere.contains(field.key) || field.isSensitive() || commercialKeys.contains(field.key)
                    || hidden.contains(field.key))
                    continue;
                // Fields without a value get no row, so the details never show a label with
                // nothing beside it.
                if (!m_row.contains(field.key) || fieldText(m_row, field.key).isEmpty())
                    continue;
                QString title = field.label;
                // Matches the capitalised word only: "Project manager" becomes "Site manager".
                title.replace(QLatin1String("Project"), QLatin1String("Site"));
                details.append(row(title, m_workspace->displayValue(field.key, m_row.value(field.key))));
            }
            if (privileged && budgetConfigured()) {
                // These rows follow the schema's field order and use its labels. Unlike the
                // details, a key that is present with an empty value still gets a row.
                for (const FieldSpec &field : schemaModule->fields)
                    if ((field.key == QLatin1String("budget") || field.key == QLatin1String("labour_budget")
                         || field.key == QLatin1String("material_budget"))
                        && m_row.contains(field.key))
                        costs.append(row(field.label, m_workspace->displayValue(field.key, m_row.value(field.key))));
            }
        }
        if (privileged) {
            for (const auto &[key, label] : costRows) {
                // The remaining budget has no meaning without a budget, so it needs a configured
                // one; the actual, labour and material costs are shown either way.
                if (!m_row.contains(key) || (key == QLatin1String("remaining_budget") && !budgetConfigured()))
                    continue;
                costs.append(row(label, m_workspace->displayValue(key, m_row.value(key))));
            }
        }
    }
    // Set outside the workspace check, so that losing the workspace empties both lists.
    m_details->setRows(details);
    m_costs->setRows(costs);

    QList<QVariantMap> audit;
    // Entries are matched by record_id, so only changes to the site's own record are listed, not
    // those to its tasks or plans.
    if (m_workspace && privileged && !m_siteId.isEmpty()) {
        for (const Record &entry :
             m_workspace->recordsWhere(QStringLiteral("audit"), false, QStringLiteral("record_id"), m_siteId))
            audit.append({{QStringLiteral("rowId"), recordID(entry)},
                          {QStringLiteral("title"), joinShown({fieldText(entry, QStringLiteral("action")),
                                                               fieldText(entry, QStringLiteral("user_name"))})},
                          {QStringLiteral("value"), fieldText(entry, QStringLiteral("created_at"))}});
    }
    m_audit->setRows(audit);
    emit changed();
}

void SiteOverviewController::useForToday()
{
    // The selected project belongs to the workspace; its selectedProjectChanged signal runs
    // recompute(), through which the page learns of the new working site.
    if (m_workspace)
        m_workspace->selectSite(m_siteId);
}

void SiteOverviewController::openDirections()
{
    // With no service passed, directionsURL() uses the setting or the default. An empty address
    // gives an empty URL, and nothing is opened.
    const QUrl url = directionsURL(address());
    if (!url.isEmpty())
        QDesktopServices::openUrl(url);
}

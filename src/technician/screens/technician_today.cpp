/*
 * Feeds the day's page and its site picker from the workspace. Each workspace update rebuilds two
 * models, today's visits and the work grouped by site, and every row keeps its source record.
 * Starting a task goes from a row number through startTask to the record in that row, then as one
 * "start_task" command to the workspace. Whether starting is allowed depends on the connection,
 * the offline state and whether an action is already running.
 */
#include "technician/screens/technician_today.h"

#include "foundation/model/dates.h"
#include "foundation/model/display_text.h"
#include "technician/screens/technician_rules.h"
#include "technician/store/technician_workspace.h"

namespace {

QString text(const Record &record, const char *key) { return json::text(record.value(QLatin1String(key))); }

JSONValue profileOf(const TechnicianWorkspace *workspace)
{
    return workspace ? workspace->profileValue() : JSONValue(QJsonValue::Undefined);
}

} // namespace

QVariantList TechnicianSiteChoiceController::choices() const
{
    // The first choice has an empty id, which matches the empty selection returned when there is
    // no workspace. Picking it passes that empty id to selectSite.
    QVariantList choices{QVariantMap{{QStringLiteral("id"), QString()},
                                     {QStringLiteral("title"), QStringLiteral("Choose an assigned site")}}};
    for (const Record &site : technician::fieldList(profileOf(workspace()), QStringLiteral("sites")))
        choices.append(QVariantMap{{QStringLiteral("id"), text(site, "id")}, {QStringLiteral("title"), recordTitle(site)}});
    return choices;
}

QString TechnicianSiteChoiceController::selection() const
{
    return workspace() ? workspace()->selectedSite() : QString();
}

void TechnicianSiteChoiceController::choose(const QString &siteID)
{
    if (workspace())
        workspace()->selectSite(siteID);
}

TechnicianTodayController::TechnicianTodayController(QObject *parent)
    : TechnicianScreen(parent)
    , m_visits(new RowModel({"key", "startTime", "finishTime", "siteName", "taskLine", "spokenName", "visit"}, this))
    , m_work(new RowModel({"key", "name", "dueLine", "notes", "canStart", "section", "firstInSection", "task"}, this))
{
    // startEnabled depends on busy(), so a change of busy must also be announced through changed
    // or the page would keep showing the old state.
    connect(this, &ScreenController::busyChanged, this, &TechnicianScreen::changed);
}

QString TechnicianTodayController::visitsTitle() const
{
    return displayDate(todayKey()) + QStringLiteral(" · All your sites");
}

bool TechnicianTodayController::scheduleNoteShown() const
{
    // The note is hidden only by the exact text "Yes"; "yes" or "No" leaves it shown.
    return json::text(json::lookup(profileOf(workspace()), QStringLiteral("schedule_linked"))) != QLatin1String("Yes");
}

QString TechnicianTodayController::workspaceError() const
{
    // Offline the workspace's message is held back and the text is empty.
    return workspace() && workspace()->online() ? workspace()->message() : QString();
}

bool TechnicianTodayController::startEnabled() const
{
    // Being offline does not block starting by itself: it is enough that the workspace is ready
    // for offline use. A running action blocks it in both cases.
    return workspace() && !busy() && (workspace()->online() || workspace()->isOfflineReady());
}

QString TechnicianTodayController::selectedSite() const
{
    return workspace() ? workspace()->selectedSite() : QString();
}

void TechnicianTodayController::workspaceUpdated()
{
    const JSONValue profile = profileOf(workspace());
    // Read once, so visits, work and due lines all use the same day even if midnight passes during
    // the rebuild.
    const QString today = todayKey();

    QList<QVariantMap> visits;
    for (const Record &visit : technician::todayVisits(profile, today)) {
        const QString task = text(visit, "task_name");
        const QString taskLine = task.isEmpty() ? QStringLiteral("Site visit") : task;
        visits.append({
            {QStringLiteral("key"), text(visit, "id")},
            {QStringLiteral("startTime"), text(visit, "start_time")},
            {QStringLiteral("finishTime"), text(visit, "finish_time")},
            {QStringLiteral("siteName"), technician::visitSiteName(visit)},
            {QStringLiteral("taskLine"), taskLine},
            {QStringLiteral("spokenName"),
             joinShown({text(visit, "start_time"), technician::visitSiteName(visit), taskLine}, QStringLiteral(", "))},
            {QStringLiteral("visit"), visit},
        });
    }
    m_visits->setRows(visits);

    // Rows grouped by site in the order of each site's first task.
    const QList<Record> work = technician::workForToday(profile, today);
    QList<QVariantMap> rows;
    // The work is scanned once per site, which keeps the task order within a section. Tasks 1, 2
    // and 3 at sites A, B and A become rows 1, 3, 2 with firstInSection true, false, true.
    for (const QString &site : technician::workSites(work)) {
        const QString section = technician::workSectionTitle(work, site);
        bool first = true;
        for (const Record &task : work) {
            if (text(task, "project_id") != site)
                continue;
            rows.append({
                {QStringLiteral("key"), text(task, "id")},
                {QStringLiteral("name"), text(task, "name")},
                {QStringLiteral("dueLine"), technician::dueLine(task, today)},
                {QStringLiteral("notes"), text(task, "notes")},
                {QStringLiteral("canStart"), text(task, "status") == QLatin1String("Outstanding")},
                {QStringLiteral("section"), section},
                {QStringLiteral("firstInSection"), first},
                {QStringLiteral("task"), task},
            });
            first = false;
        }
    }
    m_work->setRows(rows);
}

void TechnicianTodayController::startTask(int row)
{
    // The index comes from the page and may no longer fit after the rows were replaced, so one out
    // of range is ignored.
    if (row < 0 || row >= m_work->count())
        return;
    startTaskOf(m_work->rows().at(row).value(QStringLiteral("task")).toJsonObject());
}

// The task is taken by value, so the coroutine has its own copy even if the model's rows are
// rebuilt while it waits.
QCoro::Task<> TechnicianTodayController::startTaskOf(Record task)
{
    // Checked again here because the state may have changed since the page last read it. It also
    // ensures there is a workspace to submit to.
    if (!startEnabled())
        co_return;
    auto action = beginAction();
    if (!action)
        co_return;
    try {
        co_await workspace()->submit(QStringLiteral("start_task"), technician::startTaskRecord(task));
        // The wait may outlast the action; a stale one ends here without being reported as a
        // success.
        if (action->stale())
            co_return;
        action->succeed();
    } catch (const std::exception &failure) {
        action->fail(failure);
    }
}

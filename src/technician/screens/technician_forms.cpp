/*
 * Runs two forms, one for timesheets and one for issues, and lists the records of each kind found
 * in the workspace's profile. Setters drop unchanged or unacceptable values and otherwise store
 * the value and emit formChanged, which makes bound views read the form and submitEnabled again.
 * Submitting hands sendFieldCommand the current permission, the action name, a JSON copy of the
 * form and a callback that clears the free text. The lists are separate from the form:
 * workspaceUpdated rebuilds them from the profile and leaves the fields alone.
 */
#include "technician/screens/technician_forms.h"

#include "foundation/model/dates.h"
#include "foundation/model/display_text.h"
#include "technician/screens/technician_rules.h"
#include "technician/store/technician_workspace.h"

#include <algorithm>
#include <functional>

namespace {

QString text(const Record &record, const char *key) { return json::text(record.value(QLatin1String(key))); }

JSONValue profileOf(const TechnicianWorkspace *workspace)
{
    return workspace ? workspace->profileValue() : JSONValue(QJsonValue::Undefined);
}

// Reads a list at the top level of the profile, such as "tasks", "timesheets" or "issues".
QList<Record> profileList(const TechnicianWorkspace *workspace, const char *key)
{
    return technician::listOf(json::lookup(profileOf(workspace), QLatin1String(key)));
}

// The shape of the choice lists built here: "id" is the value stored in the form, "title" the text
// beside it.
QVariantMap choice(const QString &id, const QString &title)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("title"), title}};
}

// Whether the form may send now: online, or offline with the downloaded work ready.
bool canSend(const TechnicianWorkspace *workspace)
{
    // No workspace means nothing can be sent. online() below answers true in that case, so the
    // button then keeps its "Submit" wording but stays disabled.
    return workspace && (workspace->online() || workspace->isOfflineReady());
}

bool online(const TechnicianWorkspace *workspace) { return !workspace || workspace->online(); }

// Each name is used both to send the command and to ask done() about it. The two uses must agree,
// or submitEnabled would ask about an action that was not sent.
const QString submitTimesheetAction = QStringLiteral("submit_timesheet");
const QString reportIssueAction = QStringLiteral("report_issue");

} // namespace

// ---- Timesheets ---------------------------------------------------------------

TechnicianTimesheetsController::TechnicianTimesheetsController(QObject *parent)
    : TechnicianScreen(parent)
    , m_timesheets(new RowModel({"key", "title", "line"}, this))
{
    // Day and times come from one instant. Two readings around midnight could pair the old day
    // with a start of 00:00. Finish starts out equal to start, for the worker to set.
    const QDateTime now = currentInstant();
    m_day = formatDateKey(now);
    m_start = formatTimeKey(now);
    m_finish = m_start;
    // submitEnabled depends on busy(), done() and the workspace but is announced by formChanged,
    // so those signals are passed on to it. The loop needs both signals to have the same type.
    for (auto signal : {&ScreenController::busyChanged, &ScreenController::doneChanged})
        connect(this, signal, this, &TechnicianTimesheetsController::formChanged);
    connect(this, &TechnicianScreen::changed, this, &TechnicianTimesheetsController::formChanged);
}

void TechnicianTimesheetsController::touch() { emit formChanged(); }

bool TechnicianTimesheetsController::linked() const
{
    return json::text(json::lookup(profileOf(workspace()), QStringLiteral("schedule_linked"))) == QLatin1String("Yes");
}

QVariantList TechnicianTimesheetsController::siteChoices() const { return siteChoiceRows(); }

// Tasks are matched by their "project_id" against the chosen site, so the list changes with
// setSite as well as with the profile. The "No task" entry has the empty id, which is also what
// setSite leaves in m_task.
QVariantList TechnicianTimesheetsController::taskChoices() const
{
    QVariantList choices{choice(QString(), QStringLiteral("No task"))};
    for (const Record &task : profileList(workspace(), "tasks"))
        if (text(task, "project_id") == m_site)
            choices.append(choice(text(task, "id"), text(task, "name")));
    return choices;
}

// The task belongs to the old site and would not be among the new choices. It is cleared before
// the signal, so a listener does not see the new site with the old task.
void TechnicianTimesheetsController::setSite(const QString &site)
{
    if (m_site == site)
        return;
    m_site = site;
    m_task.clear();
    touch();
}

void TechnicianTimesheetsController::setTask(const QString &task)
{
    if (m_task == task)
        return;
    m_task = task;
    touch();
}

// A text that readDateKey cannot read is dropped without a signal, and the earlier day stands.
void TechnicianTimesheetsController::setDay(const QString &day)
{
    if (m_day == day || !readDateKey(day))
        return;
    m_day = day;
    touch();
}

// The second argument makes readDateKey check a time rather than a day. Start and finish are each
// checked alone, not against each other.
void TechnicianTimesheetsController::setStart(const QString &start)
{
    if (m_start == start || !readDateKey(start, true))
        return;
    m_start = start;
    touch();
}

void TechnicianTimesheetsController::setFinish(const QString &finish)
{
    if (m_finish == finish || !readDateKey(finish, true))
        return;
    m_finish = finish;
    touch();
}

// Clamped before the comparison: 900 becomes 720, and if 720 is already stored nothing is emitted.
void TechnicianTimesheetsController::setBreakMinutes(int minutes)
{
    minutes = std::clamp(minutes, 0, 720);
    if (m_breakMinutes == minutes)
        return;
    m_breakMinutes = minutes;
    touch();
}

QString TechnicianTimesheetsController::breakLabel() const
{
    return QStringLiteral("Unpaid break: %1 min").arg(m_breakMinutes);
}

void TechnicianTimesheetsController::setNotes(const QString &notes)
{
    if (m_notes == notes)
        return;
    m_notes = notes;
    touch();
}

QString TechnicianTimesheetsController::submitLabel() const
{
    return online(workspace()) ? QStringLiteral("Submit timesheet") : QStringLiteral("Save timesheet on device");
}

// A site is required; the task, notes and times are not checked here, as the task may be "No task"
// and the setters keep the times readable.
bool TechnicianTimesheetsController::submitEnabled() const
{
    return !busy() && !done(submitTimesheetAction) && !m_site.isEmpty() && canSend(workspace());
}

// The break is sent as a JSON number, the other fields as text. An empty "task_id" stands for "No
// task".
QJsonObject TechnicianTimesheetsController::record() const
{
    return {
        {QStringLiteral("project_id"), m_site},
        {QStringLiteral("task_id"), m_task},
        {QStringLiteral("date"), m_day},
        {QStringLiteral("start_time"), m_start},
        {QStringLiteral("finish_time"), m_finish},
        {QStringLiteral("break_minutes"), m_breakMinutes},
        {QStringLiteral("notes"), m_notes},
    };
}

// The permission and the record are evaluated now, before any waiting, so later edits do not alter
// what is sent. The callback clears only the notes; site, task, day, times and break stay for the
// next entry.
QCoro::Task<> TechnicianTimesheetsController::submitTimesheet()
{
    return sendFieldCommand(submitEnabled(), submitTimesheetAction, record(),
                         [this] { setNotes(QString()); });
}

// The whole list is replaced on each update, so timesheets no longer in the profile disappear from
// the rows.
void TechnicianTimesheetsController::workspaceUpdated()
{
    QList<QVariantMap> rows;
    for (const Record &sheet : profileList(workspace(), "timesheets"))
        rows.append({
            {QStringLiteral("key"), recordID(sheet)},
            {QStringLiteral("title"), joinShown({text(sheet, "project_name"), technician::demoMark(sheet)})},
            {QStringLiteral("line"), joinShown({displayDate(text(sheet, "date")),
                                                timeRange(text(sheet, "start_time"), text(sheet, "finish_time")),
                                                text(sheet, "status")})},
        });
    m_timesheets->setRows(rows);
}

// ---- Issues -------------------------------------------------------------------

TechnicianIssuesController::TechnicianIssuesController(QObject *parent)
    : TechnicianScreen(parent)
    , m_due(formatDateKey(currentInstant()))
    , m_issues(new RowModel({"key", "title", "line", "action"}, this))
{
    for (auto signal : {&ScreenController::busyChanged, &ScreenController::doneChanged})
        connect(this, signal, this, &TechnicianIssuesController::formChanged);
    connect(this, &TechnicianScreen::changed, this, &TechnicianIssuesController::formChanged);
}

void TechnicianIssuesController::touch() { emit formChanged(); }

QVariantList TechnicianIssuesController::siteChoices() const { return siteChoiceRows(); }

// setCategory accepts only these texts. The form's initial category, "Safety observation", is set
// in the header and has to stay in this list, or the form would open on a value missing from its
// choices.
QStringList TechnicianIssuesController::categories()
{
    return {QStringLiteral("Quality defect"), QStringLiteral("Safety observation"), QStringLiteral("Material shortage"),
            QStringLiteral("Operational constraint"), QStringLiteral("Equipment defect")};
}

// The same rule holds for the initial priority, "Normal".
QStringList TechnicianIssuesController::priorities()
{
    return {QStringLiteral("Normal"), QStringLiteral("High"), QStringLiteral("Urgent")};
}

// Id and title are the same text, so the wording shown is also the value that record() sends;
// rewording a category changes the data.
QVariantList TechnicianIssuesController::categoryChoices() const
{
    QVariantList choices;
    for (const QString &category : categories())
        choices.append(choice(category, category));
    return choices;
}

QVariantList TechnicianIssuesController::priorityChoices() const
{
    QVariantList choices;
    for (const QString &priority : priorities())
        choices.append(choice(priority, priority));
    return choices;
}

void TechnicianIssuesController::setSite(const QString &site)
{
    if (m_site == site)
        return;
    m_site = site;
    touch();
}

void TechnicianIssuesController::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    touch();
}

// A text outside the list is ignored, so a binding cannot put an unknown category into the record.
void TechnicianIssuesController::setCategory(const QString &category)
{
    if (m_category == category || !categories().contains(category))
        return;
    m_category = category;
    touch();
}

void TechnicianIssuesController::setPriority(const QString &priority)
{
    if (m_priority == priority || !priorities().contains(priority))
        return;
    m_priority = priority;
    touch();
}

void TechnicianIssuesController::setDue(const QString &due)
{
    if (m_due == due || !readDateKey(due))
        return;
    m_due = due;
    touch();
}

void TechnicianIssuesController::setDetails(const QString &details)
{
    if (m_details == details)
        return;
    m_details = details;
    touch();
}

QString TechnicianIssuesController::submitLabel() const
{
    return online(workspace()) ? QStringLiteral("Submit issue") : QStringLiteral("Save issue on device");
}

// Name and details must hold more than spaces: "   " keeps the button disabled. Trimming is only
// for this test; record() sends the text as typed.
bool TechnicianIssuesController::submitEnabled() const
{
    return !busy() && !done(reportIssueAction) && canSend(workspace()) && !m_site.isEmpty()
           && !m_name.trimmed().isEmpty() && !m_details.trimmed().isEmpty();
}

// The details go out under "action", the same key workspaceUpdated reads back for a listed issue.
QJsonObject TechnicianIssuesController::record() const
{
    return {
        {QStringLiteral("project_id"), m_site},
        {QStringLiteral("name"), m_name},
        {QStringLiteral("category"), m_category},
        {QStringLiteral("priority"), m_priority},
        {QStringLiteral("due_date"), m_due},
        {QStringLiteral("action"), m_details},
    };
}

// The callback empties the two fields that describe this one issue. Site, category, priority and
// due date stay, and with name and details empty submitEnabled is false until both are filled
// again.
QCoro::Task<> TechnicianIssuesController::submitIssue()
{
    return sendFieldCommand(submitEnabled(), reportIssueAction, record(), [this] {
        setName(QString());
        setDetails(QString());
    });
}

// Rebuilds the listed issues only; a report being typed is not touched by a refresh.
void TechnicianIssuesController::workspaceUpdated()
{
    QList<QVariantMap> rows;
    for (const Record &issue : profileList(workspace(), "issues"))
        rows.append({
            {QStringLiteral("key"), recordID(issue)},
            {QStringLiteral("title"), joinShown({text(issue, "name"), technician::demoMark(issue)})},
            {QStringLiteral("line"), joinShown({text(issue, "project_name"), text(issue, "status"), text(issue, "priority")})},
            {QStringLiteral("action"), text(issue, "action")},
        });
    m_issues->setRows(rows);
}

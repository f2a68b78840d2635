/*
 * Keeps one chosen day as a text key and lists the assignments dated on it. Day changes, whether
 * by key, date or step, end in setDay, which stores the key, reloads the list and then announces
 * the day. Workspace changes take a separate path through update, which works out the two flags
 * and leaves the day alone.
 */
#include "crew_calendar_controller.h"

#include "foundation/model/dates.h"
#include "workspace/workspace.h"

namespace {

const QString assignmentsModule = QStringLiteral("assignments");
const QString dateFormat = QStringLiteral("yyyy-MM-dd");

} // namespace

CrewCalendarViewController::CrewCalendarViewController(QObject *parent)
    : WorkspaceScreen(parent)
    , m_dayKey(formatDateKey(currentInstant()))
    , m_visits(new RecordListModel(this))
{
    m_visits->setModule(assignmentsModule);
    m_visits->setScoped(true);
    m_visits->setOrder(RecordListModel::StartTimeAscending);
    // The filter reads m_dayKey each time it runs, so it need not be replaced for another day, but
    // a new key shows only after a reload.
    m_visits->setFilter(
        [this](const StoredRecord &record) { return fieldText(record, QStringLiteral("date")) == m_dayKey; });
}

void CrewCalendarViewController::followWorkspace(Workspace *workspace)
{
    refreshOn(workspace, {&Workspace::recordsChanged, &Workspace::onlineChanged});
    m_visits->setWorkspace(workspace);
}

void CrewCalendarViewController::refreshFromWorkspace()
{
    update();
}

void CrewCalendarViewController::setDayKey(const QString &key)
{
    const QDate date = QDate::fromString(key, dateFormat);
    if (!date.isValid())
        return;
    setDay(date);
}

QDate CrewCalendarViewController::day() const
{
    return QDate::fromString(m_dayKey, dateFormat);
}

void CrewCalendarViewController::setDay(const QDate &day)
{
    if (!day.isValid())
        return;
    const QString key = day.toString(dateFormat);
    if (key == m_dayKey)
        return;
    m_dayKey = key;
    m_visits->reload();
    emit dayChanged();
}

QString CrewCalendarViewController::sectionTitle() const
{
    return QStringLiteral("Planned visits · ") + displayDate(m_dayKey);
}

void CrewCalendarViewController::moveDays(int days)
{
    // setDay drops an invalid date, so a step from or to one changes nothing. With 2024-03-01
    // chosen, -1 gives 2024-02-29.
    setDay(day().addDays(days));
}

EditorDestination CrewCalendarViewController::addVisitDestination() const
{
    EditorDestination destination =
        EditorDestination::newRecord(assignmentsModule, m_workspace ? m_workspace->selectedProject() : QString());
    destination.retained = Record{{QStringLiteral("date"), m_dayKey}};
    return destination;
}

void CrewCalendarViewController::update()
{
    m_showsSitePicker = m_workspace && !m_workspace->records(QStringLiteral("projects"), false).isEmpty();
    // Needs the module in the schema as well as the right to write it; without a workspace both
    // flags are false.
    m_canAddVisit = m_workspace && m_workspace->schema().module(assignmentsModule)
                    && m_workspace->canWriteModule(assignmentsModule);
    emit changed();
}


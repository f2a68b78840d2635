#include "crew_calendar_controller.h"

#include "foundation/model/dates.h"
#include "workspace/workspace.h"

namespace {

const QString assignmentsModule = QStringLiteral("assignments");
const QString dateFormat = QStringLiteral("yyyy-MM-dd");

} // namespace

CrewCalendarViewController::CrewCalendarViewController(QObject *parent)
    : ScreenController(parent)
    , m_dayKey(formatDateKey(currentInstant()))
    , m_visits(new RecordListModel(this))
{
    m_visits->setModule(assignmentsModule);
    m_visits->setScoped(true);
    m_visits->setOrder(RecordListModel::StartTimeAscending);
    m_visits->setFilter([this](const Record &record) { return fieldText(record, QStringLiteral("date")) == m_dayKey; });
}

void CrewCalendarViewController::setWorkspace(Workspace *workspace)
{
    if (m_workspace == workspace)
        return;
    if (m_workspace)
        disconnect(m_workspace, nullptr, this, nullptr);
    m_workspace = workspace;
    followStore(workspace);
    if (workspace) {
        connect(workspace, &Workspace::recordsChanged, this, &CrewCalendarViewController::update);
        connect(workspace, &Workspace::onlineChanged, this, &CrewCalendarViewController::update);
    }
    m_visits->setWorkspace(workspace);
    emit workspaceChanged();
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
    m_canAddVisit = m_workspace && m_workspace->schema().module(assignmentsModule)
                    && m_workspace->canWriteModule(assignmentsModule);
    emit changed();
}

Workspace *CrewCalendarViewController::workspace() const
{
    return m_workspace;
}

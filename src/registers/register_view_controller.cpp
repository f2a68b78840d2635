/*
 * Holds the state of one module's register page. The rows live in a RecordListModel that the
 * controller owns and steers by module, scope, status and search, while update() derives the
 * title, status choices, site picker and add permission from the workspace. A change of the list's
 * count is passed on as changed, so the header text follows the list.
 */
#include "register_view_controller.h"

#include "workspace/workspace.h"

#include <algorithm>

namespace {

const QString projectsModule = QStringLiteral("projects");

} // namespace

RegisterViewController::RegisterViewController(QObject *parent)
    : WorkspaceScreen(parent)
    , m_records(new RecordListModel(this))
{
    m_records->setOrder(RecordListModel::NewestFirst);
    m_records->setPreparesSearch(true);
    connect(m_records, &RecordListModel::countChanged, this, &RegisterViewController::changed);
}

void RegisterViewController::followWorkspace(Workspace *workspace)
{
    refreshOn(workspace, {&Workspace::recordsChanged, &Workspace::onlineChanged});
    m_records->setWorkspace(workspace);
}

void RegisterViewController::refreshFromWorkspace()
{
    update();
}

void RegisterViewController::setEntity(const QString &entity)
{
    if (m_entity == entity)
        return;
    m_entity = entity;
    // The Sites register lists every site; the others follow the chosen site.
    m_records->setScoped(entity != projectsModule);
    m_records->setModule(entity);
    emit entityChanged();
    update();
}

void RegisterViewController::setStatus(const QString &status)
{
    // The list model holds the current status, so there is no second copy to keep in step. The
    // filter affects neither the title nor the status choices, so update() need not run.
    if (status == m_records->status())
        return;
    m_records->setStatus(status);
    emit statusChanged();
    emit changed();
}

void RegisterViewController::setSearch(const QString &search)
{
    if (search == m_records->search())
        return;
    m_records->setSearch(search);
    emit searchChanged();
    emit changed();
}

void RegisterViewController::update()
{
    // With no workspace or an unknown module the page is unavailable and titled "Records", except
    // that the projects module is titled "Sites" regardless.
    const std::optional<ModuleSpec> moduleSpec = m_workspace ? m_workspace->schema().module(m_entity) : std::nullopt;
    m_available = moduleSpec.has_value();
    m_title = m_entity == projectsModule ? QStringLiteral("Sites") : moduleSpec ? moduleSpec->label : QStringLiteral("Records");

    m_statuses.clear();
    m_showsSitePicker = false;
    m_canAdd = false;
    if (m_workspace) {
        // Reads the stored records, not the filtered list, so choosing one status leaves the
        // others on offer. Open, Closed, Open and an empty status give Closed, Open.
        for (const WorkspaceRecord &record : m_workspace->storedRecords(m_entity, true)) {
            const QString status = fieldText(record.record, QStringLiteral("status"));
            if (!status.isEmpty() && !m_statuses.contains(status))
                m_statuses.append(status);
        }
        std::sort(m_statuses.begin(), m_statuses.end());
        // The picker needs at least one site to choose from, and the Sites register itself does
        // without it.
        m_showsSitePicker = m_entity != projectsModule && !m_workspace->storedRecords(projectsModule, false).isEmpty();
        m_canAdd = m_available && m_workspace->canWriteModule(m_entity);
    }
    emit changed();
}

QString RegisterViewController::searchLabel() const
{
    return QStringLiteral("Search ") + m_title.toLower();
}

QString RegisterViewController::headerText() const
{
    return QString::number(m_records->count()) + u' ' + m_title.toLower();
}

QString RegisterViewController::emptyTitle() const
{
    // With a search or status set, records may exist that the filter hides, so the text does not
    // claim there are none yet.
    if (!m_records->search().isEmpty() || !m_records->status().isEmpty())
        return QStringLiteral("No matching records");
    return QStringLiteral("No ") + m_title.toLower() + QStringLiteral(" yet");
}

QString RegisterViewController::symbol() const
{
    return moduleSymbol(m_entity);
}

EditorDestination RegisterViewController::addDestination() const
{
    // The new record is given the selected site, or an empty id without a workspace.
    return EditorDestination::newRecord(m_entity, m_workspace ? m_workspace->selectedProject() : QString());
}


#include "project_scope_picker_controller.h"

#include "workspace/workspace.h"

ProjectScopePickerController::ProjectScopePickerController(QObject *parent)
    : QObject(parent)
    , m_sites(new RecordListModel(this))
{
    m_sites->setModule(QStringLiteral("projects"));
    m_sites->setScoped(false);
}

void ProjectScopePickerController::setWorkspace(Workspace *workspace)
{
    if (m_workspace == workspace)
        return;
    if (m_workspace)
        disconnect(m_workspace, nullptr, this, nullptr);
    m_workspace = workspace;
    if (workspace)
        connect(workspace, &Workspace::recordsChanged, this, &ProjectScopePickerController::changed);
    m_sites->setWorkspace(workspace);
    emit workspaceChanged();
    emit changed();
}

QString ProjectScopePickerController::selectedProject() const
{
    return m_workspace ? m_workspace->selectedProject() : QString();
}

QString ProjectScopePickerController::selectedName() const
{
    const QString selected = selectedProject();
    if (m_workspace && !selected.isEmpty())
        for (const Record &site : m_workspace->records(QStringLiteral("projects"), false))
            if (recordID(site) == selected)
                return recordTitle(site);
    return QStringLiteral("All sites");
}

void ProjectScopePickerController::choose(const QString &id)
{
    if (m_workspace && id != m_workspace->selectedProject())
        m_workspace->selectSite(id);
}

Workspace *ProjectScopePickerController::workspace() const
{
    return m_workspace;
}

/*
 * Presents the workspace's site selection and passes a new choice back to it, keeping nothing of
 * its own but the list model. Changes of the workspace's records come round through
 * refreshFromWorkspace.
 */
#include "project_scope_picker_controller.h"

#include "workspace/workspace.h"

ProjectScopePickerController::ProjectScopePickerController(QObject *parent)
    : WorkspaceScreen(parent)
    , m_sites(new RecordListModel(this))
{
    m_sites->setModule(QStringLiteral("projects"));
    // The list has to keep offering the other sites while one is selected.
    m_sites->setScoped(false);
}

void ProjectScopePickerController::followWorkspace(Workspace *workspace)
{
    refreshOn(workspace, {&Workspace::recordsChanged});
    m_sites->setWorkspace(workspace);
}

void ProjectScopePickerController::refreshFromWorkspace()
{
    // One signal serves both properties, as each read works its value out afresh from the
    // workspace.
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


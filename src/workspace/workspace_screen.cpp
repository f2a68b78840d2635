/*
 * Moves a screen controller from one workspace to another. What the screen follows is connected
 * before workspaceChanged goes out, and the refresh comes last, when those connections are in
 * place.
 */
#include "workspace/workspace_screen.h"

#include "ui/followed_store.h"

WorkspaceScreen::WorkspaceScreen(QObject *parent) : ScreenController(parent) {}

WorkspaceScreen::~WorkspaceScreen() = default;

void WorkspaceScreen::setWorkspace(Workspace *workspace)
{
    if (!takeStore(this, m_workspace, workspace))
        return;
    followWorkspace(workspace);
    emit workspaceChanged();
    refreshFromWorkspace();
}

void WorkspaceScreen::followWorkspace(Workspace *workspace)
{
    refreshOn(workspace, {&Workspace::recordsChanged});
}

void WorkspaceScreen::refreshFromWorkspace() {}

void WorkspaceScreen::refreshOn(Workspace *workspace, std::initializer_list<Signal> changes)
{
    if (!workspace)
        return;
    // The screen is the context object, so the connections end with it.
    for (Signal signal : changes)
        connect(workspace, signal, this, [this] { refreshFromWorkspace(); });
}

#pragma once

#include "ui/screen_controller.h"
#include "workspace/workspace.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <initializer_list>

// The base of the company screens' controllers: the `workspace` property.
// Setting another workspace drops the connections of the one before, follows
// the new one's generation, lets the screen connect what it follows of it
// (followWorkspace), announces the change and refreshes the screen
// (refreshFromWorkspace). A screen writes only what is its own:
//
//   void RegisterViewController::followWorkspace(Workspace *workspace)
//   {
//       refreshOn(workspace, {&Workspace::recordsChanged, &Workspace::onlineChanged});
//       m_records->setWorkspace(workspace);
//   }
//   void RegisterViewController::refreshFromWorkspace() { update(); }
//
// A screen that follows only the records overrides refreshFromWorkspace alone.
class WorkspaceScreen : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The base of the company screens' controllers.")
    Q_PROPERTY(Workspace *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)

public:
    explicit WorkspaceScreen(QObject *parent = nullptr);
    ~WorkspaceScreen() override;

    Workspace *workspace() const { return m_workspace; }
    void setWorkspace(Workspace *workspace);

signals:
    void workspaceChanged();

protected:
    using Signal = void (Workspace::*)();

    // Connects what the screen follows of a new workspace (null when it is
    // taken away) and hands it on to the screen's own models; the workspace
    // before is already disconnected. Runs before workspaceChanged. Unless a
    // screen says otherwise, it refreshes whenever the records change.
    virtual void followWorkspace(Workspace *workspace);
    // Recomputes what the screen shows of its workspace: after each change
    // of workspace and after each workspace signal given to refreshOn.
    virtual void refreshFromWorkspace();
    // Runs refreshFromWorkspace() after each of these signals of the workspace
    // (nothing for a null workspace).
    void refreshOn(Workspace *workspace, std::initializer_list<Signal> changes);

    QPointer<Workspace> m_workspace;
};

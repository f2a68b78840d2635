#pragma once

#include "workspace/workspace_screen.h"
#include "workspace/record_list_model.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class Workspace;
Q_MOC_INCLUDE("workspace/workspace.h")

// The site choice of the site-scoped screens: the selected site's title and
// the sites to choose from. The choice itself is the workspace's.
class ProjectScopePickerController : public WorkspaceScreen {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString selectedProject READ selectedProject NOTIFY changed)
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY changed)
    // Every site, in the workspace's order; "All sites" is not among them.
    Q_PROPERTY(RecordListModel *sites READ sites CONSTANT)

public:
    explicit ProjectScopePickerController(QObject *parent = nullptr);

    QString selectedProject() const;
    // The first listed site whose id is the selected one gives its title;
    // "All sites" when none does.
    QString selectedName() const;
    RecordListModel *sites() const { return m_sites; }

    // Makes the site ("" for all sites) the choice; choosing the current
    // choice changes nothing.
    Q_INVOKABLE void choose(const QString &id);

signals:
    void changed();

private:
    void followWorkspace(Workspace *workspace) override;
    void refreshFromWorkspace() override;
    RecordListModel *m_sites;
};

#pragma once

#include "technician/store/technician_workspace.h"
#include "ui/screen_controller.h"
#include "workspace/pull_refresh.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <functional>
#include <QtQml/qqmlregistration.h>


// The base of the technician screens' controllers: the technician workspace
// they read, followed for its generation, and one `changed` signal whenever
// what the screens derive from it may have changed (profile, site detail,
// working site, connection, packet, sync flags). Derived values are computed
// on each read, never stored.
class TechnicianScreen : public ScreenController {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The base of the technician screens' controllers.")
    Q_PROPERTY(TechnicianWorkspace *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    // The pull-down refresh: the workspace's refresh.
    Q_PROPERTY(PullRefresh *pull READ pull CONSTANT)

public:
    explicit TechnicianScreen(QObject *parent = nullptr);

    TechnicianWorkspace *workspace() const { return m_workspace; }
    void setWorkspace(TechnicianWorkspace *workspace);
    PullRefresh *pull() const { return m_pull; }

    // The choices of a site picker: "Select a site" (the empty id), then one
    // {id, title} per site of the profile's "sites", its title followed by
    // " · Demo" for a demonstration site.
    QVariantList siteChoiceRows() const;
    // Sends one field command through the workspace as this screen's action
    // named by the command: busy while it runs, a failure's sentence in error;
    // `sent` runs once the workspace has sent or queued it, before the
    // command becomes done. The key comes from the command's own ticket, so
    // the same command sent again before its form changes carries the same
    // key. Nothing is sent while not `enabled`.
    // Callers return the task rather than await it, keeping temporaries out
    // of a co_await expression.
    QCoro::Task<> sendFieldCommand(bool enabled, QString action, QJsonObject record,
                                   std::function<void()> sent = {});

signals:
    void workspaceChanged();
    // Anything the screen reads of the workspace may have changed.
    void changed();

protected:
    // Runs after every change of the workspace's state (and once it is set).
    virtual void workspaceUpdated() {}
    // Today's key in the business time zone.
    static QString todayKey();

private:
    void update();
    QCoro::Task<> refreshWorkspace();

    QPointer<TechnicianWorkspace> m_workspace;
    PullRefresh *m_pull;
};

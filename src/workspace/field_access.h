#pragma once

#include "foundation/model/json.h"
#include "foundation/model/workspace_user.h"
#include "foundation/schema/tarvel_schema.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QCoroTask>

class Workspace;
Q_MOC_INCLUDE("workspace/workspace.h")

// Fields whose values only "admin" and "manager" may see: with every schema
// field marked sensitive, these are hidden from the other roles wherever a
// record is shown, searched or edited.
const QStringList &restrictedFieldKeys();

// The figures a record carries on what its work cost ("actual_cost",
// "labour_cost", "material_cost", "remaining_budget", "cost"): like the
// restricted fields, only "admin" and "manager" see them.
const QStringList &costFieldKeys();

// A member is signed in and the member's role is exactly "admin" or "manager".
bool isAdminOrManager(const std::optional<WorkspaceUser> &user);
bool isAdminOrManager(const Workspace &workspace);

// Whether only "admin" and "manager" may see the field: a sensitive schema
// field, or one named by restrictedFieldKeys or costFieldKeys.
bool isManagementField(const FieldSpec &field);

// The keys of the module's records that the signed-in member may not see:
// none for an admin or manager, otherwise restrictedFieldKeys, costFieldKeys
// and the module's sensitive fields. The record page, the register rows and
// the register search all leave these keys out.
QSet<QString> hiddenFieldKeys(const Workspace &workspace, const QString &module);

// The shared pull-to-refresh action: awaits the workspace's forced refresh.
// A failed refresh shows only through the workspace's own state.
QCoro::Task<void> forceRefresh(Workspace &workspace);

// The texts that mark a record saved on the device and not yet confirmed.
inline const QString pendingMarkerText = QStringLiteral("Saved on this device · awaiting server confirmation");
inline const QString checkSyncCentreText = QStringLiteral("Check Sync Centre");

// The pull-to-refresh of a list: run() starts forceRefresh unless one of its
// own runs is under way; running stays true until that refresh has returned.
class ForceRefresh : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(Workspace *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)

public:
    explicit ForceRefresh(QObject *parent = nullptr);

    Workspace *workspace() const;
    void setWorkspace(Workspace *workspace);
    bool running() const { return m_running; }

    Q_INVOKABLE void run();
    // The same, awaitable.
    QCoro::Task<void> refresh();

signals:
    void workspaceChanged();
    void runningChanged();

private:
    void setRunning(bool running);

    QPointer<Workspace> m_workspace;
    bool m_running = false;
};

#pragma once

#include "foundation/model/json.h"
#include "foundation/model/workspace_user.h"
#include "foundation/schema/tarvel_schema.h"
#include "workspace/pull_refresh.h"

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

// The pull-to-refresh of a list: a pull runs forceRefresh on the workspace.
class ForceRefresh : public PullRefresh {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(Workspace *workspace READ workspace WRITE setWorkspace NOTIFY workspaceChanged)

public:
    explicit ForceRefresh(QObject *parent = nullptr);

    Workspace *workspace() const;
    void setWorkspace(Workspace *workspace);

signals:
    void workspaceChanged();

private:
    QCoro::Task<> refreshWorkspace();

    QPointer<Workspace> m_workspace;
};

/*
 * Decides which fields are reserved for admins and managers, by two fixed key lists and the
 * schema's sensitive flag, and offers a forced workspace refresh as a function and as a
 * pull-to-refresh object.
 */
#include "field_access.h"

#include "workspace.h"

const QStringList &restrictedFieldKeys()
{
    static const QStringList keys = {
        QStringLiteral("rate"),         QStringLiteral("licences"),        QStringLiteral("budget"),
        QStringLiteral("labour_budget"), QStringLiteral("material_budget"), QStringLiteral("unit_cost"),
        QStringLiteral("amount"),
    };
    return keys;
}

const QStringList &costFieldKeys()
{
    static const QStringList keys = {
        QStringLiteral("actual_cost"),      QStringLiteral("labour_cost"), QStringLiteral("material_cost"),
        QStringLiteral("remaining_budget"), QStringLiteral("cost"),
    };
    return keys;
}

// With no user the answer is false, so hiddenFieldKeys then hides the fields.
bool isAdminOrManager(const std::optional<WorkspaceUser> &user)
{
    return user && (user->role == QLatin1String("admin") || user->role == QLatin1String("manager"));
}

bool isAdminOrManager(const Workspace &workspace)
{
    return isAdminOrManager(workspace.user());
}

// Uses the same three criteria as hiddenFieldKeys; change both together.
bool isManagementField(const FieldSpec &field)
{
    return field.isSensitive() || restrictedFieldKeys().contains(field.key) || costFieldKeys().contains(field.key);
}

QSet<QString> hiddenFieldKeys(const Workspace &workspace, const QString &module)
{
    if (isAdminOrManager(workspace))
        return {};
    QSet<QString> keys(restrictedFieldKeys().begin(), restrictedFieldKeys().end());
    keys.unite(QSet<QString>(costFieldKeys().begin(), costFieldKeys().end()));
    // For a module the schema does not know, the two fixed lists are still hidden.
    if (const std::optional<ModuleSpec> moduleSpec = workspace.schema().module(module))
        for (const FieldSpec &field : moduleSpec->fields)
            if (field.isSensitive())
                keys.insert(field.key);
    return keys;
}

QCoro::Task<void> forceRefresh(Workspace &workspace)
{
    co_await workspace.refresh(true);
}

// The callback uses m_workspace, which is built after the base, so it may run only once
// construction is over.
ForceRefresh::ForceRefresh(QObject *parent)
    : PullRefresh([this] { return refreshWorkspace(); }, parent)
{
}

void ForceRefresh::setWorkspace(Workspace *workspace)
{
    if (m_workspace == workspace)
        return;
    m_workspace = workspace;
    emit workspaceChanged();
}

QCoro::Task<> ForceRefresh::refreshWorkspace()
{
    // Without a workspace the task finishes with nothing done.
    if (m_workspace)
        co_await forceRefresh(*m_workspace);
}

Workspace *ForceRefresh::workspace() const
{
    return m_workspace;
}

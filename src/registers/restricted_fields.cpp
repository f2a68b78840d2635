/*
 * Works out from the signed-in member's role which record fields stay hidden, joining a fixed key
 * list with the fields that the module's schema marks as sensitive.
 */
#include "restricted_fields.h"

#include "workspace/workspace.h"

const QStringList &restrictedFieldKeys()
{
    static const QStringList keys{
        QStringLiteral("rate"),          QStringLiteral("licences"),        QStringLiteral("budget"),
        QStringLiteral("labour_budget"), QStringLiteral("material_budget"), QStringLiteral("unit_cost"),
        QStringLiteral("amount"),
    };
    return keys;
}

bool isAdminOrManager(const Workspace &workspace)
{
    const std::optional<WorkspaceUser> &user = workspace.user();
    return user && (user->role == QLatin1String("admin") || user->role == QLatin1String("manager"));
}

QSet<QString> hiddenFieldKeys(const Workspace &workspace, const QString &module)
{
    if (isAdminOrManager(workspace))
        return {};
    QSet<QString> keys(restrictedFieldKeys().begin(), restrictedFieldKeys().end());
    // A module the schema does not know adds nothing, but the fixed keys stay hidden. A sensitive
    // field that is also in the fixed list is held once, as this is a set.
    if (const std::optional<ModuleSpec> spec = workspace.schema().module(module))
        for (const FieldSpec &field : spec->fields)
            if (field.isSensitive())
                keys.insert(field.key);
    return keys;
}

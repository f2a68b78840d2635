#include "restricted_fields.h"

const QStringList &restrictedFieldKeys()
{
    static const QStringList keys{
        QStringLiteral("rate"),           QStringLiteral("licences"),  QStringLiteral("budget"),
        QStringLiteral("labour_budget"),  QStringLiteral("material_budget"),
        QStringLiteral("unit_cost"),      QStringLiteral("amount"),
    };
    return keys;
}

bool isAdminOrManager(const std::optional<WorkspaceUser> &user)
{
    return user && (user->role == QLatin1String("admin") || user->role == QLatin1String("manager"));
}

bool fieldReadable(const FieldSpec &field, bool adminOrManager)
{
    return adminOrManager || (!field.isSensitive() && !restrictedFieldKeys().contains(field.key));
}

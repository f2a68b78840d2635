#pragma once

#include "foundation/model/workspace_user.h"
#include "foundation/schema/tarvel_schema.h"

#include <QStringList>
#include <optional>

// Cost and pay fields that only administrators and managers read: "rate",
// "licences", "budget", "labour_budget", "material_budget", "unit_cost",
// "amount". With every field marked sensitive they are hidden from the other
// roles by the record page, the site overview and the record editor.
const QStringList &restrictedFieldKeys();

// A member is signed in and the role is exactly "admin" or "manager".
bool isAdminOrManager(const std::optional<WorkspaceUser> &user);

// Whether a field may be shown to a reader: always to an administrator or
// manager, else only when it is neither sensitive nor restricted.
bool fieldReadable(const FieldSpec &field, bool adminOrManager);

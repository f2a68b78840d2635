#pragma once

#include <QString>
#include <QStringList>

// The vocabulary of company roles as the screens present them.

// The roles that can be assigned, in the order every picker lists them. "owner"
// is not assignable.
const QStringList &companyRoles();

// The display label of a role: "owner" "Owner", "admin" "Administrator",
// "viewer" "Read only" (exact, case-sensitive); any other text with each word's
// first letter in upper case and the rest in lower case.
QString roleLabel(const QString &role);

// One sentence on what the role may do; admins, managers and unknown roles get
// the full-access sentence.
QString roleGuide(const QString &role);

// The text with each white-space separated word's first letter in upper case
// and the rest in lower case ("site MANAGER" "Site Manager"): how a role reads
// where the labels above are not used (member editor, company list, account).
QString capitalizedWords(const QString &text);

// The roles a company member (not a field worker) can be given in the member
// editor, in picker order.
const QStringList &memberRoles();

// Roles whose access is limited to chosen sites: "supervisor" and "viewer".
bool isSiteBoundRole(const QString &role);

// Whether the signed-in role sees the company management tools: exactly
// "admin" or "manager" ("owner" does not pass).
bool managesCompany(const QString &role);

// Who may give which role to whom. A member of role `actor` may give `granted`
// (one of companyRoles) only when it ranks no higher than the actor's own role,
// and may change a member who holds `current` only when that role ranks below
// the actor's; an empty `current` is a new person (an invitation). The ranks:
// "owner" above "admin" above "manager" above every other role; the roles
// below "manager" give nothing. A `current` role outside the vocabulary counts
// as "admin", so only the owner changes it. Nobody changes the owner, a fellow
// member of their own rank, nor their own role.
bool mayAssignRole(const QString &actor, const QString &current, const QString &granted);

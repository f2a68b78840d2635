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

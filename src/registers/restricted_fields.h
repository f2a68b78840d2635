#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

class Workspace;

// Fields whose values only "admin" and "manager" may see: with every schema
// field marked sensitive, these are hidden from the other roles by the record
// page, the site overview and the record editor.
const QStringList &restrictedFieldKeys();

// A member is signed in and the member's role is exactly "admin" or "manager".
bool isAdminOrManager(const Workspace &workspace);

// The keys of the module's records that the signed-in member may not see:
// none for an admin or manager, otherwise restrictedFieldKeys and the module's
// sensitive fields.
QSet<QString> hiddenFieldKeys(const Workspace &workspace, const QString &module);

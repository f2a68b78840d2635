#pragma once

#include <QByteArray>
#include <QString>

// Files of the encrypted stores: folders readable by the user alone (0700),
// files readable by the user alone (0600), every write atomic (a complete new
// file replaces the old one, or the old one stays as it was). Failures throw
// TarvelError with the system's own description.

// Creates the folder and any missing parents, and limits it to the user.
void ensurePrivateFolder(const QString &path);
void writePrivateFile(const QString &path, const QByteArray &bytes);
QByteArray readWholeFile(const QString &path);
// Removes the file; a missing file or any failure is ignored.
void removeFileQuietly(const QString &path);

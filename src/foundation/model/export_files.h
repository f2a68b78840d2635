#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Files handed to the share sheet (reports, documents, plan exports, the support
// summary) are written into one private folder, "TarvelExports", which is emptied
// at start and at sign-out. The folder lives under the user's runtime folder
// (XDG_RUNTIME_DIR) or, without one, the application's cache folder; it is
// created 0700 and refused when it is a symbolic link or belongs to another user.
// Both functions may run on any thread.

// Empty when the system offers neither location.
QString exportFolderPath();

// Writes data atomically to a new file "Pellard-Tarvel-<UUID>.<extension>",
// readable by the user alone, and returns its URL. The extension must be 1 to 16
// ASCII letters or digits. Throws TarvelError with the file system's description
// when the folder or the file cannot be written.
QUrl writeExportFile(const QByteArray &data, const QString &extension);

// Deletes one export file (once the share sheet is done with it) and clears
// its URL; false when the URL was already empty. Never fails.
bool removeExportFile(QUrl &file);

// Deletes the export folder and everything in it; never fails.
void removeExportFiles();

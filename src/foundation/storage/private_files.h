#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <functional>

class QIODevice;
class TarvelError;

// Files of the encrypted stores: folders readable by the user alone (0700),
// files readable by the user alone (0600), every write atomic (a complete new
// file replaces the old one, or the old one stays as it was). Failures throw
// TarvelError with the system's own description.

// Creates the folder and any missing parents, and limits it to the user (the
// folder is made so). Each folder made is synced into its parent, once, so
// that it survives a power cut.
void ensurePrivateFolder(const QString &path);
// Writes the file atomically: a new file, private from its making, gets every
// byte and one sync to the disk before it replaces the old one, then the
// folder is synced so that the replacement survives a power cut. On failure
// the old file stays as it was and the new one goes.
void writePrivateFile(const QString &path, const QByteArray &bytes);
// Removes the new files writePrivateFile left in folder unfinished (its
// process killed while it wrote) for the names owns accepts: the name of the
// file each was to become. A file still being written, by this process or
// another, is left alone, and so is everything when the folder's file system
// keeps no locks. Failures are ignored.
void removeAbandonedTemporaries(const QString &folder, const std::function<bool(QStringView)> &owns);
// Syncs the folder holding path (after a rename into it), or throws failure(reason).
void syncFolderOf(const QString &path, const std::function<TarvelError(const QString &)> &failure);
QByteArray readWholeFile(const QString &path);
// Reads from the open device until its end or until limit + 1 bytes are in
// hand, whichever comes first: a result longer than limit means "too large",
// found without reading a huge file or an endless pipe to its end. A failed
// read ends it early; the device's error() and errorString() tell.
QByteArray readAtMost(QIODevice &device, qint64 limit);
// A file a person chose (a photograph, a logo, a PDF, a CSV, a plan), read
// as readAtMost reads it: up to limit + 1 bytes. Only a regular file is read:
// anything else (a named pipe, a device, a socket, a folder) is refused before
// it is opened, and the open itself never waits (the open of a named pipe
// would wait for a writer), what it opened being checked again, so a file
// swapped for a pipe after the first check is refused too. Throws TarvelError
// "The file “name” couldn’t be opened because it isn’t a regular file.", or
// the system's reason when the file cannot be opened or read.
QByteArray readChosenFile(const QString &path, qint64 limit);
// Removes the file; a missing file or any failure is ignored.
void removeFileQuietly(const QString &path);

/*
 * Writes bytes to uniquely named files in one private folder and deletes them again.
 * writeExportFile checks the extension, prepares the folder and only then saves the data. Writing
 * and clearing both ask exportFolderPath, which works the path out anew on each call, so a changed
 * environment between them would point them at different folders. Writing reports failure by
 * throwing, whereas the two removal functions ignore it.
 */
#include "export_files.h"

#include "tarvel_error.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads errno as it stands, so throw straight after the failing call, or set errno first as the
// ownership check does.
TarvelError fileError(const QString &path)
{
    return TarvelError::message(QStringLiteral("“%1” couldn’t be written: %2.")
                                    .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno))));
}

// Creates the folder (0700) when missing and checks that it is a real folder of
// this user's, readable by nobody else.
void ensurePrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw fileError(info.absolutePath());
    // EEXIST is let through because the checks below decide whether what is already there will do.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw fileError(path);
    struct stat status {};
    // lstat describes a link itself, not its target, so a link to a folder fails the S_ISDIR test.
    if (::lstat(native.constData(), &status) != 0)
        throw fileError(path);
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        errno = EPERM;
        throw fileError(path);
    }
    // A folder left with wider rights is narrowed instead of refused: 0755 & 077 is 055, so chmod
    // sets 0700.
    if ((status.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        throw fileError(path);
}

bool isPlainExtension(const QString &extension)
{
    if (extension.isEmpty() || extension.size() > 16)
        return false;
    // isLetterOrNumber also accepts letters outside ASCII, hence the bound of 127. Dots and
    // slashes fail too, so the extension cannot alter the path.
    for (const QChar c : extension)
        if (c.unicode() > 127 || !c.isLetterOrNumber())
            return false;
    return true;
}

} // namespace

QString exportFolderPath()
{
    // Qt gives no runtime folder when the variable is unset (other than a guess
    // under /tmp) or names a folder that is not private to the user.
    QString base;
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/TarvelExports");
}

QUrl writeExportFile(const QByteArray &data, const QString &extension)
{
    if (!isPlainExtension(extension))
        throw TarvelError::message(QStringLiteral("The file extension “%1” is not allowed.").arg(extension));
    const QString folder = exportFolderPath();
    if (folder.isEmpty())
        throw TarvelError::message(QStringLiteral("There is no folder for exported files."));
    ensurePrivateFolder(folder);
    const QString path = folder + QStringLiteral("/Pellard-Tarvel-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'.' + extension;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file that commit renames into place. The permissions are
    // narrowed before any data goes in, and a throw before the commit leaves no file under the
    // final name.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) // a failed write shows at once
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(data) != data.size() || !file.commit())
        throw TarvelError::message(
            QStringLiteral("“%1” couldn’t be written: %2.").arg(QDir::toNativeSeparators(path), file.errorString()));
    return QUrl::fromLocalFile(path);
}

bool removeExportFile(QUrl &file)
{
    if (file.isEmpty())
        return false;
    QFile::remove(file.toLocalFile());
    file.clear();
    return true;
}

void removeExportFiles()
{
    const QString folder = exportFolderPath();
    if (folder.isEmpty())
        return;
    struct stat status {};
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0)
        return;
    // A link in its place is removed, never followed.
    if (!S_ISDIR(status.st_mode)) {
        QFile::remove(folder);
        return;
    }
    QDir(folder).removeRecursively();
}

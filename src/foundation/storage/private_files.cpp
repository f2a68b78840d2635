#include "private_files.h"

#include "foundation/model/tarvel_error.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <filesystem>
#include <system_error>

namespace {

TarvelError fileError(const QString &path, const char *what, const QString &reason)
{
    return TarvelError::message(
        QStringLiteral("The file “%1” couldn’t be %2. (%3)").arg(QFileInfo(path).fileName(), QLatin1String(what), reason));
}

} // namespace

void ensurePrivateFolder(const QString &path)
{
    namespace fs = std::filesystem;
    const fs::path folder(path.toStdString());
    std::error_code error;
    fs::create_directories(folder, error);
    if (!error)
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
    if (error)
        throw TarvelError::message(QStringLiteral("The folder “%1” couldn’t be created. (%2)")
                                       .arg(QFileInfo(path).fileName(), QString::fromStdString(error.message())));
}

void writePrivateFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw fileError(path, "saved", file.errorString());
    // The temporary file becomes the final one: it is private from the start.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) || file.write(bytes) != bytes.size()
        || !file.commit())
        throw fileError(path, "saved", file.errorString()); // the old file stays; the temporary one goes
}

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw fileError(path, "opened", file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw fileError(path, "read", file.errorString());
    return bytes;
}

void removeFileQuietly(const QString &path)
{
    QFile::remove(path);
}

#include "private_files.h"

#include "foundation/model/tarvel_error.h"

#include <QFile>
#include <QIODevice>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

TarvelError fileError(const QString &path, const char *what, const QString &reason)
{
    return TarvelError::message(
        QStringLiteral("The file “%1” couldn’t be %2. (%3)").arg(QFileInfo(path).fileName(), QLatin1String(what), reason));
}

} // namespace

void writeCompletely(QSaveFile &file, const QByteArray &bytes, const std::function<TarvelError(const QString &)> &failure)
{
    // Unbuffered, every write reaches the system at once, so a full disk or a
    // file size limit is seen here and not only when the file is closed (where
    // QSaveFile would still commit whatever part was written). A short write is
    // retried with the rest, which then reports the system's reason.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            throw failure(reason);
        }
        done += qsizetype(written);
    }
    // The bytes must be on the disk before the new file takes the old one's
    // place (QSaveFile syncs too, but ignores a failure).
    if (::fsync(file.handle()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        file.cancelWriting();
        throw failure(reason);
    }
}

void syncFolderOf(const QString &path, const std::function<TarvelError(const QString &)> &failure)
{
    // A rename is durable only once the folder holding it is synced.
    const QString folder = QFileInfo(path).absolutePath();
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        throw failure(QString::fromLocal8Bit(std::strerror(errno)));
    const int synced = ::fsync(descriptor);
    const int error = errno;
    ::close(descriptor);
    if (synced != 0)
        throw failure(QString::fromLocal8Bit(std::strerror(error)));
}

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
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw fileError(path, "saved", file.errorString());
    // The temporary file becomes the final one: it is private from the start.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw fileError(path, "saved", file.errorString()); // the old file stays; the temporary one goes
    writeCompletely(file, bytes, [&path](const QString &reason) { return fileError(path, "saved", reason); });
    if (!file.commit())
        throw fileError(path, "saved", file.errorString());
    syncFolderOf(path, [&path](const QString &reason) { return fileError(path, "saved", reason); });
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

QByteArray readAtMost(QIODevice &device, qint64 limit)
{
    const qint64 wanted = std::max<qint64>(limit, 0) + 1;
    constexpr qint64 chunk = 64 * 1024;
    QByteArray bytes;
    while (bytes.size() < wanted) {
        const qsizetype before = bytes.size();
        const qint64 step = std::min(chunk, wanted - before);
        bytes.resize(before + step);
        const qint64 got = device.read(bytes.data() + before, step);
        bytes.resize(before + std::max<qint64>(got, 0));
        if (got <= 0)
            break; // the end (of a file, or a closed pipe), or a failure
    }
    return bytes;
}

QByteArray readChosenFile(const QString &path, qint64 limit)
{
    const QByteArray name = QFile::encodeName(path);
    const auto notRegular = [&path] {
        return TarvelError::message(QStringLiteral("The file “%1” couldn’t be opened because it isn’t a regular file.")
                                        .arg(QFileInfo(path).fileName()));
    };
    const auto systemError = [&path](const char *what, int error) {
        return fileError(path, what, QString::fromLocal8Bit(std::strerror(error)));
    };
    struct stat status {};
    if (::stat(name.constData(), &status) != 0)
        throw systemError("opened", errno);
    if (!S_ISREG(status.st_mode))
        throw notRegular();
    const int descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        throw systemError("opened", errno);
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        throw notRegular();
    }
    // A regular file's reads never wait on a writer; the flag goes all the same.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags != -1)
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        throw fileError(path, "opened", file.errorString());
    }
    QByteArray bytes = readAtMost(file, limit);
    if (file.error() != QFileDevice::NoError)
        throw fileError(path, "read", file.errorString());
    return bytes;
}

void removeFileQuietly(const QString &path)
{
    QFile::remove(path);
}

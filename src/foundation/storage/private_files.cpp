#include "private_files.h"

#include "foundation/model/tarvel_error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TarvelError fileError(const QString &path, const char *what, const QString &reason)
{
    return TarvelError::message(
        QStringLiteral("The file “%1” couldn’t be %2. (%3)").arg(QFileInfo(path).fileName(), QLatin1String(what), reason));
}

// The text of errno, as the system gives it.
QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The temporary a new private file is written to: the file's name followed by
// a dot and six letters or digits (what mkostemp makes of "XXXXXX").
constexpr qsizetype temporaryTail = 7;

bool isTemporaryTail(QStringView tail)
{
    const auto letterOrDigit = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    };
    return tail.size() == temporaryTail && tail.front() == u'.' && std::all_of(tail.begin() + 1, tail.end(), letterOrDigit);
}

// Takes the descriptor's exclusive lock, waiting for a shared one to go;
// false when the file system keeps no such locks.
bool lockExclusively(int descriptor)
{
    int locked = 0;
    do
        locked = ::flock(descriptor, LOCK_EX);
    while (locked != 0 && errno == EINTR);
    return locked == 0;
}

} // namespace

void syncFolderOf(const QString &path, const std::function<TarvelError(const QString &)> &failure)
{
    // A rename, or a new entry, is durable only once the folder holding it is synced.
    const QString folder = QFileInfo(path).absolutePath();
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        throw failure(systemReason());
    const int synced = ::fsync(descriptor);
    const int error = errno;
    ::close(descriptor);
    if (synced != 0)
        throw failure(QString::fromLocal8Bit(std::strerror(error)));
}

void ensurePrivateFolder(const QString &path)
{
    const auto failed = [&path](const QString &reason) {
        return TarvelError::message(
            QStringLiteral("The folder “%1” couldn’t be created. (%2)").arg(QFileInfo(path).fileName(), reason));
    };
    // The missing folders, from the outermost in.
    QStringList missing;
    for (QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath()); !QFileInfo::exists(at);
         at = QFileInfo(at).absolutePath()) {
        if (missing.contains(at))
            break; // the root itself
        missing.prepend(at);
    }
    const QByteArray native = QFile::encodeName(path);
    QStringList made;
    for (const QString &folder : std::as_const(missing)) {
        // The folder asked for is private from its making.
        const mode_t mode = folder == missing.last() ? 0700 : 0777;
        if (::mkdir(QFile::encodeName(folder).constData(), mode) == 0)
            made.append(folder);
        else if (errno != EEXIST) // made meanwhile by another thread: that one syncs it
            throw failed(systemReason());
    }
    struct stat status {};
    if (::stat(native.constData(), &status) != 0)
        throw failed(systemReason());
    if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        throw failed(systemReason());
    }
    if ((status.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        throw failed(systemReason());
    // Each new folder's entry synced into its parent, once.
    for (const QString &folder : std::as_const(made))
        syncFolderOf(folder, failed);
}

void writePrivateFile(const QString &path, const QByteArray &bytes)
{
    const auto failed = [&path](const QString &reason) { return fileError(path, "saved", reason); };
    // A new file beside the old one, private from its making (mkostemp gives
    // it 0600), takes the old one's place once every byte is on the disk.
    // The writer holds a lock on it until then: removeAbandonedTemporaries
    // leaves a locked temporary alone, and one it removed before the lock was
    // taken (it has no name left) is made again.
    QByteArray temporary;
    int descriptor = -1;
    for (int attempt = 1;; ++attempt) {
        temporary = QFile::encodeName(path) + ".XXXXXX";
        descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (descriptor < 0)
            throw failed(systemReason());
        struct stat status {};
        const bool removed = lockExclusively(descriptor) && ::fstat(descriptor, &status) == 0 && status.st_nlink == 0;
        if (!removed || attempt == 3)
            break;
        ::close(descriptor);
    }
    const auto abandon = [&](const QString &reason) {
        ::close(descriptor);
        ::unlink(temporary.constData());
        return failed(reason);
    };
    // Every write reaches the system at once, so a full disk or a file size
    // limit is seen here; a short write is retried with the rest, which then
    // reports the system's reason.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(descriptor, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw abandon(written < 0 ? systemReason() : QStringLiteral("Nothing was written"));
        done += qsizetype(written);
    }
    // One sync of the file's bytes (and of its size) before the rename.
    if (::fdatasync(descriptor) != 0)
        throw abandon(systemReason());
    // The lock stays with a second descriptor until the rename: the close of
    // the first still reports what the system could not write.
    const int lock = ::dup(descriptor);
    if (lock < 0)
        throw abandon(systemReason());
    const auto release = qScopeGuard([lock] { ::close(lock); });
    if (::close(descriptor) != 0) {
        const QString reason = systemReason();
        ::unlink(temporary.constData());
        throw failed(reason);
    }
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString reason = systemReason();
        ::unlink(temporary.constData());
        throw failed(reason);
    }
    syncFolderOf(path, failed);
}

void removeAbandonedTemporaries(const QString &folder, const std::function<bool(QStringView)> &owns)
{
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        const QString name = entries.next().section(u'/', -1);
        if (name.size() <= temporaryTail || !isTemporaryTail(QStringView(name).right(temporaryTail))
            || !owns(QStringView(name).chopped(temporaryTail)))
            continue;
        const QByteArray path = QFile::encodeName(folder + u'/' + name);
        const int descriptor = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        // Its writer holds its lock while it lives; a lock that cannot be
        // taken at all leaves the file too.
        struct stat opened {}, named {};
        if (::fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(descriptor, LOCK_SH | LOCK_NB) == 0
            && ::lstat(path.constData(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            ::unlink(path.constData());
        ::close(descriptor);
    }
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

/*
 * Holds one JSON object on disk for a single process at a time. The constructor takes a lock that
 * lasts as long as the object and only then clears leftovers, so reading, moving and writing all
 * happen under that lock. An unusable file shows up as an exception from read, after which
 * setAside can free the name for a fresh write. Failures to lock, move or write carry the file's
 * path; those of read give only the reason.
 */
#include "kept_file.h"

#include "foundation/storage/private_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace standin {

namespace {

std::runtime_error failure(const QString &path, const QString &reason)
{
    return std::runtime_error(("the data kept in " + path + ": " + reason).toStdString());
}

} // namespace

KeptFile::KeptFile(QString path) : m_path(std::move(path))
{
    // A lock beside the file, not on it: each write replaces the file itself.
    // The system lets it go when the service ends, however it ends.
    const QByteArray lockPath = QFile::encodeName(m_path + QStringLiteral(".lock"));
    m_lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lock < 0)
        throw failure(m_path, QString::fromLocal8Bit(std::strerror(errno)));
    if (::flock(m_lock, LOCK_EX | LOCK_NB) != 0) {
        // Saved first because close may overwrite errno. The descriptor is closed by hand since a
        // constructor that throws gets no destructor call.
        const int error = errno;
        ::close(m_lock);
        throw failure(m_path, error == EWOULDBLOCK ? QStringLiteral("another stand-in service is using it")
                                                   : QString::fromLocal8Bit(std::strerror(error)));
    }
    // The new files of writes a kill cut short ("<name>.XXXXXX").
    const QFileInfo file(m_path);
    // This has to follow the lock: the unfinished file of a running service would match as well.
    // The pattern wants exactly six characters after the dot, so ".lock" is not matched.
    QDir folder = file.absoluteDir();
    for (const QString &left : folder.entryList({file.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden))
        folder.remove(left);
}

KeptFile::~KeptFile()
{
    ::close(m_lock);
}

std::optional<QJsonObject> KeptFile::read() const
{
    if (!QFileInfo::exists(m_path))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(readWholeFile(m_path), &error);
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error("JSON " + error.errorString().toStdString() + " at byte " + std::to_string(error.offset));
    if (!document.isObject())
        throw std::runtime_error("no JSON object");
    return document.object();
}

QString KeptFile::setAside() const
{
    const QString base = m_path + QStringLiteral(".unreadable-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString aside = base;
    // QFile::rename does not overwrite, so a taken name fails and the next try adds "-2", then
    // "-3", up to "-100". A missing source ends the loop at once.
    for (int n = 2; !QFile::rename(m_path, aside); ++n) {
        if (!QFileInfo::exists(m_path) || n > 100)
            throw failure(m_path, QStringLiteral("it could not be moved aside"));
        aside = base + QLatin1Char('-') + QString::number(n);
    }
    return aside;
}

void KeptFile::write(const QJsonObject &data) const
{
    try {
        writePrivateFile(m_path, QJsonDocument(data).toJson(QJsonDocument::Compact));
    } catch (const std::exception &error) {
        throw failure(m_path, QString::fromUtf8(error.what()));
    }
}

} // namespace standin

/*
 * Defines fsync and fdatasync so that, while noting is on, the path behind the descriptor is added
 * to a shared list under a mutex; the call then goes to the next definition, found by dlsym. A
 * SyncLog empties the list before it turns noting on.
 */
#include "sync_log.h"

#include <QFile>
#include <QMutex>
#include <atomic>
#include <climits>
#include <dlfcn.h>
#include <unistd.h>

namespace {

std::atomic<bool> noting = false;
QMutex mutex;
QStringList synced;

void note(int descriptor)
{
    if (!noting)
        return;
    char target[PATH_MAX];
    // readlink writes no closing zero, so its length bounds what is decoded; a failed lookup is
    // still noted, as "?".
    const ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), target, sizeof target);
    const QMutexLocker lock(&mutex);
    synced.append(length > 0 ? QFile::decodeName(QByteArray(target, int(length))) : QStringLiteral("?"));
}

using Sync = int (*)(int);

Sync next(const char *name)
{
    return reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int descriptor)
{
    static const Sync real = next("fsync");
    note(descriptor);
    return real(descriptor);
}

extern "C" int fdatasync(int descriptor)
{
    static const Sync real = next("fdatasync");
    note(descriptor);
    return real(descriptor);
}

SyncLog::SyncLog()
{
    take();
    noting = true;
}

SyncLog::~SyncLog()
{
    noting = false;
}

QStringList SyncLog::take()
{
    const QMutexLocker lock(&mutex);
    return std::exchange(synced, {});
}

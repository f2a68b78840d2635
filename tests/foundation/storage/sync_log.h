#pragma once

#include <QStringList>

// Notes every fsync and fdatasync the process makes, by the path of what was
// synced (the test program's own definitions of both stand before the C
// library's and pass each call on to it). Notes from its construction on.
class SyncLog {
public:
    SyncLog();
    ~SyncLog();
    SyncLog(const SyncLog &) = delete;
    SyncLog &operator=(const SyncLog &) = delete;

    // The paths synced since the last take, in order, and forgets them.
    QStringList take();
};

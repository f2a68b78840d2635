#pragma once

#include <QLatin1String>
#include <QString>

// A Qt warning that an object was used from a thread it does not belong to:
// a child made for a parent of another thread, a parent set across threads,
// a timer or socket notifier started or stopped from another thread, an
// object moved by a thread that does not own it, a pixmap used outside the
// GUI thread. Every test fails on one (the handler of test_main.cpp; the
// screen harness passes the messages it records on to it).
inline bool isCrossThreadWarning(const QString &message)
{
    for (const char *sign : {"in a different thread", "owned by a different thread", "from another thread",
                             "is not the object's thread", "outside the GUI thread"})
        if (message.contains(QLatin1String(sign)))
            return true;
    return false;
}

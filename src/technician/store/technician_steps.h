#pragma once

#include "foundation/model/tarvel_error.h"

#include <QDateTime>
#include <QString>
#include <exception>

// Small pieces the technician workspace's operations share.
namespace worker::step {

// The text a failure shows: a TarvelError's description, nothing for a
// cancellation, the message of any other exception.
inline QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return errorText(error);
    } catch (...) {
    }
    return QString();
}

// How many 0.1 s waits a packet edit gives a running sync before refusing
// (10 s; every request of a sync ends within its transfer limits before that
// when the connection hangs).
constexpr int idleAttempts = 100;

// Whether `now` lies in a downloaded window: from 60 s before its receipt up
// to, not including, its end.
inline bool insideWindow(const QDateTime &receivedAt, const QDateTime &expiresAt, const QDateTime &now)
{
    return now >= receivedAt.addSecs(-60) && now < expiresAt;
}

} // namespace worker::step

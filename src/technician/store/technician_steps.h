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

// Whether `now` lies in a downloaded window: from 60 s before its receipt up
// to, not including, its end.
inline bool insideWindow(const QDateTime &receivedAt, const QDateTime &expiresAt, const QDateTime &now)
{
    return now >= receivedAt.addSecs(-60) && now < expiresAt;
}

} // namespace worker::step

#pragma once

#include "foundation/model/json.h"

#include <QList>
#include <QStringList>
#include <optional>

// What taking a diary's crew over from the day's planning would change.
struct DiaryCrewPreview {
    // New attendance rows, each exactly {"employee_id", "start_time",
    // "finish_time", "break_minutes"} copied from its crew entry (null when the
    // entry lacks the key), in crew-entry order.
    QList<Record> additions;
    // Employees with more than one matching entry: a person has to decide.
    QStringList split;
    // Employees of matching entries that the attendance already holds.
    QStringList kept;
    // The number of matching entries.
    qint64 total = 0;

    bool operator==(const DiaryCrewPreview &) const = default;
};

// Compares the crew entries (assignments or timesheets) of one site and date with
// the diary's attendance rows. With a visit, only the entries of that visit match:
// the entry with the visit's id, or, when the visit names a task, any entry with
// the same task, start and finish. Every value is compared as its display text.
DiaryCrewPreview buildCrewPreview(const QList<Record> &entries, const QList<Record> &attendance,
                                  const QString &siteID, const QString &date,
                                  const std::optional<Record> &visit = std::nullopt);

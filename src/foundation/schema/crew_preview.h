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

// The sentences of a crew row refused for its times or its break.
inline const QString crewTimeText = QStringLiteral("Enter start and finish times between 00:00 and 23:59.");
inline const QString crewBreakText = QStringLiteral("Enter unpaid break minutes.");

// Minutes after midnight of a crew time text, the one reading of crew times:
// the pieces between colons (empty pieces dropped) that read as numbers,
// exactly two of them, hours × 60 + minutes; any other text reads as 0
// (such as an empty or missing time). None for two numbers that are not a
// time of a day (hours from 0 to below 24, minutes from 0 to below 60):
// "99:99", "1e5:00", "-1:00".
std::optional<double> crewTimeMinutes(const QString &text);
// The minutes a crew row worked: finish − start − unpaid break (the break as
// fieldNumber reads it). None when a time is outside a day or the break is
// negative: such a row is refused, never counted.
std::optional<double> crewRowMinutes(const Record &row);
// The sum over the rows of max(0, worked minutes ÷ 60); a row that
// crewRowMinutes refuses counts 0, so the sum is always finite.
double crewRowsHours(const QList<Record> &rows);

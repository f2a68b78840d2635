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

// The largest unpaid break of a crew row (a day) and the most hours one work
// activity of a visit can hold. Beyond them a row is refused, never counted:
// every sum of a diary's rows stays finite.
inline constexpr double maximumBreakMinutes = 24 * 60;
inline constexpr double maximumActivityHours = 1000;
inline const QString activityHoursText = QStringLiteral("Enter activity hours from 0 to 1000.");

// Whether the text is written as one decimal number (optional sign, fraction
// and exponent; no surrounding spaces), whatever its size: "1e999" is, "inf",
// "ten" and " 2" are not.
bool isDecimalText(const QString &text);
// A text holding exactly one finite decimal number; none otherwise ("1e999",
// "inf", " 2").
std::optional<double> decimalNumber(const QString &text);
// A number of a diary row as the sums read it: fieldNumber's reading, so 0
// for a value that is no number (null, missing, letters). None for a number
// below 0 or above `maximum`, or a decimal text too large for a double: such
// a row is refused by the checks and counts nothing.
std::optional<double> boundedRowNumber(const Record &row, const QString &key, double maximum);

// Minutes after midnight of a crew time text, the one reading of crew times:
// the pieces between colons (empty pieces dropped) that read as numbers,
// exactly two of them, hours × 60 + minutes; any other text reads as 0
// (such as an empty or missing time). None for two numbers that are not a
// time of a day (hours from 0 to below 24, minutes from 0 to below 60):
// "99:99", "1e5:00", "-1:00".
std::optional<double> crewTimeMinutes(const QString &text);
// The minutes a crew row worked: finish − start − unpaid break (the break
// read by boundedRowNumber up to maximumBreakMinutes). None when a time is
// outside a day or the break is refused: such a row is refused, never counted.
std::optional<double> crewRowMinutes(const Record &row);
// The sum over the rows of max(0, worked minutes ÷ 60); a row that
// crewRowMinutes refuses counts 0, so the sum is always finite.
double crewRowsHours(const QList<Record> &rows);
// The hours of a work activity row: its "hours" read by boundedRowNumber up to
// maximumActivityHours, a text only when it is one finite decimal number
// ("", "ten" and "1e999" are refused). None for a row the checks refuse.
std::optional<double> activityRowHours(const Record &row);
// What typed activity hours are kept as: the number a text of one finite
// decimal number reads as, any other text as typed, so that the checks
// refuse it with activityHoursText rather than count it as 0.
JSONValue typedActivityHours(const QString &text);
// The sum of the activity rows' hours; a refused row counts 0, so the sum is
// always finite and agrees with the checks.
double activityRowsHours(const QList<Record> &rows);

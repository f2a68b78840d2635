#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <optional>

// Business dates and times: the business runs on Western Australian time
// whatever the device's own zone and locale. Wire dates are "yyyy-MM-dd", wire
// times "HH:mm", display dates "d MMM yyyy". All functions may run on any thread.

// The clock behind "now" everywhere dates need it. Tests put a fixed one in place;
// nullptr restores the system clock.
using BusinessClock = QDateTime (*)();
void setBusinessClock(BusinessClock clock);
QDateTime currentInstant();

// "Australia/Perth", created once and shared by the whole process.
const QTimeZone &businessTimeZone();

// Reads a wire date (time false: midnight at the start of that day in the
// business zone) or a wire time (time true: that hour and minute on 1 January 2000
// in the business zone). Nothing when the text does not match.
std::optional<QDateTime> readDateKey(const QString &text, bool time = false);
// As readDateKey, but the current instant stands in for a text that does not match.
QDateTime parseDateKey(const QString &text, bool time = false);

// Writes the instant in the business zone with the en_AU conventions; an invalid
// instant gives an empty text. The pattern letters understood are y (yyyy: four
// digits, yy: two), M (M, MM, MMM: "Jan" … "Dec"), d, dd, H, HH, m, mm, s, ss;
// every other character is copied unchanged.
QString formatDate(const QDateTime &instant, const QString &pattern);
QString formatDateKey(const QDateTime &instant); // "yyyy-MM-dd"
QString formatTimeKey(const QDateTime &instant); // "HH:mm"

// The display form "d MMM yyyy" of a date member: the first ten characters read
// as a wire date; "—" for an empty text and for a text that is not a date.
QString displayDate(const QString &text);

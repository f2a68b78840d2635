#pragma once

#include <QString>
#include <QStringList>

// Texts put together from values for display.

// The separator that runs the parts of a summary line together.
inline const QString dotSeparator = QStringLiteral(" · ");

// The parts run together with the separator, leaving out each empty part (and
// so its separator): {"Main line", "18 Dec 2026", ""} gives
// "Main line · 18 Dec 2026". A part of only spaces counts as empty.
QString joinShown(const QStringList &parts, const QString &separator = dotSeparator);

// A value with the words around it, or "" when the value is empty (or only
// spaces), so that a missing value takes its words with it:
// ("Version ", "3") gives "Version 3", ("", "7.5", " h") gives "7.5 h".
QString phraseShown(const QString &before, const QString &value, const QString &after = {});

// A start and a finish time joined by an en dash ("07:00–15:30"); a missing
// side stays empty ("07:00–"), and with neither time the range is "".
QString timeRange(const QString &start, const QString &finish);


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

// A count with its noun: "1 photo", "0 photos", "3 photos".
QString countText(qsizetype count, const QString &singular, const QString &plural);

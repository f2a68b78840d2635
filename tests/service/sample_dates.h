#pragma once

#include <QDate>
#include <QJsonObject>

namespace standin {

// The sample company's records are dated relative to the day the service
// runs, so the Today screen and the crew calendar always have current work: a
// string value "@today", "@today+N" or "@today-N" (N days) becomes that day as
// "yyyy-MM-dd", and "@today+NTHH:mm:ssZ" that day with the time. Every other
// value stays as it is.
QJsonObject resolveSampleDates(const QJsonObject &data, const QDate &today);

// The current date in Perth, the business's own zone.
QDate sampleToday();

} // namespace standin

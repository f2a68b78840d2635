/*
 * Rebuilds a JSON tree with each relative-day marker replaced by a concrete date, taking the day
 * as a parameter so that one whole tree resolves against the same day.
 */
#include "sample_dates.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTimeZone>

namespace standin {

namespace {

QJsonValue resolve(const QJsonValue &value, const QDate &today)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = resolve(it.value(), today);
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            array.replace(i, resolve(array.at(i), today));
        return array;
    }
    if (!value.isString() || !value.toString().startsWith(QLatin1String("@today")))
        return value;
    static const QRegularExpression pattern(QStringLiteral("^@today(?:([+-]\\d+))?(T.*)?$"));
    const QRegularExpressionMatch match = pattern.match(value.toString());
    // A string such as "@todayish" passes the prefix test but not the whole pattern, and is kept.
    if (!match.hasMatch())
        return value;
    // A missing offset captures as an empty string, which toInt() turns into 0. With today
    // 2024-03-01, "@today-1T07:00:00Z" gives "2024-02-29T07:00:00Z".
    const QDate day = today.addDays(match.captured(1).toInt());
    return day.toString(QStringLiteral("yyyy-MM-dd")) + match.captured(2);
}

} // namespace

QJsonObject resolveSampleDates(const QJsonObject &data, const QDate &today)
{
    return resolve(data, today).toObject();
}

QDate sampleToday()
{
    return QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone("Australia/Perth")).date();
}

} // namespace standin

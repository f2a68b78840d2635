/*
 * Converts between JSON members and typed values, refusing a value of the wrong kind. A required
 * reader fetches its member through one helper that throws on a missing key, then checks the kind
 * and throws the same error, which names the key. An optional reader tests for absence first and
 * otherwise hands over to its required counterpart, so a present value of the wrong kind still
 * throws. The functions share no state and need no order of calls.
 */
#include "stored_json.h"

#include "foundation/model/tarvel_error.h"

#include <QJsonDocument>
#include <cmath>

namespace stored {

namespace {

constexpr qint64 referenceMSecs = 978307200000; // 2001-01-01T00:00:00Z

// QJsonObject answers undefined for a key it lacks. A null member counts as present here: value()
// returns it, while the typed readers refuse it by its kind.
JSONValue member(const Record &object, const QString &key)
{
    const JSONValue found = object.value(key);
    if (found.isUndefined())
        throw wrongValue(key);
    return found;
}

bool absent(const Record &object, const QString &key)
{
    return json::isNull(object.value(key));
}

} // namespace

TarvelError wrongValue(const QString &key)
{
    return TarvelError::message(
        QStringLiteral("The data couldn’t be read because it is missing or has the wrong kind of value for “%1”.").arg(key));
}

// Milliseconds become the fraction: 2001-01-01T00:00:01.500Z gives 1.5, and times before 2001 come
// out negative.
JSONValue timeValue(const QDateTime &time)
{
    return double(time.toMSecsSinceEpoch() - referenceMSecs) / 1000.0;
}

QDateTime timeFromSeconds(double seconds)
{
    // Rounded, not truncated: 1.005 * 1000.0 is slightly below 1005 in a double, and truncation
    // would lose a millisecond.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)) + referenceMSecs, Qt::UTC);
}

QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

QByteArray write(const Record &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

JSONValue value(const Record &object, const QString &key)
{
    return member(object, key);
}

QString text(const Record &object, const QString &key)
{
    const JSONValue found = member(object, key);
    if (!found.isString())
        throw wrongValue(key);
    return found.toString();
}

bool boolean(const Record &object, const QString &key)
{
    const JSONValue found = member(object, key);
    if (!found.isBool())
        throw wrongValue(key);
    return found.toBool();
}

qint64 integer(const Record &object, const QString &key)
{
    // A member that is no number becomes NaN, which the finiteness test below turns into the usual
    // error.
    const double number = member(object, key).toDouble(std::nan(""));
    // The bound is 2^53, up to which a double holds every whole number exactly. 3.0 passes as 3,
    // 2.5 is refused.
    if (!std::isfinite(number) || number != std::trunc(number) || std::fabs(number) > 9007199254740992.0)
        throw wrongValue(key);
    return qint64(number);
}

QDateTime time(const Record &object, const QString &key)
{
    const double seconds = member(object, key).toDouble(std::nan(""));
    // Within about ±3 million years of 2001: the range a QDateTime holds safely.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e14)
        throw wrongValue(key);
    return timeFromSeconds(seconds);
}

Record object(const Record &object, const QString &key)
{
    const JSONValue found = member(object, key);
    if (!found.isObject())
        throw wrongValue(key);
    return found.toObject();
}

QStringList textList(const Record &object, const QString &key)
{
    const JSONValue found = member(object, key);
    if (!found.isArray())
        throw wrongValue(key);
    // One element of the wrong kind refuses the whole list; an empty array gives an empty list.
    QStringList texts;
    for (const JSONValue &element : found.toArray()) {
        if (!element.isString())
            throw wrongValue(key);
        texts.append(element.toString());
    }
    return texts;
}

QList<Record> objectList(const Record &object, const QString &key)
{
    const JSONValue found = member(object, key);
    if (!found.isArray())
        throw wrongValue(key);
    QList<Record> objects;
    for (const JSONValue &element : found.toArray()) {
        if (!element.isObject())
            throw wrongValue(key);
        objects.append(element.toObject());
    }
    return objects;
}

std::optional<QString> optionalText(const Record &object, const QString &key)
{
    if (absent(object, key))
        return std::nullopt;
    return text(object, key);
}

std::optional<bool> optionalBoolean(const Record &object, const QString &key)
{
    if (absent(object, key))
        return std::nullopt;
    return boolean(object, key);
}

std::optional<Record> optionalObject(const Record &object, const QString &key)
{
    if (absent(object, key))
        return std::nullopt;
    // Qualified because the parameter hides the function of the same name.
    return stored::object(object, key);
}

QJsonArray textArray(const QStringList &texts)
{
    return QJsonArray::fromStringList(texts);
}

QJsonArray objectArray(const QList<Record> &objects)
{
    QJsonArray array;
    for (const Record &object : objects)
        array.append(object);
    return array;
}

} // namespace stored

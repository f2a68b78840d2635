#pragma once

#include "foundation/model/json.h"
#include "foundation/model/tarvel_error.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <optional>

// Reading and writing the stored JSON of the encrypted stores. Times are
// written as seconds since 2001-01-01T00:00:00Z and bytes as Base64 text.
// Every required reader throws TarvelError when its key is missing or holds
// the wrong kind of value; an optional one reads a missing or null member as none.
namespace stored {

// The error of a key that is missing or holds the wrong kind of value.
TarvelError wrongValue(const QString &key);

JSONValue timeValue(const QDateTime &time);
QDateTime timeFromSeconds(double secondsSinceReference);
// A time earlier than every real one (the first day of year 1).
QDateTime distantPast();

// The plain writer: compact JSON of the object.
QByteArray write(const Record &object);

JSONValue value(const Record &object, const QString &key);
QString text(const Record &object, const QString &key);
bool boolean(const Record &object, const QString &key);
qint64 integer(const Record &object, const QString &key);
QDateTime time(const Record &object, const QString &key);
Record object(const Record &object, const QString &key);
QStringList textList(const Record &object, const QString &key);
QList<Record> objectList(const Record &object, const QString &key);

std::optional<QString> optionalText(const Record &object, const QString &key);
std::optional<bool> optionalBoolean(const Record &object, const QString &key);
std::optional<Record> optionalObject(const Record &object, const QString &key);

QJsonArray textArray(const QStringList &texts);
QJsonArray objectArray(const QList<Record> &objects);

} // namespace stored

#pragma once

#include <optional>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Every JSON value of the system is a QJsonValue; a record is a JSON object.
// An undefined QJsonValue (a missing member) reads everywhere as null.
using JSONValue = QJsonValue;
using Record = QJsonObject;

namespace json {

// Parses one JSON value of any kind (scalars included). Throws TarvelError with
// the parser's description when the bytes are not JSON.
JSONValue parse(const QByteArray &bytes);
// Parses bytes that must hold a JSON object.
Record parseObject(const QByteArray &bytes);

// The deepest nesting of arrays and objects the writers and walkers here take:
// the same as Qt's JSON reader, so anything read from JSON is within it.
inline constexpr int maximumNesting = 1024;

// Compact JSON with object keys in sorted order (UTF-16 order) and one text per
// number, however the value was built: this is what idempotency keys and
// fingerprints are computed from. Throws TarvelError "The data couldn’t be
// written because it isn’t in the correct format." for a value nested deeper
// than maximumNesting.
QByteArray sorted(const JSONValue &value);
inline QByteArray sorted(const Record &record) { return sorted(JSONValue(record)); }
// Whether JSON can carry the value: every number in it is finite, and it is
// nested no deeper than maximumNesting.
bool encodable(const JSONValue &value);
// sorted() of a value JSON can carry; throws TarvelError "The data couldn’t be
// written because it isn’t in the correct format." for any other.
QByteArray sortedChecked(const JSONValue &value);

// The member under key of an object; null for a missing member or a non-object.
JSONValue lookup(const JSONValue &value, const QString &key);
// Display text: "Yes"/"No", integral numbers without a decimal point, other
// numbers in their shortest round-trip form, strings unchanged, anything else "".
QString text(const JSONValue &value);
// Equality as the data model defines it: numbers compare as doubles (NaN never
// equal), objects regardless of member order. A value nested deeper than
// maximumNesting is equal to nothing, itself included.
bool equal(const JSONValue &a, const JSONValue &b);
bool isNull(const JSONValue &value);
// The number a value holds: a finite number itself, true 1, false 0, a
// numeric text (parseNumberText); none for anything else.
std::optional<double> readableNumber(const JSONValue &value);

} // namespace json

// Record accessors: none of them fails.
QString fieldText(const Record &record, const QString &key);
double fieldNumber(const Record &record, const QString &key);
// The number of a field that holds one (as fieldNumber reads it: true 1,
// false 0, a finite number, a numeric text); none when the field is missing,
// null, or holds something else, such as a word or "1e999": the caller skips
// or refuses it instead of taking 0.
std::optional<double> readableFieldNumber(const Record &record, const QString &key);
// A field's number cut toward zero to a whole number, such as a percentage:
// 0 when the field is missing or null (nothing recorded yet); none when it
// holds something that is not a finite number within ±9e15, which a screen
// shows as "—", never as 0.
std::optional<qint64> wholeFieldNumber(const Record &record, const QString &key);
// The label of such a percentage, the one rule for a site's progress
// wherever it shows: "45%" (the whole number, so -45.7 gives "-45%"), and "—"
// when wholeFieldNumber gives none.
QString percentText(const Record &record, const QString &key);
QString recordID(const Record &record);
QString recordTitle(const Record &record);
// The title of any kind of record that fieldText reads: the first of its
// "name", "botanical", "caption", "date", "email" and "id" that is not empty;
// "Record" when none is.
template<typename AnyRecord>
QString titleOf(const AnyRecord &record)
{
    for (const char *key : {"name", "botanical", "caption", "date", "email", "id"}) {
        const QString title = fieldText(record, QLatin1String(key));
        if (!title.isEmpty())
            return title;
    }
    return QStringLiteral("Record");
}
// Reads a decimal or hexadecimal number in the C locale, accepting it only when
// the whole text is consumed and the result is finite; otherwise 0.
double parseNumberText(const QString &text, bool *ok = nullptr);

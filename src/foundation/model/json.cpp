/*
 * Reads, writes, compares and displays JSON values, and reads the fields of records with
 * fallbacks. For writing, sortedChecked first refuses what JSON cannot hold; sorted then settles
 * how numbers are stored and leaves the bytes to Qt's compact writer. The recursive helpers count
 * depth from 0 and stop at maximumNesting, which also bounds their use of the stack. Number fields
 * go through readableNumber to parseNumberText, so numeric text counts as a number, and an
 * unreadable one ends as none, 0 or a dash depending on the function called.
 */
#include "json.h"

#include "tarvel_error.h"

#include <QCborValue>
#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <optional>

namespace json {

JSONValue parse(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError)
        return doc.isObject() ? JSONValue(doc.object()) : JSONValue(doc.array());
    // QJsonDocument only takes arrays and objects at the top; a scalar reads as
    // the one element of an array around it.
    QJsonParseError scalarError{};
    // The bytes 5 become [5] and give 5. The size test refuses input that is valid only inside the
    // brackets: 1,2 would give two elements and empty input none. The error thrown below describes
    // the first attempt, so its text refers to the bytes as they were passed in.
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + bytes + ']', &scalarError);
    if (scalarError.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().at(0);
    throw TarvelError::message(
        QStringLiteral("The data couldn’t be read because it isn’t in the correct format (%1).").arg(error.errorString()));
}

Record parseObject(const QByteArray &bytes)
{
    const JSONValue value = parse(bytes);
    if (!value.isObject())
        throw TarvelError::message(QStringLiteral("The data couldn’t be read because it isn’t in the correct format."));
    return value.toObject();
}

namespace {

// Qt keeps an integral number as a 64-bit integer when it is read from digits or
// built from a double up to 2^53, but as a double when built from a larger double,
// and writes the two differently ("10000000000000000" against "1e+16"). Turning
// every integral double within range into an integer gives one text per value.
// Returns the changed value, or nothing when the value is already in that form.
const QString unwritableText = QStringLiteral("The data couldn’t be written because it isn’t in the correct format.");

// The outermost container has depth 0, so 1024 nested levels pass and the 1025th throws. A scalar
// inside the deepest permitted container is still accepted.
std::optional<JSONValue> canonicalNumbers(const JSONValue &value, int depth = 0)
{
    if ((value.isArray() || value.isObject()) && depth >= maximumNesting)
        throw TarvelError::message(unwritableText);
    switch (value.type()) {
    case QJsonValue::Double: {
        const double x = value.toDouble();
        constexpr double limit = 9223372036854775808.0; // 2^63
        // type() is Double for both ways of storing a number, hence the look at the CBOR form. The
        // strict bounds keep the cast to qint64 defined; fractions, NaN and infinities fail the
        // tests and stay as they are.
        if (QCborValue::fromJsonValue(value).isDouble() && x == std::trunc(x) && x > -limit && x < limit)
            return JSONValue(qint64(x));
        return std::nullopt;
    }
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        std::optional<QJsonArray> changed;
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (const auto element = canonicalNumbers(array.at(i), depth + 1)) {
                // The copy is made at the first change only, so an array with nothing to change is
                // never rebuilt. The loop keeps reading the original, and replace leaves the
                // indexes valid.
                if (!changed)
                    changed = array;
                changed->replace(i, *element);
            }
        }
        return changed ? std::optional<JSONValue>(*changed) : std::nullopt;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        std::optional<QJsonObject> changed;
        // Iterates over the original object while inserts go to the copy, so the iterator stays
        // valid.
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (const auto member = canonicalNumbers(it.value(), depth + 1)) {
                if (!changed)
                    changed = object;
                changed->insert(it.key(), *member);
            }
        }
        return changed ? std::optional<JSONValue>(*changed) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

// An undefined input is written as null. Nesting is checked on the way through canonicalNumbers,
// but a number that is not finite is not refused here; callers that need that use sortedChecked.
QByteArray sorted(const JSONValue &input)
{
    // QJsonObject keeps its keys sorted (by UTF-16 code units), so the compact
    // writer emits them in order.
    const JSONValue value = canonicalNumbers(input).value_or(input.isUndefined() ? JSONValue() : input);
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // The document class takes no scalar at the top, so the scalar is written as a one-element
    // array and the brackets are cut off: [5] gives 5.
    const QByteArray out = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return out.mid(1, out.size() - 2);
}

namespace {

// Applies the same depth rule as canonicalNumbers, so a value accepted here does not make sorted
// throw for its nesting.
bool encodableAt(const JSONValue &value, int depth)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble());
    if ((value.isArray() || value.isObject()) && depth >= maximumNesting)
        return false;
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::all_of(array.begin(), array.end(),
                           [depth](const JSONValue &element) { return encodableAt(element, depth + 1); });
    }
    if (value.isObject()) {
        const Record object = value.toObject();
        return std::all_of(object.begin(), object.end(),
                           [depth](const JSONValue &member) { return encodableAt(member, depth + 1); });
    }
    return true;
}

} // namespace

bool encodable(const JSONValue &value)
{
    return encodableAt(value, 0);
}

QByteArray sortedChecked(const JSONValue &value)
{
    // The check has to come before writing, since Qt's writer puts null in place of NaN or an
    // infinity and the number would be lost without an error.
    if (!encodable(value))
        throw TarvelError::message(unwritableText);
    return sorted(value);
}

bool isNull(const JSONValue &value)
{
    return value.isNull() || value.isUndefined();
}

std::optional<double> readableNumber(const JSONValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    case QJsonValue::Double: {
        const double x = value.toDouble();
        return std::isfinite(x) ? std::optional<double>(x) : std::nullopt;
    }
    case QJsonValue::String: {
        bool ok = false;
        const double number = parseNumberText(value.toString(), &ok);
        return ok ? std::optional<double>(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

JSONValue lookup(const JSONValue &value, const QString &key)
{
    if (!value.isObject())
        return JSONValue();
    const JSONValue member = value.toObject().value(key);
    return member.isUndefined() ? JSONValue() : member;
}

static QString numberText(double x)
{
    // Whole numbers are written out in full, so 1e21 shows as 1 followed by 21 zeros. The largest
    // double has 309 digits, which with a sign and the closing NUL fits the 400 bytes. NaN equals
    // nothing and goes to the general form below.
    if (std::isinf(x) || (!std::isnan(x) && x == std::nearbyint(x))) {
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, "%.0f", x);
        return QString::fromLatin1(buffer);
    }
    return QString::number(x, 'g', QLocale::FloatingPointShortest);
}

QString text(const JSONValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("Yes") : QStringLiteral("No");
    case QJsonValue::Double:
        return numberText(value.toDouble());
    case QJsonValue::String:
        return value.toString();
    default:
        return QString();
    }
}

namespace {

bool equalAt(const JSONValue &a, const JSONValue &b, int depth)
{
    // Null and undefined count as the same value, so this has to come before the comparison of
    // types, which would tell them apart.
    if (isNull(a) || isNull(b))
        return isNull(a) && isNull(b);
    if (a.type() != b.type())
        return false;
    // Nothing read from JSON nests deeper, and nothing deeper can be written:
    // such a value is never taken as the same as another (nor as unchanged).
    if ((a.isArray() || a.isObject()) && depth >= maximumNesting)
        return false;
    switch (a.type()) {
    case QJsonValue::Bool:
        return a.toBool() == b.toBool();
    case QJsonValue::Double:
        return a.toDouble() == b.toDouble();
    case QJsonValue::String:
        return a.toString() == b.toString();
    case QJsonValue::Array: {
        const QJsonArray x = a.toArray(), y = b.toArray();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!equalAt(x.at(i), y.at(i), depth + 1))
                return false;
        return true;
    }
    case QJsonValue::Object: {
        const QJsonObject x = a.toObject(), y = b.toObject();
        // Sizes are compared first, so an object with a null member differs from one without that
        // member. With equal sizes, finding every key of x in y is enough to show that the key
        // sets match.
        if (x.size() != y.size())
            return false;
        for (auto it = x.begin(); it != x.end(); ++it) {
            const auto other = y.find(it.key());
            if (other == y.end() || !equalAt(it.value(), other.value(), depth + 1))
                return false;
        }
        return true;
    }
    default:
        return true;
    }
}

} // namespace

bool equal(const JSONValue &a, const JSONValue &b)
{
    return equalAt(a, b, 0);
}

} // namespace json

double parseNumberText(const QString &text, bool *ok)
{
    if (ok)
        *ok = false;
    if (text.isEmpty())
        return 0;
    const QChar first = text.at(0);
    // strtod skips leading white space by itself, so " 5" has to be refused here; the end check
    // below would not notice it.
    if (first == u' ' || first == u'\t' || first == u'\n' || first == u'\v' || first == u'\f'
        || first == u'\r' || first == QChar(0))
        return 0;
    const QByteArray bytes = text.toUtf8();
    if (bytes.contains('\0'))
        return 0;
    // Created once and kept for the whole process. With it the decimal sign is a point whatever
    // locale the process runs in, so "7.5" reads the same everywhere.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char *end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    // Text left over means the whole was not a number: "7.5 h" stops at the space and is refused.
    // "0x1F" is consumed whole and gives 31, while "1e999", "inf" and "nan" are consumed but are
    // not finite.
    if (end != bytes.constData() + bytes.size() || !std::isfinite(value))
        return 0;
    if (ok)
        *ok = true;
    return value;
}

QString fieldText(const Record &record, const QString &key)
{
    return json::text(record.value(key));
}

// An unreadable field and a real 0 look the same here; use readableFieldNumber where the
// difference matters.
double fieldNumber(const Record &record, const QString &key)
{
    return readableFieldNumber(record, key).value_or(0);
}

std::optional<double> readableFieldNumber(const Record &record, const QString &key)
{
    return json::readableNumber(record.value(key));
}

std::optional<qint64> wholeFieldNumber(const Record &record, const QString &key)
{
    // Tested before reading, because readableNumber gives none for null as well and the field
    // would then show as unreadable instead of 0.
    if (json::isNull(record.value(key)))
        return 0;
    const std::optional<double> number = readableFieldNumber(record, key);
    // The limit lies below 2^53, so each whole number within it is held exactly by a double and
    // the cast to qint64 cannot overflow.
    if (!number || !(std::abs(*number) < 9.0e15))
        return std::nullopt;
    return qint64(std::trunc(*number));
}

QString percentText(const Record &record, const QString &key)
{
    const std::optional<qint64> whole = wholeFieldNumber(record, key);
    return whole ? QString::number(*whole) + QLatin1Char('%') : QStringLiteral("—");
}

QString recordID(const Record &record)
{
    return fieldText(record, QStringLiteral("id"));
}

QString recordTitle(const Record &record)
{
    return titleOf(record);
}

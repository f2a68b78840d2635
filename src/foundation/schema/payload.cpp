/*
 * Turns form values into a typed record in one pass over the field specs and throws at the first
 * value that breaks a rule, so the caller gets a complete record or none. Bounds quoted in a
 * message go through a formatter that takes the shortest digits from std::to_chars and lays them
 * out again by hand.
 */
#include "payload.h"

#include "foundation/model/tarvel_error.h"

#include <charconv>
#include <cmath>
#include <string>

QString doubleDescription(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // Negative zero compares equal to 0, so signbit is what tells "-0.0" from "0.0".
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // The shortest round-trip digits, as d.ddde±XX.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);
    const std::size_t e = scientific.find('e');
    const int exponent = std::stoi(scientific.substr(e + 1));
    // Exponent -4 stays positional, so 0.0001 prints in full, as does 2^53 itself.
    if (exponent < -4 || std::fabs(value) > 9007199254740992.0)
        return QString::fromStdString(scientific);

    std::string digits;
    for (std::size_t i = value < 0 ? 1 : 0; i < e; ++i)
        if (scientific[i] != '.')
            digits += scientific[i];
    std::string text;
    // The digits are padded or split at the decimal point: 100 arrives as "1e+02" and becomes
    // "100.0", 2.5 splits after one digit, and 0.05 ("5e-02") gets one zero before its 5.
    if (exponent >= 0) {
        const std::size_t whole = std::size_t(exponent) + 1;
        if (digits.size() < whole)
            digits.append(whole - digits.size(), '0');
        text = digits.substr(0, whole) + '.' + (digits.size() > whole ? digits.substr(whole) : std::string("0"));
    } else {
        text = "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    }
    return QString::fromStdString(value < 0 ? '-' + text : text);
}

Record buildPayload(const QList<FieldSpec> &fields, const Record &values)
{
    Record payload;
    for (const FieldSpec &field : fields) {
        const QString text = json::text(values.value(field.key)).trimmed();
        if (field.isRequired() && text.isEmpty())
            throw TarvelError::message(QStringLiteral("%1 is required.").arg(field.label));
        if (!field.isNumber()) {
            // An empty reference is sent as null, while another empty text field keeps its empty
            // string.
            payload.insert(field.key, text.isEmpty() && field.lookup ? JSONValue() : JSONValue(text));
            continue;
        }
        if (text.isEmpty()) {
            payload.insert(field.key, JSONValue());
            continue;
        }
        bool ok = false;
        const double number = parseNumberText(text, &ok);
        if (!ok)
            throw TarvelError::message(QStringLiteral("Enter a number for %1.").arg(field.label));
        // This tests whether a bound is present, so a minimum of 0 counts; a value equal to the
        // bound passes.
        if (field.min && number < *field.min)
            throw TarvelError::message(
                QStringLiteral("%1 must be at least %2.").arg(field.label, doubleDescription(*field.min)));
        if (field.max && number > *field.max)
            throw TarvelError::message(
                QStringLiteral("%1 must be at most %2.").arg(field.label, doubleDescription(*field.max)));
        payload.insert(field.key, number);
    }
    return payload;
}

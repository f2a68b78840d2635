#include "commercial/commercial_money.h"

#include <QRegularExpression>
#include <cmath>

namespace {

// The largest whole number a JSON number (a double) carries exactly.
constexpr qint64 largestExactCents = (qint64(1) << 53);

} // namespace

qint64 centsOf(const Record &record, const QString &key)
{
    const double value = fieldNumber(record, key);
    if (!std::isfinite(value))
        return 0;
    const double rounded = std::round(value);
    if (rounded >= double(largestExactCents))
        return largestExactCents;
    if (rounded <= -double(largestExactCents))
        return -largestExactCents;
    return qint64(rounded);
}

QString commercialMoney(qint64 cents, const QLocale &locale)
{
    QString symbol = locale.currencySymbol(QLocale::CurrencyIsoCode) == QLatin1String("AUD")
                         ? locale.currencySymbol(QLocale::CurrencySymbol)
                         : QStringLiteral("A$");
    // The locale's currency pattern, taken from a sample amount whose digits
    // are then replaced by the exact ones.
    const bool negative = cents < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(cents) : quint64(cents);
    const QString pattern = locale.toCurrencyString(negative ? -1.0 : 1.0, symbol, 2);
    const QString sample = locale.toString(1.0, 'f', 2);
    const QString digits = locale.toString(qulonglong(magnitude / 100)) + locale.decimalPoint()
                           + locale.toString(qulonglong(magnitude % 100)).rightJustified(2, locale.zeroDigit().at(0));
    const qsizetype at = pattern.indexOf(sample);
    if (at < 0)
        return (negative ? locale.negativeSign() : QString()) + symbol + digits;
    QString result = pattern;
    result.replace(at, sample.size(), digits);
    return result;
}

std::optional<qint64> parsePaymentAmount(const QString &text)
{
    static const QRegularExpression plainDecimal(QStringLiteral("^\\+?([0-9]*)(?:\\.([0-9]*))?$"));
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch match = plainDecimal.match(trimmed);
    if (!match.hasMatch())
        return std::nullopt;
    QString whole = match.captured(1);
    const QString fraction = match.captured(2);
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.size() > 14) // beyond 10^14 dollars no cent stays exact
        return std::nullopt;
    qint64 cents = whole.toLongLong() * 100;
    const QString padded = (fraction + QStringLiteral("000")).left(3);
    cents += padded.left(2).toLongLong();
    // Everything after the second decimal decides the rounding: half a cent
    // or more rounds up (the amount is positive, so away from zero).
    if (padded.at(2) >= QLatin1Char('5'))
        cents += 1;
    if (cents < 1 || cents > largestExactCents)
        return std::nullopt;
    return cents;
}

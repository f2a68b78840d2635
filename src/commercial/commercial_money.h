#pragma once

#include "foundation/model/json.h"

#include <QLocale>
#include <QString>
#include <optional>

// Money on the commercial screens: whole cents of Australian dollars, read,
// parsed and shown without ever passing through floating point.

// The cents under key by the number rule of records (a number, a numeric text,
// true 1, false 0, anything else 0), rounded to a whole cent and kept within
// the range a JSON number carries exactly.
qint64 centsOf(const Record &record, const QString &key);

// An amount of cents as a currency amount in AUD in the conventions of
// `locale` (two decimals, its grouping and currency symbol): under en_AU 950
// shows "$9.50" and 123456 "$1,234.56"; negative amounts follow the
// locale's pattern for them. Other locales show the AUD symbol
// of their own convention, or "A$" when they have none.
QString commercialMoney(qint64 cents, const QLocale &locale = QLocale());

// A typed payment amount in whole cents. The whole text, trimmed of white
// space at either end, must be a plain decimal number in dollars with "." as
// the only separator ("20", "12.345", ".5", "+3"): grouping commas, currency
// signs, words and exponents are refused, whatever the user's locale.
// Fractions of a cent are rounded half away from zero. None when the text is
// not such a number, is not greater than zero, rounds to less than one cent
// or exceeds what a JSON number carries exactly.
std::optional<qint64> parsePaymentAmount(const QString &text);

// The sentence shown for a payment amount that parsePaymentAmount refuses.
inline const QString paymentAmountRefusal = QStringLiteral("Enter a positive payment amount.");

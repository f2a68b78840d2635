/*
 * Turns typed text into dates, times and numbers, and holds the state of the three form fields
 * built on that reading. Each parser returns an empty optional for text it can't accept, and the
 * models' commit() turns that into an error line while the held value stays. An accepted text
 * clears the error first, then stores the value and emits valueChanged and after it edited.
 * setValue() goes the same way without edited, so a value written by the program isn't reported as
 * the member's own change. The setters stay silent when nothing changes.
 */
#include "ui/form_fields.h"

#include "foundation/model/dates.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace {

const QStringList &shortMonths()
{
    // Month names are fixed in English and don't come from the locale, so text written by
    // dateFieldText() can be read back on any device. They are lower case because monthNumber()
    // lowers its input before the search.
    static const QStringList names{"jan", "feb", "mar", "apr", "may", "jun",
                                   "jul", "aug", "sep", "oct", "nov", "dec"};
    return names;
}

const QStringList &longMonths()
{
    static const QStringList names{"january", "february", "march",     "april",   "may",      "june",
                                   "july",    "august",   "september", "october", "november", "december"};
    return names;
}

// 1–12 for an English month name, short or long, any case; 0 otherwise.
int monthNumber(const QString &name)
{
    const QString lower = name.toLower();
    int index = shortMonths().indexOf(lower);
    if (index < 0)
        index = longMonths().indexOf(lower);
    // indexOf() gives -1 when neither list has the name, so adding one yields 0 for unknown and
    // 1–12 for a month: "Mar" is at index 2 and gives 3. A form in neither list, such as "sept",
    // gives 0.
    return index + 1;
}

std::optional<QDate> validDate(int year, int month, int day)
{
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Writes at most `decimals` decimals and drops the zeros that carry nothing: 12.5 with 2 decimals
// is first "12.50", then "12.5"; 3 is "3.00", then "3".
QString numberText(double value, int decimals)
{
    QString text = QString::number(value, 'f', std::max(0, decimals));
    // Zeros are cut only after a point; without this test 100 with no decimals would shrink to
    // "1".
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    // A small negative number can round to nothing: -0.001 with 2 decimals becomes "-0.00", is cut
    // to "-0" and is shown as "0".
    if (text == u"-0")
        text = QStringLiteral("0");
    return text;
}

// Undefined, null, text that isn't a number, infinity and NaN all count as no number. NaN must not
// get through: it never equals itself, so the setters' comparisons would report a change each
// time.
std::optional<double> toNumber(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

} // namespace

std::optional<QDate> parseDateText(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Each pattern is anchored at both ends, so text with anything before or after the date is
    // refused. The patterns are static to be compiled once.
    static const QRegularExpression wire(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    static const QRegularExpression named(QStringLiteral("^(\\d{1,2})\\s+([A-Za-z]+)\\s+(\\d{4})$"));
    static const QRegularExpression slashed(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{2}|\\d{4})$"));
    if (const auto match = wire.match(trimmed); match.hasMatch())
        return validDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (const auto match = named.match(trimmed); match.hasMatch()) {
        const int month = monthNumber(match.captured(2));
        if (month == 0)
            return std::nullopt;
        return validDate(match.captured(3).toInt(), month, match.captured(1).toInt());
    }
    if (const auto match = slashed.match(trimmed); match.hasMatch()) {
        int year = match.captured(3).toInt();
        // Only a year typed with two digits is moved to this century: "5/3/25" gives 5 March 2025.
        // The day comes first, so the captures go to validDate() in reverse.
        if (match.captured(3).size() == 2)
            year += 2000;
        return validDate(year, match.captured(2).toInt(), match.captured(1).toInt());
    }
    return std::nullopt;
}

QString dateFieldText(const QDate &date)
{
    if (!date.isValid())
        return {};
    QString month = shortMonths().at(date.month() - 1);
    // `month` is a copy, so the capital letter doesn't reach the shared list. The year is padded
    // to four digits because parseDateText() accepts no fewer after a month name.
    month[0] = month[0].toUpper();
    return QStringLiteral("%1 %2 %3").arg(date.day()).arg(month).arg(date.year(), 4, 10, QLatin1Char('0'));
}

std::optional<QTime> parseTimeText(const QString &text)
{
    const QString trimmed = text.trimmed();
    static const QRegularExpression separated(QStringLiteral("^(\\d{1,2})[:.](\\d{2})$"));
    // Without a separator only four digits or a bare hour are read: "0930" is 09:30 and "9" is
    // 09:00, but "930" fits no pattern and is refused.
    static const QRegularExpression compact(QStringLiteral("^(\\d{2})(\\d{2})$"));
    static const QRegularExpression hourOnly(QStringLiteral("^(\\d{1,2})$"));
    int hour = -1;
    int minute = 0;
    if (const auto match = separated.match(trimmed); match.hasMatch()) {
        hour = match.captured(1).toInt();
        minute = match.captured(2).toInt();
    } else if (const auto match = compact.match(trimmed); match.hasMatch()) {
        hour = match.captured(1).toInt();
        minute = match.captured(2).toInt();
    } else if (const auto match = hourOnly.match(trimmed); match.hasMatch()) {
        hour = match.captured(1).toInt();
    } else {
        return std::nullopt;
    }
    // The patterns check only the number of digits, so "24:00" and "12:75" get this far and are
    // refused here.
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    return QTime(hour, minute);
}

QString timeFieldText(const QTime &time)
{
    if (!time.isValid())
        return {};
    return QStringLiteral("%1:%2").arg(time.hour(), 2, 10, QLatin1Char('0')).arg(time.minute(), 2, 10, QLatin1Char('0'));
}

std::optional<double> parseNumberField(const QString &text)
{
    const QString trimmed = text.trimmed();
    static const QRegularExpression plain(QStringLiteral("^[-+]?\\d+(\\.\\d+)?$"));
    // Commas must split the digits into threes: "1,234.5" passes and "12,34" doesn't. Once the
    // places are checked, the commas can be removed for the conversion.
    static const QRegularExpression grouped(QStringLiteral("^[-+]?\\d{1,3}(,\\d{3})+(\\.\\d+)?$"));
    static const QRegularExpression fraction(QStringLiteral("^[-+]?\\.\\d+$"));
    if (!plain.match(trimmed).hasMatch() && !grouped.match(trimmed).hasMatch() && !fraction.match(trimmed).hasMatch())
        return std::nullopt;
    QString digits = trimmed;
    digits.remove(u',');
    bool ok = false;
    // The C locale keeps "." as the decimal point whatever the device's settings are. A number too
    // large for a double is refused below.
    const double value = QLocale::c().toDouble(digits, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// --- DateFieldModel ---------------------------------------------------------

DateFieldModel::DateFieldModel(QObject *parent) : QObject(parent)
{
    m_shown = today();
    // m_shown is kept on the first day of its month; setShown() keeps the same rule.
    m_shown = QDate(m_shown.year(), m_shown.month(), 1);
}

QDate DateFieldModel::today() const
{
    if (m_today.isValid())
        return m_today;
    return currentInstant().toTimeZone(businessTimeZone()).date();
}

QString DateFieldModel::value() const
{
    return m_date.isValid() ? m_date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

void DateFieldModel::setValue(const QString &value)
{
    std::optional<QDate> date;
    // This pattern has no end anchor, so a longer timestamp is accepted by its first ten
    // characters: "2025-03-05T10:00" gives 5 March, with no conversion between time zones.
    static const QRegularExpression wire(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}"));
    if (wire.match(value).hasMatch())
        date = parseDateText(value.left(10));
    setDate(date.value_or(QDate()), false);
    setError({});
    // Clearing the date leaves the calendar on the month it was showing.
    if (m_date.isValid())
        setShown(m_date);
}

QString DateFieldModel::monthTitle() const
{
    return longMonths().at(m_shown.month() - 1).left(1).toUpper() + longMonths().at(m_shown.month() - 1).mid(1)
           + u' ' + QString::number(m_shown.year());
}

void DateFieldModel::commit(const QString &text)
{
    if (text.trimmed().isEmpty()) {
        setError({});
        setDate({}, true);
        return;
    }
    const std::optional<QDate> date = parseDateText(text);
    if (!date) {
        setError(QStringLiteral("Enter a date such as 5 Mar 2025."));
        return;
    }
    setError({});
    setDate(*date, true);
    setShown(*date);
}

void DateFieldModel::choose(const QDate &date)
{
    if (!date.isValid())
        return;
    setError({});
    setDate(date, true);
    setShown(date);
}

void DateFieldModel::showMonth(int offset)
{
    // Starting from day 1, addMonths() never has to shorten the day; December 2025 with an offset
    // of 1 gives January 2026.
    setShown(m_shown.addMonths(offset));
}

void DateFieldModel::showChosenMonth()
{
    setShown(m_date.isValid() ? m_date : today());
}

void DateFieldModel::setDate(const QDate &date, bool edited)
{
    if (m_date == date)
        return;
    m_date = date;
    emit valueChanged();
    // The parameter hides the signal of the same name, so the signal needs `this->`. It comes
    // after valueChanged, and a cleared date is reported as "".
    if (edited)
        emit this->edited(value());
}

void DateFieldModel::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
}

void DateFieldModel::setShown(const QDate &month)
{
    // Any day is reduced to the first of its month, so two days of one month compare equal and
    // emit nothing. `month` must be valid, as monthTitle() uses its number as a list index.
    const QDate first(month.year(), month.month(), 1);
    if (m_shown == first)
        return;
    m_shown = first;
    emit shownMonthChanged();
}

// --- TimeFieldModel ---------------------------------------------------------

TimeFieldModel::TimeFieldModel(QObject *parent) : QObject(parent) {}

void TimeFieldModel::setValue(const QString &value)
{
    setError({});
    // Reads the same forms as typed text; anything else, an empty text included, clears the time.
    setTime(parseTimeText(value).value_or(QTime()), false);
}

void TimeFieldModel::commit(const QString &text)
{
    if (text.trimmed().isEmpty()) {
        setError({});
        setTime({}, true);
        return;
    }
    const std::optional<QTime> time = parseTimeText(text);
    if (!time) {
        setError(QStringLiteral("Enter a time such as 14:05."));
        return;
    }
    setError({});
    setTime(*time, true);
}

void TimeFieldModel::choose(int hour, int minute)
{
    // An hour or minute out of range makes an invalid QTime and is ignored, with the time and the
    // error line left as they are.
    const QTime time(hour, minute);
    if (!time.isValid())
        return;
    setError({});
    setTime(time, true);
}

QTime TimeFieldModel::shownTime() const
{
    if (m_time.isValid())
        return m_time;
    if (m_now.isValid())
        return m_now;
    const QTime now = currentInstant().toTimeZone(businessTimeZone()).time();
    // Seconds are dropped, as the field works in hours and minutes.
    return QTime(now.hour(), now.minute());
}

void TimeFieldModel::setTime(const QTime &time, bool edited)
{
    if (m_time == time)
        return;
    m_time = time;
    emit valueChanged();
    if (edited)
        emit this->edited(value());
}

void TimeFieldModel::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
}

// --- NumberFieldModel -------------------------------------------------------

NumberFieldModel::NumberFieldModel(QObject *parent) : QObject(parent) {}

void NumberFieldModel::setValue(const QVariant &value)
{
    const std::optional<double> number = toNumber(value);
    // A value set from outside is not checked against the limits or decimals; only commit() does
    // that. Any earlier error goes, even when the number is unchanged.
    setError({});
    if (m_value == number)
        return;
    m_value = number;
    emit valueChanged();
}

QString NumberFieldModel::text() const
{
    return m_value ? numberText(*m_value, m_decimals) : QString();
}

void NumberFieldModel::setDecimals(int decimals)
{
    decimals = std::max(0, decimals);
    if (m_decimals == decimals)
        return;
    m_decimals = decimals;
    emit limitsChanged();
    // text() is written with m_decimals, so the shown text can change although the number doesn't.
    emit valueChanged();
}

void NumberFieldModel::setMinimum(const QVariant &minimum)
{
    // Undefined or null removes the limit. The value already held is not checked again; the limit
    // applies from the next commit().
    const std::optional<double> limit = toNumber(minimum);
    if (m_minimum == limit)
        return;
    m_minimum = limit;
    emit limitsChanged();
}

void NumberFieldModel::setMaximum(const QVariant &maximum)
{
    const std::optional<double> limit = toNumber(maximum);
    if (m_maximum == limit)
        return;
    m_maximum = limit;
    emit limitsChanged();
}

void NumberFieldModel::commit(const QString &text)
{
    // An empty text skips the checks and leaves `number` unset, which clears the value below.
    std::optional<double> number;
    if (!text.trimmed().isEmpty()) {
        number = parseNumberField(text);
        if (!number) {
            setError(m_decimals == 0 ? QStringLiteral("Enter a whole number.") : QStringLiteral("Enter a number."));
            return;
        }
        const QString typed = text.trimmed();
        const qsizetype point = typed.indexOf(u'.');
        // Decimals are counted in the typed text, since the double no longer knows them. "2.345"
        // has its point at 1 and size 5, so 5 - 1 - 1 = 3 decimals, too many for 2. Typed zeros
        // count: "1.0" is refused when no decimals are allowed.
        if (point >= 0 && typed.size() - point - 1 > m_decimals) {
            setError(m_decimals == 0 ? QStringLiteral("Enter a whole number.")
                                     : (m_decimals == 1 ? QStringLiteral("Use at most 1 decimal place.") : QStringLiteral("Use at most %1 decimal places.").arg(m_decimals)));
            return;
        }
        // Both limits are inclusive: a number equal to the minimum or maximum is accepted.
        if (m_minimum && *number < *m_minimum) {
            setError(QStringLiteral("Enter %1 or more.").arg(numberText(*m_minimum, m_decimals)));
            return;
        }
        if (m_maximum && *number > *m_maximum) {
            setError(QStringLiteral("Enter %1 or less.").arg(numberText(*m_maximum, m_decimals)));
            return;
        }
    }
    setError({});
    if (m_value == number)
        return;
    m_value = number;
    emit valueChanged();
    emit edited(value());
}

void NumberFieldModel::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
}

#include "dates.h"

#include <atomic>

namespace {

std::atomic<BusinessClock> clockOverride{nullptr};

// Fixed so that display dates do not change with the locale data of the system
// (which has used "June", "July" and "Sept" for en_AU).
constexpr const char *monthAbbreviations[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QString padded(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

QString field(QChar letter, int count, const QDate &date, const QTime &time)
{
    switch (letter.unicode()) {
    case 'y':
        return count == 2 ? padded(date.year() % 100, 2) : padded(date.year(), count);
    case 'M':
        return count >= 3 ? QString::fromLatin1(monthAbbreviations[date.month() - 1]) : padded(date.month(), count);
    case 'd':
        return padded(date.day(), count);
    case 'H':
        return padded(time.hour(), count);
    case 'm':
        return padded(time.minute(), count);
    case 's':
        return padded(time.second(), count);
    default:
        return QString(count, letter);
    }
}

// The pattern's fields of a day and time already in the business zone.
QString formatFields(const QDate &date, const QTime &time, const QString &pattern)
{
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar letter = pattern.at(i);
        qsizetype end = i;
        while (end < pattern.size() && pattern.at(end) == letter)
            ++end;
        out += field(letter, int(end - i), date, time);
        i = end;
    }
    return out;
}

// A wire date "yyyy-MM-dd" of digits read without the general date parser
// (lists show thousands of dates); nothing when the text has another shape or
// names no day of the calendar.
std::optional<QDate> readPlainDate(QStringView text)
{
    if (text.size() != 10 || text[4] != u'-' || text[7] != u'-')
        return std::nullopt;
    const auto number = [&](qsizetype from, qsizetype length) {
        int value = 0;
        for (qsizetype i = from; i < from + length; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    if (year < 0 || month < 0 || day < 0 || !QDate::isValid(year, month, day))
        return std::nullopt;
    return QDate(year, month, day);
}

} // namespace

void setBusinessClock(BusinessClock clock)
{
    clockOverride.store(clock);
}

QDateTime currentInstant()
{
    const BusinessClock clock = clockOverride.load();
    return clock ? clock() : QDateTime::currentDateTimeUtc();
}

const QTimeZone &businessTimeZone()
{
    static const QTimeZone zone = [] {
        QTimeZone perth(QByteArrayLiteral("Australia/Perth"));
        if (!perth.isValid()) {
            // Without the system's zone data: Perth's standard offset, which has
            // been its only one since 2009.
            qWarning("The time zone Australia/Perth is not installed; using UTC+08:00");
            perth = QTimeZone(8 * 3600);
        }
        return perth;
    }();
    return zone;
}

std::optional<QDateTime> readDateKey(const QString &text, bool time)
{
    if (time) {
        const QTime clock = QTime::fromString(text, u"HH:mm");
        if (!clock.isValid())
            return std::nullopt;
        return QDateTime(QDate(2000, 1, 1), clock, businessTimeZone());
    }
    const QDate date = QDate::fromString(text, u"yyyy-MM-dd");
    if (!date.isValid())
        return std::nullopt;
    return date.startOfDay(businessTimeZone());
}

QDateTime parseDateKey(const QString &text, bool time)
{
    return readDateKey(text, time).value_or(currentInstant());
}

QString formatDate(const QDateTime &instant, const QString &pattern)
{
    const QDateTime local = instant.toTimeZone(businessTimeZone());
    if (!local.isValid())
        return QString();
    return formatFields(local.date(), local.time(), pattern);
}

QString formatDateKey(const QDateTime &instant)
{
    return formatDate(instant, QStringLiteral("yyyy-MM-dd"));
}

QString formatTimeKey(const QDateTime &instant)
{
    return formatDate(instant, QStringLiteral("HH:mm"));
}

QString displayDate(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("—");
    const QString pattern = QStringLiteral("d MMM yyyy");
    // A day is the same day in the business zone: no zone to go through.
    if (const std::optional<QDate> day = readPlainDate(QStringView(text).left(10)))
        return formatFields(*day, QTime(), pattern);
    const auto day = readDateKey(text.left(10));
    return day ? formatDate(*day, pattern) : QStringLiteral("—");
}

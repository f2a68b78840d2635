/*
 * Checks the conversion between instants and the business calendar, which runs on Perth time,
 * eight hours ahead of UTC outside daylight saving. The fixture swaps the clock for a fixed
 * instant, so that results falling back on the current time can be compared exactly. Keys are
 * plain text, yyyy-MM-dd for a day and HH:mm for a time.
 */
#include "foundation/model/dates.h"

#include "model_test_support.h"

#include <gtest/gtest.h>

namespace {

// Instants are built in UTC so that expectations do not depend on the zone of the machine running
// the tests.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

class BusinessDates : public ::testing::Test {
protected:
    // 11:00 on 15 June 2024 in Perth.
    static QDateTime fixedNow() { return utc(2024, 6, 15, 3); }
    void SetUp() override { setBusinessClock(&fixedNow); }
    // The clock outlives the fixture, so it must be put back here; otherwise later tests in the
    // same process would still see the fixed time.
    void TearDown() override { setBusinessClock(nullptr); }
};

} // namespace

TEST_F(BusinessDates, DisplayDate)
{
    // The day is taken from the text with no zone conversion: 22:30Z on 5 March is already 6 March
    // in Perth, yet 5 Mar is shown.
    const struct {
        const char *text;
        const char *shown;
    } cases[] = {
        {"", "—"},
        {"2024-03-05", "5 Mar 2024"},
        {"2024-03-05T22:30:00Z", "5 Mar 2024"},
        {"2024-03-05 07:15", "5 Mar 2024"},
        {"2024-12-31", "31 Dec 2024"},
        {"0999-01-02", "2 Jan 0999"},
        // Not a date: shown as no date, never as today.
        {"not a date", "—"},
        {"2024-02-30", "—"},
        {"2024-3-5", "—"},
        {"05/03/2024", "—"},
        {" 2024-03-05", "—"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(displayDate(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown));
    }
    const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int month = 1; month <= 12; ++month) {
        const QString key = QStringLiteral("2023-%1-09").arg(month, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(displayDate(key), QStringLiteral("9 %1 2023").arg(QLatin1String(months[month - 1])));
    }
}

TEST_F(BusinessDates, KeysAreTheBusinessDayAndTime)
{
    // Perth adds eight hours, so 20:00 UTC becomes 04:00 the next day; the 2008 row adds nine,
    // taking 15:30 to 00:30. Seconds are cut, not rounded: 23:59:59 gives 23:59. New York's 09:00
    // in early March is 14:00 UTC, hence 22:00.
    const struct {
        QDateTime instant;
        const char *day;
        const char *time;
    } cases[] = {
        {utc(2024, 3, 5, 20), "2024-03-06", "04:00"},
        {QDateTime(QDate(2024, 3, 5), QTime(15, 59, 59), Qt::UTC), "2024-03-05", "23:59"},
        {utc(2024, 3, 5, 16), "2024-03-06", "00:00"},
        {utc(2024, 12, 31, 16, 5), "2025-01-01", "00:05"},
        // Perth kept daylight saving from December 2006 to March 2009.
        {utc(2008, 1, 15, 15, 30), "2008-01-16", "00:30"},
        // The instant's own zone does not matter.
        {QDateTime(QDate(2024, 3, 5), QTime(9, 0), QTimeZone("America/New_York")), "2024-03-05", "22:00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.instant.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(formatDateKey(c.instant), QLatin1String(c.day));
        EXPECT_EQ(formatTimeKey(c.instant), QLatin1String(c.time));
    }
    EXPECT_EQ(formatDate(utc(2024, 3, 5, 1, 2).addSecs(3), QStringLiteral("d/M/yy H:m:ss, dd MM yyyy")),
              QStringLiteral("5/3/24 9:2:03, 05 03 2024"));
    EXPECT_EQ(formatDate(QDateTime(), QStringLiteral("yyyy-MM-dd")), QString());
}

TEST_F(BusinessDates, ParseDateKey)
{
    // A day key stands for midnight in Perth, which is 16:00 UTC on the day before.
    EXPECT_EQ(parseDateKey(QStringLiteral("2024-03-05")), utc(2024, 3, 4, 16));
    EXPECT_EQ(formatDateKey(parseDateKey(QStringLiteral("2024-03-05"))), QStringLiteral("2024-03-05"));
    // The two readers differ on bad text: readDateKey gives an empty optional, while parseDateKey
    // falls back on the clock.
    for (const char *text : {"", "2024-13-01", "2024-03-05T10:00", "yesterday"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(readDateKey(QString::fromUtf8(text)).has_value());
        EXPECT_EQ(parseDateKey(QString::fromUtf8(text)), fixedNow());
    }
    for (const char *text : {"", "24:00", "7:05", "07:5", "07:05:00", "2024-03-05"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(readDateKey(QString::fromUtf8(text), true).has_value());
        EXPECT_EQ(parseDateKey(QString::fromUtf8(text), true), fixedNow());
    }
    // ASSERT stops at the first minute that does not survive the round trip, instead of reporting
    // up to 1440 failures.
    for (int hour = 0; hour < 24; ++hour) {
        for (int minute = 0; minute < 60; ++minute) {
            const QString key = QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
            ASSERT_EQ(formatTimeKey(parseDateKey(key, true)), key);
        }
    }
}

TEST_F(BusinessDates, ClockCanBeReplaced)
{
    EXPECT_EQ(currentInstant(), fixedNow());
    EXPECT_EQ(formatDateKey(currentInstant()), QStringLiteral("2024-06-15"));
    setBusinessClock(nullptr);
    // The clock is read twice, so a few seconds of difference are allowed.
    EXPECT_LE(qAbs(currentInstant().secsTo(QDateTime::currentDateTimeUtc())), 5);
    EXPECT_EQ(businessTimeZone().id(), QByteArray("Australia/Perth"));
}

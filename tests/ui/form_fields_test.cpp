/*
 * Checks how typed text becomes dates, times and numbers, first through the free parsing functions
 * and then through the field models that hold a value, its shown text and an error. The parser
 * tests run a table through one loop, with texts to refuse beside texts to accept. The model tests
 * drive a single object step by step, and a step often starts from the value the one before it
 * left, so their order matters. A QSignalSpy on edited tells changes made through commit or a
 * choice from values set with setValue.
 */
#include "ui/form_fields.h"

#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(FormFields, DateText)
{
    // Month names are read in either case, short or in full, but not as "SEPT". A two-digit year
    // lands in this century: "31/12/99" is 2099. The ISO form needs both zeros, so "2025-3-5" is
    // refused.
    const struct {
        const char *text;
        QDate date; // invalid: not a date
    } cases[] = {
        {"2025-03-05", QDate(2025, 3, 5)},
        {"  5 Mar 2025 ", QDate(2025, 3, 5)},
        {"05 march 2025", QDate(2025, 3, 5)},
        {"5 SEPT 2025", QDate()},
        {"5 Sep 2025", QDate(2025, 9, 5)},
        {"5/3/2025", QDate(2025, 3, 5)}, // day first
        {"31/12/99", QDate(2099, 12, 31)},
        {"29 Feb 2024", QDate(2024, 2, 29)},
        {"29 Feb 2025", QDate()},
        {"2025-02-30", QDate()},
        {"2025-3-5", QDate()},
        {"13/13/2025", QDate()},
        {"5 Mar", QDate()},
        {"", QDate()},
        {"tomorrow", QDate()},
    };
    for (const auto &c : cases) {
        const std::optional<QDate> parsed = parseDateText(QString::fromUtf8(c.text));
        // A refused text comes back as an empty optional; value_or turns it into the null date the
        // table uses, and two null dates compare equal.
        EXPECT_EQ(parsed.value_or(QDate()), c.date) << c.text;
    }
    EXPECT_EQ(dateFieldText(QDate(2025, 3, 5)), QStringLiteral("5 Mar 2025"));
    EXPECT_EQ(dateFieldText(QDate(2024, 12, 25)), QStringLiteral("25 Dec 2024"));
    EXPECT_EQ(dateFieldText(QDate()), QString());
}

TEST(FormFields, TimeText)
{
    // Four digits without a separator read as hours and minutes, three do not; a lone hour means
    // the full hour. After a separator the minutes need two digits, so "9:5" is refused.
    const struct {
        const char *text;
        const char *value; // "" when not a time
    } cases[] = {
        {"14:05", "14:05"}, {"9:30", "09:30"}, {"9.30", "09:30"}, {"0930", "09:30"},
        {"7", "07:00"},     {" 23:59 ", "23:59"}, {"00:00", "00:00"}, {"24:00", ""},
        {"12:60", ""},      {"9:5", ""},       {"930", ""},       {"2pm", ""},
        {"", ""},           {"-1:00", ""},
    };
    for (const auto &c : cases) {
        const std::optional<QTime> parsed = parseTimeText(QString::fromUtf8(c.text));
        // Compared after formatting, so a row also checks the padding: "9.30" is read as a time
        // and written "09:30". A null time must be written as an empty text.
        EXPECT_EQ(timeFieldText(parsed.value_or(QTime())), QString::fromUtf8(c.value)) << c.text;
    }
}

TEST(FormFields, NumberText)
{
    // A comma counts only before a group of three digits: "12,345,678" is read, "1,23" is not. The
    // fractions used here are exact in binary, so plain equality is enough.
    const struct {
        const char *text;
        std::optional<double> value;
    } cases[] = {
        {"12", 12},         {"-3.25", -3.25}, {"+4", 4},      {" 1,234.5 ", 1234.5}, {".5", 0.5},
        {"1,23", {}},       {"1e5", {}},      {"0x10", {}},   {"12abc", {}},         {"", {}},
        {"1 000", {}},      {"inf", {}},      {"nan", {}},    {"1.", {}},            {"12,345,678", 12345678},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseNumberField(QString::fromUtf8(c.text)), c.value) << c.text;
}

TEST(FormFields, DateFieldKeepsItsDateOnBadTextAndShowsTheMonth)
{
    DateFieldModel field;
    // A fixed today keeps the return to the current month, further down, independent of the clock.
    field.setToday(QDate(2025, 3, 5));
    QSignalSpy edits(&field, &DateFieldModel::edited);

    field.setValue(QStringLiteral("2025-01-20T00:00:00"));
    EXPECT_EQ(field.value(), QStringLiteral("2025-01-20"));
    EXPECT_EQ(field.text(), QStringLiteral("20 Jan 2025"));
    EXPECT_EQ(field.monthTitle(), QStringLiteral("January 2025"));
    EXPECT_EQ(edits.count(), 0); // a value set by the screen is no edit

    field.commit(QStringLiteral("31 Feb 2025"));
    EXPECT_EQ(field.value(), QStringLiteral("2025-01-20"));
    EXPECT_EQ(field.error(), QStringLiteral("Enter a date such as 5 Mar 2025."));

    // Read day first, this is 1 February. The shown month counts from 0, so February is 1.
    field.commit(QStringLiteral("1/2/2025"));
    EXPECT_EQ(field.value(), QStringLiteral("2025-02-01"));
    EXPECT_EQ(field.error(), QString());
    EXPECT_EQ(field.shownMonth(), 1);

    // The argument is a step, not a month: eleven on from February 2025 is January 2026.
    field.showMonth(11);
    EXPECT_EQ(field.monthTitle(), QStringLiteral("January 2026"));
    field.chooseDay(2026, 0, 9);
    EXPECT_EQ(field.value(), QStringLiteral("2026-01-09"));
    EXPECT_TRUE(field.isChosenDay(2026, 0, 9));

    field.commit(QString());
    EXPECT_EQ(field.value(), QString());
    // Moves the calendar away first, so that March 2025 can only come from showChosenMonth.
    field.showMonth(-5);
    field.showChosenMonth(); // none chosen: today's month
    EXPECT_EQ(field.monthTitle(), QStringLiteral("March 2025"));
    // The three edits are the typed 1 February, the chosen 9 January and the clearing; the refused
    // text and the month steps add none.
    EXPECT_EQ(edits.count(), 3);
    EXPECT_EQ(edits.last().at(0).toString(), QString());
}

TEST(FormFields, TimeFieldWritesTheTypedTimeBackInItsWireForm)
{
    TimeFieldModel field;
    field.setNow(QTime(9, 41));
    QSignalSpy edits(&field, &TimeFieldModel::edited);
    // Folds both numbers into one: 9 * 100 + 41 is 941.
    EXPECT_EQ(field.shownHour() * 100 + field.shownMinute(), 941) << "none chosen: the spin boxes show now";
    field.commit(QStringLiteral("7.5"));
    EXPECT_EQ(field.error(), QStringLiteral("Enter a time such as 14:05."));
    EXPECT_EQ(field.value(), QString());
    field.commit(QStringLiteral("715"));
    EXPECT_NE(field.error(), QString());
    field.commit(QStringLiteral("0715"));
    EXPECT_EQ(field.value(), QStringLiteral("07:15"));
    EXPECT_EQ(field.error(), QString());
    field.choose(18, 45);
    EXPECT_EQ(field.value(), QStringLiteral("18:45"));
    EXPECT_EQ(field.hour(), 18);
    EXPECT_EQ(field.shownMinute(), 45);
    field.choose(24, 0); // not a time: ignored
    EXPECT_EQ(field.value(), QStringLiteral("18:45"));
    // Only "0715" and the choice of 18:45 count; refused texts and the ignored 24:00 send nothing.
    EXPECT_EQ(edits.count(), 2);
}

TEST(FormFields, NumberFieldChecksLimitsAndDecimals)
{
    NumberFieldModel field;
    field.setDecimals(1);
    field.setMinimum(0);
    field.setMaximum(100);
    // The rows run in order on one field: a refused text leaves the 12.5 of the first row, until
    // "100", equal to the maximum and so allowed, replaces it. Empty text clears the value without
    // an error.
    const struct {
        const char *text;
        const char *error;
        QVariant value; // the value afterwards
    } cases[] = {
        {"12.5", "", 12.5},
        {"12.55", "Use at most 1 decimal place.", 12.5},
        {"-1", "Enter 0 or more.", 12.5},
        {"100.1", "Enter 100 or less.", 12.5},
        {"ten", "Enter a number.", 12.5},
        {"1,00.0", "Enter a number.", 12.5},
        {"100", "", 100.0},
        {"", "", QVariant()},
    };
    for (const auto &c : cases) {
        field.commit(QString::fromUtf8(c.text));
        EXPECT_EQ(field.error(), QString::fromUtf8(c.error)) << c.text;
        EXPECT_EQ(field.value(), c.value) << c.text;
    }
    field.setDecimals(0);
    field.commit(QStringLiteral("2.5"));
    EXPECT_EQ(field.error(), QStringLiteral("Enter a whole number."));
    // Setting a value also removes the error that "2.5" left.
    field.setValue(3.0);
    EXPECT_EQ(field.text(), QStringLiteral("3"));
    EXPECT_EQ(field.error(), QString());
}

} // namespace

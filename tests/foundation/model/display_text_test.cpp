/*
 * Checks the helpers that build a line of display text from optional values, so that an absent
 * value leaves no stray separator, label or unit. phraseShown and timeRange give an empty string
 * when they have nothing to show, and joinShown drops it, which is why they can be nested.
 */
#include "foundation/model/display_text.h"

#include <gtest/gtest.h>

TEST(DisplayText, JoinLeavesOutEmptyPartsAndTheirSeparators)
{
    // A part of blanks alone counts as empty, but a kept part is not trimmed: " kg" keeps its
    // space. The "—" placeholder is ordinary text and stays.
    const struct {
        QStringList parts;
        const char *shown;
    } cases[] = {
        {{"Main line", "18 Dec 2026", "Crew A"}, "Main line · 18 Dec 2026 · Crew A"},
        {{"Main line", "18 Dec 2026", ""}, "Main line · 18 Dec 2026"},
        {{"", "18 Dec 2026", "Crew A"}, "18 Dec 2026 · Crew A"},
        {{"Main line", "", "Crew A"}, "Main line · Crew A"},
        {{"Main line", "  ", "Crew A"}, "Main line · Crew A"},
        {{"", "", ""}, ""},
        {{}, ""},
        {{"Only"}, "Only"},
        {{"—", "Crew A"}, "— · Crew A"},
        {{" kg", "2 h"}, " kg · 2 h"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(joinShown(c.parts), QString::fromUtf8(c.shown)) << c.parts.join('|').toStdString();
    EXPECT_EQ(joinShown({"a", "", "b"}, QStringLiteral(", ")), "a, b");
}

TEST(DisplayText, PhraseAndTimeRangeGoWithTheirValue)
{
    // A range with one end known keeps its dash, as in "07:00–", to show which side is open.
    const struct {
        QString shown;
        const char *expected;
    } cases[] = {
        {phraseShown(QStringLiteral("Version "), QStringLiteral("3")), "Version 3"},
        {phraseShown(QStringLiteral("Version "), QString()), ""},
        {phraseShown(QStringLiteral("Version "), QStringLiteral(" ")), ""},
        {phraseShown(QString(), QStringLiteral("7.5"), QStringLiteral(" h")), "7.5 h"},
        {phraseShown(QString(), QString(), QStringLiteral(" h")), ""},
        {timeRange(QStringLiteral("07:00"), QStringLiteral("15:30")), "07:00–15:30"},
        {timeRange(QStringLiteral("07:00"), QString()), "07:00–"},
        {timeRange(QString(), QStringLiteral("15:30")), "–15:30"},
        {timeRange(QString(), QString()), ""},
        {joinShown({QStringLiteral("Ava"), timeRange({}, {}), phraseShown({}, {}, QStringLiteral(" min break"))}), "Ava"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.shown, QString::fromUtf8(c.expected));
}

#include "foundation/model/display_text.h"

#include <gtest/gtest.h>

TEST(DisplayText, JoinLeavesOutEmptyPartsAndTheirSeparators)
{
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

TEST(DisplayText, CountUsesTheSingularForExactlyOne)
{
    const struct {
        qsizetype count;
        const char *shown;
    } cases[] = {{0, "0 photos"}, {1, "1 photo"}, {2, "2 photos"}, {11, "11 photos"}, {21, "21 photos"}, {-1, "-1 photos"}};
    for (const auto &c : cases)
        EXPECT_EQ(countText(c.count, QStringLiteral("photo"), QStringLiteral("photos")), c.shown) << c.count;
}

/*
 * Checks how ChoiceList finds the title of the selected id, first through its static lookup and
 * then on an object whose choices and selection change in turn, with a signal spy counting the
 * title changes.
 */
#include "ui/choice_list.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Builds the list of id and title maps in the shape a QML array of objects takes; order and
// duplicate ids are kept.
QVariantList entries(std::initializer_list<std::pair<const char *, const char *>> list)
{
    QVariantList result;
    for (const auto &[id, title] : list)
        result << QVariantMap{{QStringLiteral("id"), QString::fromUtf8(id)}, {QStringLiteral("title"), QString::fromUtf8(title)}};
    return result;
}

TEST(ChoiceList, SelectedTitle)
{
    const QVariantList crews = entries({{"c1", "North crew"}, {"c2", "South crew"}, {"c1", "Duplicate"}});
    // The match is on the id, exact and case-sensitive, and anything unmatched gives the
    // placeholder.
    const struct {
        const char *selection;
        const char *title;
    } cases[] = {
        {"", "Choose…"},
        {"c3", "Choose…"},
        {"C1", "Choose…"},
        {"North crew", "Choose…"}, // titles are no ids
        {"c2", "South crew"},
        {"c1", "North crew"}, // the first of two entries with one id
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChoiceList::selectedTitle(crews, QString::fromUtf8(c.selection)), QString::fromUtf8(c.title)) << c.selection;
}

TEST(ChoiceList, TitleFollowsChoicesAndSelectionInAnyOrder)
{
    ChoiceList list;
    // Counts from before the first change, so a signal sent without a change of title would show
    // up in the counts below.
    QSignalSpy titles(&list, &ChoiceList::selectedTitleChanged);
    EXPECT_EQ(list.selectedTitle(), QStringLiteral("Choose…"));
    list.setSelection(QStringLiteral("b"));
    EXPECT_EQ(titles.count(), 0); // still no entry
    list.setChoices(entries({{"a", "Alpha"}, {"b", "Bravo"}}));
    EXPECT_EQ(list.selectedTitle(), QStringLiteral("Bravo"));
    EXPECT_EQ(titles.count(), 1);
    // Dropping Bravo leaves the selection "b" without an entry, so the title falls back and the
    // signal fires once more.
    list.setChoices(entries({{"a", "Alpha"}}));
    EXPECT_EQ(list.selectedTitle(), QStringLiteral("Choose…"));
    EXPECT_EQ(titles.count(), 2);
}

} // namespace

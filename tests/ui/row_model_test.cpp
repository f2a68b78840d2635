// The rows every screen lists: what a replacement announces.

#include "ui/row_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

QVariantMap row(const char *title, bool done = false)
{
    return {{"title", title}, {"done", done}};
}

// Reads through data() with the role number looked up by name in roleNames(), as a view would, so
// the titles are checked by another path than rows(). An unknown role name would give empty
// strings.
QStringList titles(const RowModel &rows)
{
    QStringList list;
    for (int i = 0; i < rows.count(); ++i)
        list.append(rows.data(rows.index(i), rows.roleNames().key("title")).toString());
    return list;
}

TEST(RowModel, AnnouncesOnlyWhatChanged)
{
    RowModel rows({"title", "done"});
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    rows.setRows({row("Mulch"), row("Prune")});

    // Each replacement from the rows Mulch, Prune, and what it announces:
    // rows changed in place, rows inserted and rows removed (never a reset).
    const struct {
        const char *what;
        QList<QVariantMap> next;
        // Counts dataChanged signals, not rows: two changed rows announced in one range would
        // count as 1.
        int changed;
        int inserted;
        int removed;
    } cases[] = {
        {"equal rows", {row("Mulch"), row("Prune")}, 0, 0, 0},
        {"one changed", {row("Mulch"), row("Prune", true)}, 1, 0, 0},
        {"one added at the end", {row("Mulch"), row("Prune"), row("Rake")}, 0, 1, 0},
        {"one added in the middle", {row("Mulch"), row("Edge"), row("Prune")}, 0, 1, 0},
        {"one removed at the start", {row("Prune")}, 0, 0, 1},
        {"all replaced by more", {row("Edge"), row("Rake"), row("Weed")}, 2, 1, 0},
        {"all removed", {}, 0, 0, 2},
    };
    for (const auto &c : cases) {
        // Back to the same two rows before the spies exist, so this replacement is not counted and
        // the cases don't depend on their order.
        rows.setRows({row("Mulch"), row("Prune")});
        QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
        QSignalSpy inserts(&rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy removes(&rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy counts(&rows, &RowModel::countChanged);
        rows.setRows(c.next);
        EXPECT_EQ(resets.size(), 0) << c.what;
        EXPECT_EQ(changes.size(), c.changed) << c.what;
        // The signal carries the parent, the first and the last row, so one signal may stand for
        // several rows: first 0 and last 1 is 1 - 0 + 1 = 2.
        int inserted = 0;
        for (const auto &signal : inserts)
            inserted += signal.at(2).toInt() - signal.at(1).toInt() + 1;
        int removed = 0;
        for (const auto &signal : removes)
            removed += signal.at(2).toInt() - signal.at(1).toInt() + 1;
        EXPECT_EQ(inserted, c.inserted) << c.what;
        EXPECT_EQ(removed, c.removed) << c.what;
        // The count starts at 2, so it must be announced once when the new size differs and not at
        // all otherwise: "one changed" expects 0, "all removed" expects 1.
        EXPECT_EQ(counts.size(), c.next.size() == 2 ? 0 : 1) << c.what;
        EXPECT_EQ(rows.rows(), c.next) << c.what;
        QStringList expected;
        for (const QVariantMap &r : c.next)
            expected.append(r.value("title").toString());
        EXPECT_EQ(titles(rows), expected) << c.what;
    }

    rows.setRows({row("Mulch"), row("Prune", true)});
    QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
    rows.setRows({row("Mulch"), row("Prune")});
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first().at(0).toModelIndex().row(), 1) << "only the changed row";
    EXPECT_EQ(rows.value(1, "done"), false);
    EXPECT_EQ(rows.at(0), row("Mulch"));
    // Row 2 is one past the end and row -1 lies before the start; both must answer with something
    // empty.
    EXPECT_FALSE(rows.value(2, "title").isValid());
    EXPECT_TRUE(rows.at(-1).isEmpty());
}

} // namespace

// The rows every screen lists: what a replacement announces.

#include "ui/row_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

TEST(RowModel, AnnouncesOnlyWhatChanged)
{
    RowModel rows({"title", "done"});
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
    QSignalSpy counts(&rows, &RowModel::countChanged);

    const QVariantMap first{{"title", "Mulch"}, {"done", false}};
    const QVariantMap second{{"title", "Prune"}, {"done", false}};
    rows.setRows({first, second});
    EXPECT_EQ(resets.size(), 1) << "a new count resets";
    EXPECT_EQ(counts.size(), 1);
    EXPECT_EQ(rows.data(rows.index(1), rows.roleNames().key("title")), "Prune");

    rows.setRows({first, second});
    EXPECT_EQ(resets.size() + changes.size(), 1) << "equal rows announce nothing";

    QVariantMap doneSecond = second;
    doneSecond["done"] = true;
    rows.setRows({first, doneSecond});
    EXPECT_EQ(resets.size(), 1) << "the same count changes rows in place";
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first().at(0).toModelIndex().row(), 1);
    EXPECT_EQ(rows.value(1, "done"), true);
    EXPECT_EQ(rows.at(0), first);
    EXPECT_FALSE(rows.value(2, "title").isValid());
    EXPECT_TRUE(rows.at(-1).isEmpty());

    rows.setRows({});
    EXPECT_EQ(resets.size(), 2);
    EXPECT_EQ(rows.count(), 0);
}

} // namespace

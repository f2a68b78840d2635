// The workspace over an offline store whose database file is replaced while
// the member works, as found in use: the queued work stays whole and reaches
// the service once.

#include "workspace_fixture.h"

#include <QTemporaryDir>
#include <cstdio>
#include <sqlite3.h>

using Access = WorkspaceTestAccess;

namespace {

using StoreFileTest = QueueTest;

// Many items queued offline (the earlier ones copied from the log into the
// database), the store's database renamed over by another one or removed,
// more saves, a restart: every item queued is there after the restart, and
// the flush sends each exactly once.
TEST_F(StoreFileTest, AReplacedDatabaseLosesAndDoublesNoQueuedWork)
{
    for (const bool removed : {false, true}) {
        const QString tag = removed ? QStringLiteral("removed") : QStringLiteral("renamed-over");
        SCOPED_TRACE(tag.toStdString());
        Workspace &w = freshReady();
        QStringList keys;
        const auto queueSome = [&](int count) {
            for (int i = 0; i < count; ++i) {
                keys.append(tag + QStringLiteral("-%1").arg(keys.size(), 2, 10, QChar(u'0')));
                queue(w, "diaries", site(qPrintable(QStringLiteral(R"({"notes":"%1"})").arg(keys.last()))), keys.last());
            }
        };
        queueSome(40);
        const QString database = store->root() + QStringLiteral("/work.sqlite");
        // The log copied into the database, as SQLite does once it has grown
        // by about a thousand pages: the next items are in the log alone.
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(database).constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        queueSome(10);

        if (removed) {
            ASSERT_TRUE(QFile::remove(database));
        } else {
            const QTemporaryDir elsewhere;
            {
                OfflineStore another(elsewhere.path());
                runTask(another.saveCommand(LocalSubmission{.id = "theirs", .user = "u9"}, fixture::user("manager", "u9"),
                                            w.originText()));
            }
            ASSERT_EQ(std::rename(QFile::encodeName(elsewhere.filePath("work.sqlite")).constData(),
                                  QFile::encodeName(database).constData()), 0);
        }
        queueSome(3);

        // A restart over the same folder.
        const QString root = store->root();
        workspace.reset();
        store = std::make_shared<OfflineStore>(root);
        Workspace &again = signIn(supervisor);
        QStringList held;
        for (const LocalSubmission &s : again.submissions())
            held.append(s.id);
        EXPECT_EQ(held, keys);

        Access::setOnline(again, true);
        runTask(again.flushSubmissions());
        EXPECT_EQ(again.unconfirmedCount(), 0) << again.message().toStdString();
        EXPECT_EQ(keysSentTo("/api/offline/commands"), keys);
        for (const QString &key : keys)
            EXPECT_EQ(onService("diaries", "notes", key).size(), 1) << key.toStdString();
    }
}

// The store's database renamed over while the application was closed: the
// work queued before could not be kept, and the member is told so once, in
// the workspace's message, which stays through the refresh of the start (a
// refresh clears other messages); the next start says nothing of it.
TEST_F(StoreFileTest, AStoreReplacedWhileClosedIsToldOnce)
{
    Workspace &w = freshReady();
    queue(w, "diaries", site(R"({"notes":"queued before"})"), "queued-before");
    const QString root = store->root();
    const QString origin = w.originText();
    workspace.reset();
    store.reset();
    {
        const QTemporaryDir elsewhere;
        {
            OfflineStore another(elsewhere.path());
            runTask(another.saveCommand(LocalSubmission{.id = "theirs", .user = "u9"}, fixture::user("manager", "u9"),
                                        origin));
        }
        ASSERT_EQ(std::rename(QFile::encodeName(elsewhere.filePath("work.sqlite")).constData(),
                              QFile::encodeName(root + QStringLiteral("/work.sqlite")).constData()), 0);
    }
    const QString told = QStringLiteral(
        "The work saved on this device was replaced from outside the app. Only what the replacement holds could be kept.");

    const auto start = [&] {
        workspace.reset();
        store = std::make_shared<OfflineStore>(root);
        Workspace &started = createSignedIn(supervisor);
        runTask(started.start());
        return &started;
    };
    Workspace *again = start();
    EXPECT_TRUE(again->submissions().isEmpty());
    EXPECT_EQ(again->message(), told);
    runTask(again->refresh(true));
    EXPECT_EQ(again->message(), "");

    again = start();
    EXPECT_EQ(again->message(), "");
}

} // namespace

#include "foundation/model/tarvel_error.h"
#include "foundation/storage/draft_vault.h"
#include "foundation/storage/private_files.h"
#include "foundation/storage/worker_offline_store.h"
#include "storage_fixture.h"
#include "support/endless_pipe.h"
#include "support/test_support.h"
#include "sync_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <sys/stat.h>

namespace {

class PrivateFilesTest : public StorageTest {};

// A write that the disk cuts short (a file size limit standing in for a full
// disk) fails with the system's reason and keeps the previous file whole, for
// contents that fit in one buffer (the case that once committed an empty file)
// and for larger ones.
TEST_F(PrivateFilesTest, AWriteCutShortKeepsThePreviousFile)
{
    struct Case {
        const char *name;
        qsizetype size;
        rlim_t limit;
    };
    const Case cases[] = {
        {"nothing fits", 300, 0},
        {"part of a small file fits", 3000, 1024},
        {"part of a large file fits", 2 * 1024 * 1024, 64 * 1024},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("draft.draft"));
        writePrivateFile(file, "previous draft");
        try {
            FileSizeLimit limit(c.limit);
            writePrivateFile(file, QByteArray(c.size, 'n'));
            ADD_FAILURE() << "a write cut short was reported as saved";
        } catch (const TarvelError &error) {
            EXPECT_EQ(error.errorDescription(), QStringLiteral("The file “draft.draft” couldn’t be saved. (File too large)"));
        }
        EXPECT_EQ(readWholeFile(file), QByteArray("previous draft"));
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"draft.draft"}); // no temporary file left
    }
}

// Each folder made is private from its making and synced into its parent
// once; a file written is synced once, then its folder once (the rename).
TEST_F(PrivateFilesTest, EachNewFolderAndEachWrittenFileIsSyncedOnce)
{
    const QString base = QFileInfo(folder.path()).canonicalFilePath();
    const QString leaf = base + "/a/b/c";
    SyncLog log;
    ensurePrivateFolder(leaf);
    EXPECT_EQ(log.take(), (QStringList{base, base + "/a", base + "/a/b"}));
    EXPECT_EQ(permissions(leaf), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ensurePrivateFolder(leaf);
    EXPECT_EQ(log.take(), QStringList{}) << "a folder that exists is not synced again";

    for (const char *round : {"new", "replaced"}) {
        SCOPED_TRACE(round);
        writePrivateFile(leaf + "/file", round);
        const QStringList synced = log.take();
        ASSERT_EQ(synced.size(), 2) << synced.join(u' ').toStdString();
        EXPECT_TRUE(synced[0].startsWith(leaf + "/file.")) << "the new file, before it takes the name";
        EXPECT_EQ(synced[1], leaf);
        EXPECT_EQ(readWholeFile(leaf + "/file"), QByteArray(round));
        EXPECT_EQ(permissions(leaf + "/file"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

TEST_F(PrivateFilesTest, AFolderThatCannotBeSyncedFailsWithItsReason)
{
    try {
        syncFolderOf(path(QStringLiteral("missing/file")),
                     [](const QString &reason) { return TarvelError::message(reason); });
        ADD_FAILURE() << "a missing folder was synced";
    } catch (const TarvelError &error) {
        EXPECT_EQ(error.errorDescription(), QStringLiteral("No such file or directory"));
    }
}

// The draft vault and the technician's packet store remove, at their first
// save, the new files a write of theirs left unfinished (its process killed),
// and nothing else.
TEST_F(PrivateFilesTest, EachStoreRemovesTheFilesItsKilledWritesLeftAtItsFirstSave)
{
    DraftVault vault(path(QStringLiteral("drafts")));
    DraftEnvelope draft;
    draft.user = QStringLiteral("u1");
    draft.company = QStringLiteral("c1");
    draft.role = QStringLiteral("manager");
    draft.module = QStringLiteral("diaries");
    draft.record = QStringLiteral("new");
    draft.modified = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);
    WorkerOfflineStore packets(path(QStringLiteral("packets")));
    WorkerOfflinePacket packet;
    packet.origin = QStringLiteral("https://work.example");
    packet.worker = QStringLiteral("w1");
    packet.company = QStringLiteral("c1");
    packet.receivedAt = draft.modified;
    packet.expiresAt = draft.modified.addSecs(3600);
    const struct {
        const char *name;
        QString folder;
        QString file; // named as the store's own files
        std::function<void()> save;
    } cases[] = {
        {"draft vault", vault.root(), QString(64, u'a') + ".draft", [&] { runTask(vault.save(draft)); }},
        {"packet store", packets.root(), QString(64, u'b') + ".worker", [&] { runTask(packets.save(packet)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ensurePrivateFolder(c.folder);
        const QStringList unfinished{c.file + ".a1B2c3", c.file + ".ZZZZZZ"};
        const QStringList kept{c.file, c.file + ".part", "notes.a1B2c3"};
        for (const QString &name : unfinished + kept)
            writePrivateFile(c.folder + '/' + name, "unfinished");
        c.save();
        for (const QString &name : unfinished)
            EXPECT_FALSE(QFile::exists(c.folder + '/' + name)) << name.toStdString();
        for (const QString &name : kept)
            EXPECT_TRUE(QFile::exists(c.folder + '/' + name)) << name.toStdString();
    }
}

// A bounded read gives the whole file when it fits and one byte past the
// limit when it does not, so "longer than the limit" is seen without reading
// more; a pipe that never ends is cut off the same way.
TEST_F(PrivateFilesTest, ABoundedReadStopsOneBytePastTheLimit)
{
    constexpr qint64 limit = 100000;
    const struct {
        const char *name;
        qsizetype size;
        qsizetype expected;
    } cases[] = {
        {"empty", 0, 0},
        {"under the limit", 99999, 99999},
        {"at the limit", limit, limit},
        {"one byte over", limit + 1, limit + 1},
        {"far over", 4 * limit, limit + 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("pick.bin"));
        writePrivateFile(file, QByteArray(c.size, 'p'));
        QFile input(file);
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        const QByteArray bytes = readAtMost(input, limit);
        EXPECT_EQ(bytes.size(), c.expected);
        EXPECT_EQ(bytes, QByteArray(c.expected, 'p'));
    }

    EndlessPipe pipe(path(QStringLiteral("endless")));
    ASSERT_TRUE(pipe.made());
    QFile endless(path(QStringLiteral("endless")));
    ASSERT_TRUE(endless.open(QIODevice::ReadOnly));
    EXPECT_EQ(readAtMost(endless, limit).size(), limit + 1);
}

// A chosen file is read only when it is a regular file, reached directly or
// through a link; anything else is refused without waiting: a named pipe
// that no one writes (whose open would wait for ever), a device, a folder.
TEST_F(PrivateFilesTest, AChosenFileIsReadOnlyWhenItIsARegularFile)
{
    constexpr qint64 limit = 1000;
    writePrivateFile(path(QStringLiteral("photo.jpg")), QByteArray(10, 'j'));
    writePrivateFile(path(QStringLiteral("large.jpg")), QByteArray(5 * limit, 'l'));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("silent.jpg"))).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(path(QStringLiteral("silent.jpg")), path(QStringLiteral("to-pipe.jpg"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("photo.jpg")), path(QStringLiteral("to-photo.jpg"))));
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("folder.jpg")));
    const auto notRegular = [](const char *name) {
        return QStringLiteral("The file “%1” couldn’t be opened because it isn’t a regular file.").arg(QLatin1String(name));
    };
    struct Case {
        QString path;
        QByteArray read; // when it is read
        QString refusal;
    };
    const Case cases[] = {
        {path(QStringLiteral("photo.jpg")), QByteArray(10, 'j'), {}},
        {path(QStringLiteral("to-photo.jpg")), QByteArray(10, 'j'), {}},
        {path(QStringLiteral("large.jpg")), QByteArray(limit + 1, 'l'), {}},
        {path(QStringLiteral("silent.jpg")), {}, notRegular("silent.jpg")},
        {path(QStringLiteral("to-pipe.jpg")), {}, notRegular("to-pipe.jpg")},
        {path(QStringLiteral("folder.jpg")), {}, notRegular("folder.jpg")},
        {QStringLiteral("/dev/zero"), {}, notRegular("zero")},
        {path(QStringLiteral("missing.jpg")), {}, QStringLiteral("The file “missing.jpg” couldn’t be opened. (No such file or directory)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            const QByteArray bytes = readChosenFile(c.path, limit);
            EXPECT_TRUE(c.refusal.isEmpty());
            EXPECT_EQ(bytes, c.read);
        } catch (const TarvelError &error) {
            EXPECT_EQ(error.errorDescription(), c.refusal);
        }
    }
}

} // namespace

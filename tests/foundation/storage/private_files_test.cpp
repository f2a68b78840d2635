#include "foundation/model/tarvel_error.h"
#include "foundation/storage/private_files.h"
#include "storage_fixture.h"
#include "support/endless_pipe.h"
#include "sync_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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

/*
 * Exercises export files on a real file system: where the folder lies, how files are named, which
 * permissions they get and when writing is refused. The fixture redirects the environment to a
 * temporary folder, so the user's own exports are not touched. writeExportFile creates the folder
 * when it is missing, and removeExportFiles takes it away with its contents.
 */
#include "foundation/model/export_files.h"
#include "foundation/model/tarvel_error.h"

#include "model_test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// lstat looks at a symbolic link itself instead of following it. The mask leaves just the
// permission bits, ready to compare with values such as 0600.
mode_t modeOf(const QString &path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 0777;
}

// Points the runtime and cache folders at a private temporary folder.
class ExportFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // The environment belongs to the whole process, so the old values are kept for TearDown to
        // put back.
        m_saved = {qgetenv("XDG_RUNTIME_DIR"), qgetenv("XDG_CACHE_HOME")};
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_root.path()));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_root.filePath("cache")));
    }
    void TearDown() override
    {
        qputenv("XDG_RUNTIME_DIR", m_saved.first);
        qputenv("XDG_CACHE_HOME", m_saved.second);
    }
    QString folder() const { return m_root.filePath("TarvelExports"); }

    // Deleted with its contents when the fixture is destroyed; each test gets a fresh fixture and
    // so starts with no export folder.
    QTemporaryDir m_root;
    std::pair<QByteArray, QByteArray> m_saved;
};

} // namespace

TEST_F(ExportFiles, EachExportIsANewPrivateFile)
{
    EXPECT_EQ(exportFolderPath(), folder());
    const QUrl first = writeExportFile("a,b\n1,2\n", "csv");
    const QUrl second = writeExportFile("a,b\n1,2\n", "csv");
    ASSERT_TRUE(first.isLocalFile());
    EXPECT_NE(first, second);
    // A fixed prefix, then an uppercase UUID in groups of 8, 4, 4, 4 and 12 hex digits. Equal
    // content therefore still gets a name of its own.
    const QRegularExpression name(QStringLiteral("^Pellard-Tarvel-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.csv$"));
    for (const QUrl &url : {first, second}) {
        const QFileInfo file(url.toLocalFile());
        EXPECT_EQ(file.absolutePath(), folder());
        EXPECT_TRUE(name.match(file.fileName()).hasMatch()) << file.fileName().toStdString();
        EXPECT_EQ(modeOf(file.filePath()), 0600u);
        QFile read(file.filePath());
        ASSERT_TRUE(read.open(QIODevice::ReadOnly));
        EXPECT_EQ(read.readAll(), QByteArray("a,b\n1,2\n"));
    }
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files).size(), 2);

    removeExportFiles();
    EXPECT_FALSE(QFileInfo::exists(folder()));
    removeExportFiles(); // a missing folder is fine
    EXPECT_TRUE(QFileInfo::exists(writeExportFile("{}", "geojson").toLocalFile()));
}

TEST_F(ExportFiles, ExtensionsCannotLeaveTheFolder)
{
    // Besides path separators and dots, this covers an empty extension, a space, a non-ASCII
    // letter and one of 17 letters. "pdf\n" matters because $ in a regular expression also matches
    // just before a final newline.
    for (const char *extension : {"", "../x", "a/b", "/", ".pdf", "pdf.", "p df", "pdf\n", "\xC3\xBC", "abcdefghijklmnopq"}) {
        SCOPED_TRACE(extension);
        EXPECT_THROW(writeExportFile("x", QString::fromUtf8(extension)), TarvelError);
    }
    // The search starts at the temporary root, not the export folder, so that a file written
    // beside the folder is found too.
    QDirIterator files(m_root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    EXPECT_FALSE(files.hasNext()) << files.next().toStdString();
}

TEST_F(ExportFiles, RefusesAFolderThatIsNotPrivate)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    // The folder's name is now a link to another directory. Writing must throw instead of
    // following it, and must leave the target empty.
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder()));
    EXPECT_THROW(writeExportFile("x", "txt"), TarvelError);
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    QFile keep(elsewhere.filePath("keep"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    removeExportFiles(); // removes the link, not what it points to
    EXPECT_FALSE(QFileInfo(folder()).isSymLink());
    EXPECT_TRUE(keep.exists());

    // An ordinary file in the folder's place is refused as well. It has to be removed afterwards,
    // or the mkdir below would fail.
    QFile plain(folder());
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_THROW(writeExportFile("x", "txt"), TarvelError);
    removeExportFiles();

    ASSERT_TRUE(QDir().mkdir(folder()));
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0755), 0);
    writeExportFile("x", "txt");
    EXPECT_EQ(modeOf(folder()), 0700u); // made private again

    // Giving a folder to another owner needs root, so this case is skipped for ordinary users.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(folder()).constData(), 65534, 65534), 0);
        EXPECT_THROW(writeExportFile("x", "txt"), TarvelError);
    }
}

TEST_F(ExportFiles, WithoutARuntimeFolderUsesTheCache)
{
    qunsetenv("XDG_RUNTIME_DIR");
    // The added slash makes sure the path lies inside the cache folder, not in a sibling whose
    // name merely starts the same way.
    EXPECT_TRUE(exportFolderPath().startsWith(m_root.filePath("cache") + u'/')) << exportFolderPath().toStdString();
    const QString path = writeExportFile("report", "txt").toLocalFile();
    EXPECT_EQ(QFileInfo(path).absolutePath(), exportFolderPath());
    EXPECT_EQ(modeOf(exportFolderPath()), 0700u);
}

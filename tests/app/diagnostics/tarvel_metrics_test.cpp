/*
 * Checks how TarvelMetrics stores payloads: one JSON file for each kind, holding only the last
 * payload of the latest delivery that had one. The folder and its files must be open to the user
 * alone, also when the folder already existed with wider permissions. Where the folder cannot be
 * made, writing must fail quietly.
 */
#include "app/diagnostics/tarvel_metrics.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns the permission bits, special bits included, or -1 when the path cannot be read, which
// matches no expected mode. A symbolic link is not followed, so it would report its own mode.
int mode(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

} // namespace

TEST(TarvelMetrics, KeepsTheLastPayloadOfTheLatestDeliveryOfEachKind)
{
    QTemporaryDir root;
    // Neither "data" nor the folder below it exists yet, so the first write has to create both
    // levels.
    const QString folder = root.filePath("data/TarvelDiagnostics");
    TarvelMetrics metrics(folder);
    const QString performance = folder + "/performance.json";
    const QString diagnostics = folder + "/diagnostics.json";

    metrics.didReceiveMetricPayloads({R"({"n":1})", R"({"n":2})", R"({"n":3})"});
    EXPECT_EQ(contents(performance), R"({"n":3})");
    EXPECT_FALSE(QFile::exists(diagnostics));
    EXPECT_EQ(mode(folder), 0700);
    EXPECT_EQ(mode(performance), 0600);

    // An empty delivery leaves the earlier report.
    metrics.didReceiveMetricPayloads({});
    EXPECT_EQ(contents(performance), R"({"n":3})");

    metrics.didReceiveDiagnosticPayloads({R"({"crash":true})"});
    EXPECT_EQ(contents(diagnostics), R"({"crash":true})");
    EXPECT_EQ(contents(performance), R"({"n":3})");

    metrics.didReceiveMetricPayloads({R"({"n":4})"});
    EXPECT_EQ(contents(performance), R"({"n":4})");
    // Hidden files are listed as well, so a temporary file left behind by a write would show. The
    // list comes sorted by name, hence the order.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"diagnostics.json", "performance.json"}));
}

TEST(TarvelMetrics, AnExistingFolderIsLimitedToTheUserAgain)
{
    QTemporaryDir root;
    const QString folder = root.filePath("TarvelDiagnostics");
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0755);

    // The name is passed without its extension: "performance" becomes performance.json. The mode
    // goes from 0755 to 0700 although the folder was already there.
    TarvelMetrics(folder).writePayload("{}", "performance");
    EXPECT_EQ(mode(folder), 0700);
    EXPECT_EQ(contents(folder + "/performance.json"), "{}");
}

TEST(TarvelMetrics, WritesNothingWhereTheFolderCannotBe)
{
    QTemporaryDir root;
    // A plain file in the folder's place.
    const QString file = root.filePath("file");
    QFile(file).open(QIODevice::WriteOnly);
    // The folder's path is taken by a file, so it can neither be created nor written into; the
    // call still has to return normally.
    TarvelMetrics(file).writePayload("{}", "performance");
    EXPECT_FALSE(QFile::exists(file + "/performance.json"));
}

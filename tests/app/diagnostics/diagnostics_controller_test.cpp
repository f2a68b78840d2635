/*
 * Drives DiagnosticsController without any user interface: the tests set workspace values, then
 * compare the row texts with the support summary built from the same state. The fixture fixes the
 * business clock and moves the runtime folder into a temporary one, so the texts are repeatable.
 * The later tests follow the summary file from supportSummary, which creates and shares it, to its
 * deletion on discard or when the controller is destroyed. A replaceable file writer lets them
 * force a failure.
 */
#include "app/diagnostics/diagnostics_controller.h"

#include "foundation/model/dates.h"
#include "foundation/model/tarvel_error.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// 00:30 on 6 March 2025 in Perth; still 5 March in UTC.
QDateTime fixedNow()
{
    return QDateTime(QDate(2025, 3, 5), QTime(16, 30), Qt::UTC);
}

// TZ is set to New York so that a summary formatted in the device's own zone would show. At the
// fixed instant New York reads 11:30 on 5 March, while the expected text is 00:30 on 6 March.
class DiagnosticsControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setBusinessClock(fixedNow);
        qputenv("TZ", "America/New_York");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void TearDown() override
    {
        setBusinessClock(nullptr);
        qunsetenv("TZ");
    }

    QTemporaryDir runtime;
};

// A file that is missing or cannot be opened reads as an empty string, which can never equal a
// summary and so fails the comparison.
QString readFile(const QUrl &url)
{
    QFile file(url.toLocalFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

TEST_F(DiagnosticsControllerTest, RowsAndSummaryFollowTheWorkspace)
{
    // The rows group thousands while the summary prints plain digits: 1234 is "1,234" on screen
    // and "1234" in the summary. The line fields count from one, so line5 is compared with
    // lines[4].
    const struct {
        bool online;
        int unconfirmed;
        int sites;
        const char *connection, *unconfirmedRow, *sitesRow;
        const char *line5, *line6, *line7;
    } cases[] = {
        {true, 0, 0, "Connected", "0", "0", "Connected: true", "Awaiting confirmation: 0", "Downloaded sites: 0"},
        {false, 1234, 2, "Not confirmed", "1,234", "2", "Connected: false", "Awaiting confirmation: 1234",
         "Downloaded sites: 2"},
        {true, 7, 12345, "Connected", "7", "12,345", "Connected: true", "Awaiting confirmation: 7",
         "Downloaded sites: 12345"},
    };
    for (const auto &c : cases) {
        DiagnosticsController screen;
        screen.setOnline(c.online);
        screen.setUnconfirmedCount(c.unconfirmed);
        screen.setDownloadedSites(c.sites);
        EXPECT_EQ(screen.connectionText(), c.connection);
        EXPECT_EQ(screen.unconfirmedText(), c.unconfirmedRow);
        EXPECT_EQ(screen.downloadedSitesText(), c.sitesRow);
        const QStringList lines = screen.summaryText().split('\n');
        // This has to stop the test, because the indexing below would run past the end of a
        // shorter list.
        ASSERT_EQ(lines.size(), 8);
        EXPECT_EQ(lines[4], c.line5);
        EXPECT_EQ(lines[5], c.line6);
        EXPECT_EQ(lines[6], c.line7);
    }
}

TEST_F(DiagnosticsControllerTest, SummaryHasEightLinesInPerthTime)
{
    DiagnosticsController screen;
    screen.setVersion("1.0");
    screen.setBuild("42");
    // Only version and build are set here, so the expected text also fixes a new controller's
    // defaults: connected, with both counts at zero.
    EXPECT_EQ(screen.summaryText(), "Pellard Tarvel support summary\n"
                                    "Version: 1.0\n"
                                    "Build: 42\n"
                                    "Linux: " + DiagnosticsController::systemVersion() + "\n"
                                    "Connected: true\n"
                                    "Awaiting confirmation: 0\n"
                                    "Downloaded sites: 0\n"
                                    "Created: 6 Mar 2025 00:30 Perth");
    EXPECT_EQ(screen.versionText(), "1.0");

    // Without a version or build: a dash on screen, "unknown" in the summary.
    screen.setVersion({});
    screen.setBuild({});
    EXPECT_EQ(screen.versionText(), "—");
    EXPECT_EQ(screen.buildText(), "—");
    EXPECT_TRUE(screen.summaryText().contains("\nVersion: unknown\nBuild: unknown\n"));
}

TEST_F(DiagnosticsControllerTest, TheSharedSummaryFileLivesOnlyWhileShared)
{
    auto screen = std::make_unique<DiagnosticsController>();
    screen->setUnconfirmedCount(3);
    // The spy is connected before the first summary, so the two signals counted below are the file
    // appearing and the file being discarded.
    QSignalSpy sharing(screen.get(), &DiagnosticsController::summaryFileChanged);

    screen->supportSummary();
    const QUrl first = screen->summaryFile();
    ASSERT_TRUE(screen->sharing());
    EXPECT_TRUE(first.fileName().startsWith("Pellard-Tarvel-"));
    EXPECT_TRUE(first.fileName().endsWith(".txt"));
    // The comparison builds the summary a second time. It matches, creation time included, because
    // the clock stands still.
    EXPECT_EQ(readFile(first), screen->summaryText());
    EXPECT_EQ(screen->error(), "");

    screen->discardSummaryFile();
    EXPECT_FALSE(screen->sharing());
    EXPECT_FALSE(QFile::exists(first.toLocalFile()));
    EXPECT_EQ(sharing.size(), 2);

    // A second summary is a new file; leaving the screen while it is shared deletes it.
    screen->supportSummary();
    // The address is copied out because the controller no longer exists when the file is checked.
    const QUrl second = screen->summaryFile();
    EXPECT_NE(second, first);
    EXPECT_TRUE(QFile::exists(second.toLocalFile()));
    screen.reset();
    EXPECT_FALSE(QFile::exists(second.toLocalFile()));
}

TEST_F(DiagnosticsControllerTest, AFailedSummaryLeavesItsErrorOnScreen)
{
    DiagnosticsController screen;
    // supportSummary has to catch what the writer throws: the message ends up in error() and
    // nothing counts as shared.
    screen.setFileWriter([](const QByteArray &, const QString &) -> QUrl {
        throw TarvelError::message("The disk is full.");
    });
    screen.supportSummary();
    EXPECT_EQ(screen.error(), "The disk is full.");
    EXPECT_FALSE(screen.sharing());

    QTemporaryDir folder;
    // The extension arrives without its dot. The local QFile closes as the lambda returns, so the
    // data is on disk before the address is used.
    screen.setFileWriter([&](const QByteArray &data, const QString &extension) {
        QFile file(folder.filePath("summary." + extension));
        file.open(QIODevice::WriteOnly);
        file.write(data);
        return QUrl::fromLocalFile(file.fileName());
    });
    screen.supportSummary();
    EXPECT_TRUE(screen.sharing());
    // A later success does not clear the earlier error; both states hold at once.
    EXPECT_EQ(screen.error(), "The disk is full.");
}

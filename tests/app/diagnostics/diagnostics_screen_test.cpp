/*
 * Loads the QML DiagnosticsView in a screen harness and checks it from outside, through object
 * names, properties and clicks. A small QtObject plays the workspace, so changing its properties
 * must reach the rows through bindings. The other two tests check that the summary file lives only
 * as long as its share sheet, whether the sheet is closed directly or the screen is popped. Since
 * the sheet opens and closes through the event loop, they wait for a state before looking at the
 * file.
 */
#include "app/diagnostics/diagnostics_controller.h"
#include "foundation/model/dates.h"
#include "ui/share.h"
#include "ui/screen_harness.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QDateTime fixedNow()
{
    return QDateTime(QDate(2025, 3, 5), QTime(6, 7), Qt::UTC);
}

// The screen over a stand-in for the company workspace: offline, with a long
// queue and no downloaded sites.
const QByteArray screenQML = R"(
DiagnosticsView {
    workspace: QtObject {
        objectName: "workspace"
        property bool online: false
        property int unconfirmedCount: 1234
        property int offlineSiteCount: 0
    }
})";

// The harness is built with the fixture, before SetUp runs, but each test loads its screen
// afterwards, so the controller inside it starts with the fixed clock and the temporary runtime
// folder. The harness is declared after the folder and therefore goes first.
class DiagnosticsScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        setBusinessClock(fixedNow);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void TearDown() override { setBusinessClock(nullptr); }

    QString row(const char *name)
    {
        QQuickItem *item = ui.find(QString::fromLatin1(name));
        // A missing row gives a marker instead of an empty string, so a failure tells an absent
        // row from one without a value.
        return item ? item->property("value").toString() : QStringLiteral("<no row>");
    }

    QTemporaryDir runtime;
    ScreenHarness ui{QSize(700, 900)};
};

} // namespace

TEST_F(DiagnosticsScreen, RowsFollowTheWorkspace)
{
    QQuickItem *root = ui.loadSnippet(screenQML, {}, "import Pellard.Diagnostics");
    ASSERT_TRUE(root) << ui.errors().toStdString();
    EXPECT_EQ(row("connectionRow"), "Not confirmed");
    EXPECT_EQ(row("unconfirmedRow"), "1,234");
    EXPECT_EQ(row("downloadedRow"), "0");
    EXPECT_EQ(row("systemRow"), DiagnosticsController::systemVersion());
    // Every title fits on its line beside its value.
    for (const char *name : {"versionRow", "buildRow", "systemRow", "connectionRow", "unconfirmedRow", "downloadedRow"}) {
        QQuickItem *rowItem = ui.find(QString::fromLatin1(name));
        // The first child is taken to be the title, and first() needs a list that is not empty.
        // Streaming the name tells which row failed.
        ASSERT_TRUE(rowItem && !rowItem->childItems().isEmpty()) << name;
        EXPECT_EQ(rowItem->childItems().first()->property("lineCount").toInt(), 1) << name;
    }
    EXPECT_TRUE(ui.find("prepareSummary"));
    EXPECT_TRUE(ui.find("contactSupport"));
    EXPECT_FALSE(ui.saveScreenshot(QStringLiteral("diagnostics")).isEmpty());
    // Comparing the text with an empty string, instead of testing for emptiness, prints the faults
    // themselves when the check fails.
    EXPECT_EQ(ui.layoutFaults(), "");
    EXPECT_EQ(ui.warningText(), "");

    QObject *workspace = root->property("workspace").value<QObject *>();
    ASSERT_TRUE(workspace);
    workspace->setProperty("online", true);
    workspace->setProperty("offlineSiteCount", 3);
    ui.settle();
    EXPECT_EQ(row("connectionRow"), "Connected");
    EXPECT_EQ(row("downloadedRow"), "3");
}

// The summary is shared through the share sheet, and closing the sheet deletes
// the file again.
TEST_F(DiagnosticsScreen, TheSummaryFileGoesWithItsShareSheet)
{
    QQuickItem *root = ui.loadSnippet(screenQML, {}, "import Pellard.Diagnostics");
    ASSERT_TRUE(root) << ui.errors().toStdString();
    // Controller and sheet are created inside the QML, so they are found by object name; renaming
    // either there makes the assertion below fail.
    auto *diagnostics = root->findChild<DiagnosticsController *>(QStringLiteral("diagnostics"));
    QObject *sheet = root->findChild<QObject *>(QStringLiteral("summaryShare"));
    ASSERT_TRUE(diagnostics && sheet);

    ui.click(ui.find(QStringLiteral("prepareSummary")));
    // The click only starts the opening. The wait runs the event loop for up to three seconds and
    // returns as soon as the sheet reports itself opened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, 3000));
    // The path is kept now, because after the sheet closes the controller no longer shares a file
    // to ask about.
    const QString file = diagnostics->summaryFile().toLocalFile();
    ASSERT_TRUE(QFile::exists(file));
    auto *share = sheet->findChild<ShareController *>();
    ASSERT_TRUE(share);
    // The whole list is compared, so the sheet must offer the summary file and nothing besides it.
    EXPECT_EQ(share->items(), QList<QUrl>{diagnostics->summaryFile()});
    ui.settle();
    EXPECT_FALSE(ui.saveScreenshot(QStringLiteral("diagnostics-share")).isEmpty());

    QMetaObject::invokeMethod(sheet, "close");
    // The test never calls discardSummaryFile: closing the sheet alone has to end the sharing. The
    // file is checked only after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !diagnostics->sharing(); }, 3000));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(diagnostics->error(), "");
    EXPECT_EQ(ui.warningText(), "");
}

// A screen kept by whoever pushed it: popping it still closes the sheet and
// deletes the summary.
TEST_F(DiagnosticsScreen, LeavingTheScreenDeletesTheSharedSummary)
{
    // StackView does not destroy an existing item when it is popped, unlike one it created from a
    // component. The controller therefore survives leaving the screen, and its destructor cannot
    // be what deletes the file. Immediate skips the transitions, so only the sheet has to be
    // waited for.
    QQuickItem *root = ui.loadSnippet(R"(
        StackView {
            id: stack
            property alias diagnosticsScreen: screen
            initialItem: TarvelScreen { title: "Settings" }
            DiagnosticsView { id: screen; visible: false }
            function showDiagnostics() { push(screen, {}, StackView.Immediate) }
            function leave() { pop(StackView.Immediate) }
        })",
                                      {}, "import Pellard.Diagnostics");
    ASSERT_TRUE(root) << ui.errors().toStdString();
    auto *screen = root->property("diagnosticsScreen").value<QQuickItem *>();
    ASSERT_TRUE(screen);
    QMetaObject::invokeMethod(root, "showDiagnostics");
    ui.settle();
    auto *diagnostics = screen->findChild<DiagnosticsController *>(QStringLiteral("diagnostics"));
    QObject *sheet = screen->findChild<QObject *>(QStringLiteral("summaryShare"));
    ASSERT_TRUE(diagnostics && sheet);
    // The summary is asked for on the controller, not through the button, so the sheet has to open
    // in response to the controller's state.
    diagnostics->supportSummary();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->property("opened").toBool(); }, 3000));
    const QString file = diagnostics->summaryFile().toLocalFile();
    ASSERT_TRUE(QFile::exists(file));

    QMetaObject::invokeMethod(root, "leave");
    // Nothing closes the sheet here but the pop itself. Sharing is checked straight after the
    // sheet is no longer visible, so the file must be gone by then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->property("visible").toBool(); }, 3000));
    EXPECT_FALSE(diagnostics->sharing());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(ui.warningText(), "");
}

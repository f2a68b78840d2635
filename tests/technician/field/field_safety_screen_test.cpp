// The field safety page drawn for a field worker (online, and offline with a
// confirmation refused) and for a company manager with a library document's
// history open, light, dark and at a large text size, failing on any QML
// warning or layout fault.

#include "foundation/transport/api_client.h"
#include "technician/field/field_safety.h"
#include "technician/store/technician_flow_fixture.h"
#include "ui/screen_harness.h"
#include "ui/theme.h"
#include "workspace/workspace_fixture.h"

#include <QQmlProperty>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace flow;

namespace {

using Look = ScreenLook;
constexpr const auto &looks = screenLooks;

const QByteArray imports = "import Pellard.TechnicianField";

// Draws the page in each look with the properties, runs `prepare` on its
// controller, settles, runs `check` and saves the screenshot.
void eachLook(std::unique_ptr<ScreenHarness> &ui, const QString &name, const QVariantMap &properties,
              const std::function<void(FieldSafetyController &)> &prepare, const std::function<void()> &check)
{
    for (const Look &look : looks) {
        SCOPED_TRACE(name.toStdString() + look.suffix);
        // The old harness goes before the new one is built. With the assignment alone, make_unique
        // would run first and two harnesses would exist side by side for a moment.
        ui.reset();
        ui = std::make_unique<ScreenHarness>(look.windowOr({820, 1180}));
        ui->theme()->setColorScheme(look.scheme);
        ui->theme()->setTextSize(look.size);
        QQuickItem *root = ui->loadSnippet("FieldSafetyView {}", properties, imports);
        // An ASSERT here returns from eachLook only, so the remaining looks are skipped while the
        // calling test carries on. An ASSERT inside `prepare` or `check` leaves just that lambda,
        // and the screenshot and the checks below still run.
        ASSERT_TRUE(root) << ui->errors().toStdString();
        // The controller is the one the page itself exposes as its `model` property, so whatever
        // `prepare` changes goes through the same object the drawn page is bound to.
        auto *controller = qvariant_cast<FieldSafetyController *>(QQmlProperty::read(root, QStringLiteral("model")));
        ASSERT_TRUE(controller);
        prepare(*controller);
        ui->settle();
        check();
        EXPECT_FALSE(ui->saveScreenshot(name + QString::fromLatin1(look.suffix)).isEmpty());
        EXPECT_EQ(ui->layoutFaults(), "");
        // Read last, so warnings raised while loading, preparing, settling, checking or saving the
        // screenshot count as well.
        EXPECT_EQ(ui->warningText(), "");
    }
}

// A null item gives an empty string, so a missing control fails the text comparison instead of
// crashing the test.
QString textOf(QQuickItem *item) { return item ? QQmlProperty::read(item, QStringLiteral("text")).toString() : QString(); }

} // namespace

class FieldSafetyTechnicianScreen : public TechnicianFlowTest {
protected:
    void SetUp() override
    {
        TechnicianFlowTest::SetUp();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void TearDown() override
    {
        // The page holds a pointer to the workspace handed in as a property, so the harness is
        // destroyed before the base fixture takes its objects down.
        ui.reset();
        TechnicianFlowTest::TearDown();
    }

    QTemporaryDir runtime;
    std::unique_ptr<ScreenHarness> ui;
};

TEST_F(FieldSafetyTechnicianScreen, WorkingSiteWithItsSWMSAndLibrary)
{
    TechnicianWorkspace &w = logInWithPacket();
    eachLook(
        ui, "field-safety-technician", {{QStringLiteral("technician"), QVariant::fromValue(&w)}},
        [&](FieldSafetyController &safety) {
            EXPECT_TRUE(waitUntil([&] { return !w.refreshing(); }));
            // Turning the switch on is what enables the confirm button checked below. The
            // confirmation itself is not sent, so the button is still there for the screenshot.
            safety.setConfirmed(QStringLiteral("swv-mulch-2"), true);
        },
        [&] {
            QQuickItem *complete = ui->findShown("completeSWMS");
            ASSERT_TRUE(complete);
            EXPECT_TRUE(complete->isEnabled());
            QQuickItem *confirm = ui->findShown("confirm-swv-mulch-2");
            ASSERT_TRUE(confirm);
            EXPECT_TRUE(confirm->isEnabled());
            EXPECT_EQ(textOf(confirm), "Confirm SWMS version 2");
            QQuickItem *read = ui->findShown("read-swv-mulch-2");
            ASSERT_TRUE(read);
            EXPECT_TRUE(QQmlProperty::read(read, "checked").toBool());
            EXPECT_TRUE(ui->findShown("siteChecks"));
            EXPECT_FALSE(ui->findShown("publishDocument"));
            EXPECT_FALSE(ui->findShown("noDocuments"));
        });
}

TEST_F(FieldSafetyTechnicianScreen, OfflineConfirmationOfAnUndownloadedDocument)
{
    TechnicianWorkspace &w = logInWithPacket(ava, avaPassword, QStringLiteral("p-swan-foreshore"));
    goOffline(w);
    dropEverything(); // the page's own refreshes stay offline
    eachLook(
        ui, "field-safety-technician-offline", {{QStringLiteral("technician"), QVariant::fromValue(&w)}},
        [&](FieldSafetyController &safety) {
            safety.setConfirmed(QStringLiteral("pub-sf-traffic"), true);
            // The task takes a row number, and count() - 1 is the last document, expected to be
            // pub-sf-traffic. Its file is not on the device, so the attempt ends in the error
            // message that the check looks for.
            runTask(safety.acknowledgePublicationTask(int(safety.documents()->count()) - 1));
        },
        [&] {
            QQuickItem *download = ui->findShown("downloadDocuments");
            ASSERT_TRUE(download);
            EXPECT_FALSE(download->isEnabled());
            // Covers both an absent message and a blank one, since textOf returns an empty string
            // for a null item.
            EXPECT_EQ(textOf(ui->findShown("errorMessage")).isEmpty(), false);
            EXPECT_TRUE(ui->findShown("confirm-pub-sf-traffic"));
        });
}

class FieldSafetyManagerScreen : public WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void TearDown() override
    {
        ui.reset();
        WorkspaceTest::TearDown();
    }

    QTemporaryDir runtime;
    std::unique_ptr<ScreenHarness> ui;
};

TEST_F(FieldSafetyManagerScreen, CompanyLibraryWithDocumentHistory)
{
    Workspace &w = signIn(QStringLiteral("manager@greenline.example"));
    eachLook(
        ui, "field-safety-manager",
        {{QStringLiteral("workspace"), QVariant::fromValue(&w)}, {QStringLiteral("manager"), true}},
        [&](FieldSafetyController &safety) {
            // Nothing here starts a load: the page fetches the company data itself, and the rows
            // looked up below exist only once it has arrived.
            EXPECT_TRUE(waitUntil([&] { return safety.documents()->count() > 0; }));
            // Lets the page turn the newly arrived rows into items before they are looked up by
            // name.
            ui->settle();
            QQuickItem *chainsaw = ui->findShown("document-ver-chainsaw-3");
            ASSERT_TRUE(chainsaw);
            // Searched for under the chainsaw row rather than in the whole page, so that the
            // history opened is the one belonging to this document.
            auto *history = chainsaw->findChild<QQuickItem *>("documentHistory");
            ASSERT_TRUE(history);
            history->setProperty("open", true);
            QQuickItem *versions = ui->findShown("swmsHistory");
            ASSERT_TRUE(versions);
            versions->setProperty("open", true);
        },
        [&] {
            EXPECT_TRUE(ui->findShown("publishDocument"));
            EXPECT_TRUE(ui->findShown("documentVersion-ver-chainsaw-2"));
            EXPECT_FALSE(ui->findShown("downloadDocuments"));
            EXPECT_FALSE(ui->findShown("siteChecks"));
            EXPECT_FALSE(ui->findShown("confirm-swv-kp-2"));
            // No site has been chosen, and completing a SWMS needs one, so the button is shown but
            // disabled.
            EXPECT_FALSE(ui->findShown("completeSWMS")->isEnabled()) << "all sites";
        });
}

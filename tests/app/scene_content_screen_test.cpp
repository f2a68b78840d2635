// The window's content drawn over the application: each root view, the
// company tabs built afresh on an identity change, the account sheet and the
// privacy cover.

#include "app/account/account_flow_controller.h"
#include "ui/screen_harness.h"

#include "app_fixture.h"

#include <QQuickWindow>
#include <QtTest/QTest>

namespace {

using Screen = PellardTarvelApp::Screen;

const QString web = QStringLiteral("https://workspace.pellardtarvel.com.au");

class SceneContentTest : public AppTest {
protected:
    // QML gets a pointer to the application, not a copy, so changes a test makes to it later reach
    // the loaded content. The checks are EXPECTs because a fatal ASSERT needs a function returning
    // void; after a failed load the caller gets null.
    QQuickItem *show(ScreenHarness &ui, PellardTarvelApp &application)
    {
        QQuickItem *root = ui.loadSnippet("SceneContent {}", {{"app", QVariant::fromValue(&application)}},
                                          "import Pellard.App");
        EXPECT_TRUE(root) << ui.errors().toStdString();
        return root;
    }
    // Looks once, without waiting, which suits checks that something is absent.
    bool shown(ScreenHarness &ui, const char *name) { return ui.findShown(QString::fromUtf8(name)); }
    // Runs the event loop for up to five seconds until the item shows, then settles the view even
    // after a timeout, so the caller's next check sees a view at rest.
    bool waitShown(ScreenHarness &ui, const char *name)
    {
        const bool found = QTest::qWaitFor([&] { return shown(ui, name); }, 5000);
        ui.settle();
        return found;
    }
    // The application with nobody signed in, showing the sign-in screen.
    PellardTarvelApp &showSignedOut(ScreenHarness &ui)
    {
        PellardTarvelApp &application = makeApp();
        show(ui, application);
        EXPECT_TRUE(waitShown(ui, "signIn"));
        return application;
    }
};

// Each row builds its own window and application, brings up one combination of member and field
// worker, and checks that its root view shows and the other three do not.
TEST_F(SceneContentTest, ShowsTheChosenScreen)
{
    // The field worker's side: a fake that is opening or has a profile, or
    // the stand-in's own with a field worker signed in through a site link.
    enum class Worker { Starting, None, Fake, SignedIn };
    struct Case {
        const char *name;
        const char *member; // signed in on the stand-in service; none: nobody
        Worker worker;
        const char *shownItem;
        Rest rest = Rest::Settled;
    };
    // The company row has both a signed-in member and a field worker with a profile, and expects
    // the company tabs: the member takes precedence.
    const QList<Case> cases = {
        // The opening screen is its spinner.
        {"opening", nullptr, Worker::Starting, "opening", Rest::Still},
        {"sign-in", nullptr, Worker::None, "signIn"},
        {"technician", nullptr, Worker::SignedIn, "technicianTabs"},
        {"company", "owner@greenline.example", Worker::Fake, "companyTabs"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScreenHarness ui;
        // A named std::function rather than a bare lambda, since the conditional below needs a
        // common type with nullptr; a row without a member passes an empty function. The written
        // return type keeps the result a reference instead of a copy.
        const std::function<Workspace &()> member = [&]() -> Workspace & { return signIn(c.member); };
        PellardTarvelApp &application = makeApp(c.member ? member : nullptr, c.worker == Worker::SignedIn);
        application.workspace(); // both workspaces exist from here
        if (c.worker == Worker::SignedIn) {
            TechnicianWorkspace *worker = application.technician().technicianWorkspace();
            ASSERT_TRUE(worker);
            // The worker signs in before the content is loaded. The outcome is read from the
            // profile below, and the workspace's message explains a failure.
            runTask(worker->login(service->origin() + QStringLiteral("/worker?site=p-kings-park"),
                                  QStringLiteral("ava.brooks@greenline.example"),
                                  QStringLiteral("greenline-worker-24")));
            ASSERT_TRUE(worker->profile().has_value()) << worker->message().toStdString();
        } else {
            // Both flags are set in each remaining row: only "opening" is starting, only "company"
            // has a profile, and "sign-in" has neither.
            technician->isStarting = c.worker == Worker::Starting;
            technician->profile = c.worker == Worker::Fake;
        }
        show(ui, application);
        EXPECT_TRUE(waitShown(ui, c.shownItem));
        // The expected view can show while the workspace is still loading. Waiting for the end
        // keeps a late change from slipping past the checks for absent views and the screenshot.
        ASSERT_TRUE(waitUntil([&] { return !application.workspace().loading(); }));
        ui.settle();
        // Compares the names by content, as two equal literals need not share an address.
        for (const char *other : {"opening", "signIn", "technicianTabs", "companyTabs"})
            if (qstrcmp(other, c.shownItem) != 0) {
                EXPECT_FALSE(shown(ui, other)) << other;
            }
        EXPECT_FALSE(shown(ui, "privacyCover"));
        ui.saveScreenshot(QStringLiteral("scene-") + c.name, c.rest);
        if (c.worker == Worker::SignedIn) {
            QQuickItem *status = ui.findShown(QStringLiteral("technicianStatus"));
            ASSERT_TRUE(status);
            EXPECT_EQ(status->property("text").toString(), QStringLiteral("Connected"));
        }
        EXPECT_EQ(ui.warningText(), "");
    }
}

// The tabs must survive a change of name, and be destroyed and built again on a change of role.
TEST_F(SceneContentTest, RebuildsTheCompanyTabsOnlyForAnotherIdentity)
{
    ScreenHarness ui;
    PellardTarvelApp &application = makeApp([this]() -> Workspace & { return signIn("owner@greenline.example"); });
    Workspace &w = application.workspace();
    show(ui, application);
    ASSERT_TRUE(waitShown(ui, "companyTabs"));
    ASSERT_TRUE(waitUntil([&] { return !w.loading(); }));
    // A QPointer turns null when its item is destroyed, which is how the test tells rebuilt tabs
    // from kept ones.
    QPointer<QQuickItem> tabs = ui.findShown("companyTabs");

    // A changed copy of the signed-in user: only the name differs, so the very same item must
    // still be shown.
    WorkspaceUser renamed = *w.user();
    renamed.name = QStringLiteral("Another Name");
    WorkspaceTestAccess::setUser(w, renamed);
    ui.settle();
    EXPECT_EQ(ui.findShown("companyTabs"), tabs.data());

    // Starts from the renamed user, so the role is the only difference from the previous step.
    WorkspaceUser demoted = renamed;
    demoted.role = QStringLiteral("viewer");
    WorkspaceTestAccess::setUser(w, demoted);
    ui.settle();
    EXPECT_TRUE(tabs.isNull()) << "the tabs of the old identity are gone";
    EXPECT_TRUE(shown(ui, "companyTabs"));
    EXPECT_EQ(ui.warningText(), "");
}

// A site link handed to the window while a company member works there shows
// what became of it over the tabs, until OK.
TEST_F(SceneContentTest, SaysWhatBecameOfASiteLinkOverTheCompanyTabs)
{
    ScreenHarness ui;
    PellardTarvelApp &application
        = makeApp([this]() -> Workspace & { return signIn("owner@greenline.example"); }, true);
    show(ui, application);
    ASSERT_TRUE(waitShown(ui, "companyTabs"));
    ASSERT_TRUE(waitUntil([&] { return !application.workspace().loading(); }));

    // The company member stays signed in: the link brings up a notice over the tabs instead of
    // switching to the field worker's side.
    application.routeLink(QUrl(service->origin() + "/worker?site=p-kings-park"));
    ASSERT_TRUE(waitShown(ui, "linkNotice"));
    EXPECT_EQ(ui.findShown("linkNoticeText")->property("text").toString(), PellardTarvelApp::workerLinkKeptText());
    ui.saveScreenshot("scene-site-link-over-company-tabs");
    EXPECT_EQ(ui.layoutFaults(), "");
    // Dismissing removes only the notice; the company tabs must still be there afterwards.
    ui.click(ui.findShown("dismissLinkNotice"));
    ui.settle();
    EXPECT_FALSE(shown(ui, "linkNotice"));
    EXPECT_TRUE(shown(ui, "companyTabs"));
    EXPECT_EQ(ui.warningText(), "");
}

// Follows one pending link through its sheet: opened, repeated, replaced by another link and
// finally dismissed. The sheet's controller stands for the sheet, so its lifetime shows whether
// the sheet was kept or rebuilt.
TEST_F(SceneContentTest, PresentsTheAccountSheetOfThePendingLink)
{
    ScreenHarness ui;
    PellardTarvelApp &application = showSignedOut(ui);

    // The controller of the account sheet shown now (its popup is visible).
    const auto sheetShown = [&]() -> AccountFlowController * {
        // The search covers the whole tree below the root and may meet a controller whose popup is
        // not visible; checking the parent's visibility passes over it.
        for (AccountFlowController *flow : ui.view()->rootObject()->findChildren<AccountFlowController *>())
            if (flow->parent() && flow->parent()->property("visible").toBool())
                return flow;
        return nullptr;
    };
    application.routeLink(QUrl(web + "/account/verify?token=verify-7a1c3e5b9d2f4a6c8e0b2d4f"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheetShown(); }, 2000));
    QPointer<AccountFlowController> sheet = sheetShown();
    EXPECT_EQ(sheet->mode(), AccountFlowController::EmailLink);
    EXPECT_EQ(sheet->pendingLink(), web + "/account/verify?token=verify-7a1c3e5b9d2f4a6c8e0b2d4f");
    // The close button may be looked for only once the request started by the link is over, so
    // both conditions are awaited together.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->busy() && ui.findShown("closeAccountFlow"); }, 5000));
    ui.settle();
    ui.saveScreenshot("scene-account-sheet");

    // The same link again keeps the sheet; another one replaces it.
    application.routeLink(QUrl(web + "/account/verify?token=verify-7a1c3e5b9d2f4a6c8e0b2d4f"));
    ui.settle();
    EXPECT_EQ(sheetShown(), sheet.data());
    application.routeLink(QUrl(web + "/account/reset?token=reset-2b4d6f8a0c1e3a5c7e9b1d3f"));
    // First the old controller must go, then a visible one must appear. Without the first wait,
    // the lookup could return the sheet being replaced.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheetShown(); }, 2000));
    sheet = sheetShown();
    // Closing the old sheet must not clear the pending link, which by now is the reset link.
    // Compare the dismissal below, which does clear it.
    EXPECT_TRUE(application.workspace().accountLink().has_value()) << "the replaced sheet cleared the new link";

    // Dismissing the sheet clears the pending link for good.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->busy() && ui.findShown("closeAccountFlow"); }, 5000));
    ui.click(ui.findShown("closeAccountFlow"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.isNull(); }, 2000));
    EXPECT_FALSE(application.workspace().accountLink().has_value());
    EXPECT_EQ(ui.warningText(), "");
}

// Help signing in -> "Open a site link": the technician access sheet of the
// root view, typed into and sent with a mouse and keys, signs the field worker
// in (the sheet's bindings reach the application's technician side).
TEST_F(SceneContentTest, SignsAFieldWorkerInThroughTheSiteLinkSheet)
{
    ScreenHarness ui({1024, 1100}); // tall enough to show the opened help without scrolling
    PellardTarvelApp &application = makeApp({}, true);
    show(ui, application);
    ASSERT_TRUE(waitShown(ui, "signIn"));
    ASSERT_TRUE(waitUntil([&] { return !application.workspace().loading(); }));

    ui.click(ui.findShown("helpSigningIn"));
    ASSERT_TRUE(waitShown(ui, "openTechnicianAccess"));
    ui.click(ui.findShown("openTechnicianAccess"));
    ASSERT_TRUE(waitShown(ui, "technicianSignIn"));
    // Clicks into the named field and types one key at a time. Its ASSERTs are allowed because the
    // lambda returns void.
    const auto type = [&](const char *field, const QString &text) {
        QQuickItem *shownField = ui.findShown(QString::fromLatin1(field));
        ASSERT_TRUE(shownField) << field;
        // The named item wraps the actual editor, exposed as its "input" property; that inner item
        // takes the click and the focus.
        auto *input = shownField->property("input").value<QQuickItem *>();
        ASSERT_TRUE(input) << field;
        ui.click(input);
        // Key events go to the window and from there to the focused item, so without this check
        // the text could land in another field.
        ASSERT_TRUE(input->hasActiveFocus()) << field;
        // toLatin1() gives 0 for a character outside Latin-1, so the typed texts must stay within
        // it.
        for (const QChar key : text)
            QTest::keyClick(ui.view(), key.toLatin1());
    };
    type("technicianLink", service->origin() + "/worker?site=p-kings-park");
    type("technicianEmail", QStringLiteral("ava.brooks@greenline.example"));
    type("technicianPassword", QStringLiteral("greenline-worker-24"));
    ui.settle();
    ui.saveScreenshot("scene-site-link-sheet");
    // The same name served above as the sign that the sheet had opened; here it is the button that
    // sends it.
    ui.click(ui.findShown("technicianSignIn"));

    ASSERT_TRUE(waitUntil([&] { return application.screen() == Screen::TechnicianTabs; }))
        << ui.warningText();
    EXPECT_TRUE(waitShown(ui, "technicianTabs"));
    EXPECT_EQ(ui.warningText(), "");
}

// An inactive application draws the cover over its content, yet the content below stays usable.
TEST_F(SceneContentTest, CoverHidesTheContentButLetsClicksThrough)
{
    ScreenHarness ui;
    PellardTarvelApp &application = showSignedOut(ui);

    application.setPhase(Qt::ApplicationInactive);
    ui.settle();
    ASSERT_TRUE(shown(ui, "privacyCover"));
    ui.saveScreenshot("scene-privacy-cover");
    // Nothing of the sign-in screen shows through the cover.
    const QImage covered = ui.grab();
    // The corner is taken as the cover's plain colour, against which the other pixels are
    // compared.
    const QColor corner = covered.pixelColor(5, 5);
    int differing = 0;
    // Samples every sixteenth pixel in both directions, one in 256; each comparison adds 1 when
    // the colour differs.
    for (int y = 0; y < covered.height(); y += 16)
        for (int x = 0; x < covered.width(); x += 16)
            differing += covered.pixelColor(x, y) != corner;
    // The limit is a fiftieth of the samples. A 1024 by 768 image gives 3072 samples, so fewer
    // than 61 may differ.
    EXPECT_LT(differing, covered.width() * covered.height() / 256 / 50) << "more than the product name shows";

    // The field still counts as shown while covered, so the click can be aimed at it.
    QQuickItem *email = ui.findShown("loginEmail");
    ASSERT_TRUE(email);
    ui.click(email);
    EXPECT_TRUE(email->hasActiveFocus()) << "the click did not reach the field under the cover";

    application.setPhase(Qt::ApplicationActive);
    ui.settle();
    EXPECT_FALSE(shown(ui, "privacyCover"));
    EXPECT_EQ(ui.warningText(), "");
}

} // namespace

// Every administration screen built over the sample company of the stand-in
// service, drawn light, dark and at a large text size, failing on any QML
// warning or layout fault.

#include "admin/company_controller.h"
#include "admin/people_access_controller.h"
#include "admin/worker_access_controller.h"
#include "admin/settings_controller.h"
#include "ui/layout_check.h"
#include "ui/screen_harness.h"
#include "ui/theme.h"
#include "workspace/workspace_fixture.h"

#include <gtest/gtest.h>


namespace {

const QByteArray imports = "import Pellard.Admin\nimport Pellard.Workspace";
const QString admin = QStringLiteral("admin@greenline.example");
const QString manager = QStringLiteral("manager@greenline.example");
const QString supervisor = QStringLiteral("supervisor@greenline.example");

// A sheet over an empty page, opened once it is built.
QByteArray sheet(const QByteArray &type, const QByteArray &open)
{
    // Qt.callLater puts the opening off until control is back in the event loop, when the page and
    // the workspace handed to it are complete. The objectName lets a case find the sheet from the
    // page, which has no model property itself.
    return "Item {\n    id: page\n    property Workspace workspace\n    " + type
        + " {\n        id: sheet\n        objectName: \"sheet\"\n        workspace: page.workspace\n"
          "        Component.onCompleted: Qt.callLater(() => " + open + ")\n    }\n}";
}

using Look = ScreenLook;
// A reference, so the looks are not copied and the loop below runs over the shared list.
constexpr const auto &looks = screenLooks;

} // namespace

// Fixture for the screens: eachLook() owns the cycle of building, checking and drawing, and the
// cases supply the QML and the check. The harness, the root item and the workspace are replaced
// from look to look, so a check must fetch its pointers anew and not keep them.
class AdminScreens : public WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        // Points the user's runtime directory at a temporary one, so that a case neither meets nor
        // leaves files in the real session's directory.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void TearDown() override
    {
        // The screens hold a pointer to the workspace, so they are destroyed before the base
        // fixture takes its own parts down.
        ui.reset();
        WorkspaceTest::TearDown();
    }

    // Builds the screen afresh in each look (light, dark, large text) over a
    // workspace signed in as `email`, runs `check`, then saves the screenshot
    // and fails on any layout fault or QML warning.
    void eachLook(const QString &name, const QString &email, const QByteArray &qml,
                  const std::function<void()> &check, QVariantMap properties = {})
    {
        for (const Look &look : looks) {
            SCOPED_TRACE(name.toStdString() + look.suffix);
            // Reset on its own line because the assignment below would build the new harness
            // before destroying the old one, and two would exist at once.
            ui.reset();
            ui = std::make_unique<ScreenHarness>(look.windowOr({820, 1180}));
            ui->theme()->setColorScheme(look.scheme);
            ui->theme()->setTextSize(look.size);
            Workspace &w = signIn(email);
            // Replaces the pointer from the previous look. The map is taken by value, so the
            // caller's properties are not changed.
            properties.insert(QStringLiteral("workspace"), QVariant::fromValue(&w));
            root = ui->loadSnippet(qml, properties, imports);
            // Stops eachLook() when the screen could not be built. A fatal failure inside check()
            // leaves just that lambda, so the screenshot and the fault checks after it still run.
            ASSERT_TRUE(root) << ui->errors().toStdString();
            check();
            ui->settle();
            EXPECT_FALSE(ui->saveScreenshot(name + QString::fromLatin1(look.suffix)).isEmpty());
            // Compared with an empty text instead of tested for emptiness, so that a failure
            // prints the faults themselves.
            EXPECT_EQ(ui->layoutFaults(), "");
            EXPECT_EQ(ui->warningText(), "");
        }
    }

    // Gives null for an item that is not on show, which is how the cases check that something is
    // absent. Wait for an item that appears later before using the pointer.
    QQuickItem *shown(const char *name) { return ui->findShown(QString::fromLatin1(name)); }
    // Reads the controller the screen keeps in its model property. The result is null if the
    // property holds another type, so T must match the screen loaded.
    template<typename T>
    T *model() { return root->property("model").value<T *>(); }

    QTemporaryDir runtime;
    std::unique_ptr<ScreenHarness> ui;
    // Not owned here: the item goes with the harness, and the pointer is stale from ui.reset()
    // until the next snippet is loaded.
    QQuickItem *root = nullptr;
};

TEST_F(AdminScreens, PeopleAndAccess)
{
    eachLook("people-access", admin, "PeopleAccessView {}", [&] {
        auto *directory = model<PeopleAccessController>();
        // The directory loads in the background, so the sample's seven people are awaited before
        // any row is looked up. On a timeout the controller's error is printed with the failure.
        ASSERT_TRUE(waitUntil([&] { return directory->people()->rowCount() == 7; })) << directory->error().toStdString();
        ui->settle();
        EXPECT_TRUE(shown("inviteCompanyPerson")->isEnabled());
        EXPECT_FALSE(shown("person:member:u-owner")->isEnabled()) << "the owner cannot be opened";
        EXPECT_TRUE(shown("person:technician:w-noah")->isEnabled());
        EXPECT_FALSE(shown("noPeople"));
        // Both sections are opened through their property, so the revoke button and the guide's
        // text are also part of the layout check and the screenshot.
        shown("pendingInvitations")->setProperty("expanded", true);
        shown("roleGuide")->setProperty("expanded", true);
        ui->settle();
        EXPECT_TRUE(shown("revokeInvitation"));
    });
    eachLook("people-access-no-match", admin, "PeopleAccessView {}", [&] {
        auto *directory = model<PeopleAccessController>();
        ASSERT_TRUE(waitUntil([&] { return directory->people()->rowCount() == 7; }));
        // The people stay loaded and the search alone empties the list, so this shows the empty
        // state of a search and not that of a failed load.
        directory->setSearch("nobody here");
        ui->settle();
        EXPECT_TRUE(shown("noPeople"));
    });
}

// The directory's rows and buttons build their sheets on demand; closing a
// sheet drops it and reads the directory again.
TEST_F(AdminScreens, PeopleAndAccessOpensItsSheets)
{
    eachLook("people-access-member", admin, "PeopleAccessView {}", [&] {
        auto *directory = model<PeopleAccessController>();
        ASSERT_TRUE(waitUntil([&] { return directory->people()->rowCount() == 7; }));
        ui->settle();
        ui->click(shown("person:member:u-supervisor"));
        // The site row belongs to the member's sheet, so its appearance shows that the sheet was
        // built and its data has arrived.
        ASSERT_TRUE(waitUntil([&] { return shown("memberSite:p-kings-park"); }));
        ui->click(shown("sheetClose"));
        // The sheet has to be gone before the next click, which is meant for the page's own invite
        // button.
        ASSERT_TRUE(waitUntil([&] { return !shown("memberSite:p-kings-park"); }));
        ui->click(shown("inviteCompanyPerson"));
        ASSERT_TRUE(waitUntil([&] { return shown("inviteEmail"); }));
    });
}

TEST_F(AdminScreens, MemberEditor)
{
    // Opens the supervisor's record in the sheet directly. Two of the three sites checked below
    // are ticked and one is not, so both a list with everything ticked and an empty one would
    // fail.
    eachLook("member-editor", admin, sheet("MemberEditor", "sheet.openFor(\"u-supervisor\")"), [&] {
        ASSERT_TRUE(waitUntil([&] { return shown("memberSite:p-kings-park"); }));
        EXPECT_TRUE(shown("saveMember")->isEnabled());
        EXPECT_TRUE(shown("memberRole")->isEnabled());
        EXPECT_EQ(shown("memberRole")->property("selectedTitle").toString(), "Supervisor");
        EXPECT_TRUE(shown("memberSite:p-kings-park")->property("checked").toBool());
        EXPECT_TRUE(shown("memberSite:p-swan-foreshore")->property("checked").toBool());
        EXPECT_FALSE(shown("memberSite:p-hillarys-maintenance")->property("checked").toBool());
    });
}

// A member whose role ranks at or above the signed-in role is out of reach:
// the directory does not open them, and the sheet says so and cannot save.
TEST_F(AdminScreens, MembersOutOfTheRolesReach)
{
    // Seen as a manager, the three rows cover a role above, the same role and a role below; just
    // the last can be opened.
    eachLook("people-access-manager", manager, "PeopleAccessView {}", [&] {
        auto *directory = model<PeopleAccessController>();
        ASSERT_TRUE(waitUntil([&] { return directory->people()->rowCount() == 7; }));
        ui->settle();
        EXPECT_FALSE(shown("person:member:u-admin")->isEnabled());
        EXPECT_FALSE(shown("person:member:u-manager")->isEnabled()) << "not their own role either";
        EXPECT_TRUE(shown("person:member:u-supervisor")->isEnabled());
    });
    // Opened directly, past the directory's disabled row, so that the sheet's own refusal is what
    // is tested.
    eachLook("member-editor-out-of-reach", manager, sheet("MemberEditor", "sheet.openFor(\"u-admin\")"), [&] {
        ASSERT_TRUE(waitUntil([&] { return shown("memberUnchangeable"); }));
        EXPECT_FALSE(shown("saveMember")->isEnabled());
        // The member's own role, not an empty choice, and nothing to change.
        ASSERT_TRUE(shown("memberRole"));
        EXPECT_EQ(shown("memberRole")->property("selectedTitle").toString(), "Admin");
        EXPECT_FALSE(shown("memberRole")->isEnabled());
    });
}

TEST_F(AdminScreens, PersonInvitation)
{
    // A form as it opens, with nothing filled in, cannot be sent.
    eachLook("person-invitation", admin, sheet("CompanyPersonInvitation", "sheet.open()"), [&] {
        ASSERT_TRUE(waitUntil([&] { return shown("inviteSite:p-kings-park"); }));
        EXPECT_FALSE(shown("createInvitation")->isEnabled());
    });
    eachLook("person-invitation-created", admin, sheet("CompanyPersonInvitation", "sheet.open()"), [&] {
        QObject *popup = root->findChild<QObject *>("sheet");
        ASSERT_TRUE(popup);
        // The form is taken from the sheet, since the page around it has no model for model() to
        // read.
        QObject *form = popup->property("model").value<QObject *>();
        ASSERT_TRUE(form);
        form->setProperty("name", "Riley Chen");
        form->setProperty("email", "riley.chen@example.com");
        // Called by name through the meta-object, so the argument types given here must match
        // setSelected() exactly. After this the form has a name, an email and a site, enough to
        // enable the button.
        QMetaObject::invokeMethod(form->property("sites").value<QObject *>(), "setSelected",
                                  Q_ARG(QString, "p-kings-park"), Q_ARG(bool, true));
        ui->settle();
        ASSERT_TRUE(shown("createInvitation")->isEnabled());
        QMetaObject::invokeMethod(form, "invite");
        ASSERT_TRUE(waitUntil([&] { return shown("invitationLink"); }));
    });
}

// The editor needs a worker's record as its starting property, so the case first signs in and
// reads the directory itself. That record is a copy, and serves all looks although each signs in
// again.
TEST_F(AdminScreens, WorkerAccess)
{
    Workspace &w = signIn(admin);
    PeopleAccessController directory;
    directory.setWorkspace(&w);
    runTask(directory.load());
    QJsonObject noah;
    for (const QJsonValue &person : directory.directory().value("people").toArray())
        if (fieldText(person.toObject(), "id") == "w-noah")
            noah = person.toObject();
    // Fatal, so that a worker missing from the sample is reported here and not as a row of
    // failures on an empty editor.
    ASSERT_FALSE(noah.isEmpty());
    const QVariantMap worker{{QStringLiteral("worker"), noah.toVariantMap()}};
    eachLook("worker-access", admin, "WorkerAccessEditor {}", [&] {
        // For this worker the editor offers a renewed invitation and no password reset.
        EXPECT_TRUE(shown("renewInvitation"));
        EXPECT_FALSE(shown("resetWorkerPassword"));
        EXPECT_TRUE(shown("workerCrewPicker"));
    }, worker);
    eachLook("worker-access-link", admin, "WorkerAccessEditor {}", [&] {
        // The editor reloads the worker as it opens, which may move the
        // button: it is pressed once the reload has ended.
        auto *editor = model<WorkerAccessController>();
        ASSERT_TRUE(waitUntil([&] { return !editor->busy(); }));
        ui->settle();
        ui->click(shown("renewInvitation"));
        ASSERT_TRUE(waitUntil([&] { return shown("workerInvitationLink"); })) << editor->error().toStdString();
    }, worker);
}

TEST_F(AdminScreens, CompanyProfile)
{
    // The expected count depends on who signs in: the manager sees two companies, the supervisor
    // further down sees one.
    eachLook("company-profile", manager, "CompanyView {}", [&] {
        auto *company = model<CompanyController>();
        ASSERT_TRUE(waitUntil([&] { return company->companies()->rowCount() == 2; })) << company->error().toStdString();
        ui->settle();
        EXPECT_TRUE(shown("companyName"));
        EXPECT_FALSE(shown("createCompany")->isEnabled());
    });
    eachLook("company-profile-joined", manager, "CompanyView {}", [&] {
        auto *company = model<CompanyController>();
        ASSERT_TRUE(waitUntil([&] { return company->companies()->rowCount() == 2; }));
        // Scripted inside the check, just before the request that uses it, so that each look has
        // its own reply.
        service->scriptReply("/api/invitations", {.status = 200, .body = R"({"ok": true})",
                                                  .contentType = "application/json"});
        company->setJoinLink("invite-code");
        company->acceptInvitation();
        ASSERT_TRUE(waitUntil([&] { return !company->busy(); }));
        ui->settle();
        EXPECT_TRUE(shown("companySuccess"));
    });
    // A refused invitation: the sentence at the foot of the form is brought
    // into sight with the button that was pressed.
    eachLook("company-profile-invitation-refused", manager, "CompanyView {}", [&] {
        auto *company = model<CompanyController>();
        ASSERT_TRUE(waitUntil([&] { return company->companies()->rowCount() == 2; }));
        // Caps the height at 768, so a window of 820 by 1180 becomes 820 by 768 and a lower one
        // keeps its size. On a tall window the error could be in sight without any scrolling, and
        // the case would prove nothing.
        ui->view()->resize(ui->view()->width(), std::min(ui->view()->height(), 768));
        ui->settle();
        service->scriptReply("/api/invitations",
                             {.status = 410, .body = R"({"error":"This invitation has expired or was already used."})",
                              .contentType = "application/json"});
        company->setJoinLink("invite-code");
        // The new window height and the typed code may both move or enable the button, so the
        // layout is settled before the click.
        ui->settle();
        ui->click(shown("acceptInvitation"));
        ASSERT_TRUE(waitUntil([&] { return !company->busy(); }));
        EXPECT_EQ(company->error(), "This invitation has expired or was already used.");
        // True when the whole item lies inside the window, measured in scene coordinates; an item
        // cut off at the edge does not count, and neither does a null one.
        const auto inWindow = [&](QQuickItem *item) {
            return item && QRectF(QPointF(), ui->view()->size()).contains(item->mapRectToScene(item->boundingRect()));
        };
        QQuickItem *line = nullptr;
        // Several messages of this name may exist on the page, so the visible one is picked. If
        // none is visible the pointer stays null and the wait below fails.
        for (QQuickItem *each : root->findChildren<QQuickItem *>("errorMessage"))
            if (each->isVisible())
                line = each;
        EXPECT_TRUE(waitUntil([&] { return inWindow(line) && inWindow(shown("acceptInvitation")); }));
    });
    eachLook("company-profile-supervisor", supervisor, "CompanyView {}", [&] {
        auto *company = model<CompanyController>();
        ASSERT_TRUE(waitUntil([&] { return company->companies()->rowCount() == 1; }));
        ui->settle();
        // A supervisor can join a company through a link but sees neither the company's name field
        // nor the team's access.
        EXPECT_FALSE(shown("companyName"));
        EXPECT_FALSE(shown("teamAccess"));
        EXPECT_TRUE(shown("joinLink"));
    });
}

TEST_F(AdminScreens, AccountAndSettings)
{
    // The manager's view has the company's rules, categories and import; the supervisor's view
    // further down must lack the rules and the import.
    eachLook("account-settings", manager, "SettingsView {}", [&] {
        ASSERT_TRUE(waitUntil([&] { return shown("accountRole"); }));
        ui->settle();
        EXPECT_TRUE(shown("rule:overtime_after"));
        EXPECT_TRUE(shown("workCategories"));
        EXPECT_TRUE(shown("importPlantingBatches"));
        EXPECT_FALSE(shown("changePassword")->isEnabled());
    });
    eachLook("account-sign-out", manager, "SettingsView {}", [&] {
        ASSERT_TRUE(waitUntil([&] { return shown("signOut"); }));
        ui->settle();
        ui->click(shown("signOut"));
        ui->settle();
        EXPECT_TRUE(shown("confirm:signOut"));
        EXPECT_FALSE(shown("confirm:discard")) << "nothing unconfirmed to discard";
        // Every answer in sight, whole, without scrolling the question.
        for (const char *answer : {"confirm:signOut", "confirmCancel"})
            EXPECT_TRUE(wholeInSight(shown(answer))) << answer;
    });
    // With unconfirmed work the longest answer wraps; still every answer
    // shows whole, without scrolling.
    eachLook("account-sign-out-discard", manager, "SettingsView {}", [&] {
        // Enough of a submission to count as unconfirmed work. It is placed before the click on
        // sign out, so the question is built with it and offers the discard, which was absent in
        // the case above.
        LocalSubmission waiting;
        waiting.id = QStringLiteral("waiting-task");
        waiting.role = QStringLiteral("manager");
        waiting.entity = QStringLiteral("tasks");
        waiting.state = SubmissionState::waiting;
        WorkspaceTestAccess::setSubmissions(*workspace, {waiting});
        ASSERT_TRUE(waitUntil([&] { return shown("signOut"); }));
        ui->settle();
        ui->click(shown("signOut"));
        ui->settle();
        for (const char *answer : {"confirm:signOut", "confirm:discard", "confirmCancel"})
            EXPECT_TRUE(wholeInSight(shown(answer))) << answer;
    });
    eachLook("account-settings-supervisor", supervisor, "SettingsView {}", [&] {
        ASSERT_TRUE(waitUntil([&] { return shown("accountRole"); }));
        ui->settle();
        EXPECT_FALSE(shown("rule:overtime_after"));
        EXPECT_FALSE(shown("importPlantingBatches"));
        EXPECT_TRUE(shown("deleteAccount"));
    });
    eachLook("account-settings-deletion", supervisor, "SettingsView {}", [&] {
        ASSERT_TRUE(waitUntil([&] { return shown("deleteAccount"); }));
        ui->settle();
        // Emits the button's signal directly, since a mouse click at its position would miss the
        // visible part of the page.
        QMetaObject::invokeMethod(shown("deleteAccount"), "clicked"); // below the fold
        ASSERT_TRUE(waitUntil([&] { return shown("deleteMyAccount"); }));
        ui->click(shown("sheetClose"));
        // Without this wait the last check could find the first sheet still closing, and would not
        // show that a second one opens.
        ASSERT_TRUE(waitUntil([&] { return !shown("deleteMyAccount"); }));
        QMetaObject::invokeMethod(shown("deleteAccount"), "clicked"); // below the fold
        ASSERT_TRUE(waitUntil([&] { return shown("deleteMyAccount"); })) << "a fresh sheet on the second opening";
    });
}

TEST_F(AdminScreens, AccountDeletion)
{
    eachLook("account-deletion", supervisor, sheet("AccountDeletionView", "sheet.open()"), [&] {
        ASSERT_TRUE(waitUntil([&] { return shown("deleteMyAccount"); }));
        // Opening the sheet is not enough to delete: the button starts disabled.
        EXPECT_FALSE(shown("deleteMyAccount")->isEnabled());
    });
}

/*
 * Runs the sign-in screen against scripted services through its two requests: a preview listing
 * the accesses of a login, then a request naming the chosen access_id. A single access goes
 * straight on to the second request, while several become rows from which submit(index) picks. The
 * kind of access decides the workspace: a company access ends in refreshCompany, a technician
 * access in refreshTechnician and the opening of a waiting site link. The fixture's hooks let both
 * workspaces load, and tests replace them to script a failure. The last tests cover the sheets the
 * screen opens and a sign-in that outlives its controller.
 */
#include "app/account/account_flow_controller.h"
#include "app/account/sign_in_controller.h"

#include "account_test_support.h"

#include <QSignalSpy>
#include <memory>

namespace {

const QString signIn = QStringLiteral("/api/sign-in");

// Joins ready-made JSON objects into a preview reply, with a comma before each one but the first.
// With no choices it gives {"choices":[]}.
QByteArray preview(std::initializer_list<const char *> choices)
{
    QByteArray list;
    for (const char *choice : choices)
        list += (list.isEmpty() ? "" : ",") + QByteArray(choice);
    return R"({"choices":[)" + list + "]}";
}

const char *companyAccess = R"({"id":"a1","kind":"company","company":"Banksia Grounds","role":"admin"})";
const char *technicianAccess = R"({"id":"t1","kind":"technician","company":"Banksia Grounds","role":"technician"})";

// Starts with an untidy email and a password with outer spaces: the requests must carry the email
// trimmed and in lower case, but the password unchanged.
class SignInTest : public ::testing::Test {
protected:
    SignInTest()
    {
        screen.setServices(&services);
        screen.setEmail("  Jo.Smith@Example.COM \n");
        screen.setPassword(" correct horse ");
        // A refresh counts as successful only if it leaves a company user or a worker profile
        // behind, so these hooks make sign-in succeed by default.
        services.onCompanyRefresh = [this] { services.companyUser = true; };
        services.onTechnicianRefresh = [this] { services.workerProfile = true; };
    }

    // The default of -1 names no row, as on the plain form. The assertion ends only this helper
    // when it fails, not the calling test.
    void signInNow(int choice = -1)
    {
        screen.submit(choice);
        ASSERT_TRUE(waitIdle(screen));
    }

    // Declared before the screen so that it is destroyed after it, since the screen is given its
    // address.
    FakeAccountServices services;
    SignInController screen;
};

} // namespace

TEST_F(SignInTest, BlankEmailOrEmptyPasswordSendsNothing)
{
    const struct {
        const char *email, *password;
    } cases[] = {{" \n\t ", "secret"}, {"", "secret"}, {"jo@example.com", ""}};
    // The event loop never runs in this loop, so the refusal has to come from within submit()
    // itself. An email of nothing but whitespace counts as missing.
    for (const auto &c : cases) {
        screen.setEmail(c.email);
        screen.setPassword(c.password);
        screen.submit();
        EXPECT_EQ(screen.error(), "Enter your email address and password.");
        EXPECT_FALSE(screen.busy());
        EXPECT_EQ(screen.password(), c.password);
    }
    EXPECT_TRUE(services.posts.isEmpty());
}

TEST_F(SignInTest, OneCompanyAccessSignsInAtOnce)
{
    services.answer(signIn, preview({companyAccess}));
    // Both requests use the same path, so this second reply answers the sign-in that follows the
    // preview.
    services.answer(signIn, R"({"ok":true})");
    QSignalSpy busy(&screen, &SignInController::busyChanged);
    screen.submit();
    EXPECT_TRUE(screen.busy());
    screen.submit(); // pressed again while it runs: nothing
    ASSERT_TRUE(waitIdle(screen));

    ASSERT_EQ(services.posts.size(), 2);
    const auto &first = services.posts[0];
    EXPECT_EQ(first.client, "company");
    EXPECT_EQ(first.path, signIn);
    // Compared as raw bytes: QJsonObject writes its keys in sorted order, which makes the text
    // predictable. Only this first request carries the preview flag.
    EXPECT_EQ(first.raw, R"({"email":"jo.smith@example.com","password":" correct horse ","preview":true})");
    expectJSONRequest(first);
    const auto &final = services.posts[1];
    EXPECT_EQ(final.client, "company");
    EXPECT_EQ(final.raw, R"({"access_id":"a1","email":"jo.smith@example.com","password":" correct horse "})");
    expectJSONRequest(final);
    EXPECT_EQ(services.calls, QStringList{"refreshCompany"});

    EXPECT_EQ(screen.error(), "");
    EXPECT_EQ(screen.password(), "");
    EXPECT_FALSE(screen.choosing());
    // The field keeps what was typed; only the request has the tidied form.
    EXPECT_EQ(screen.email(), "  Jo.Smith@Example.COM \n");
    // One change to busy and one back: the screen stays busy from the preview to the end of the
    // refresh, and the second press adds nothing.
    EXPECT_EQ(busy.size(), 2);
}

TEST_F(SignInTest, ATechnicianAccessSignsInOnTheTechnicianWorkspace)
{
    // Only the preview is scripted. The second request finds the queue empty and gets an empty
    // reply, which is enough to go on to the refresh.
    services.answer(signIn, preview({technicianAccess}));
    services.waitingLink = QUrl("https://workspace.pellardtarvel.com.au/worker?site=s7");
    signInNow();

    ASSERT_EQ(services.posts.size(), 2);
    EXPECT_EQ(services.posts[1].client, "technician");
    EXPECT_EQ(services.posts[1].body["access_id"], "t1");
    expectJSONRequest(services.posts[1]);
    // The order matters: the origin is set before the technician refresh, and the site link is
    // opened only after that refresh has loaded the profile.
    EXPECT_EQ(services.calls, (QStringList{"useTechnicianOrigin https://workspace.pellardtarvel.com.au",
                                           "refreshTechnician",
                                           "openWorkerLink https://workspace.pellardtarvel.com.au/worker?site=s7"}));
    EXPECT_TRUE(services.waitingLink.isEmpty());
    EXPECT_EQ(screen.password(), "");
    EXPECT_EQ(screen.error(), "");
}

TEST_F(SignInTest, SeveralAccessesAreOfferedInReplyOrder)
{
    services.answer(signIn, preview({companyAccess, technicianAccess,
                                     R"({"kind":"company","company":"Quenda Parks","role":"site supervisor"})"}));
    signInNow();
    // Only the preview has gone out; with more than one access the screen waits for a choice.
    EXPECT_EQ(services.posts.size(), 1);
    EXPECT_EQ(screen.error(), "");
    const QVariantList rows = screen.choiceRows();
    ASSERT_EQ(rows.size(), 3);
    // The role words are turned into labels: "admin" becomes "Administrator", and "site
    // supervisor" has each word capitalised.
    const struct {
        const char *id, *company, *role;
    } expected[] = {{"a1", "Banksia Grounds", "Administrator"},
                    {"t1", "Banksia Grounds", "Technician"},
                    {"", "Quenda Parks", "Site Supervisor"}};
    for (int i = 0; i < 3; ++i) {
        const QVariantMap row = rows[i].toMap();
        EXPECT_EQ(row["id"], expected[i].id);
        EXPECT_EQ(row["company"], expected[i].company);
        EXPECT_EQ(row["role"], expected[i].role);
    }

    // The third has no id: it is sent with an empty one.
    signInNow(2);
    ASSERT_EQ(services.posts.size(), 2);
    EXPECT_EQ(services.posts[1].body["access_id"], "");
    EXPECT_EQ(services.posts[1].client, "company");
    EXPECT_FALSE(services.posts[1].body.contains("preview"));
    EXPECT_FALSE(screen.choosing());
}

TEST_F(SignInTest, APreviewWithoutAccessesIsRefused)
{
    // An empty list, an empty body, choices that are not an array and a reply that is not an
    // object all read as no accesses.
    for (const QByteArray &reply : {preview({}), QByteArray(), QByteArray(R"({"choices":"none"})"), QByteArray("[1]")}) {
        services.answer(signIn, reply);
        signInNow();
        EXPECT_EQ(screen.error(), "No company access is available.") << reply.constData();
        EXPECT_EQ(screen.password(), " correct horse ");
    }
    // One request for each of the four replies, so no sign-in request followed a refused preview.
    EXPECT_EQ(services.posts.size(), 4);
}

TEST_F(SignInTest, FailuresKeepTheFormAndTheChooser)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        QString error;
    };
    const Case cases[] = {
        {"refused", [&] { services.fail(signIn, TarvelError::http(401, "The email address or password is incorrect.")); },
         "The email address or password is incorrect."},
        {"workspace message",
         [&] {
             services.onCompanyRefresh = [&] { services.message = "Your company access has ended."; };
             services.answer(signIn, "");
         },
         "Your company access has ended."},
        {"no workspace message",
         [&] {
             // Clears the message left by the case before, so that the screen has to fall back on
             // its own text.
             services.onCompanyRefresh = [&] { services.message.clear(); };
             services.answer(signIn, "");
         },
         "Could not open company workspace."},
        {"technician refresh",
         [&] {
             services.workerError = "Your worker access has ended.";
             services.onTechnicianRefresh = [] {};
         },
         "Your worker access has ended."},
        {"origin refused",
         [&] {
             services.onUseOrigin = [](const QString &) {
                 throw TarvelError::message("Use an HTTPS server address without a path, password or query.");
             };
         },
         "Use an HTTPS server address without a path, password or query."},
    };
    // Previewed once for all cases. The chooser stays open after each failure, so every later
    // round sends no new preview.
    services.answer(signIn, preview({companyAccess, technicianAccess}));
    signInNow();
    ASSERT_TRUE(screen.choosing());
    for (const Case &c : cases) {
        // Replaces the fixture's hook, which would set companyUser and let the company cases
        // succeed.
        services.onCompanyRefresh = [] {};
        services.onTechnicianRefresh = [&] { services.workerProfile = true; };
        services.onUseOrigin = nullptr;
        c.arrange();
        // The case name picks the row: "technician" or "origin" in it means row 1, the technician
        // access, and otherwise row 0. Renaming a case can therefore change what it tests.
        const bool technician = QString(c.name).contains("technician") || QString(c.name).contains("origin");
        signInNow(technician ? 1 : 0);
        EXPECT_EQ(screen.error(), c.error) << c.name;
        EXPECT_TRUE(screen.choosing()) << c.name;
        EXPECT_EQ(screen.password(), " correct horse ") << c.name;
    }
}

TEST_F(SignInTest, AReplyThatIsNotJSONFails)
{
    services.answer(signIn, "<html>");
    signInNow();
    EXPECT_FALSE(screen.error().isEmpty());
    // The wording of the parse error is left open; it must only differ from the message for a
    // readable reply without accesses.
    EXPECT_NE(screen.error(), "No company access is available.");
}

TEST_F(SignInTest, UseAnotherLoginReturnsToTheFormKeepingTheEmail)
{
    services.answer(signIn, preview({companyAccess, technicianAccess}));
    signInNow();
    ASSERT_TRUE(screen.choosing());
    services.fail(signIn, TarvelError::http(403, "Access removed."));
    signInNow(0);
    // Makes sure there is an error on show, so that its clearing below proves something.
    ASSERT_EQ(screen.error(), "Access removed.");

    screen.useAnotherLogin();
    EXPECT_FALSE(screen.choosing());
    EXPECT_EQ(screen.password(), "");
    EXPECT_EQ(screen.error(), "");
    EXPECT_EQ(screen.email(), "  Jo.Smith@Example.COM \n");
}

TEST_F(SignInTest, AWaitingWorkerInvitationOpensTheInvitationSheet)
{
    const QUrl invitation("https://workspace.pellardtarvel.com.au/worker#invite=0123456789012345678901234567890123456789");
    const QUrl siteLink("https://workspace.pellardtarvel.com.au/worker?site=s7");
    const auto invitationSheet = [&](const Navigation &navigation) {
        return navigation.sheet()
               == NavigationRequest::screen(Destination::AccountFlow,
                                            {{QStringLiteral("mode"), AccountFlowController::Invitation},
                                             {QStringLiteral("pendingLink"), invitation.toString()}});
    };

    // Waiting when the screen is shown.
    services.waitingLink = invitation;
    Navigation shownNavigation;
    SignInController shown;
    shown.setServices(&services);
    shown.setNavigation(&shownNavigation);
    // Called by hand because no QML engine creates this controller. Services and navigation are
    // set first, as the check for a waiting link needs both.
    shown.componentComplete();
    EXPECT_TRUE(invitationSheet(shownNavigation));
    // Opening the sheet does not use up the link.
    EXPECT_EQ(services.waitingLink, invitation);

    // A site link does nothing; an invitation arriving while shown opens the sheet.
    services.waitingLink = siteLink;
    // The first controller is still alive and sees the same services, so the second gets its own
    // navigation to keep their sheets apart.
    Navigation laterNavigation;
    SignInController later;
    later.setServices(&services);
    later.setNavigation(&laterNavigation);
    later.componentComplete();
    EXPECT_FALSE(laterNavigation.sheetShown());
    // Goes through the setter because only that emits the change signal the screen reacts to.
    services.setIncomingLink(invitation);
    EXPECT_TRUE(invitationSheet(laterNavigation));
}

TEST_F(SignInTest, TheLinksOfTheScreenOpenTheirSheets)
{
    Navigation navigation;
    // Hides the fixture's screen and has no services set: opening these sheets needs only the
    // navigation.
    SignInController screen;
    screen.setNavigation(&navigation);
    screen.openAccountFlow(AccountFlowController::RequestReset);
    EXPECT_EQ(navigation.sheet(), NavigationRequest::screen(Destination::AccountFlow,
                                                            {{QStringLiteral("mode"), AccountFlowController::RequestReset}}));
    // "Open a site link" opens the technician access.
    screen.openTechnicianAccess();
    EXPECT_EQ(navigation.sheet(), NavigationRequest::screen(Destination::TechnicianLogin));
}

TEST_F(SignInTest, TheSignInFinishesAfterTheScreenHasGone)
{
    services.answer(signIn, preview({technicianAccess}));
    services.waitingLink = QUrl("https://workspace.pellardtarvel.com.au/worker?site=s7");
    auto gone = std::make_unique<SignInController>();
    gone->setServices(&services);
    gone->setEmail("jo@example.com");
    gone->setPassword("secret");
    gone->submit();
    // The root view replaces the screen as soon as the profile loads.
    services.onTechnicianRefresh = [&] {
        services.workerProfile = true;
        // Destroys the controller while its own sign-in is suspended in the refresh, so the steps
        // after it must not touch the controller.
        gone.reset();
    };
    // There is no screen left to ask whether it is busy, so the emptied link marks the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return services.waitingLink.isEmpty(); }, 5000));
    EXPECT_FALSE(gone);
    EXPECT_EQ(services.calls.last(), "openWorkerLink https://workspace.pellardtarvel.com.au/worker?site=s7");
}

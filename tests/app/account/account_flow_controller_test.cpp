/*
 * Runs the account sheet's controller through sign-up, password reset, email verification and
 * invitations against a fake service layer. The AccountFlowRules tests call static rules directly
 * and need no controller. The AccountFlowTest tests build a controller for one mode, open a link
 * or fill in fields, submit, and then compare the controller's visible state with the requests and
 * calls the fake recorded. Those records pile up for the length of one test, so tests that loop
 * over cases and count requests clear them on each pass.
 */
#include "app/account/account_flow_controller.h"

#include "account_test_support.h"

#include <QSignalSpy>

namespace {

// These paths are the keys for scripting the fake with answer and fail and for filtering its
// recorded posts, so they have to match what the controller requests.
const QString account = QStringLiteral("/api/account");
const QString invitations = QStringLiteral("/api/invitations");
const QString accessLink = QStringLiteral("/api/access-link");
// Has no trailing slash, because tests append a path to it and one test also expects it as the
// bare origin.
const QString web = QStringLiteral("https://workspace.pellardtarvel.com.au");
const QString longToken = QStringLiteral("0123456789012345678901234567890123456789");

// Expected texts are compared in full, so a wording change in the controller has to be repeated
// here.
const QString hostFailure = QStringLiteral("Use the private invitation or email link from Pellard Tarvel.");
const QString notEmailLink = QStringLiteral("This is not a verification or password recovery link.");
const QString notInvitation = QStringLiteral("This is not a company invitation.");

class AccountFlowTest : public ::testing::Test {
protected:
    // A sheet as it comes on screen with the mode.
    std::unique_ptr<AccountFlowController> sheet(const QString &mode)
    {
        // The returned controller uses the fixture's fake. A test's local controller is destroyed
        // before the fixture, so the fake outlives it.
        auto flow = std::make_unique<AccountFlowController>();
        flow->setServices(&services);
        // The mode string may carry a link after a bar, as in "link|" plus an address.
        // openPendingLink then works on that link, whereas tests that use a plain mode enter
        // theirs with setLink.
        setSheetMode(*flow, mode);
        return flow;
    }
    // Blocks until the coroutine has finished, so the caller can check the outcome of the lookup
    // on the next line.
    void open(AccountFlowController &flow) { runTaskOn(flow.openPendingLink()); }
    void submit(AccountFlowController &flow)
    {
        // startSubmit returns before the work is done, hence the wait. A failed ASSERT here leaves
        // only this helper: the test is marked as failed but its body carries on.
        flow.startSubmit();
        ASSERT_TRUE(waitIdle(flow));
    }
    static void runTaskOn(QCoro::Task<> &&task) { QCoro::waitFor(std::move(task)); }

    FakeAccountServices services;
};

} // namespace

TEST(AccountFlowRules, LinkHostRule)
{
    // The IPv6 loopback is listed without brackets, the form writtenHost returns for a bracketed
    // address.
    const QStringList hosts{"workspace.pellardtarvel.com.au", "pellardtarvel.com.au", "127.0.0.1", "::1"};
    // Hosts must match an entry exactly, while port and path are left open. Plain http passes for
    // the two loopback addresses but not for the company hosts, and user information before the
    // host is refused even over https. Surrounding white space is ignored.
    const struct {
        const char *link;
        bool accepted;
    } cases[] = {
        {"https://workspace.pellardtarvel.com.au/account/verify?token=abc", true},
        {"  https://pellardtarvel.com.au/?invite=x \n", true},
        {"https://workspace.pellardtarvel.com.au:8443/anything#token=1", true},
        {"http://127.0.0.1:8080/account/reset?token=abc", true},
        {"http://[::1]:8080/account/reset?token=abc", true},
        {"http://workspace.pellardtarvel.com.au/account/verify?token=abc", false},
        {"http://pellardtarvel.com.au/account/verify?token=abc", false},
        {"https://user@workspace.pellardtarvel.com.au/account/verify?token=abc", false},
        {"https://user:pw@pellardtarvel.com.au/", false},
        {"https://evil.example/account/verify?token=abc", false},
        {"https://workspace.pellardtarvel.com.au.evil.example/", false},
        {"http://localhost/account/verify?token=abc", false}, // loopback, but not the configured origin
        {"ftp://pellardtarvel.com.au/", false},
        // Scheme and host as written: no case folding.
        {"https://Workspace.PellardTarvel.com.au/account/verify?token=abc", false},
        {"HTTPS://workspace.pellardtarvel.com.au/account/verify?token=abc", false},
        {"0123456789012345678901234567890123456789", false},
        {"", false},
    };
    for (const auto &c : cases) {
        if (c.accepted) {
            EXPECT_NO_THROW(AccountFlowController::checkLinkHost(c.link, hosts)) << c.link;
        } else {
            // Written out rather than with EXPECT_THROW because the message matters too: each
            // refusal must give the same text, whichever part of the link caused it.
            try {
                AccountFlowController::checkLinkHost(c.link, hosts);
                ADD_FAILURE() << "accepted " << c.link;
            } catch (const TarvelError &error) {
                EXPECT_EQ(error.errorDescription(), hostFailure) << c.link;
            }
        }
    }
}

TEST(AccountFlowRules, HostsAreReadAsWritten)
{
    // Capitals must survive, since the host rule compares without case folding; QUrl lower-cases a
    // host while parsing. Port, user information, IPv6 brackets and fragment are dropped, and text
    // without a scheme yields an empty host.
    const struct {
        const char *address, *host;
    } cases[] = {
        {"https://Workspace.Example:8443/path?q=1", "Workspace.Example"},
        {"http://[::1]:8080", "::1"},
        {"https://user:pw@a.example/", "a.example"},
        {"https://a.example#x", "a.example"},
        {"a bare token", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AccountFlowController::writtenHost(c.address), c.host) << c.address;
}

TEST(AccountFlowRules, PasswordsAreCountedInUserPerceivedCharacters)
{
    // The limit is 12 grapheme clusters, not bytes or code points. Eleven "é" fail although they
    // take 22 bytes, and eleven "e" plus accent pairs fail although they are 22 code points. Six
    // family emoji count as 6, though each joins seven code points. Twelve spaces pass, so blanks
    // are neither trimmed nor rejected.
    const struct {
        const char *password;
        bool longEnough;
    } cases[] = {
        {"abcdefghijk", false},
        {"abcdefghijkl", true},
        {"            ", true},
        {"éééééééééééé", true},         // two bytes each
        {"ééééééééééé", false},
        {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", false}, // 11 with combining marks
        {"👩‍👩‍👧‍👦👩‍👩‍👧‍👦👩‍👩‍👧‍👦👩‍👩‍👧‍👦👩‍👩‍👧‍👦👩‍👩‍👧‍👦", false}, // six families of many code points
        {"漢字漢字漢字漢字漢字漢字", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AccountFlowController::isLongEnough(QString::fromUtf8(c.password)), c.longEnough) << c.password;
}

TEST_F(AccountFlowTest, TitlesAndFieldsFollowTheModeAndTheLink)
{
    // No link has been opened yet, so the two link modes show an entry field and "Continue" and
    // ask for no password. Opening a link later changes these values.
    const struct {
        const char *mode;
        const char *title, *button;
        bool needsPassword, linkEntry;
    } cases[] = {
        {"signup", "Create a company", "Create a company", true, false},
        {"request-reset", "Reset password", "Email a reset link", false, false},
        {"invitation", "Join a company", "Continue", false, true},
        {"link", "Open email link", "Continue", false, true},
    };
    for (const auto &c : cases) {
        auto flow = sheet(c.mode);
        EXPECT_EQ(flow->title(), c.title) << c.mode;
        EXPECT_EQ(flow->buttonTitle(), c.button) << c.mode;
        EXPECT_EQ(flow->needsPassword(), c.needsPassword) << c.mode;
        EXPECT_EQ(flow->linkEntry(), c.linkEntry) << c.mode;
    }
}

TEST_F(AccountFlowTest, SignUpChecksThePasswordThenTheTermsThenPosts)
{
    auto flow = sheet("signup");
    flow->setName("Jo Smith");
    flow->setCompany("Banksia Grounds");
    flow->setEmail("  Jo@Example.COM \n");

    // Eleven characters, one short. The terms are still unaccepted as well, so getting the
    // password message proves that the password is checked first.
    flow->setPassword("abcdefghijk");
    submit(*flow);
    EXPECT_EQ(flow->error(), "Choose a password of at least 12 characters.");
    flow->setPassword("abcdefghijkl");
    submit(*flow);
    EXPECT_EQ(flow->error(), "Review and accept the service terms and privacy policy.");
    EXPECT_TRUE(services.posts.isEmpty());

    // A failed request keeps every field, the password too.
    flow->setTerms(true);
    // The scripted failure covers one request: the next submit goes through without any new setup.
    services.fail(account, TarvelError::message("Cannot reach Pellard Tarvel. Check your connection and try again."));
    submit(*flow);
    EXPECT_EQ(flow->error(), "Cannot reach Pellard Tarvel. Check your connection and try again.");
    EXPECT_EQ(flow->password(), "abcdefghijkl");

    submit(*flow);
    // The refused request was recorded too, so the successful one is at index 1 and the resend
    // below is at index 2.
    ASSERT_EQ(services.posts.size(), 2);
    // Raw bytes are compared, which also pins the key order: QJsonObject writes its keys sorted.
    // The address loses its outer white space but keeps its capitals.
    EXPECT_EQ(services.posts[1].raw, R"({"action":"signup","data":{"company":"Banksia Grounds","email":"Jo@Example.COM",)"
                                     R"("name":"Jo Smith","password":"abcdefghijkl","terms":true}})");
    expectJSONRequest(services.posts[1]);
    EXPECT_EQ(flow->error(), "");
    EXPECT_EQ(flow->password(), "");
    EXPECT_EQ(flow->success(), "Check your email. Open the verification link to create your company, then sign in.");
    EXPECT_TRUE(flow->offersResend());

    // Sending again uses the address exactly as typed.
    flow->startResend();
    ASSERT_TRUE(waitIdle(*flow));
    // Inside the raw string literal, \n is a backslash and a letter, which is the JSON escape for
    // the line break still present in the typed address.
    EXPECT_EQ(services.posts[2].raw, R"({"action":"resend-verify","data":{"email":"  Jo@Example.COM \n"}})");
    EXPECT_EQ(flow->success(),
              "If this email has an eligible account, a replacement email will arrive shortly. Open the newest link.");

    // Going back removes the success message and keeps the typed fields for editing. The password
    // stays empty because the successful sign-up had already cleared it.
    flow->correctEmail();
    EXPECT_EQ(flow->success(), "");
    EXPECT_EQ(flow->name(), "Jo Smith");
    EXPECT_EQ(flow->company(), "Banksia Grounds");
    EXPECT_EQ(flow->email(), "  Jo@Example.COM \n");
    EXPECT_EQ(flow->password(), "");
}

TEST_F(AccountFlowTest, ResetRequestSendsTheTrimmedAddressAndResendsItAsTyped)
{
    auto flow = sheet("request-reset");
    flow->setEmail(" jo@example.com ");
    submit(*flow);
    EXPECT_EQ(services.posts[0].raw, R"({"action":"request-reset","data":{"email":"jo@example.com"}})");
    EXPECT_EQ(flow->success(), "If this email has an eligible account, a reset link will arrive shortly. Open the "
                               "link and choose a new password.");

    // Set after the first submit so that it hits the resend. A failed resend adds an error but
    // leaves the earlier success message standing.
    services.fail(account, TarvelError::http(429, "Too many requests. Try again later."));
    flow->startResend();
    ASSERT_TRUE(waitIdle(*flow));
    // In this mode a resend repeats the request-reset action, where sign-up switches to
    // resend-verify.
    EXPECT_EQ(services.posts[1].raw, R"({"action":"request-reset","data":{"email":" jo@example.com "}})");
    EXPECT_EQ(flow->error(), "Too many requests. Try again later.");
    EXPECT_FALSE(flow->success().isEmpty());
}

TEST_F(AccountFlowTest, AVerificationLinkVerifiesRefreshesAndCloses)
{
    auto flow = sheet("link|" + web + "/account/verify?token=v123");
    open(*flow);
    // Opening an email link only reads its action and token; nothing is sent until the user
    // submits.
    EXPECT_TRUE(services.posts.isEmpty());
    EXPECT_EQ(flow->linkAction(), "verify");
    EXPECT_EQ(flow->title(), "Verify email");
    EXPECT_EQ(flow->buttonTitle(), "Verify email");
    EXPECT_FALSE(flow->needsPassword());

    // The spy has to exist before the submit, since it records only signals emitted after its
    // construction.
    QSignalSpy closed(flow.get(), &AccountFlowController::closeRequested);
    submit(*flow);
    ASSERT_EQ(services.posts.size(), 1);
    // Verification needs no password, yet the field is still sent as an empty string.
    EXPECT_EQ(services.posts[0].raw, R"({"action":"verify","data":{"password":"","token":"v123"}})");
    EXPECT_EQ(services.calls, QStringList{"refreshCompany"});
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(flow->success(), "");
}

TEST_F(AccountFlowTest, AResetLinkAsksForANewPassword)
{
    // The token sits in the fragment here and in the query in the verification test; both places
    // are read.
    auto flow = sheet("link|" + web + "/account/reset#token=r456");
    open(*flow);
    EXPECT_TRUE(services.posts.isEmpty());
    EXPECT_EQ(flow->title(), "Reset password");
    EXPECT_EQ(flow->buttonTitle(), "Save new password");
    EXPECT_TRUE(flow->needsPassword());
    EXPECT_EQ(flow->passwordLabel(), "New password · at least 12 characters");

    // Thirteen characters including the leading space, which must reach the server untouched:
    // passwords are not trimmed as addresses are.
    flow->setPassword(" twelve chars");
    submit(*flow);
    EXPECT_EQ(services.posts[0].raw, R"({"action":"reset","data":{"password":" twelve chars","token":"r456"}})");
    EXPECT_EQ(flow->success(), "Your password has been changed. Sign in with your new password.");
    EXPECT_EQ(flow->password(), "");
    // Unlike verification, a reset does not refresh the company. The user is told to sign in with
    // the new password instead.
    EXPECT_TRUE(services.calls.isEmpty());
    EXPECT_FALSE(flow->offersResend());
}

TEST_F(AccountFlowTest, LinksOfTheWrongKindAreRefused)
{
    // The host is judged before the kind of link: a bare token has no host and gets the host
    // message, not the one about email links. An empty token counts as missing, and an invite
    // parameter on an unlisted path such as /join is no invitation.
    const struct {
        QString mode, link, error;
    } cases[] = {
        {"link", web + "/account/verify", notEmailLink},
        {"link", web + "/account/verify?token=", notEmailLink},
        {"link", web + "/?invite=" + longToken, notEmailLink},
        {"invitation", web + "/account/reset?token=abc", notInvitation},
        {"invitation", web + "/join?invite=" + longToken, notInvitation},
        {"invitation", "https://evil.example/?invite=" + longToken, hostFailure},
        {"link", "  " + longToken + "\n", hostFailure},
    };
    for (const auto &c : cases) {
        auto flow = sheet(c.mode);
        flow->setLink(c.link);
        submit(*flow);
        EXPECT_EQ(flow->error(), c.error) << c.link.toStdString();
        EXPECT_EQ(flow->linkAction(), "");
        EXPECT_FALSE(flow->hasInvitation());
    }
    // Refusal happens locally, so none of the cases may have reached the server.
    EXPECT_TRUE(services.posts.isEmpty());
}

TEST_F(AccountFlowTest, InvitationLinksAreLookedUpByKind)
{
    // The path alone decides the kind sent with the lookup, as the token is the same in all four
    // cases.
    const struct {
        const char *path;
        const char *kind;
    } cases[] = {{"/play/worker", "technician"}, {"/worker", "technician"}, {"/play", "member"}, {"/", "member"}};
    for (const auto &c : cases) {
        services.posts.clear();
        auto flow = sheet("invitation|" + web + c.path + "#invite=" + longToken);
        open(*flow);
        // In contrast to email links, opening an invitation posts at once, to fetch its details.
        ASSERT_EQ(services.posts.size(), 1) << c.path;
        EXPECT_EQ(services.posts[0].path, accessLink);
        // The extra parentheses keep the preprocessor from splitting the braced list at its commas
        // into several macro arguments.
        EXPECT_EQ(services.posts[0].body, (QJsonObject{{"kind", c.kind}, {"token", longToken}})) << c.path;
        expectJSONRequest(services.posts[0]);
    }
}

TEST_F(AccountFlowTest, EmptyInvitationDetailsAskForANewPasswordWithoutAName)
{
    // An empty body, an array and an empty object are all taken as a valid invitation without
    // details. The sheet then falls back to blank company and email, a general guide text and a
    // new password.
    for (const QByteArray &reply : {QByteArray(), QByteArray("[]"), QByteArray("{}")}) {
        services.answer(accessLink, reply);
        auto flow = sheet("invitation|" + web + "/?invite=" + longToken);
        open(*flow);
        ASSERT_TRUE(flow->hasInvitation()) << reply.constData();
        EXPECT_EQ(flow->invitationCompany(), "");
        EXPECT_EQ(flow->invitationEmail(), "");
        EXPECT_EQ(flow->invitationGuide(), "Choose a password for your access to this company.");
        EXPECT_FALSE(flow->asksInvitationName());
        EXPECT_EQ(flow->buttonTitle(), "Join company");
        EXPECT_TRUE(flow->needsPassword());
    }
}

TEST_F(AccountFlowTest, AMemberInvitationIsAcceptedAndTheWorkspaceRefreshed)
{
    // The length rule binds new passwords only. An existing account may join with "short", five
    // characters, but not with an empty password, while a new account is refused with the same
    // "short". A null error marks a case that should succeed.
    const struct {
        bool existing;
        std::optional<QString> company;
        const char *password;
        const char *error;
    } cases[] = {
        {true, std::nullopt, "", "Enter your existing password."},
        {true, std::nullopt, "short", nullptr},
        {false, QString("c9"), "short", "Choose a password of at least 12 characters."},
        {false, QString("c9"), "long enough pw", nullptr},
    };
    for (const auto &c : cases) {
        // The fake is shared by the four cases, and the counts below expect one acceptance and one
        // refresh for each.
        services.posts.clear();
        services.calls.clear();
        services.company = c.company;
        services.answer(accessLink, QByteArray(R"({"company":"Banksia Grounds","email":"jo@example.com","name":"Jo",)"
                                               R"("kind":"member","existing":)")
                                        + (c.existing ? "true" : "false") + "}");
        auto flow = sheet("invitation|" + web + "/?invite=" + longToken);
        open(*flow);
        EXPECT_EQ(flow->invitationCompany(), "Banksia Grounds");
        EXPECT_EQ(flow->email(), "jo@example.com");
        EXPECT_EQ(flow->hasExistingAccount(), c.existing);
        EXPECT_EQ(flow->asksInvitationName(), !c.existing);
        EXPECT_EQ(flow->passwordLabel(), c.existing ? "Password" : "New password · at least 12 characters");
        flow->setName("Jo Smith");
        flow->setPassword(c.password);
        QSignalSpy closed(flow.get(), &AccountFlowController::closeRequested);
        submit(*flow);
        if (c.error) {
            EXPECT_EQ(flow->error(), c.error);
            EXPECT_EQ(services.postsTo(invitations).size(), 0);
            // A local refusal keeps the typed password, so the user can correct it; the success
            // path below clears it.
            EXPECT_EQ(flow->password(), c.password);
            continue;
        }
        // Filtering by path leaves out the lookup that opening the link already posted.
        const auto accepted = services.postsTo(invitations);
        ASSERT_EQ(accepted.size(), 1);
        // The typed name is sent, not the "Jo" from the lookup reply, and this holds for existing
        // accounts too, although they are not asked for a name.
        EXPECT_EQ(accepted[0].body, (QJsonObject{{"action", "accept"},
                                                 {"record", QJsonObject{{"name", "Jo Smith"},
                                                                        {"password", c.password},
                                                                        {"token", longToken}}}}));
        expectJSONRequest(accepted[0], c.company);
        EXPECT_EQ(services.calls, QStringList{"refreshCompany"});
        EXPECT_EQ(closed.size(), 1);
        EXPECT_EQ(flow->password(), "");
    }
}

TEST_F(AccountFlowTest, AWorkerInvitationActivatesTheTechnicianWorkspace)
{
    const QString link = web + "/worker#invite=" + longToken;
    services.answer(accessLink, R"({"company":"Banksia Grounds","email":"sam@example.com","kind":"technician"})");
    QString activatedWith;
    // The call list records the link but not the password, so the password is captured through
    // this hook.
    services.onActivate = [&](const QString &, const QString &password) { activatedWith = password; };
    auto flow = sheet("invitation|" + link);
    open(*flow);
    EXPECT_FALSE(flow->asksInvitationName());
    flow->setPassword("a new password");
    QSignalSpy closed(flow.get(), &AccountFlowController::closeRequested);
    submit(*flow);
    EXPECT_EQ(flow->error(), "");
    // The order matters in this comparison: the technician origin is set first, from scheme and
    // host alone, and then the worker is activated with the full link, token included. No
    // acceptance is posted to the invitations path.
    EXPECT_EQ(services.calls, (QStringList{"useTechnicianOrigin " + web, "activateWorker " + link}));
    EXPECT_EQ(activatedWith, "a new password");
    EXPECT_EQ(services.postsTo(invitations).size(), 0);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(flow->password(), "");
}

TEST_F(AccountFlowTest, AFailedLookupCanBeRetriedWithContinue)
{
    services.fail(accessLink, TarvelError::http(410, "This invitation has expired."));
    const QString link = web + "/?invite=" + longToken;
    auto flow = sheet("invitation|" + link);
    open(*flow);
    EXPECT_EQ(flow->error(), "This invitation has expired.");
    // After a failed lookup the link is placed in the entry field, so Continue can repeat the
    // request without the user pasting it again.
    EXPECT_EQ(flow->link(), link);
    EXPECT_TRUE(flow->linkEntry());
    EXPECT_EQ(flow->buttonTitle(), "Continue");

    services.answer(accessLink, R"({"company":"Banksia Grounds","kind":"member"})");
    submit(*flow);
    EXPECT_EQ(flow->error(), "");
    EXPECT_TRUE(flow->hasInvitation());
    // Both attempts count, the failed one included, which shows that the retry made a fresh
    // lookup.
    EXPECT_EQ(services.postsTo(accessLink).size(), 2);
}

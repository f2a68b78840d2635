// The sign-in screen and the account sheet against the stand-in service over
// TLS, through two real clients standing in for the workspaces' own.

#include "app/account/account_flow_controller.h"
#include "app/account/sign_in_controller.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/storage/keychain.h"
#include "standin_service.h"
#include "support/test_support.h"

#include "account_test_support.h"

#include <QSignalSpy>

namespace {

// The two workspaces reduced to their clients: a refresh asks the service who
// is signed in.
class ClientAccountServices : public AccountServices {
public:
    // Each client has its own session name, so signing in on one leaves the other without a
    // session; the tests check both sides. Only the worker client is given a "worker-session:"
    // entry, tied to the origin.
    explicit ClientAccountServices(const QString &origin)
        : m_origin(origin),
          company(std::make_unique<APIClient>(APIClient::validateOrigin(origin), std::nullopt, "pellard_session")),
          worker(std::make_unique<APIClient>(APIClient::validateOrigin(origin), "worker-session:" + origin,
                                             "pellard_worker_session"))
    {
    }

    QString applicationWebHost() const override { return QStringLiteral("workspace.pellardtarvel.com.au"); }
    QString originText() const override { return m_origin; }
    std::optional<QString> companyID() const override
    {
        // No company while nobody is signed in. This and hasCompanyUser both go by whether the
        // user record is empty, so they cannot disagree.
        return user.isEmpty() ? std::nullopt : std::optional(fieldText(user, "company_id"));
    }
    bool hasCompanyUser() const override { return !user.isEmpty(); }
    QString companyMessage() const override { return message; }
    QCoro::Task<APIReply> postCompany(QString path, QByteArray body, RequestHeaders headers) override
    {
        // Hands back the client's own task, so a failed request is thrown to whoever awaits it,
        // unlike in the refreshes.
        return company->send(path, "POST", body, headers);
    }
    QCoro::Task<> refreshCompany() override
    {
        // A failure is not passed on: it empties the user and leaves its text in the message.
        // Callers therefore have to look at the user and message afterwards, as the refresh itself
        // ends normally either way.
        try {
            const APIReply reply = co_await company->send("/api/auth", "GET");
            user = json::parseObject(reply.body).value("user").toObject();
            message.clear();
        } catch (const std::exception &failure) {
            user = {};
            message = errorText(failure);
        }
    }
    // Only runs the origin through validation and drops the result; the worker client keeps the
    // origin it was built with.
    void useTechnicianOrigin(const QString &origin) override { APIClient::validateOrigin(origin); }
    QCoro::Task<APIReply> postTechnician(QString path, QByteArray body, RequestHeaders headers) override
    {
        return worker->send(path, "POST", body, headers);
    }
    QCoro::Task<> refreshTechnician() override
    {
        try {
            // The whole reply is the profile here, where the company refresh takes just its "user"
            // part.
            profile = json::parseObject((co_await worker->send("/api/worker", "GET")).body);
            workerError.clear();
        } catch (const std::exception &failure) {
            profile = {};
            workerError = errorText(failure);
        }
    }
    bool hasWorkerProfile() const override { return !profile.isEmpty(); }
    QString technicianError() const override { return workerError; }
    // No link ever waits in these services; the tests hand links to the sheet through its mode
    // text instead.
    QUrl incomingLink() const override { return {}; }
    void setIncomingLink(const QUrl &) override {}
    QCoro::Task<> openWorkerLink(QUrl) override { co_return; }
    QCoro::Task<> activateWorker(QString link, QString password) override
    {
        // The token sits in the link's fragment, which is read as if it were a query:
        // "/worker#invite=abc" has the fragment "invite=abc" and gives "abc".
        const QString token = QUrlQuery(QUrl(link).fragment()).queryItemValue("invite");
        const Record command{{"action", "activate"}, {"record", Record{{"password", password}, {"token", token}}}};
        QCoro::Task<APIReply> sent = worker->send("/api/worker", "POST", json::sorted(command),
                                                  {.contentType = "application/json"});
        // If the service refuses the activation, this throws and the refresh is skipped, so the
        // earlier profile stays. After a success the refresh loads the profile that
        // hasWorkerProfile looks for.
        co_await std::move(sent);
        co_await refreshTechnician();
    }

    QString m_origin;
    std::unique_ptr<APIClient> company;
    std::unique_ptr<APIClient> worker;
    // Empty means signed out. Kept public, like the clients and the profile, so the tests can read
    // the outcome directly.
    Record user;
    QString message;
    Record profile;
    QString workerError;
};

class AccountServiceTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so the service and both clients already exist.
    // The keychain and the certificate still have to be in place before the first request, which
    // the tests send later.
    AccountServiceTest()
    {
        setCurrentKeychain(std::make_shared<MemoryKeychain>());
        trustCertificateFile(service.certificatePath());
    }

    // The mode is a plain name such as "signup", or a name and a link joined by "|", as in
    // "invitation|" plus the link. The pending link is opened to its end before returning, so a
    // test can read the lookup's result, or its error, straight away.
    std::unique_ptr<AccountFlowController> sheet(const QString &mode)
    {
        auto flow = std::make_unique<AccountFlowController>();
        flow->setServices(&services);
        setSheetMode(*flow, mode);
        runTask(flow->openPendingLink());
        return flow;
    }
    void submit(AccountFlowController &flow)
    {
        flow.startSubmit();
        ASSERT_TRUE(waitIdle(flow));
    }
    // The choice -1 picks no account, which is how a first attempt goes out; a later submit passes
    // the index of a listed row.
    void signIn(SignInController &screen, const QString &email, const QString &password, int choice = -1)
    {
        screen.setServices(&services);
        screen.setEmail(email);
        screen.setPassword(password);
        screen.submit(choice);
        ASSERT_TRUE(waitIdle(screen));
    }
    QString link(const QString &path) const { return service.origin() + path; }

    // Has to stay above the services, whose initialiser asks it for the origin.
    standin::Service service;
    ClientAccountServices services{service.origin()};
};

} // namespace

TEST_F(AccountServiceTest, SignsInToOneOfSeveralCompanies)
{
    SignInController screen;
    // The spaces and capitals around the address are deliberate: the account is still found.
    signIn(screen, "  Manager@Greenline.example ", "greenline-manager-24");
    ASSERT_EQ(screen.error(), "");
    // Asserted because the next line reads the second row.
    ASSERT_EQ(screen.choiceRows().size(), 2);
    EXPECT_EQ(screen.choiceRows()[1].toMap()["role"], "Supervisor");

    // Index 1 is the second row, the supervisor's. The password is not entered again: the screen
    // still holds it while choosing and empties it once signed in.
    screen.submit(1);
    ASSERT_TRUE(waitIdle(screen));
    EXPECT_EQ(screen.error(), "");
    EXPECT_EQ(fieldText(services.user, "company_id"), "c-harbourside");
    EXPECT_EQ(screen.password(), "");
    EXPECT_FALSE(screen.choosing());
    EXPECT_TRUE(services.company->hasSession());
    EXPECT_FALSE(services.worker->hasSession());
}

TEST_F(AccountServiceTest, AFieldWorkerSignsInOnTheWorkerSession)
{
    SignInController screen;
    signIn(screen, "ava.brooks@greenline.example", "greenline-worker-24");
    EXPECT_EQ(screen.error(), "");
    // The worker's identity lies inside the profile's offline grant.
    EXPECT_EQ(fieldText(services.profile.value("offline_grant").toObject(), "worker_id"), "w-ava");
    EXPECT_TRUE(services.worker->hasSession());
    EXPECT_FALSE(services.company->hasSession());
}

TEST_F(AccountServiceTest, AWrongPasswordIsRefusedWithTheServicesWords)
{
    SignInController screen;
    signIn(screen, "owner@greenline.example", "not the password");
    EXPECT_EQ(screen.error(), "The email address or password is incorrect.");
    // A refused password stays in the field to be corrected, whereas a successful sign-in empties
    // it.
    EXPECT_EQ(screen.password(), "not the password");
}

TEST_F(AccountServiceTest, VerificationAndResetLinks)
{
    // The verification link of a waiting sign-up creates the company and signs in.
    auto verify = sheet("link|" + link("/account/verify?token=verify-7a1c3e5b9d2f4a6c8e0b2d4f"));
    ASSERT_EQ(verify->linkAction(), "verify");
    // Has to be listening before the submit, or the request to close would be missed.
    QSignalSpy closed(verify.get(), &AccountFlowController::closeRequested);
    submit(*verify);
    EXPECT_EQ(verify->error(), "");
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(fieldText(services.user, "company_name"), "Wattle Creek Gardens");
    EXPECT_EQ(fieldText(services.user, "role"), "owner");

    // A used link is refused.
    auto again = sheet("link|" + link("/account/verify?token=verify-7a1c3e5b9d2f4a6c8e0b2d4f"));
    // A used verification link is refused on submitting, while a used invitation already fails
    // when its sheet opens.
    submit(*again);
    EXPECT_EQ(again->error(), "This link has expired or was already used.");

    // A new password through the reset link opens the account with it.
    auto reset = sheet("link|" + link("/account/reset#token=reset-2b4d6f8a0c1e3a5c7e9b1d3f"));
    reset->setPassword("a brand new viewer pw");
    submit(*reset);
    // The reset itself does not sign in, so the new password is proved by a separate sign-in
    // below.
    EXPECT_EQ(reset->success(), "Your password has been changed. Sign in with your new password.");
    SignInController screen;
    signIn(screen, "viewer@greenline.example", "a brand new viewer pw");
    EXPECT_EQ(screen.error(), "");
    // The verification above left the new company's owner signed in, so this address shows that
    // the user really changed.
    EXPECT_EQ(fieldText(services.user, "email"), "viewer@greenline.example");
}

TEST_F(AccountServiceTest, SignUpAndResetRequestsAreConfirmed)
{
    auto signUp = sheet("signup");
    signUp->setName("Jo Smith");
    signUp->setCompany("Banksia Grounds");
    signUp->setEmail(" jo@banksia.example ");
    signUp->setPassword("banksia-grounds-24");
    signUp->setTerms(true);
    submit(*signUp);
    EXPECT_EQ(signUp->error(), "");
    EXPECT_FALSE(signUp->success().isEmpty());
    // Sent from the same sheet, whose confirmation belongs to the sign-up just submitted.
    signUp->startResend();
    ASSERT_TRUE(waitIdle(*signUp));
    EXPECT_EQ(signUp->error(), "");

    auto request = sheet("request-reset");
    request->setEmail("nobody@example.com");
    submit(*request);
    EXPECT_EQ(request->error(), "");
    EXPECT_FALSE(request->success().isEmpty());
}

TEST_F(AccountServiceTest, InvitationsForMembersAndFieldWorkers)
{
    // An existing member joins another company with the existing password.
    auto existing = sheet("invitation|" + link("/?invite=invite-member-harbourside-3c1e9b7a5d2f4e6a8c0b1d3f5e7a9c2b"));
    ASSERT_EQ(existing->error(), "");
    EXPECT_TRUE(existing->hasExistingAccount());
    EXPECT_EQ(existing->invitationCompany(), "Harbourside Landscapes");
    // A wrong password does not use up the invitation: the same sheet succeeds with the right one
    // afterwards.
    existing->setPassword("wrong");
    submit(*existing);
    EXPECT_EQ(existing->error(), "The password is incorrect.");
    existing->setPassword("greenline-owner-24");
    submit(*existing);
    EXPECT_EQ(existing->error(), "");
    EXPECT_EQ(fieldText(services.user, "company_id"), "c-harbourside");
    EXPECT_EQ(fieldText(services.user, "role"), "viewer");

    // A new member chooses a name and a password.
    auto fresh = sheet("invitation|" + link("/play#invite=invite-member-greenline-8d2f4a6c0e1b3d5f7a9c2e4b6d8f0a1c3e"));
    // This token comes in the fragment and the previous one in the query; the sheet reads both.
    EXPECT_FALSE(fresh->hasExistingAccount());
    EXPECT_TRUE(fresh->asksInvitationName());
    // The name is filled in from the invitation, so the test submits without setting one.
    EXPECT_EQ(fresh->name(), "Riley Chen");
    fresh->setPassword("riley-chen-greenline");
    submit(*fresh);
    EXPECT_EQ(fresh->error(), "");
    EXPECT_EQ(fieldText(services.user, "email"), "riley.chen@greenline.example");
    EXPECT_EQ(fieldText(services.user, "role"), "supervisor");

    // A field worker's invitation activates worker access.
    const QString invite = "invite-noah-7f3c9a1e5b2d4c6e8a0f1b3d5e7a9c2b4d6f8e0a";
    auto worker = sheet("invitation|" + link("/worker#invite=" + invite));
    ASSERT_EQ(worker->error(), "");
    EXPECT_EQ(worker->invitationEmail(), "noah.patel@greenline.example");
    worker->setPassword("noah-patel-field-24");
    submit(*worker);
    EXPECT_EQ(worker->error(), "");
    // True only after a refresh on the worker client has loaded a profile, so the activation also
    // opened a working session.
    EXPECT_TRUE(services.hasWorkerProfile());

    // A used invitation is refused at the lookup.
    auto used = sheet("invitation|" + link("/?invite=invite-member-harbourside-3c1e9b7a5d2f4e6a8c0b1d3f5e7a9c2b"));
    // The same link as the first one above, now spent. The error is there without a submit,
    // because sheet() has already run the lookup.
    EXPECT_EQ(used->error(), "This invitation has expired or was already used.");
}

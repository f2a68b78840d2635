// From the sign-in screen's model to the tabs of the root view, against the
// stand-in service over TLS.

#include "app/account/sign_in_controller.h"

#include "app_fixture.h"

namespace {

using Screen = PellardTarvelApp::Screen;

// Drives the sign-in model without a window: submit, choose an access where several are offered,
// then compare the screen and the identity reached.
TEST_F(AppTest, PeopleSignInAndReachTheirTabs)
{
    struct Case {
        const char *name;
        QString email;
        QString password;
        QString choice; // the access to choose when several are offered
        Screen screen;
        QString identity; // of the company tabs
    };
    // The first address has spaces around it and capitals, and must sign in all the same. An
    // identity reads user, company, role, joined by bars; the field worker's is empty.
    const Case cases[] = {
        {"member with one access", " Supervisor@Greenline.example ", "greenline-supervisor-24", {},
         Screen::CompanyTabs, "u-supervisor|c-greenline|supervisor"},
        {"member choosing among several", "manager@greenline.example", "greenline-manager-24",
         "a-manager-harbourside", Screen::CompanyTabs, "u-manager|c-harbourside|supervisor"},
        {"field worker", "ava.brooks@greenline.example", "greenline-worker-24", {}, Screen::TechnicianTabs, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PellardTarvelApp &application = makeApp({}, true);
        // No content is loaded here, so the test itself reports it as shown before waiting for the
        // sign-in screen.
        application.contentShown();
        ASSERT_TRUE(waitUntil([&] { return application.screen() == Screen::SignIn && !application.workspace().loading(); }));

        SignInController signIn;
        signIn.setServices(application.accountServices());
        signIn.setEmail(c.email);
        signIn.setPassword(c.password);
        // The first submit sends the address and password. With several accesses on offer it ends
        // without an error, and the choices are then in the list.
        signIn.submit();
        ASSERT_TRUE(waitUntil([&] { return !signIn.busy(); }));
        ASSERT_EQ(signIn.error(), "");
        if (!c.choice.isEmpty()) {
            const QList<Record> &choices = signIn.choiceList();
            // Finds the access by its id, so the row does not depend on the order in which the
            // choices are listed.
            const auto chosen = std::find_if(choices.begin(), choices.end(),
                                             [&](const Record &row) { return row.value("id") == c.choice; });
            ASSERT_NE(chosen, choices.end());
            // The second submit takes the position in the list: a match in the second place gives
            // 1.
            signIn.submit(int(chosen - choices.begin()));
            ASSERT_TRUE(waitUntil([&] { return !signIn.busy(); }));
            ASSERT_EQ(signIn.error(), "");
        }

        EXPECT_EQ(application.screen(), c.screen);
        EXPECT_EQ(application.companyIdentity(), c.identity);
    }
}

} // namespace

namespace {

// A site link that arrives while nobody is signed in is kept by the account services until the
// field worker signs in.
TEST_F(AppTest, WorkerLinkWaitsForTheWorkersSignIn)
{
    PellardTarvelApp &application = makeApp({}, true);
    application.contentShown();
    ASSERT_TRUE(waitUntil([&] { return application.screen() == Screen::SignIn && !application.workspace().loading(); }));
    AccountServices &services = *application.accountServices();

    const QUrl link(service->origin() + "/worker?site=p-kings-park");
    application.routeLink(link);
    // The link must wait in the account services alone; the next check makes sure it was not also
    // taken for an account link.
    ASSERT_TRUE(waitUntil([&] { return services.incomingLink() == link; }));
    EXPECT_FALSE(application.workspace().accountLink().has_value());

    SignInController signIn;
    signIn.setServices(&services);
    // The model is given only the address and password, never the link, which the services already
    // hold.
    signIn.setEmail("ava.brooks@greenline.example");
    signIn.setPassword("greenline-worker-24");
    signIn.submit();
    ASSERT_TRUE(waitUntil([&] { return !signIn.busy(); }));
    ASSERT_EQ(signIn.error(), "");
    EXPECT_EQ(application.screen(), Screen::TechnicianTabs);
    EXPECT_TRUE(services.incomingLink().isEmpty()) << "the waiting link was handed over after the sign-in";
}

} // namespace

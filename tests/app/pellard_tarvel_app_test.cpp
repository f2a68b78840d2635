#include "app/account/account_flow_controller.h"
// The application's root view choice, its phase tasks, the background hand-off
// and link routing, over a workspace of the stand-in service.

#include "app_fixture.h"

#include <QSignalSpy>

namespace {

// The account sheet on the application's navigation as "<mode word>|<link>",
// "" when none is shown.
QString accountSheet(PellardTarvelApp &application)
{
    const std::optional<NavigationRequest> &sheet = application.navigation()->sheet();
    if (!sheet || sheet->destination != Destination::AccountFlow)
        return {};
    const int mode = sheet->arguments.value(QStringLiteral("mode")).toInt();
    const QString word = mode == AccountFlowController::Invitation ? QStringLiteral("invitation") : QStringLiteral("link");
    return word + u'|' + sheet->arguments.value(QStringLiteral("pendingLink")).toString();
}


using Screen = PellardTarvelApp::Screen;

const QString web = QStringLiteral("https://workspace.pellardtarvel.com.au");
const QString longInvite = QStringLiteral("0123456789012345678901234567890123456789");

LocalSubmission waitingSubmission(const WorkspaceUser &user)
{
    LocalSubmission item;
    item.id = QStringLiteral("s-1");
    item.user = user.id;
    item.company = user.company_id;
    item.role = user.role;
    item.entity = QStringLiteral("tasks");
    item.record = Record{{"title", "Edge the paths"}};
    item.createdAt = QDateTime::currentDateTimeUtc();
    item.state = SubmissionState::waiting;
    return item;
}

TEST_F(AppTest, WorkspacesAreCreatedOnceCompanyFirst)
{
    QStringList made;
    PellardTarvelApp::Environment env;
    env.makeWorkspace = [&] {
        made.append("workspace");
        create();
        return std::move(workspace);
    };
    env.makeTechnician = [&] {
        made.append("technician");
        return std::make_unique<FakeTechnician>();
    };
    env.background = &background;
    PellardTarvelApp application(env);
    EXPECT_TRUE(made.isEmpty());

    Workspace *first = &application.workspace();
    application.technician();
    application.accountServices();
    application.screen();
    EXPECT_EQ(&application.workspace(), first);
    EXPECT_EQ(made, QStringList({"workspace", "technician"}));
}

TEST_F(AppTest, RootViewChoosesFirstMatch)
{
    struct Case {
        const char *name;
        bool workspaceStarting;
        bool technicianStarting;
        bool user;
        bool profile;
        Screen expected;
    };
    const Case cases[] = {
        {"both starting", true, true, false, false, Screen::Opening},
        {"company started, technician starting", false, true, true, false, Screen::Opening},
        {"technician started, company starting", true, false, false, true, Screen::Opening},
        {"member and worker", false, false, true, true, Screen::CompanyTabs},
        {"member only", false, false, true, false, Screen::CompanyTabs},
        {"worker only", false, false, false, true, Screen::TechnicianTabs},
        {"nobody", false, false, false, false, Screen::SignIn},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PellardTarvelApp &application = makeApp();
        Workspace &w = application.workspace();
        technician->setStarting(c.technicianStarting);
        technician->setProfile(c.profile);
        if (!c.workspaceStarting)
            runTask(w.start()); // no session cookie: ends at once, without a request
        if (c.user)
            WorkspaceTestAccess::setUser(w, fixture::user("admin"));
        EXPECT_EQ(application.screen(), c.expected);
        EXPECT_EQ(application.companyIdentity(), c.user ? "u1|c1|admin" : "");
    }
    EXPECT_TRUE(service->requests().isEmpty());
}

TEST_F(AppTest, CompanyTabsAreRebuiltOnlyWhenTheIdentityChanges)
{
    PellardTarvelApp &application = makeApp();
    Workspace &w = application.workspace();
    runTask(w.start());
    WorkspaceTestAccess::setUser(w, fixture::user("manager"));
    ASSERT_EQ(application.screen(), Screen::CompanyTabs);
    const QString first = application.viewKey();
    QSignalSpy rebuilt(&application, &PellardTarvelApp::screenChanged);

    struct Step {
        const char *name;
        WorkspaceUser user;
        bool rebuilds;
    };
    WorkspaceUser renamed = fixture::user("manager");
    renamed.name = QStringLiteral("Someone Else");
    renamed.company_name = QStringLiteral("Renamed Company");
    const Step steps[] = {
        {"name and company name change", renamed, false},
        {"role changes", fixture::user("viewer"), true},
        {"company changes", fixture::user("viewer", "u1", "c2"), true},
        {"user changes", fixture::user("viewer", "u2", "c2"), true},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        rebuilt.clear();
        const QString before = application.viewKey();
        WorkspaceTestAccess::setUser(w, step.user);
        EXPECT_EQ(rebuilt.size(), step.rebuilds ? 1 : 0);
        EXPECT_EQ(application.viewKey() != before, step.rebuilds);
        EXPECT_EQ(application.companyIdentity(), step.user.id + "|" + step.user.company_id + "|" + step.user.role);
    }
    EXPECT_NE(application.viewKey(), first);

    // Signing out moves to sign-in in one announcement, the identity already gone.
    rebuilt.clear();
    QList<std::pair<Screen, QString>> seen;
    QObject::connect(&application, &PellardTarvelApp::screenChanged, &application,
            [&] { seen.append({application.screen(), application.companyIdentity()}); });
    WorkspaceTestAccess::setUser(w, std::nullopt);
    EXPECT_EQ(seen, (QList<std::pair<Screen, QString>>{{Screen::SignIn, QString()}}));
}

TEST_F(AppTest, StartsOnceAndRunsThePhaseTasksWhileActive)
{
    PellardTarvelApp &application = makeApp([this]() -> Workspace & { return createSignedIn("owner@greenline.example"); });
    Workspace &w = application.workspace();
    // Started before the window's content is made: the stored sign-ins are
    // read, the phase tasks wait for the content.
    application.start();
    EXPECT_EQ(technician->starts, 1);
    EXPECT_EQ(technician->loopsRunning(), 0);
    application.contentShown();
    application.contentShown(); // shown again: the start tasks do not run twice
    EXPECT_EQ(technician->starts, 1);
    ASSERT_TRUE(waitUntil([&] { return !w.starting() && !w.loading() && w.user(); }));
    ASSERT_EQ(application.screen(), Screen::CompanyTabs);
    EXPECT_EQ(technician->loopsRunning(), 1);
    EXPECT_FALSE(application.coverShown());

    // Inactive: the cover is shown and every loop stops; nothing more is asked.
    application.setPhase(Qt::ApplicationInactive);
    EXPECT_TRUE(application.coverShown());
    ASSERT_TRUE(waitUntil([&] { return technician->loopsRunning() == 0; }));
    service->clearRequests();
    // A request sent now arrives after anything the stopped loops had sent.
    runTask(w.client()->send("/api/auth", "GET"));
    EXPECT_TRUE(requestsTo("/api/sync").isEmpty());
    service->clearRequests();
    EXPECT_FALSE(background.running()); // nothing unconfirmed

    // Active again: one unforced refresh, then the loops run again.
    const int loopsBefore = technician->loopsStarted;
    application.setPhase(Qt::ApplicationActive);
    EXPECT_FALSE(application.coverShown());
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("/api/sync").isEmpty() && !w.loading(); }));
    const QList<standin::LoggedRequest> syncs = requestsTo("/api/sync");
    ASSERT_EQ(syncs.size(), 1);
    EXPECT_TRUE(syncs[0].query().hasQueryItem("revision")) << syncs[0].target.toStdString();
    EXPECT_TRUE(requestsTo("/api/auth").isEmpty());
    EXPECT_EQ(technician->loopsRunning(), 1);
    EXPECT_EQ(technician->loopsStarted, loopsBefore + 1);
    EXPECT_EQ(technician->starts, 1);
}

TEST_F(AppTest, AWindowNeverActivatedShowsItsContentUntilItLosesActivation)
{
    using S = Qt::ApplicationState;
    struct Case {
        const char *name;
        QList<S> states;    // the platform's application states, in order
        QList<bool> covers; // the cover after each
    };
    const Case cases[] = {
        {"opened and never activated (no window manager)", {S::ApplicationInactive}, {false}},
        {"activated later", {S::ApplicationInactive, S::ApplicationActive}, {false, false}},
        {"activated, then another window took the focus",
         {S::ApplicationInactive, S::ApplicationActive, S::ApplicationInactive}, {false, false, true}},
        {"back again", {S::ApplicationActive, S::ApplicationInactive, S::ApplicationActive}, {false, true, false}},
        {"hidden before it was ever active", {S::ApplicationHidden}, {true}},
        {"hidden, then shown unfocused", {S::ApplicationActive, S::ApplicationHidden, S::ApplicationInactive},
         {false, true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PellardTarvelApp &application = makeApp();
        application.contentShown();
        for (qsizetype step = 0; step < c.states.size(); ++step) {
            application.followApplicationState(c.states[step]);
            EXPECT_EQ(application.coverShown(), c.covers[step]) << "step " << step;
        }
        // The loops run exactly while there is no cover.
        const bool covered = c.covers.constLast();
        EXPECT_TRUE(waitUntil([&] { return technician->loopsRunning() == (covered ? 0 : 1); }));
    }
}

TEST_F(AppTest, SignedOutAppAsksTheServerNothing)
{
    // On a device with no session the sign-in screen waits for the member:
    // no request goes out that the server could only refuse, and the
    // workspace is not left offline with the refusal as its message.
    PellardTarvelApp &application = makeApp();
    Workspace &w = application.workspace();
    application.contentShown();
    // A refresh would have begun while the content was shown.
    ASSERT_TRUE(waitUntil([&] { return !w.starting() && !w.loading(); }));
    EXPECT_TRUE(service->requests().isEmpty());
    EXPECT_EQ(w.message().toStdString(), "");
    EXPECT_EQ(application.screen(), Screen::SignIn);
}

TEST_F(AppTest, LeavingTheActiveStateHandsUnconfirmedWorkToTheBackground)
{
    struct Case {
        const char *name;
        bool user;
        bool unconfirmed;
        Qt::ApplicationState phase;
        bool begins;
    };
    const Case cases[] = {
        {"inactive with a member's unconfirmed work", true, true, Qt::ApplicationInactive, true},
        {"hidden with a member's unconfirmed work", true, true, Qt::ApplicationHidden, true},
        {"nothing unconfirmed", true, false, Qt::ApplicationInactive, false},
        {"no member", false, true, Qt::ApplicationInactive, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PellardTarvelApp &application = makeApp();
        Workspace &w = application.workspace();
        const WorkspaceUser member = fixture::user("supervisor");
        if (c.user)
            WorkspaceTestAccess::setUser(w, member);
        if (c.unconfirmed)
            WorkspaceTestAccess::setSubmissions(w, {waitingSubmission(member)});
        // Offline, so the confirmation run ends without a request.
        WorkspaceTestAccess::setOnline(w, false);
        QSignalSpy runs(&background, &BackgroundSync::runningChanged);
        application.setPhase(c.phase);
        EXPECT_EQ(!runs.isEmpty(), c.begins);
        ASSERT_TRUE(waitUntil([&] { return !background.running(); }));
        runs.clear();
        application.setPhase(Qt::ApplicationActive); // coming back begins nothing
        EXPECT_TRUE(runs.isEmpty());
    }
}

TEST_F(AppTest, RoutesLinks)
{
    struct Case {
        const char *name;
        QString link;
        QString sheet; // the account sheet's mode, empty when none
        bool worker;
    };
    const Case cases[] = {
        {"verification", web + "/account/verify?token=abc", "link|" + web + "/account/verify?token=abc", false},
        {"reset", web + "/account/reset#token=abc", "link|" + web + "/account/reset#token=abc", false},
        {"member invitation", web + "/?invite=" + longInvite, "invitation|" + web + "/?invite=" + longInvite, false},
        {"worker invitation", web + "/worker#invite=" + longInvite, "invitation|" + web + "/worker#invite=" + longInvite,
         false},
        {"worker site link", web + "/worker?site=p-kings-park", "", true},
        {"plain http", "http://workspace.pellardtarvel.com.au/account/verify?token=abc", "", false},
        {"another host", "https://example.com/account/verify?token=abc", "", false},
        {"short invitation", web + "/?invite=abc", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PellardTarvelApp &application = makeApp();
        application.routeLink(QUrl(c.link));
        EXPECT_EQ(accountSheet(application), c.sheet);
        EXPECT_EQ(application.workspace().accountLink().has_value(), !c.sheet.isEmpty());
        EXPECT_EQ(technician->openedLinks, c.worker ? QList<QUrl>{QUrl(c.link)} : QList<QUrl>{});
    }
}

// The company tabs cannot use a worker link: the technician workspace keeps
// one of its server until a worker signs in, and the screen says so; a link
// of another server is dropped, and the screen says which links work.
TEST_F(AppTest, AWorkerLinkRoutedOverTheCompanyTabsIsExplainedOnScreen)
{
    PellardTarvelApp &application = makeApp({}, true);
    Workspace &w = application.workspace();
    runTask(w.start());
    runTask(application.startTechnician());
    WorkspaceTestAccess::setUser(w, fixture::user("manager"));
    ASSERT_EQ(application.screen(), Screen::CompanyTabs);

    struct Case {
        const char *name;
        QString link;
        QString notice;
        bool kept;
    };
    const Case cases[] = {
        {"another server", "https://example.com/worker?site=p-kings-park", PellardTarvelApp::workerLinkRefusedText(),
         false},
        {"this server", service->origin() + "/worker?site=p-kings-park", PellardTarvelApp::workerLinkKeptText(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        application.dismissLinkNotice();
        application.routeLink(QUrl(c.link));
        EXPECT_TRUE(waitUntil([&] { return !application.linkNotice().isEmpty(); }));
        EXPECT_EQ(application.linkNotice(), c.notice);
        EXPECT_EQ(application.technician().incomingLink() == QUrl(c.link), c.kept);
    }

    // Signed out, the sign-in screen takes over: the notice goes, the link waits.
    WorkspaceTestAccess::setUser(w, std::nullopt);
    EXPECT_EQ(application.screen(), Screen::SignIn);
    EXPECT_EQ(application.linkNotice(), "");
    EXPECT_EQ(application.technician().incomingLink(), QUrl(service->origin() + "/worker?site=p-kings-park"));
}

TEST_F(AppTest, AccountSheetFollowsThePendingLink)
{
    PellardTarvelApp &application = makeApp();
    Navigation &navigation = *application.navigation();
    QSignalSpy sheet(&navigation, &Navigation::sheetChanged);
    const QUrl verify(web + "/account/verify?token=abc");
    const QUrl reset(web + "/account/reset?token=def");

    application.routeLink(verify);
    ASSERT_EQ(sheet.size(), 1);
    EXPECT_EQ(accountSheet(application), "link|" + verify.toString());

    application.routeLink(verify); // the same link: the sheet stays as it is
    EXPECT_EQ(sheet.size(), 1);

    application.routeLink(reset); // another link replaces it
    EXPECT_EQ(sheet.size(), 2);
    EXPECT_EQ(accountSheet(application), "link|" + reset.toString());
    EXPECT_TRUE(application.workspace().accountLink().has_value());

    navigation.dismissSheet(); // closed by the member: the pending link goes
    EXPECT_FALSE(application.workspace().accountLink().has_value());
    EXPECT_EQ(accountSheet(application), "");
    EXPECT_EQ(sheet.size(), 3);

    // A sheet of another destination going away leaves a pending link alone.
    application.routeLink(verify);
    navigation.presentSheet(Destination::TechnicianLogin);
    navigation.dismissSheet();
    EXPECT_TRUE(application.workspace().accountLink().has_value());
}

} // namespace

/*
 * Draws the company tabs in a window and checks what a member sees and can press. A table of
 * states runs through one parameterised test, which arranges a workspace, shows the tabs, chooses
 * a section and then checks items, layout and warnings. The other tests follow one path each:
 * selection, building sections on demand, each section's stack, the lock and the record editor.
 * Items are found by object name; shown() wants them visible, while ui->find() also reaches
 * screens of sections not on display. After a change, a test settles the window or waits for the
 * page's `busy` to end before it reads items.
 */
#include "support/test_support.h"
#include "app/tabs/workspace_tabs_controller.h"
#include "foundation/storage/draft_vault.h"
#include "ui/navigation.h"
#include "ui/screen_harness.h"
#include "ui/theme.h"
#include "workspace/workspace_fixture.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickWindow>
#include <QTest>
#include <functional>

namespace {

// The first visible item of that name in the window.
QQuickItem *findShown(QQuickItem *item, const QString &name)
{
    // Nothing is missed by stopping here, since Qt Quick counts the children of a hidden item as
    // hidden too. Visible does not mean on screen: an item scrolled out of its view, or faded to
    // zero opacity, still counts.
    if (!item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    // Depth first, so with a repeated name the parent wins over its children and an earlier
    // sibling's subtree over a later one.
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findShown(child, name))
            return found;
    return nullptr;
}

// Any item of a class named `className` in the window, shown or not.
bool contains(QQuickItem *item, const char *className)
{
    // inherits() walks the whole class chain, so a styled type derived from `className` matches as
    // well.
    if (item->inherits(className))
        return true;
    // childItems() returns a new list on each call; keeping one makes begin() and end() belong to
    // the same list.
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.begin(), children.end(), [className](QQuickItem *c) { return contains(c, className); });
}

// The fixture for all screen tests. The helpers are public because the lambdas in the case table
// call them from outside the class. show() has to run before tabs(), which reads the model from
// `root`.
class WorkspaceTabsScreen : public WorkspaceTest {
public:
    QQuickItem *shown(const char *name) const { return findShown(ui->view()->contentItem(), QString::fromUtf8(name)); }
    std::string textOf(const char *name) const
    {
        // A missing item gives a marker with its name, so a failed comparison says what was not
        // shown instead of reporting an empty text.
        QQuickItem *item = shown(name);
        return item ? item->property("text").toString().toStdString() : std::string("<not shown> ") + name;
    }
    WorkspaceTabsController *tabs() const { return root->property("model").value<WorkspaceTabsController *>(); }
    // Whether the lock view's scroll bar is drawn (its handle not faded out).
    bool lockScrollBarShown() const
    {
        // The content sits in the scrolling view's inner item, so the view itself is two parents
        // up, and the scroll bar is one of the view's direct children.
        QQuickItem *content = shown("lockContent");
        QQuickItem *view = content ? content->parentItem()->parentItem() : nullptr;
        for (QQuickItem *item : view ? view->childItems() : QList<QQuickItem *>())
            if (item->inherits("QQuickScrollBar"))
                return item->isVisible() && item->property("contentItem").value<QQuickItem *>()->opacity() > 0;
        // Reached only when the view or its scroll bar is missing. Returning false alone would let
        // a check that the bar is hidden pass with no lock on screen.
        ADD_FAILURE() << "no lock view with a scroll bar";
        return false;
    }

    // A member of a company, demonstration or not, signed in on a workspace
    // that has not contacted the service.
    Workspace &member(qint64 demo)
    {
        Workspace &w = create();
        WorkspaceUser user = fixture::user(QStringLiteral("manager"));
        user.company_demo = demo;
        WorkspaceTestAccess::setUser(w, user);
        return w;
    }
    // The company tabs over `w`, drawn at a tablet's size.
    void show(Workspace &w)
    {
        root = ui->loadSnippet("WorkspaceTabs {}", {{"workspace", QVariant::fromValue<QObject *>(&w)}},
                               "import Pellard.Tabs");
        // A failed ASSERT returns from show() only; the calling test goes on with its next line.
        ASSERT_TRUE(root) << ui->errors().toStdString();
        ASSERT_TRUE(tabs());
    }
    // Offline, in the cached view or not, with a download received `age`
    // seconds ago under an 8-hour lease, or with none.
    void goOffline(Workspace &w, bool cached, std::optional<qint64> age)
    {
        // Sets the offline clock to `clock`, the time the download's age is counted back from, so
        // an age of 3600 means exactly one hour.
        WorkspaceTestAccess::setOfflineNow(w, clock);
        WorkspaceTestAccess::setOfflineSites(
            w, age ? QList<OfflineSite>{fixture::site("p1", clock.addSecs(-*age), QStringLiteral("manager"))}
                   : QList<OfflineSite>{});
        WorkspaceTestAccess::setOnline(w, false);
        WorkspaceTestAccess::setCached(w, cached);
    }

protected:
    // Destructors run only after TearDown() has returned, so leaving `ui` to its unique_ptr would
    // keep the window alive through the base class's teardown.
    void TearDown() override
    {
        ui.reset(); // the screen goes before the workspace it shows
        WorkspaceTest::TearDown();
    }

    std::unique_ptr<ScreenHarness> ui = std::make_unique<ScreenHarness>(QSize(1024, 768));
    QQuickItem *root = nullptr;
};

// One drawn state. `arrange` runs before the tabs exist and may only touch the workspace; `check`
// runs once the window has settled on `tab`. The name serves for both the screenshot and the test,
// so it must be unique.
struct ScreenCase {
    const char *name;
    qint64 demo;
    std::function<void(WorkspaceTabsScreen &, Workspace &)> arrange;
    MainTab tab;
    std::function<void(WorkspaceTabsScreen &)> check;
    Theme::ColorScheme scheme = Theme::Light;
    Theme::TextSize textSize = Theme::Large;
    QSize window = {}; // the harness's own when empty
};

// The trailing fields are positional: a row that changes only the window still has to spell out
// the colour scheme and text size before it.
const ScreenCase screenCases[] = {
    {"tabs-online", 0, [](auto &, auto &) {}, MainTab::Today,
     [](WorkspaceTabsScreen &t) {
         EXPECT_TRUE(t.shown("TodayView"));
         EXPECT_TRUE(t.shown("workspaceNavigation"));
         EXPECT_FALSE(t.shown("demoBanner"));
         EXPECT_FALSE(t.shown("offlineBanner"));
     }},
    // Today's working site shows its plans card: the plan count and a direct
    // way into its one plan.
    {"tabs-today-site-plan", 0,
     [](auto &, Workspace &w) {
         // The one map's project_id matches the site selected below, which gives the card its
         // count of 1.
         WorkspaceTestAccess::setData(w, fixture::object(R"({"projects":[{"id":"p1","name":"Kings Park"}],
             "site_maps":[{"id":"m1","project_id":"p1","name":"Western beds"}]})"));
         w.selectSite(QStringLiteral("p1"));
     },
     MainTab::Today,
     [](WorkspaceTabsScreen &t) {
         QQuickItem *card = t.shown("siteMapShortcut");
         ASSERT_TRUE(card);
         // The model tells the plans card from a plain link: without an object there, the count
         // and the label cannot be read.
         auto *shortcut = card->property("model").value<QObject *>();
         ASSERT_TRUE(shortcut) << "a plain link stands where the plans card belongs";
         EXPECT_EQ(shortcut->property("count").toInt(), 1);
         EXPECT_EQ(shortcut->property("callToAction").toString().toStdString(), "Open site plan");
     }},
    {"tabs-demo", 1, [](auto &, auto &) {}, MainTab::Sites,
     [](WorkspaceTabsScreen &t) {
         EXPECT_TRUE(t.shown("demoBanner"));
         EXPECT_FALSE(t.shown("offlineBanner"));
         EXPECT_TRUE(t.shown("RegisterView"));
     }},
    {"tabs-offline-live", 1, [](WorkspaceTabsScreen &t, Workspace &w) { t.goOffline(w, false, std::nullopt); },
     MainTab::Calendar,
     [](WorkspaceTabsScreen &t) {
         EXPECT_TRUE(t.shown("demoBanner"));
         EXPECT_EQ(t.textOf("offlineText"), "Connect to open or refresh downloaded sites");
         EXPECT_TRUE(t.shown("CrewCalendarView")) << "live data keeps every screen";
     }},
    {"tabs-cached-usable", 0, [](WorkspaceTabsScreen &t, Workspace &w) { t.goOffline(w, true, 3600); },
     MainTab::Workspace,
     [](WorkspaceTabsScreen &t) {
         EXPECT_EQ(t.textOf("offlineText"), "Offline · saved work will sync when connected");
         EXPECT_TRUE(t.shown("WorkspaceMenu"));
         EXPECT_FALSE(t.shown("expiredAccess"));
     }},
    {"tabs-locked-today", 0, [](WorkspaceTabsScreen &t, Workspace &w) { t.goOffline(w, true, 25 * 3600); },
     MainTab::Today,
     [](WorkspaceTabsScreen &t) {
         // Received 25 hours ago under an 8-hour lease, the download ran out 17 hours ago, so it
         // counts the same as having none.
         EXPECT_EQ(t.textOf("offlineText"), "Connect to open or refresh downloaded sites");
         // Today has a lock view of its own. The rows for the other three sections look for
         // `expiredAccess` instead.
         EXPECT_TRUE(t.shown("todayLock"));
         // One "Retry": the banner's, not a second one in the lock's bar.
         EXPECT_EQ(t.textOf("bannerRetry"), "Retry");
         EXPECT_FALSE(t.shown("lockRetry"));
         EXPECT_FALSE(t.shown("TodayView"));
         // At the default text size the lock fits the window, so the bar must stay faded out. The
         // small-window row further down checks the opposite.
         EXPECT_FALSE(t.lockScrollBarShown()) << "nothing to scroll";
     }},
    {"tabs-locked-sites", 0, [](WorkspaceTabsScreen &t, Workspace &w) { t.goOffline(w, true, std::nullopt); },
     MainTab::Sites,
     [](WorkspaceTabsScreen &t) {
         EXPECT_TRUE(t.shown("expiredAccess"));
         EXPECT_EQ(t.textOf("reconnect"), "Reconnect");
         EXPECT_EQ(t.textOf("lockAndSignOut"), "Lock work & sign out");
         ASSERT_TRUE(t.shown("lockAndSignOut"));
         EXPECT_GE(t.shown("lockAndSignOut")->height(), 44);
         EXPECT_FALSE(t.shown("RegisterView"));
     }},
    {"tabs-locked-dark", 1, [](WorkspaceTabsScreen &t, Workspace &w) { t.goOffline(w, true, std::nullopt); },
     MainTab::Workspace,
     [](WorkspaceTabsScreen &t) {
         EXPECT_TRUE(t.shown("demoBanner"));
         EXPECT_TRUE(t.shown("expiredAccess"));
     },
     Theme::Dark},
    {"tabs-locked-large-text", 1, [](WorkspaceTabsScreen &t, Workspace &w) { t.goOffline(w, true, std::nullopt); },
     MainTab::Calendar,
     [](WorkspaceTabsScreen &t) {
         // Taller than the page, the lock scrolls instead of spilling over the chooser.
         QQuickItem *content = t.shown("lockContent");
         ASSERT_TRUE(content);
         // The scrolling view's inner item, whose height sets how far the page can scroll.
         QQuickItem *scrolled = content->parentItem();
         EXPECT_GT(content->height(), t.shown("expiredAccess")->height());
         // Content centred in a shorter page would start above it: 800 high in a page of 600 gives
         // -100, a part no scrolling can reach. The next check makes sure the scrolled height
         // takes in the bottom edge too.
         EXPECT_GE(content->y(), 0);
         EXPECT_GE(scrolled->height(), content->y() + content->height());
     },
     Theme::Light, Theme::Accessibility3},
    {"tabs-locked-small-window", 1, [](WorkspaceTabsScreen &t, Workspace &w) { t.goOffline(w, true, std::nullopt); },
     MainTab::Calendar,
     [](WorkspaceTabsScreen &t) {
         EXPECT_TRUE(t.shown("reconnect"));
         // Large text in a small window makes the lock taller than its page, and the visible bar
         // is the sign that more lies below.
         EXPECT_TRUE(t.lockScrollBarShown()) << "the lock runs past the page";
     },
     Theme::Light, Theme::Accessibility3, smallWindow},
    {"tabs-online-small-window", 0, [](auto &, auto &) {}, MainTab::Today,
     [](WorkspaceTabsScreen &t) { EXPECT_TRUE(t.shown("TodayView")); }, Theme::Light, Theme::Accessibility3,
     smallWindow},
};

// The parameter is an index into screenCases and not the case itself, so the test and the name
// generator both look the row up.
class WorkspaceTabsStates : public WorkspaceTabsScreen, public ::testing::WithParamInterface<size_t> {};

} // namespace

TEST_P(WorkspaceTabsStates, DrawEachStateWithoutWarnings)
{
    const ScreenCase &c = screenCases[GetParam()];
    // Theme and window size are set before the tabs load, so they are first laid out in the state
    // under test.
    ui->theme()->setColorScheme(c.scheme);
    ui->theme()->setTextSize(c.textSize);
    // A default QSize counts as empty, which leaves the harness's 1024 by 768 in place.
    if (!c.window.isEmpty())
        ui->view()->resize(c.window);
    Workspace &w = member(c.demo);
    c.arrange(*this, w);
    show(w);
    // Possible only after show(), because the controller belongs to the loaded tabs.
    tabs()->setSelected(c.tab);
    ui->settle();
    c.check(*this);
    // Pages are named after their section's title, such as "page:Today". A depth of 1 means the
    // stack holds nothing but its root. The temporary byte array lives to the end of the whole
    // expression, so the pointer stays valid during the lookup.
    EXPECT_EQ(shown(QByteArray("page:" + mainTabTitle(c.tab).toUtf8()).constData())->property("depth").toInt(), 1);
    // The platform's own tab bar never shows: the section chooser takes its place.
    EXPECT_FALSE(contains(root, "QQuickTabBar"));
    // An empty result means that no screenshot was written.
    EXPECT_FALSE(ui->saveScreenshot(QString::fromUtf8(c.name)).isEmpty());
    EXPECT_EQ(ui->layoutFaults(), "");
    EXPECT_EQ(ui->warningText(), "");
}

// The range ends at the table's size, so a new row becomes a test without a change here.
INSTANTIATE_TEST_SUITE_P(Tabs, WorkspaceTabsStates, ::testing::Range<size_t>(0, std::size(screenCases)),
                         [](const auto &info) {
                             std::string name = screenCases[info.param].name;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "tabs-locked-dark" becomes "tabs_locked_dark". Two case
                             // names must not differ only in a hyphen and an underscore.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST_F(WorkspaceTabsScreen, ChooserAndTabViewFollowOneSelection)
{
    Workspace &w = member(0);
    show(w);
    QQuickItem *navigation = shown("workspaceNavigation");
    ASSERT_TRUE(navigation);
    // The chooser's third item is "Calendar".
    QQuickItem *calendar = nullptr;
    // The chooser's item is the one with both a `selected` property and the text "Calendar"; a
    // bare label with that text lacks the property. The function is a std::function so that it can
    // call itself.
    const std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
        if (item->property("selected").isValid() && item->property("text").toString() == QLatin1String("Calendar"))
            calendar = item;
        for (QQuickItem *child : item->childItems())
            visit(child);
    };
    visit(navigation);
    ASSERT_TRUE(calendar);
    ui->click(calendar);
    EXPECT_EQ(tabs()->selected(), MainTab::Calendar);
    // Calendar is index 2 in the order Today, Sites, Calendar, Workspace.
    EXPECT_EQ(ui->find(QStringLiteral("tabView"))->property("currentIndex").toInt(), 2);
    EXPECT_TRUE(shown("CrewCalendarView"));
    EXPECT_FALSE(shown("TodayView"));

    // The reverse: the tab view's selection moves the chooser.
    ui->find(QStringLiteral("tabView"))->setProperty("currentIndex", 3);
    ui->settle();
    EXPECT_EQ(tabs()->selected(), MainTab::Workspace);
    // The item found earlier must give up its mark when the selection changes from the tab view's
    // side.
    EXPECT_FALSE(calendar->property("selected").toBool());
    EXPECT_TRUE(shown("WorkspaceMenu"));
    EXPECT_EQ(ui->warningText(), "");
}

// Only the chosen section's screen is built with the tabs; another section's
// is built when it is first chosen, or under a screen pushed on its stack.
TEST_F(WorkspaceTabsScreen, BuildsASectionsScreenWhenItIsFirstNeeded)
{
    Workspace &w = member(0);
    show(w);
    ui->settle();
    EXPECT_TRUE(shown("TodayView"));
    // Uses find() and not shown(), because a screen that was built but hidden would also fail to
    // show. Only its absence proves that it was not built.
    for (const char *screen : {"RegisterView", "CrewCalendarView", "WorkspaceMenu"})
        EXPECT_FALSE(ui->find(QString::fromLatin1(screen))) << screen;

    tabs()->setSelected(MainTab::Calendar);
    ui->settle();
    EXPECT_TRUE(shown("CrewCalendarView"));
    tabs()->setSelected(MainTab::Today);
    ui->settle();
    EXPECT_TRUE(ui->find(QStringLiteral("CrewCalendarView"))) << "a section's screen stays once built";

    // A screen pushed on a section not chosen yet lies over the section's screen.
    QQuickItem *page = ui->find(QStringLiteral("page:Workspace"));
    // The section's page and its stack exist from the start, although the screen inside is not
    // built yet.
    ASSERT_TRUE(page);
    auto *navigation = page->property("navigation").value<Navigation *>();
    ASSERT_TRUE(navigation);
    navigation->open(Destination::SyncCentre);
    // `busy` stays true while the stack moves between screens, so the depth is read only after it
    // has ended.
    ASSERT_TRUE(waitUntil([&] { return !page->property("busy").toBool(); }));
    // Opening one screen gives a depth of 2, so the menu was put underneath it first, although the
    // section had not been chosen.
    EXPECT_EQ(page->property("depth").toInt(), 2);
    tabs()->setSelected(MainTab::Workspace);
    ui->settle();
    EXPECT_TRUE(shown("SyncCentre"));
    navigation->pop();
    // Going back must reveal the menu and not an empty page.
    ASSERT_TRUE(waitUntil([&] { return shown("WorkspaceMenu") && !page->property("busy").toBool(); }));
    EXPECT_FALSE(ui->find(QStringLiteral("RegisterView"))) << "the Sites section was never chosen";
    EXPECT_EQ(ui->warningText(), "");
}

TEST_F(WorkspaceTabsScreen, AppAndSupportIsReachedFromAccountAndSettings)
{
    Workspace &w = member(0);
    show(w);
    tabs()->setSelected(MainTab::Workspace);
    ui->settle();
    ASSERT_TRUE(shown("workspaceAccount"));
    ui->click(shown("workspaceAccount"));
    // Pushed once the stack's transition has ended.
    QQuickItem *page = ui->find(QStringLiteral("page:Workspace"));
    ASSERT_TRUE(page);
    // Both conditions are needed: the new page can be visible while it is still sliding in.
    ASSERT_TRUE(waitUntil([&] { return shown("appSupport") && !page->property("busy").toBool(); }));
    ui->saveScreenshot(QStringLiteral("tabs-account-settings"));
    // The entry lies below the fold of the settings page: press it as the
    // keyboard would.
    QMetaObject::invokeMethod(shown("appSupport"), "clicked");
    // Emitting the signal needs no position on screen, so the entry works without scrolling to it
    // first.
    ASSERT_TRUE(waitUntil([&] { return shown("versionRow") && !page->property("busy").toBool(); }));
    ui->saveScreenshot(QStringLiteral("tabs-app-support"));
    // Each section keeps its own stack: Today is still at its root.
    tabs()->setSelected(MainTab::Today);
    ui->settle();
    EXPECT_TRUE(shown("TodayView"));
    // Choosing the section again brings back the pushed page, so a change of section does not
    // reset a stack.
    tabs()->setSelected(MainTab::Workspace);
    ui->settle();
    EXPECT_TRUE(shown("versionRow"));
    EXPECT_EQ(ui->warningText(), "");
}

TEST_F(WorkspaceTabsScreen, WorkspaceMenuDestinationsOpenTheirScreens)
{
    // `screen` is both the object name to wait for and the end of the screenshot's name.
    const struct {
        Destination::Kind destination;
        const char *screen;
    } cases[] = {
        {Destination::Commercial, "CommercialView"},
        {Destination::PeopleAccess, "PeopleAccessView"},
        {Destination::CompanyProfile, "CompanyView"},
        {Destination::Report, "ReportsView"},
        {Destination::Analytics, "AnalyticsView"},
        {Destination::PlantImport, "PlantImportView"},
        {Destination::SyncCentre, "SyncCentre"},
        {Destination::SiteMaps, "SiteMapsView"},
    };
    // Signed in on the stand-in service: the screens that load from it show
    // what it holds, not a session that was never opened.
    Workspace &w = signIn(QStringLiteral("manager@greenline.example"));
    show(w);
    tabs()->setSelected(MainTab::Workspace);
    ui->settle();
    QQuickItem *page = ui->find(QStringLiteral("page:Workspace"));
    ASSERT_TRUE(page);
    auto *navigation = page->property("navigation").value<Navigation *>();
    ASSERT_TRUE(navigation);
    // Each round returns to the root, so every screen is opened directly over the menu and the
    // stack does not grow.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.screen);
        navigation->open(c.destination);
        ASSERT_TRUE(waitUntil([&] { return shown(c.screen) && !page->property("busy").toBool(); }));
        // Pushed over the menu as the app pushes it, every control has its room.
        EXPECT_FALSE(ui->saveScreenshot(QStringLiteral("workspace-menu-") + QLatin1String(c.screen)).isEmpty());
        // A screen that lost its session would still have the right object name and a sound
        // layout, so the message itself is looked for.
        EXPECT_FALSE(ui->findShownText(QStringLiteral("Your session has ended. Sign in again.")));
        EXPECT_EQ(ui->layoutFaults(), "");
        navigation->popToRoot();
        ASSERT_TRUE(waitUntil([&] { return shown("WorkspaceMenu") && !page->property("busy").toBool(); }));
    }
    EXPECT_EQ(ui->warningText(), "");
}

TEST_F(WorkspaceTabsScreen, SitesPageLocksWhenTheLastLeaseEnds)
{
    Workspace &w = member(0);
    // Received 28798 seconds ago under a lease of 28800, the download has two seconds left.
    goOffline(w, true, 8 * 3600 - 2);
    show(w);
    tabs()->setSelected(MainTab::Sites);
    // A screen pushed over the register does not survive the lock.
    QQuickItem *page = shown("page:Sites");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->property("depth").toInt(), 1);
    QQmlComponent detail(ui->engine());
    detail.setData("import Pellard.Ui\nTarvelScreen { objectName: \"detail\"; title: \"Kings Park\" }", QUrl());
    // A child of the page's own context, so the expression can name `detail` and still resolve
    // everything the page sees. With the page as scope object, `push` is the page's own method.
    QQmlContext scope(qmlContext(page));
    scope.setContextProperty(QStringLiteral("detail"), &detail);
    QQmlExpression push(&scope, page, QStringLiteral("push(detail)"));
    push.evaluate();
    ASSERT_FALSE(push.hasError()) << push.error().toString().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->property("busy").toBool(); }));
    ui->settle();
    EXPECT_EQ(page->property("depth").toInt(), 2);
    EXPECT_TRUE(shown("detail"));

    // The offline clock ticks past the lease.
    WorkspaceTestAccess::setOfflineNow(w, clock.addSecs(1));
    ui->settle();
    // One second of the lease is left, so the pushed screen stays. The next tick lands exactly on
    // the end, and that already locks.
    EXPECT_FALSE(shown("expiredAccess"));
    WorkspaceTestAccess::setOfflineNow(w, clock.addSecs(2));
    ui->settle();
    EXPECT_TRUE(shown("expiredAccess"));
    EXPECT_FALSE(shown("detail"));
    // The lock does not just cover the pushed screen: the stack is back at its root.
    EXPECT_EQ(page->property("depth").toInt(), 1);

    // A refresh leaves the cached view: the register comes back.
    WorkspaceTestAccess::setCached(w, false);
    WorkspaceTestAccess::setOnline(w, true);
    ui->settle();
    // Unlocking shows the register; the screen that was pushed before the lock does not return.
    EXPECT_TRUE(shown("RegisterView"));
    EXPECT_FALSE(shown("offlineBanner"));
    EXPECT_EQ(ui->warningText(), "");
}

TEST_F(WorkspaceTabsScreen, LockViewButtonsReachTheWorkspace)
{
    Workspace &w = signIn("manager@greenline.example");
    show(w);
    service->scriptReply(QStringLiteral("*"), {.status = 503, .body = R"({"error":"Down for maintenance."})",
                                               .contentType = "application/json", .times = standin::ScriptedReply::always});
    // The banner's "Retry" fails into the cached view without a usable download.
    ASSERT_TRUE(shown("demoBanner"));
    // Started on the workspace itself, because the offline banner and its button are not there to
    // press while the connection holds.
    w.startRefresh(true);
    ASSERT_TRUE(waitUntil([&] { return !w.loading(); }));
    ui->settle();
    ASSERT_TRUE(shown("todayLock"));
    ui->saveScreenshot(QStringLiteral("tabs-locked-after-failed-refresh"));

    service->clearRequests();
    ui->click(shown("bannerRetry"));
    // Each press is waited out, since a press during a running refresh does nothing. Two quick
    // clicks would leave one request to the session instead of the two counted below.
    ASSERT_TRUE(waitUntil([&] { return !w.loading(); }));
    EXPECT_FALSE(shown("lockRetry")) << "the banner's Retry is the lock's";
    ui->click(shown("bannerRetry"));
    ASSERT_TRUE(waitUntil([&] { return !w.loading(); }));
    EXPECT_EQ(requestsTo("/api/auth").size(), 2) << "each press runs a forced refresh";

    // Moves off Today, because the "Reconnect" and sign-out buttons pressed next belong to the
    // lock view of the other sections.
    tabs()->setSelected(MainTab::Calendar);
    ui->settle();
    ui->click(shown("reconnect"));
    ASSERT_TRUE(waitUntil([&] { return !w.loading(); }));
    ui->settle();
    EXPECT_TRUE(shown("expiredAccess")) << "still unreachable";

    // The service answers normally again before the member signs out.
    service->clearScripts();
    ui->click(shown("lockAndSignOut"));
    EXPECT_TRUE(waitUntil([&] { return !w.user(); }));
    EXPECT_EQ(ui->warningText(), "");
}

TEST_F(WorkspaceTabsScreen, AddingARecordOpensTheRecordEditor)
{
    QTemporaryDir drafts;
    // Replaces the vault shared by the whole process, so drafts written by the editor land in this
    // test's temporary directory. It has to be set before the editor opens.
    DraftVault::setShared(std::make_shared<DraftVault>(drafts.path()));
    Workspace &w = member(0);
    WorkspaceTestAccess::setData(w, fixture::object(R"({"projects":[{"id":"p1","name":"Kings Park"}]})"));
    show(w);
    tabs()->setSelected(MainTab::Workspace);
    ui->settle();
    QQuickItem *page = ui->find(QStringLiteral("page:Workspace"));
    ASSERT_TRUE(page);
    auto *navigation = page->property("navigation").value<Navigation *>();
    ASSERT_TRUE(navigation);
    navigation->presentNewRecord(QStringLiteral("milestones"), QStringLiteral("p1"));
    // The sheet is built after the call returns, so the project field is waited for; if it never
    // comes, the failure prints the QML warnings.
    ASSERT_TRUE(waitUntil([&] { return shown("field_project_id") != nullptr; })) << ui->warningText();
    // A form with a change is left through its own dialog: the sheet closes
    // and the navigation forgets it.
    QQuickItem *name = shown("entry_name");
    ASSERT_TRUE(name);
    // Emits the field's own signal as typing would. Without a change, there would be no draft for
    // Cancel to ask about.
    QMetaObject::invokeMethod(name, "edited", Q_ARG(QString, QStringLiteral("Handover walk")));
    ui->click(shown("cancelRecord"));
    ASSERT_TRUE(waitUntil([&] { return shown("discardDeviceDraft") != nullptr; }));
    ui->click(shown("discardDeviceDraft"));
    EXPECT_TRUE(waitUntil([&] { return !shown("recordFields") && !navigation->editorShown(); }));
    EXPECT_EQ(ui->warningText(), "");
    // Drops the shared vault before `drafts` goes out of scope and removes its directory, so later
    // tests do not get a vault over a deleted path.
    DraftVault::setShared(nullptr);
}

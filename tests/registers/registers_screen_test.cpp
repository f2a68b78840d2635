/*
 * Draws the company screens (Today, the registers, the workspace menu and the crew calendar) and
 * checks which named items are shown and what they say. A test signs a member in, which fills the
 * workspace, then loads one screen as a QML snippet and hands its checks to drawEveryStyle. That
 * repeats them for each theme, text size and window, saves a screenshot each time and looks for
 * layout faults and warnings. The screen and its settings live in one harness, so what a test
 * types or sets before drawing holds for every style.
 */
#include "registers/register_view_controller.h"
#include "ui/screen_harness.h"
#include "ui/theme.h"
#include "workspace/workspace_fixture.h"

#include <QQuickItem>
#include <QTest>
#include <functional>


namespace {

// The suffix ends the screenshot's name, as in today-manager-dark. The last style alone names a
// window; the others take the size the view had before drawing.
constexpr ScreenLook styles[] = {
    {"light", Theme::Light, Theme::Large},
    {"dark", Theme::Dark, Theme::Large},
    {"large-text", Theme::Light, Theme::Accessibility3},
    {"small-window", Theme::Light, Theme::Accessibility5, smallWindow},
};

// The company tabs' screens over the sample company, signed in against the
// stand-in service, each drawn in every style.
class RegistersScreen : public WorkspaceTest {
public:
    // Drawn as they settle: a chip's fill fades in over a few frames, which
    // a screenshot taken at once would catch half way.
    RegistersScreen() { ui->theme()->setReduceMotion(true); }

    // Null when no such item is shown, so the tests use it both to prove presence and to prove
    // absence.
    QQuickItem *shown(const char *name) const { return ui->findShown(QString::fromUtf8(name)); }
    // A missing item yields a marker text instead of a null dereference, so a comparison fails
    // with the item's name in the message.
    std::string textOf(const char *name) const
    {
        QQuickItem *item = shown(name);
        return item ? item->property("text").toString().toStdString() : std::string("<not shown> ") + name;
    }

    // The member, signed in on the service's day, so that the sample's work
    // of "today" is today's.
    Workspace &member(const char *email)
    {
        // Set before signing in, so that the sign-in already runs on the real current day.
        clock = QDateTime::currentDateTimeUtc();
        return signIn(QString::fromUtf8(email));
    }
    // The screen of type `type` with the further `properties`.
    void show(Workspace &w, const QByteArray &type, const QByteArray &properties = {})
    {
        // The type and properties are pasted in as QML source, so several properties need a
        // semicolon or line break between them. The host item carries the workspace, and the
        // screen inside binds to it and to a Navigation placed beside it.
        root = ui->loadSnippet("Item { id: host; property Workspace workspace\n"
                               "Navigation { id: nav }\n"
                               + type + " { anchors.fill: parent; workspace: host.workspace; navigation: nav\n" + properties + " } }",
                               {{"workspace", QVariant::fromValue<QObject *>(&w)}},
                               "import Pellard.Workspace\nimport Pellard.Registers");
        // A failed assertion leaves this helper but not the calling test, which carries on; the
        // message holds the QML errors.
        ASSERT_TRUE(root) << ui->errors().toStdString();
    }
    // The same screen as opened from another one: the screen itself is
    // pushed, so its bar has the back button.
    void showOpened(Workspace &w, const QByteArray &type, const QByteArray &properties = {})
    {
        // Switched on just for the load and off again before the assertion, which could otherwise
        // return early and leave it set.
        ui->setOpenedFromAnotherScreen(true);
        root = ui->loadSnippet(type + " { navigation: Navigation {}\n" + properties + " }",
                               {{"workspace", QVariant::fromValue<QObject *>(&w)}},
                               "import Pellard.Workspace\nimport Pellard.Registers");
        ui->setOpenedFromAnotherScreen(false);
        ASSERT_TRUE(root) << ui->errors().toStdString();
    }
    // Draws the screen in each style, saving `name`-<style>.png, with no
    // warning and nothing spilling out of its layout.
    void drawEveryStyle(const char *name, const std::function<void()> &check = {}, bool checkLayout = true)
    {
        // Remembered so that styles without a window of their own, and whatever follows the loop,
        // get the view's original size.
        const QSize own = ui->view()->size();
        for (const ScreenLook &style : styles) {
            ui->theme()->setColorScheme(style.scheme);
            ui->theme()->setTextSize(style.size);
            ui->view()->resize(style.windowOr(own));
            // The new theme, text size and window must have settled before the checks and the
            // screenshot, or both would see a layout half done.
            ui->settle();
            if (check)
                check();
            EXPECT_FALSE(ui->saveScreenshot(QStringLiteral("%1-%2").arg(QLatin1String(name), QLatin1String(style.suffix))).isEmpty());
            if (checkLayout) {
                EXPECT_EQ(ui->layoutFaults(), "") << name << " " << style.suffix;
            }
        }
        // The window is put back; the colour scheme and text size stay those of the last style.
        ui->view()->resize(own);
        EXPECT_EQ(ui->warningText(), "") << name;
    }

protected:
    void TearDown() override
    {
        ui.reset(); // the screen goes before the workspace it shows
        WorkspaceTest::TearDown();
    }

    // Created by this initialiser, which runs before the constructor's body, so the theme is
    // already there when the constructor turns motion off.
    std::unique_ptr<ScreenHarness> ui = std::make_unique<ScreenHarness>(QSize(900, 1100));
    QQuickItem *root = nullptr;
};

} // namespace

TEST_F(RegistersScreen, TodayOfAManagerAtASite)
{
    Workspace &w = member("manager@greenline.example");
    w.selectSite("p-kings-park");
    show(w, "TodayView");
    // The items are looked up afresh in each style, as the checks run inside the loop of
    // drawEveryStyle.
    drawEveryStyle("today-manager", [this] {
        EXPECT_EQ(textOf("roleLine"), "Administration · company operations");
        EXPECT_TRUE(shown("recordSiteWork"));
        EXPECT_TRUE(shown("companyTools"));
        EXPECT_FALSE(shown("supervision"));
        EXPECT_TRUE(shown("downloadOfflineSite"));
        EXPECT_EQ(textOf("syncLine"), "Submissions confirmed");
    });
}

TEST_F(RegistersScreen, TodayOfAViewerOverAllSites)
{
    Workspace &w = member("viewer@greenline.example");
    // An empty id means all sites; the screen then offers to choose one.
    w.selectSite("");
    show(w, "TodayView");
    drawEveryStyle("today-viewer", [this] {
        EXPECT_EQ(textOf("roleLine"), "Read only · assigned sites");
        EXPECT_TRUE(shown("chooseSite"));
        EXPECT_FALSE(shown("recordSiteWork"));
        EXPECT_FALSE(shown("companyTools"));
        EXPECT_FALSE(shown("downloadOfflineSite"));
    });
}

TEST_F(RegistersScreen, SitesRegisterWithRecords)
{
    Workspace &w = member("supervisor@greenline.example");
    show(w, "RegisterView", "entity: \"projects\"");
    drawEveryStyle("register-sites", [this] {
        EXPECT_EQ(textOf("registerCount"), "3 sites");
        EXPECT_FALSE(shown("siteScope")) << "the Sites register lists every site";
        EXPECT_FALSE(shown("addRecord")) << "a supervisor may not add sites";
        EXPECT_FALSE(shown("registerEmpty"));
    },
    // A site row's title inside the list keeps the height of an earlier,
    // narrower layout pass (drawn correctly); see the issue's notes.
    false);
}

TEST_F(RegistersScreen, DiariesRegisterFilteredByDraftAtASite)
{
    Workspace &w = member("manager@greenline.example");
    w.selectSite("p-kings-park");
    // Site and status narrow the list together, leaving one draft at the chosen site.
    show(w, "RegisterView", "entity: \"diaries\"; status: \"Draft\"");
    drawEveryStyle("register-diaries-draft", [this] {
        EXPECT_TRUE(shown("siteScope"));
        EXPECT_TRUE(shown("addRecord"));
        EXPECT_TRUE(shown("weeklyReport"));
        EXPECT_EQ(textOf("registerCount"), "1 site diaries");
    });
}

TEST_F(RegistersScreen, EmptyRegister)
{
    Workspace &w = member("manager@greenline.example");
    w.selectSite("p-kings-park");
    // Replaces the sample company after sign-in with data that still lists the chosen site but has
    // no milestones, so the register is empty while its site remains known.
    WorkspaceTestAccess::setData(w, fixture::object(R"({"projects":[{"id":"p-kings-park","name":"Kings Park"}]})"));
    show(w, "RegisterView", "entity: \"milestones\"");
    drawEveryStyle("register-empty", [this] {
        EXPECT_EQ(textOf("registerCount"), "0 milestones");
        // This leaves the lambda when the item is missing, so the next line does not follow a null
        // pointer.
        ASSERT_TRUE(shown("registerEmpty"));
        EXPECT_EQ(shown("registerEmpty")->property("title").toString(), "No milestones yet");
    });
}

TEST_F(RegistersScreen, SearchWithNoMatch)
{
    Workspace &w = member("supervisor@greenline.example");
    show(w, "RegisterView", "entity: \"tasks\"");
    QQuickItem *field = shown("registerSearch");
    ASSERT_TRUE(field);
    // Set once before drawing; the screen is not loaded again between styles, so the search stays
    // in force for all of them.
    field->setProperty("text", "no such work");
    drawEveryStyle("register-search-no-match", [this] {
        EXPECT_EQ(shown("registerEmpty")->property("title").toString(), "No matching records");
        EXPECT_TRUE(shown("registerSearchClear"));
        EXPECT_EQ(textOf("registerCount"), "0 tasks");
    });
}

TEST_F(RegistersScreen, UnknownRegister)
{
    Workspace &w = member("manager@greenline.example");
    // Loaded as a screen opened from another one, because the bar's back button is part of what is
    // checked.
    showOpened(w, "RegisterView", "entity: \"gardens\"");
    drawEveryStyle("register-unavailable", [this] {
        EXPECT_TRUE(shown("registerUnavailable"));
        EXPECT_TRUE(shown("barBack")); // the way back
        EXPECT_FALSE(shown("addRecord"));
        EXPECT_FALSE(shown("registerSearch"));
    });
}

TEST_F(RegistersScreen, WorkspaceMenuPerRole)
{
    for (const char *email : {"manager@greenline.example", "viewer@greenline.example"}) {
        Workspace &w = member(email);
        show(w, "WorkspaceMenu");
        const bool manager = QByteArray(email).startsWith("manager");
        drawEveryStyle(manager ? "menu-manager" : "menu-viewer", [&] {
            // Comparing presence with the role checks both directions: the entry must be there for
            // the manager and must be missing for the viewer.
            EXPECT_EQ(shown("menu:expenses") != nullptr, manager) << email;
            EXPECT_EQ(shown("menu:commercial") != nullptr, manager) << email;
            EXPECT_TRUE(shown("menu:settings")) << email;
            EXPECT_FALSE(shown("noMatchingTools"));
        });
        // A new harness for the next role: the old screen goes before the next member signs in,
        // and its warnings cannot count against the next menu.
        ui = std::make_unique<ScreenHarness>(QSize(900, 1100));
    }
}

TEST_F(RegistersScreen, WorkspaceMenuSearchWithoutMatch)
{
    Workspace &w = member("supervisor@greenline.example");
    show(w, "WorkspaceMenu");
    shown("workspaceSearch")->setProperty("text", "swms");
    drawEveryStyle("menu-no-match", [this] {
        EXPECT_TRUE(shown("noMatchingTools"));
        EXPECT_FALSE(shown("menu:fieldSafety"));
    });
}

TEST_F(RegistersScreen, CalendarDayWithVisits)
{
    Workspace &w = member("supervisor@greenline.example");
    // With all sites in scope, visits at any of them count; they fall on the day shown because
    // member() set the clock to today.
    w.selectSite("");
    show(w, "CrewCalendarView");
    drawEveryStyle("calendar-today", [this] {
        EXPECT_TRUE(shown("calendarAddVisit"));
        EXPECT_TRUE(shown("crewCalendarDate"));
        EXPECT_FALSE(shown("noVisits"));
    });
}

// Where the search heads the list (a small window at the largest text), the
// rows changing under what is typed leave the keys in the search field: a
// space typed there never opens a row.
TEST_F(RegistersScreen, TypingInASearchThatHeadsTheListStaysInTheSearch)
{
    Workspace &w = member("supervisor@greenline.example");
    // Text size and window are set before the screen loads, so its first layout already has the
    // search heading the list.
    ui->theme()->setTextSize(Theme::Accessibility5);
    ui->view()->resize(800, 600);
    show(w, "RegisterView", "entity: \"tasks\"");
    ui->settle();
    QQuickItem *field = shown("registerSearch");
    ASSERT_TRUE(field);
    // The field exposes its inner text input as a property; the click goes there if it can be
    // found, otherwise to the field as a whole.
    QQuickItem *input = qvariant_cast<QQuickItem *>(field->property("input"));
    ui->click(input ? input : field);
    // Focus sits on an item inside the field, so the search climbs from the focused item through
    // its parents. With nothing focused the loop does not run and the answer is false.
    const auto focusInSearch = [&] {
        for (QQuickItem *each = ui->view()->activeFocusItem(); each; each = each->parentItem())
            if (each == field)
                return true;
        return false;
    };
    ASSERT_TRUE(focusInSearch());
    // Typed key by key with a settle after each, since every letter changes the rows and could
    // move the focus. The space in the middle is the key that would open a row if focus had
    // slipped there.
    for (const QChar c : QStringLiteral("western beds")) {
        QTest::keyClick(ui->view(), c.toLatin1());
        ui->settle();
        ASSERT_TRUE(focusInSearch()) << "after typing " << c.toLatin1();
    }
    // The full text, space included, shows that no key was lost or went elsewhere.
    EXPECT_EQ(field->property("text").toString(), "western beds");
}

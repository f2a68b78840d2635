/*
 * Draws the sign-in screen and the account sheet in a table of states over fake account services,
 * and checks what shows, what was posted, the layout and the warnings. A table row arranges its
 * state through the services and the sign-in controller, then checks the drawn screen. The
 * parameterised test takes a row by index, loads the navigation stack, arranges, waits for an open
 * sheet to go idle, checks, and saves a screenshot. The invitation row is arranged before loading,
 * because its link has to be waiting when the screen starts. A separate test scrolls the same
 * stack in a small window with large text.
 */
#include "app/account/account_flow_controller.h"
#include "app/account/sign_in_controller.h"
#include "foundation/storage/worker_offline_store.h"
#include "technician/store/technician_workspace.h"
#include "support/test_support.h"
#include "ui/screen_harness.h"

#include "account_test_support.h"

#include <QColor>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <functional>

namespace {

const QString web = QStringLiteral("https://workspace.pellardtarvel.com.au");
const QString invite = web + "/worker#invite=0123456789012345678901234567890123456789";
const QByteArray imports = "import Pellard.Account\nimport Pellard.TechnicianStore";

// The text of a shown item, or a marker with its name when it is not shown. The marker keeps a
// missing item apart from an empty field: textOf(ui, "errorMessage") gives "<not shown>
// errorMessage" while no error is drawn, which a row below compares against.
std::string textOf(ScreenHarness &ui, const char *name)
{
    QQuickItem *found = ui.findShown(QString::fromUtf8(name));
    return found ? found->property("text").toString().toStdString() : std::string("<not shown> ") + name;
}

// Key presses into the focused field, one character at a time.
void typeText(ScreenHarness &ui, const char *text)
{
    // One byte makes one key press, so the text has to be plain ASCII; a multi-byte UTF-8
    // character would be split into several keys.
    for (const char *c = text; *c; ++c)
        QTest::keyClick(ui.view(), *c);
}

bool shown(ScreenHarness &ui, const char *name)
{
    return ui.findShown(QString::fromUtf8(name));
}

// The Rectangles drawn under `item` (shown, not fully transparent, filled or
// bordered), by the name of their type or object: on the first screen each
// kind of them would cost the first frame one more shader program under
// software OpenGL (its shapes are PaintedRectangles).
QStringList drawnRectangles(QQuickItem *item, qreal opacity = 1)
{
    // An item's opacity does not include its ancestors', so it is multiplied down the tree: 0.5
    // inside 0.5 counts as 0.25, and a zero hides the whole branch.
    opacity *= item->opacity();
    if (!item->isVisible() || opacity <= 0)
        return {};
    QStringList found;
    // Matched by class name, which also takes in QML types derived from Rectangle. A transparent
    // fill still counts when it has a border, and the dotted "border.width" needs QQmlProperty
    // because a plain property() call does not resolve grouped names. Without an object name the
    // parent's class is reported, to tell where the rectangle sits.
    if (item->inherits("QQuickRectangle")
        && (item->property("color").value<QColor>().alpha() > 0
            || QQmlProperty::read(item, QStringLiteral("border.width")).toReal() > 0))
        found << (!item->objectName().isEmpty() ? item->objectName()
                  : QString::fromUtf8((item->parentItem() ? item->parentItem() : item)->metaObject()->className()));
    // Reached for an uncounted rectangle too, since an item that draws nothing itself can hold
    // children that do.
    for (QQuickItem *child : item->childItems())
        found += drawnRectangles(child, opacity);
    return found;
}

struct Screen {
    // Used for the test's name, for the screenshot's name, and to pick out the row that is
    // arranged before loading. It has to be unique, as GoogleTest refuses duplicate test names.
    const char *name;
    // Puts the screen in the state to draw, through the services and the controller.
    std::function<void(ScreenHarness &, FakeAccountServices &, SignInController &)> arrange;
    // Runs once the screen has settled. It gets no controller, so it judges by what is drawn and
    // what the services received.
    std::function<void(ScreenHarness &, FakeAccountServices &)> check;
};

// Opens the account sheet in that mode and returns its controller.
AccountFlowController *openSheet(ScreenHarness &ui, SignInController &signIn, AccountFlowController::Mode mode)
{
    // The screen settles before the search so that the sheet can be built first. The result is
    // null if no sheet came up, so callers assert on it before use.
    signIn.openAccountFlow(mode);
    ui.settle();
    return ui.view()->contentItem()->findChild<AccountFlowController *>();
}

// The sign-in screen as the application shows it: the root of a navigation
// stack that presents the account sheet and the technician access, the
// latter over a field worker's workspace that is never signed in
// (SignInProperties).
const QByteArray signInStack = R"(
Item {
    id: root
    required property AccountServices services
    required property TechnicianWorkspace technician
    NavigationStack {
        anchors.fill: parent
        routes: RouteTable {
            Route {
                destination: Destination.AccountFlow
                screen: Component { AccountFlow { services: root.services } }
            }
            Route {
                destination: Destination.TechnicianLogin
                source: "qrc:/qt/qml/Pellard/TechnicianScreens/TechnicianLogin.qml"
                properties: ({ workspace: root.technician })
            }
        }
        root: Component { SignInView { services: root.services } }
    }
}
)";

AccountFlowController *sheetOf(QQuickItem *root)
{
    // Searched afresh on each call, since the sheet may not exist yet when polling starts; null
    // until it does.
    return root->findChild<AccountFlowController *>();
}

// Waits up to five seconds. On a timeout the assertion fails the test but returns only from this
// helper, so the caller carries on.
void waitForSheet(ScreenHarness &ui, QQuickItem *root)
{
    // Idle, with its popup open.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sheetOf(root) && !sheetOf(root)->busy() && ui.findShown("closeAccountFlow"); }, 5000));
    ui.settle();
}

const QList<Screen> &screens()
{
    // Built once, at the first call, and handed out by reference, so a row taken from it stays
    // valid. A row's position is its test parameter; a row added here becomes a test without
    // further registration.
    static const QList<Screen> cases = {
        {"sign-in-form", [](auto &, auto &, auto &) {},
         [](ScreenHarness &ui, FakeAccountServices &) {
             EXPECT_TRUE(shown(ui, "loginEmail"));
             EXPECT_TRUE(shown(ui, "loginPassword"));
             EXPECT_EQ(textOf(ui, "signInButton"), "Sign in");
             // The technician access stays hidden until the help is opened, as the "sign-in-help"
             // row shows.
             EXPECT_FALSE(shown(ui, "openTechnicianAccess"));
             // A start with nobody signed in shows this form first.
             EXPECT_EQ(drawnRectangles(ui.view()->contentItem()).join(u", ").toStdString(), "");
         }},
        {"sign-in-missing-password",
         [](ScreenHarness &ui, FakeAccountServices &, SignInController &signIn) {
             signIn.setEmail("jo@example.com");
             ui.click(ui.findShown("signInButton"));
         },
         [](ScreenHarness &ui, FakeAccountServices &services) {
             EXPECT_EQ(textOf(ui, "errorMessage"), "Enter your email address and password.");
             // The missing password is caught before anything is sent.
             EXPECT_TRUE(services.posts.isEmpty());
         }},
        {"sign-in-chooser",
         [](ScreenHarness &ui, FakeAccountServices &services, SignInController &signIn) {
             // Three accounts for one email, two of a company and one of a technician, so the
             // screen has to ask which to open.
             services.answer("/api/sign-in", R"({"choices":[)"
                                             R"({"id":"a1","kind":"company","company":"Banksia Grounds","role":"admin"},)"
                                             R"({"id":"a2","kind":"company","company":"Quenda Parks","role":"viewer"},)"
                                             R"({"id":"t1","kind":"technician","company":"Banksia Grounds","role":"technician"}]})");
             signIn.setEmail("jo@example.com");
             signIn.setPassword("a long password");
             ui.click(ui.findShown("signInButton"));
             ASSERT_TRUE(waitIdle(signIn));
         },
         [](ScreenHarness &ui, FakeAccountServices &) {
             // The rows' object names are "choice:" plus the id from the answer, so the technician
             // account is listed beside the companies. The chooser replaces the form, as the next
             // checks show.
             for (const char *row : {"choice:a1", "choice:a2", "choice:t1"})
                 EXPECT_TRUE(shown(ui, row)) << row;
             EXPECT_FALSE(shown(ui, "loginEmail"));
             EXPECT_FALSE(shown(ui, "signInButton"));
         }},
        {"sign-in-typed-and-signed-in",
         [](ScreenHarness &ui, FakeAccountServices &services, SignInController &signIn) {
             // A single choice needs no chooser: one click on the button leads to both posts
             // counted in the check.
             services.answer("/api/sign-in", R"({"choices":[{"id":"a1","kind":"company","role":"admin"}]})");
             // The fake has a company user only from the refresh on, as if the session had just
             // taken effect.
             services.onCompanyRefresh = [&services] { services.companyUser = true; };
             // Typed as a person types, so the fields' own text goes through
             // their bindings and back.
             ui.click(ui.findShown("loginEmail"));
             typeText(ui, "jo@example.com");
             ui.click(ui.findShown("loginPassword"));
             typeText(ui, "correct horse battery");
             // Shown as plain text before signing in, so the check covers emptying the field in
             // that state.
             ui.click(ui.findShown("showPassword"));
             ui.click(ui.findShown("signInButton"));
             ASSERT_TRUE(waitIdle(signIn));
         },
         [](ScreenHarness &ui, FakeAccountServices &services) {
             // Asserted, not just expected, because the next line reads the second post. That post
             // carries the password exactly as typed, spaces included.
             ASSERT_EQ(services.posts.size(), 2);
             EXPECT_EQ(services.posts[1].body["password"], "correct horse battery");
             // Signed in: the password is gone from the field, shown or not.
             EXPECT_EQ(textOf(ui, "loginPassword"), "");
             EXPECT_EQ(textOf(ui, "loginEmail"), "jo@example.com");
             EXPECT_EQ(textOf(ui, "errorMessage"), "<not shown> errorMessage");
         }},
        {"sign-in-help",
         [](ScreenHarness &ui, FakeAccountServices &, SignInController &) {
             ui.click(ui.findShown("helpSigningIn"));
         },
         [](ScreenHarness &ui, FakeAccountServices &) { EXPECT_TRUE(shown(ui, "openTechnicianAccess")); }},
        {"sign-in-site-link",
         [](ScreenHarness &ui, FakeAccountServices &, SignInController &) {
             // The help has to be open first, or there is no technician access item to click.
             ui.click(ui.findShown("helpSigningIn"));
             ui.click(ui.findShown("openTechnicianAccess"));
             // The technician page comes from a route with its own source, so its field is polled
             // for instead of expected at once.
             ASSERT_TRUE(QTest::qWaitFor([&] { return shown(ui, "technicianLink"); }, 5000));
         },
         [](ScreenHarness &ui, FakeAccountServices &) {
             // "Open a site link" opens the technician access, drawn whole.
             EXPECT_TRUE(ui.findShownText("Technician access"));
             for (const char *field : {"technicianLink", "technicianEmail", "technicianPassword", "technicianSignIn"})
                 EXPECT_TRUE(shown(ui, field)) << field;
         }},
        {"account-signup",
         [](ScreenHarness &ui, FakeAccountServices &, SignInController &signIn) {
             signIn.openAccountFlow(AccountFlowController::SignUp);
         },
         [](ScreenHarness &ui, FakeAccountServices &) {
             EXPECT_EQ(textOf(ui, "accountAction"), "Create a company");
             EXPECT_TRUE(shown(ui, "accountEmail"));
             EXPECT_TRUE(shown(ui, "accountPassword"));
             EXPECT_TRUE(shown(ui, "acceptTerms"));
         }},
        {"account-signup-corrected",
         [](ScreenHarness &ui, FakeAccountServices &, SignInController &signIn) {
             AccountFlowController *flow = openSheet(ui, signIn, AccountFlowController::SignUp);
             ASSERT_TRUE(flow);
             flow->setName("Jo Smith");
             flow->setCompany("Banksia Grounds");
             flow->setEmail("jo@example.com");
             flow->setTerms(true);
             // The password goes in through the keyboard while the other values are set on the
             // controller, so the later check covers a field that has been edited by hand.
             ui.click(ui.findShown("accountPassword"));
             typeText(ui, "a long new password");
             flow->setShowPassword(true);
             flow->startSubmit();
             // The post has to be finished before going back, because the confirmation being left
             // is its result.
             ASSERT_TRUE(waitIdle(*flow));
             // Back from the confirmation to the form as it was, less the password.
             flow->correctEmail();
         },
         [](ScreenHarness &ui, FakeAccountServices &services) {
             const auto posts = services.postsTo("/api/account");
             ASSERT_EQ(posts.size(), 1);
             // The password reached the service whole, nested under "data"; it is emptied from the
             // form only after being sent.
             EXPECT_EQ(posts[0].body["data"].toObject()["password"], "a long new password");
             EXPECT_EQ(textOf(ui, "accountPassword"), "");
             EXPECT_EQ(textOf(ui, "accountEmail"), "jo@example.com");
         }},
        {"account-invitation",
         [](ScreenHarness &, FakeAccountServices &services, SignInController &) {
             // A worker invitation waiting when the screen is shown.
             services.waitingLink = QUrl(invite);
             // The answer to the sheet's lookup of the waiting link; it names the company and
             // marks the invitation as a technician's.
             services.answer("/api/access-link",
                             R"({"company":"Banksia Grounds","email":"sam@example.com","kind":"technician"})");
         },
         [](ScreenHarness &ui, FakeAccountServices &) {
             EXPECT_EQ(textOf(ui, "accountAction"), "Join company");
             EXPECT_TRUE(shown(ui, "accountPassword"));
             // The link is already known, so the sheet does not ask for one.
             EXPECT_FALSE(shown(ui, "accountLink"));
         }},
        {"account-link-entry-error",
         [](ScreenHarness &ui, FakeAccountServices &, SignInController &signIn) {
             AccountFlowController *flow = openSheet(ui, signIn, AccountFlowController::EmailLink);
             ASSERT_TRUE(flow);
             // An invitation link given where a verification or recovery link is wanted: the sheet
             // stays on the entry field and explains.
             flow->setLink(web + "/?invite=0123456789012345678901234567890123456789");
             // No wait is needed here. The test body finds the open sheet's controller and waits
             // for it to go idle before checking.
             flow->startSubmit();
         },
         [](ScreenHarness &ui, FakeAccountServices &) {
             EXPECT_TRUE(shown(ui, "accountLink"));
             EXPECT_EQ(textOf(ui, "accountAction"), "Continue");
             EXPECT_EQ(textOf(ui, "errorMessage"), "This is not a verification or password recovery link.");
         }},
        {"account-reset-confirmation",
         [](ScreenHarness &ui, FakeAccountServices &, SignInController &signIn) {
             AccountFlowController *flow = openSheet(ui, signIn, AccountFlowController::RequestReset);
             ASSERT_TRUE(flow);
             flow->setEmail("jo@example.com");
             flow->startSubmit();
         },
         [](ScreenHarness &ui, FakeAccountServices &) {
             // Only the opening words are compared, so the rest of the sentence may change; the
             // full text is printed on failure.
             EXPECT_TRUE(textOf(ui, "accountSuccess").starts_with("If this email has an eligible account"))
                 << textOf(ui, "accountSuccess");
             EXPECT_FALSE(shown(ui, "accountAction"));
         }},
    };
    return cases;
}

// The parameter is an index into screens().
class AccountScreens : public ::testing::TestWithParam<qsizetype> {};

// The properties of signInStack: the services, and a field worker's
// workspace whose packets go to a folder of its own.
struct SignInProperties {
    static TechnicianEnvironment storedIn(const QString &folder)
    {
        TechnicianEnvironment environment;
        environment.store = std::make_shared<WorkerOfflineStore>(folder);
        return environment;
    }

    // Declared before the workspace, whose initialiser reads this path. Members are destroyed in
    // reverse, so the workspace is gone before the folder is removed.
    QTemporaryDir packets;
    TechnicianWorkspace technician{storedIn(packets.path())};

    // The keys have to match the required properties of the root item in signInStack; QML refuses
    // to create the item if one is missing.
    QVariantMap operator()(FakeAccountServices &services)
    {
        return {{"services", QVariant::fromValue<QObject *>(&services)},
                {"technician", QVariant::fromValue<QObject *>(&technician)}};
    }
};

} // namespace

TEST_P(AccountScreens, BuildOverFixtureDataWithoutWarnings)
{
    const Screen &c = screens().at(GetParam());
    FakeAccountServices services;
    ScreenHarness ui(QSize(900, 1000));
    // Arranged before the screen exists when it is about what waits at its start.
    SignInController *signIn = nullptr;
    // Chosen by the row's name, so renaming that row means changing this text as well.
    const bool beforeShown = QByteArray(c.name) == "account-invitation";
    if (beforeShown) {
        // Fills the parameter only: no sign-in controller exists before loading, and the
        // invitation row ignores the one it is given.
        SignInController unused;
        c.arrange(ui, services, unused);
    }
    SignInProperties properties;
    QQuickItem *root = ui.loadSnippet(signInStack, properties(services), imports);
    ASSERT_TRUE(root) << ui.errors().toStdString();
    // The controller is created inside the QML, so it is looked up by type among the root's
    // descendants.
    signIn = root->findChild<SignInController *>();
    ASSERT_TRUE(signIn);
    if (!beforeShown)
        c.arrange(ui, services, *signIn);
    // Rows without a sheet skip the wait, which would otherwise time out. The invitation row waits
    // even when no controller is found yet, because its sheet may still be on the way.
    if (AccountFlowController *flow = ui.view()->contentItem()->findChild<AccountFlowController *>(); flow || beforeShown)
        waitForSheet(ui, ui.view()->contentItem());
    ui.settle();
    c.check(ui, services);
    EXPECT_FALSE(ui.saveScreenshot(QString::fromUtf8(c.name)).isEmpty());
    EXPECT_EQ(ui.layoutFaults(), "");
    // Read last, so that warnings raised while arranging, checking and taking the screenshot count
    // too.
    EXPECT_EQ(ui.warningText(), "");
}

// At a small window and the largest text the column keeps inside the window,
// and "Help signing in" scrolls what it opens into sight.
TEST(AccountScreen, HelpOpensInSightAtASmallWindowAndTheLargestText)
{
    FakeAccountServices services;
    ScreenHarness ui(QSize(800, 600));
    // Set before loading, so the first layout is already made at this text size.
    ui.theme()->setTextSize(screenLooks[2].size);
    SignInProperties properties;
    QQuickItem *root = ui.loadSnippet(signInStack, properties(services), imports);
    ASSERT_TRUE(root) << ui.errors().toStdString();
    EXPECT_EQ(ui.layoutFaults(), "");
    // True only when the whole item lies within the window; one cut off at an edge, or not shown,
    // is out of sight.
    const auto inSight = [&](const char *name) {
        QQuickItem *item = ui.findShown(QString::fromUtf8(name));
        return item && QRectF(QPointF(), QSizeF(ui.view()->size()))
                           .contains(item->mapRectToScene(QRectF(QPointF(), item->size())));
    };
    // Scrolled as a person does, until the toggle shows at the foot of the window.
    QQuickItem *toggle = ui.findShown("helpSigningIn");
    ASSERT_TRUE(toggle);
    // Climbs to the nearest Flickable around the toggle. Running out of parents leaves null, which
    // the assertion catches.
    QQuickItem *page = toggle->parentItem();
    while (page && !page->inherits("QQuickFlickable"))
        page = page->parentItem();
    ASSERT_TRUE(page);
    // Measured in the page's own coordinates, so the present scroll position is already included.
    // With a page 600 high, a bottom edge at 680 scrolls 80 further, while one at 500 gives a
    // negative overflow that the maximum turns into no scrolling.
    const qreal toggleBottom = toggle->mapRectToItem(page, QRectF(QPointF(), toggle->size())).bottom();
    page->setProperty("contentY", page->property("contentY").toReal() + std::max(0.0, toggleBottom - page->height()));
    ui.settle();
    // The click below needs the toggle on screen, so the test stops here if scrolling did not
    // bring it in.
    ASSERT_TRUE(inSight("helpSigningIn"));
    ui.click(toggle);
    // Polled, as opening the help and scrolling to it may take more than one frame.
    EXPECT_TRUE(waitUntil([&] { return inSight("openTechnicianAccess"); }));
    ui.settle();
    EXPECT_TRUE(inSight("helpSigningIn")) << "the help shows from its toggle";
    EXPECT_FALSE(ui.saveScreenshot("sign-in-help-small-window").isEmpty());
    EXPECT_EQ(ui.layoutFaults(), "");
    EXPECT_EQ(ui.warningText(), "");
}

// The range ends before screens().size(), so it covers each row's index.
INSTANTIATE_TEST_SUITE_P(Account, AccountScreens, ::testing::Range<qsizetype>(0, screens().size()),
                         [](const auto &info) {
                             std::string name = screens().at(info.param).name;
                             // GoogleTest allows only letters, digits and underscores here:
                             // "sign-in-form" becomes "sign_in_form", while the screenshot keeps
                             // the hyphens.
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

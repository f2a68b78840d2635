// When a screen is at rest, so that a screenshot shows its state and not a
// moment: what keeps it restless, and a shot that waits for a row to load.

#include "ui/screen_controller.h"
#include "ui/screen_harness.h"

#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

struct RestCase {
    const char *name;
    QByteArray body;
    Rest rest;
    const char *restless; // restlessItems, one text; empty at rest
};

const RestCase restCases[] = {
    {"spinner", R"(BusyIndicator { objectName: "rowLoading"; running: true })", Rest::Settled,
     "a running busy indicator: rowLoading"},
    {"spinner-stopped", R"(BusyIndicator { running: false })", Rest::Settled, ""},
    {"spinner-hidden", R"(Item { visible: false; BusyIndicator { running: true } })", Rest::Settled, ""},
    {"spinner-held-on-purpose", R"(BusyIndicator { running: true })", Rest::Still, ""},
    {"progress-short", R"(TarvelProgressBar { objectName: "download"; value: 0.4 })", Rest::Settled,
     "a progress bar short of its end: download"},
    {"progress-unknown", R"(TarvelProgressBar { objectName: "download"; indeterminate: true })", Rest::Settled,
     "a progress bar short of its end: download"},
    {"progress-done", R"(TarvelProgressBar { value: 1 })", Rest::Settled, ""},
    // One restless item: the button, not also its "Sending…".
    {"busy-button", R"(TarvelPrimaryButton { objectName: "send"; text: "Sending…"; busy: true })", Rest::Settled,
     "a busy button: send"},
    {"idle-button", R"(TarvelPrimaryButton { text: "Send" })", Rest::Settled, ""},
    // A text that says work is under way, and one that only prompts.
    {"loading-text", R"(TarvelText { objectName: "planPreview"; text: "Loading plan preview…" })", Rest::Settled,
     "a loading text: planPreview"},
    {"working-text", R"(TarvelText { objectName: "accountStatus"; text: "Working…" })", Rest::Settled,
     "a loading text: accountStatus"},
    {"prompt-text", R"(TarvelText { text: "Choose…" })", Rest::Settled, ""},
    {"loaded-text", R"(TarvelText { text: "Open site plan" })", Rest::Settled, ""},
    {"loading-text-held-on-purpose", R"(TarvelText { text: "Loading photo…" })", Rest::Still, ""},
    // A form that stores its draft a moment after the last edit.
    {"pending-save", R"(QtObject { objectName: "diaryDraft"; property bool savePending: true })", Rest::Settled,
     "a pending save: diaryDraft"},
    {"stored-save", R"(QtObject { property bool savePending: false })", Rest::Settled, ""},
    {"pending-save-hidden", R"(Item { visible: false; QtObject { property bool savePending: true } })",
     Rest::Settled, ""},
    {"pending-save-held-on-purpose", R"(QtObject { property bool savePending: true })", Rest::Still, ""},
};

class ScreenRest : public ::testing::TestWithParam<RestCase> {};

} // namespace

TEST_P(ScreenRest, NamesWhatKeepsTheScreenRestless)
{
    const RestCase &c = GetParam();
    ScreenHarness ui;
    QQuickItem *root = ui.loadSnippet("TarvelScreen { title: \"Rest\"\n" + c.body + "\n}");
    ASSERT_TRUE(root) << ui.errors().toStdString();
    EXPECT_EQ(restlessItems(ui.view(), c.rest).join(u"; ").toStdString(), c.restless);
    EXPECT_EQ(waitForRest(ui.view(), c.rest, 50).toStdString(), c.restless);
    EXPECT_EQ(ui.warningText(), "");
}

INSTANTIATE_TEST_SUITE_P(Ui, ScreenRest, ::testing::ValuesIn(restCases), [](const auto &info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

// A screenshot of a screen whose row still loads waits for the row.
TEST(ScreenRestShot, WaitsUntilTheRowHasLoaded)
{
    ScreenHarness ui;
    QQuickItem *root = ui.loadSnippet(R"(
TarvelScreen {
    id: screen
    title: "Photos"
    property bool loading: true
    BusyIndicator { objectName: "photoLoading"; running: screen.loading; visible: running }
    TarvelText { objectName: "photoCaption"; visible: !screen.loading; text: "Western beds after mulching" }
}
)");
    ASSERT_TRUE(root) << ui.errors().toStdString();
    ASSERT_TRUE(ui.findShown(QStringLiteral("photoLoading")));
    // The photograph arrives a moment after the shot was asked for.
    QTimer::singleShot(200, root, [root] { root->setProperty("loading", false); });
    EXPECT_FALSE(ui.saveScreenshot(QStringLiteral("rest-row-loaded")).isEmpty());
    EXPECT_FALSE(ui.findShown(QStringLiteral("photoLoading")));
    EXPECT_TRUE(ui.findShown(QStringLiteral("photoCaption")));
    EXPECT_EQ(ui.warningText(), "");
}

// A screen whose controller runs an action is at work, whatever it shows (a
// sheet whose result is up while the workspace still refreshes): the shot
// waits until the action ends.
TEST(ScreenRestShot, WaitsUntilTheScreensActionEnds)
{
    struct Controller : ScreenController {
        using ScreenController::setBusy;
    };
    ScreenHarness ui;
    QQuickItem *root = ui.loadSnippet(R"(TarvelScreen { objectName: "invitation"; title: "Invite a person" })");
    ASSERT_TRUE(root) << ui.errors().toStdString();
    auto *controller = new Controller;
    controller->setParent(root); // as a controller declared in the screen
    controller->setBusy(true);
    EXPECT_EQ(restlessItems(ui.view()).join(u"; ").toStdString(), "a screen at work: invitation");
    EXPECT_TRUE(windowAtRest(ui.view(), Rest::Still));
    QTimer::singleShot(200, controller, [controller] { controller->setBusy(false); });
    EXPECT_FALSE(ui.saveScreenshot(QStringLiteral("rest-action-ended")).isEmpty());
    EXPECT_FALSE(controller->busy());
    EXPECT_EQ(ui.warningText(), "");
}

// A shot's subject is brought into sight in the views around it, and the
// harness says where it lies out of sight.
TEST(ScreenShotSubject, IsScrolledIntoSightAndSaysWhereItIsNot)
{
    ScreenHarness ui;
    QQuickItem *root = ui.loadSnippet(R"(
TarvelScreen {
    title: "Subjects"
    Flickable {
        objectName: "form"
        anchors.fill: parent
        contentHeight: 3000
        Rectangle { objectName: "first"; y: 10; width: 100; height: 40 }
        Rectangle { objectName: "deep"; y: 1500; width: 100; height: 40 }
        Rectangle { objectName: "tall"; y: 2000; width: 100; height: 990 }
        Rectangle { objectName: "hidden"; visible: false; width: 100; height: 40 }
    }
    Rectangle { objectName: "pastTheWindow"; y: 2000; width: 10; height: 10 }
}
)");
    ASSERT_TRUE(root) << ui.errors().toStdString();
    const auto where = [&](const char *name) {
        QQuickItem *item = ui.find(QString::fromLatin1(name));
        return item ? outOfSight(item).toStdString() : std::string("no item ") + name;
    };
    EXPECT_EQ(where("first"), "");
    EXPECT_EQ(where("deep"), "below the view of form");
    EXPECT_EQ(where("hidden"), "not shown");
    EXPECT_EQ(where("pastTheWindow"), "beyond the window");

    scrollIntoView(ui.find(QStringLiteral("deep")));
    EXPECT_EQ(where("deep"), "");
    EXPECT_EQ(where("first"), "above the view of form");
    // Taller than the view: in sight from its top.
    scrollIntoView(ui.find(QStringLiteral("tall")));
    EXPECT_EQ(where("tall"), "");
    EXPECT_EQ(where("deep"), "above the view of form");
    EXPECT_EQ(ui.warningText(), "");
}

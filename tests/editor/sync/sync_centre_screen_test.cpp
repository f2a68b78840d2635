// The Sync Centre, the review of a submission and the handover correction,
// drawn over a supervisor's queue against the stand-in service in every style.

#include "sync_fixture.h"
#include "ui/layout_check.h"
#include "ui/navigation.h"
#include "ui/screen_harness.h"
#include "ui/theme.h"

#include <QQuickItem>
#include <QSignalSpy>

namespace {

using Access = WorkspaceTestAccess;

// The screens are drawn at the largest text size, where their wrapped rows
// are hardest to lay out, in the test's own window and in a small one.
constexpr ScreenLook styles[] = {
    {"light", Theme::Light, Theme::Large},
    {"dark", Theme::Dark, Theme::Large},
    {"large-text", Theme::Light, Theme::Accessibility3},
    {"small-window", Theme::Light, Theme::Accessibility5, smallWindow},
};

// Loads a real QML screen over the fixture's workspace and finds its parts by object name. A test
// shows one screen, lets drawEveryStyle() check it in each look, then clicks through it and
// compares the effect on the workspace or the navigation.
class SyncCentreScreen : public SyncFixture {
public:
    // Gives null for an item that is not in sight, which is why the tests can use it directly as a
    // condition.
    QQuickItem *shown(const QString &name) const { return ui->findShown(name); }
    // Returns a marker with the name when the item is not shown, so a comparison fails with a
    // readable text instead of reading through a null pointer.
    std::string textOf(const QString &name) const
    {
        QQuickItem *item = shown(name);
        return item ? item->property("text").toString().toStdString() : "<not shown> " + name.toStdString();
    }

    // Wraps the screen in a host item that holds the workspace and a Navigation of its own, which
    // navigation() reads back. The properties text is pasted into the body of the screen as QML,
    // one binding to a line. A failed load returns from here, not from the test.
    void show(Workspace &w, const QByteArray &type, const QByteArray &properties = {})
    {
        root = ui->loadSnippet("Item { id: host; property Workspace workspace\n"
                               "property Navigation nav: Navigation {}\n"
                               + type + " { anchors.fill: parent; workspace: host.workspace; navigation: host.nav\n"
                               + properties + " } }",
                               {{"workspace", QVariant::fromValue<QObject *>(&w)}},
                               "import Pellard.Workspace\nimport Pellard.SyncCentre");
        ASSERT_TRUE(root) << ui->errors().toStdString();
    }
    // The same screen as opened from another one: the screen itself is
    // pushed, so its bar has the back button.
    void showOpened(Workspace &w, const QByteArray &type, const QByteArray &properties = {})
    {
        // The flag is set for this one load and taken back straight after, so a later show() is
        // not opened with a back button. No host is created here: root has no nav property, and
        // navigation() gives null after this call.
        ui->setOpenedFromAnotherScreen(true);
        root = ui->loadSnippet(type + " { navigation: Navigation {}\n" + properties + " }",
                               {{"workspace", QVariant::fromValue<QObject *>(&w)}},
                               "import Pellard.Workspace\nimport Pellard.SyncCentre");
        ui->setOpenedFromAnotherScreen(false);
        ASSERT_TRUE(root) << ui->errors().toStdString();
    }
    Navigation *navigation() const { return root->property("nav").value<Navigation *>(); }

    // Runs the optional check in each look before the picture is taken, so the check can scroll
    // but should leave the screen as it found it. An ASSERT inside the check ends that call alone.
    // The picture's name joins both parts, as in review-photo-dark.
    void drawEveryStyle(const char *name, const std::function<void()> &check = {})
    {
        // The small-window look changes the size of the view, so the size at entry is kept and put
        // back after the loop. Colour scheme and text size are not: what a test does afterwards
        // happens in the last look, light with Accessibility5.
        const QSize own = ui->view()->size();
        for (const ScreenLook &style : styles) {
            ui->theme()->setColorScheme(style.scheme);
            ui->theme()->setTextSize(style.size);
            ui->view()->resize(style.windowOr(own));
            ui->settle();
            ui->settle();
            if (check)
                check();
            EXPECT_FALSE(ui->saveScreenshot(QStringLiteral("%1-%2").arg(QLatin1String(name), QLatin1String(style.suffix))).isEmpty());
            EXPECT_EQ(ui->layoutFaults(), "") << name << " " << style.suffix;
        }
        ui->view()->resize(own);
        // Warnings are looked at once, after the last look, and so cover the loading of the screen
        // as well as the drawing.
        EXPECT_EQ(ui->warningText(), "") << name;
    }

protected:
    // The screen is bound to the workspace, so it is taken down before the base class cleans up.
    // Left to the member's destructor, the harness would outlive that step.
    void TearDown() override
    {
        ui.reset();
        SyncFixture::TearDown();
    }

    std::unique_ptr<ScreenHarness> ui = std::make_unique<ScreenHarness>(QSize(900, 1400));
    // Replaced by each load and pointing into the harness's scene, so it must not be used once ui
    // is reset.
    QQuickItem *root = nullptr;
};

TEST_F(SyncCentreScreen, Empty)
{
    // Signed in without the preparation that ready() does, so there is neither a download nor a
    // submission to list.
    Workspace &w = signIn(supervisor);
    show(w, "SyncCentre");
    drawEveryStyle("sync-centre-empty", [this] {
        EXPECT_TRUE(shown("noDownloads"));
        EXPECT_TRUE(shown("allConfirmed"));
        EXPECT_EQ(shown("submissionsSection")->property("title").toString(), "Submissions");
        EXPECT_EQ(textOf("syncNow"), "Sync now");
        EXPECT_FALSE(shown("downloadProgress"));
        EXPECT_FALSE(shown("syncProgress"));
    });
}

TEST_F(SyncCentreScreen, MixedStates)
{
    Workspace &w = ready();
    // The order matters: the upload below confirms screen-done while the refused diary stays
    // behind, and the task and the photograph are queued after it so that they are still waiting
    // when the screen opens.
    queueRefused(w, "diaries", site(R"({"notes":"Screen refused diary","date":"2025-03-04"})"), "screen-diary");
    queue(w, "tasks", site(R"({"name":"Screen confirmed task"})"), "screen-done");
    runTask(w.flushSubmissions());
    queue(w, "tasks", site(R"({"name":"Screen waiting task"})"), "screen-task");
    // The photograph points to the task that is itself still in the queue, by its local id.
    queuePhoto(w, site(R"({"caption":"Screen photo","task_id":"local:screen-task"})"), "screen-photo");
    // A copy saved under another role than the supervisor's, for the row with the retained text
    // checked below.
    storeCopy(w, "screen-task", "screen-retained", [](LocalSubmission &s) { s.role = "manager"; });
    // Scripted before the screen is shown, so the click on refresh meets the refusal and brings up
    // the error message.
    service->scriptReply("/api/offline/bootstrap",
                         {.status = 403, .body = R"({"error":"No access to this site."})", .contentType = "application/json"});
    show(w, "SyncCentre");
    ui->click(shown("refreshDownload"));
    ASSERT_TRUE(waitUntil([&] { return shown("errorMessage"); }));
    drawEveryStyle("sync-centre-mixed", [&] {
        // Four are the refused diary, the waiting task, the photograph and the retained copy. The
        // fifth submission, screen-done, is confirmed and not counted.
        EXPECT_EQ(shown("submissionsSection")->property("title").toString(), "4 awaiting confirmation");
        EXPECT_TRUE(shown("retainedText"));
        EXPECT_FALSE(shown("allConfirmed"));
        EXPECT_TRUE(shown("submission:screen-photo"));
        EXPECT_EQ(shown("errorMessage")->property("message").toString(), "No access to this site.");
        // The oldest row and the sections below the queue, made once the
        // list scrolls to them (in the small window they are out of view).
        QQuickItem *list = shown("syncCentreList");
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        ui->settle();
        EXPECT_TRUE(shown("submission:screen-diary"));
        EXPECT_TRUE(shown("confirmed:screen-done"));
        EXPECT_EQ(ui->layoutFaults(), "");
        // Back to the top, because the next look starts with checks on the newest rows and the
        // error message.
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        ui->settle();
    });

    // The discard asks first, in a dialog as wide as the window allows (the
    // larger the text, the wider), both answers in sight without scrolling.
    ui->click(ui->findShown("discard"));
    ASSERT_TRUE(waitUntil([&] { return shown("confirmDiscard"); }));
    drawEveryStyle("sync-centre-discard", [&] {
        // The button sits deep inside the dialog. Walking up to the QQuickPopupItem, the item Qt
        // Quick Controls wraps around a popup, reaches the one whose width is that of the whole
        // dialog.
        QQuickItem *dialog = shown("confirmDiscard")->parentItem();
        while (dialog && !dialog->inherits("QQuickPopupItem"))
            dialog = dialog->parentItem();
        ASSERT_TRUE(dialog);
        // The width grows with the text until the window's margins stop it: at a text scale of 1.5
        // it would be 660, as long as the room is at least that. The tolerance of 1 allows for
        // rounding.
        const qreal room = ui->view()->width() - 2 * Theme::spacingLarge();
        EXPECT_NEAR(dialog->width(), std::min(room, 440 * ui->theme()->textScale()), 1);
        for (const char *answer : {"confirmDiscard", "keepWork"})
            EXPECT_TRUE(wholeInSight(shown(answer))) << answer;
    });
    ui->click(shown("keepWork"));
    ASSERT_TRUE(waitUntil([&] { return !shown("confirmDiscard"); }));
    // All five are still there, the confirmed one included, so keeping the work removed nothing.
    EXPECT_EQ(w.submissions().size(), 5);

    // Offline: no refresh buttons, retry disabled, discard enabled.
    Access::setOnline(w, false);
    // Settling lets the bindings follow the change of connection before the buttons are read.
    ui->settle();
    EXPECT_FALSE(shown("refreshDownload"));
    EXPECT_FALSE(shown("retry")->isEnabled());
    EXPECT_TRUE(shown("discard")->isEnabled());
    EXPECT_EQ(ui->warningText(), "");
}

// A long queue makes rows only for what is in view, and scrolling reaches
// the oldest submission and the sections below the queue.
TEST_F(SyncCentreScreen, LongQueueMakesOnlyTheRowsInView)
{
    Workspace &w = ready();
    // The rows are long-0 to long-299, and the newest is listed first, so long-299 is at the top
    // and long-0 at the far end.
    setTasks(w, 300, "long-", "Long task", SubmissionState::saved);
    show(w, "SyncCentre");
    // Counts the row items that exist at this moment, in sight or not, among the children of the
    // list's content item. The object name leaves out section headers and other items; each match
    // adds one.
    const auto rowsMade = [&] {
        int made = 0;
        const auto *content = shown("syncCentreList")->property("contentItem").value<QQuickItem *>();
        for (const QQuickItem *item : content->childItems())
            made += item->objectName().startsWith("submission:long-");
        return made;
    };
    EXPECT_TRUE(shown("submission:long-299")) << "newest first";
    // Without this lower bound the limit of 40 would also hold if the count found no rows at all.
    EXPECT_GT(rowsMade(), 0);
    EXPECT_LT(rowsMade(), 40);

    QMetaObject::invokeMethod(shown("syncCentreList"), "positionViewAtEnd");
    ui->settle();
    EXPECT_TRUE(shown("submission:long-0"));
    EXPECT_TRUE(shown("confirmedSection"));
    // Counted again at the end: rows passed on the way must have been given up, or the number
    // would have grown with the scrolling.
    EXPECT_LT(rowsMade(), 40);
    ui->saveScreenshot("sync-centre-long-queue-end");
    EXPECT_EQ(ui->layoutFaults(), "");
    EXPECT_EQ(ui->warningText(), "");
}

TEST_F(SyncCentreScreen, ProgressWhileDownloading)
{
    Workspace &w = ready();
    // The service holds its reply until the gate opens, so the state under way lasts as long as
    // the checks need. Test and service share the gate.
    const auto gate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply("/api/offline/bootstrap", {.gate = gate});
    show(w, "SyncCentre");
    ui->click(shown("refreshDownload"));
    ASSERT_TRUE(waitUntil([&] { return shown("downloadProgress"); }));
    // The button stays in sight while the download runs, but cannot start a second one.
    EXPECT_FALSE(shown("refreshDownload")->isEnabled());
    ui->settle();
    ui->saveScreenshot("sync-centre-downloading", Rest::Still); // the download held under way
    gate->open();
    // Both the bar and the workspace have to be done, so that the test does not end with a
    // download still running.
    ASSERT_TRUE(waitUntil([&] { return !shown("downloadProgress") && !w.downloading(); }));
    EXPECT_EQ(ui->warningText(), "");
}

// While submissions are checked the button says so, once; the spinner
// beside it carries no second line.
TEST_F(SyncCentreScreen, CheckingSubmissionsIsSaidOnce)
{
    Workspace &w = ready();
    queue(w, "tasks", site(R"({"name":"Checked task","status":"Open"})"), "checking");
    const auto gate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply("/api/offline/commands", {.gate = gate});
    show(w, "SyncCentre");
    // A QCoro task starts running when it is called and stops at its first wait. Keeping it in a
    // variable lets the test look at the screen in the middle of the upload and finish it further
    // down.
    QCoro::Task<void> flush = w.flushSubmissions();
    // One request waiting at the gate proves that the upload has reached the service, so the
    // screen is certain to be in its checking state.
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    ui->settle();
    EXPECT_EQ(textOf("syncNow"), "Checking submissions…");
    EXPECT_TRUE(shown("syncBusy"));
    // A lambda cannot call itself by name, so it receives itself as the first argument. A hidden
    // item ends the walk for everything below it, and the text has to match in full.
    const auto countShown = [](const auto &self, QQuickItem *item, const QString &text) -> int {
        if (!item->isVisible())
            return 0;
        int found = item->inherits("QQuickText") && item->property("text").toString() == text ? 1 : 0;
        for (QQuickItem *child : item->childItems())
            found += self(self, child, text);
        return found;
    };
    // Starts at the top of the window and not at the button, so a second copy of the line anywhere
    // on the screen would make the count two.
    EXPECT_EQ(countShown(countShown, ui->view()->contentItem(), QStringLiteral("Checking submissions…")), 1);
    ui->saveScreenshot("sync-centre-checking");
    gate->open();
    // With the gate open the upload can run to its end. It has to be finished before the test
    // leaves, as it works on the workspace.
    runTask(std::move(flush));
    ui->settle();
    EXPECT_FALSE(shown("syncBusy"));
    EXPECT_EQ(ui->warningText(), "");
}

TEST_F(SyncCentreScreen, ReviewOfRefusedNewWork)
{
    Workspace &w = ready();
    queueRefused(w, "tasks", site(R"({"name":"Review screen task","status":"Open"})"), "review-new");
    // The quotes are escaped because the text becomes a QML binding inside the screen.
    show(w, "SubmissionReview", "submissionId: \"review-new\"");
    drawEveryStyle("review-new-work", [&] {
        EXPECT_EQ(textOf("reviewError"), "Check the values and resubmit.");
        EXPECT_TRUE(shown("entry:name"));
        EXPECT_TRUE(shown("createCorrected"));
        EXPECT_FALSE(shown("currentRecord"));
        EXPECT_FALSE(shown("outcomeUnknown"));
    });
    ui->click(shown("createCorrected"));
    // The navigation is the one inside the host item, not one of the test's own, so this also
    // shows that the screen passes its navigation to the controller.
    ASSERT_TRUE(waitUntil([&] { return navigation()->editorShown(); }));
    EXPECT_EQ(navigation()->editor()->retainedObject().value("_recovery_id"), "review-new");
}

TEST_F(SyncCentreScreen, ReviewOfRefusedEdit)
{
    Workspace &w = ready();
    // The id of an existing task makes this an edit, so the screen offers the current record and
    // hides the button for new work.
    queueRefused(w, "tasks", site(R"({"id":"t-1","title":"Review screen edit"})"), "review-edit");
    show(w, "SubmissionReview", "submissionId: \"review-edit\"");
    drawEveryStyle("review-edit", [&] {
        EXPECT_TRUE(shown("openCurrentRecord"));
        EXPECT_TRUE(shown("reviewAgainstCurrent"));
        EXPECT_FALSE(shown("createCorrected"));
    });
    ui->click(shown("reviewAgainstCurrent"));
    ASSERT_TRUE(waitUntil([&] { return navigation()->editorShown(); }));
    EXPECT_EQ(navigation()->editor()->rowObject().value("id"), "t-1");
}

TEST_F(SyncCentreScreen, ReviewOfAPhotograph)
{
    Workspace &w = ready();
    queuePhoto(w, site(R"({"caption":"Review screen photo","task_id":"t-old"})"), "review-photo");
    show(w, "SubmissionReview", "submissionId: \"review-photo\"");
    drawEveryStyle("review-photo", [&] {
        EXPECT_TRUE(shown("photoRelink"));
        // Disabled as long as no replacement is chosen; the click further down works because the
        // choice comes first.
        EXPECT_FALSE(shown("relinkPhoto")->isEnabled());
    });
    // Setting the selection from C++ does not count as a choice by the user, so the chosen signal
    // is sent by hand as well. Together they stand for picking t-1 in the list.
    shown("replacementRecord")->setProperty("selection", "t-1");
    QMetaObject::invokeMethod(shown("replacementRecord"), "chosen", Q_ARG(QString, "t-1"));
    ui->settle();
    ui->click(shown("relinkPhoto"));
    // Two submissions are the original and its relinked copy. The upload must also have ended
    // before the state of the original is read.
    ASSERT_TRUE(waitUntil([&] { return w.submissions().size() == 2 && !w.flushing(); }));
    EXPECT_EQ(find(w, "review-photo").state, SubmissionState::needsReview);
    EXPECT_EQ(ui->warningText(), "");
}

TEST_F(SyncCentreScreen, ReviewOfAHandover)
{
    Workspace &w = ready();
    queue(w, "map_areas", site(R"({"name":"Review screen area","map_id":"m-kp-1"})"), "review-area");
    show(w, "SubmissionReview", "submissionId: \"review-area\"");
    drawEveryStyle("review-handover", [&] { EXPECT_TRUE(shown("correctHandover")); });
    // Connected to the navigation of the screen in view, and before the click. showOpened() below
    // replaces that screen, so the spy is of no use after it.
    QSignalSpy pushed(navigation(), &Navigation::pushRequested);
    ui->click(shown("correctHandover"));
    ASSERT_TRUE(waitUntil([&] { return pushed.size() == 1; }));

    // The correction screen over a plan that is gone.
    queue(w, "map_areas", site(R"({"name":"Area without plan","map_id":"m-gone"})"), "review-gone");
    showOpened(w, "MapSubmissionCorrection", "submissionId: \"review-gone\"");
    // The plan is looked up without any click, as soon as the screen is up, so the error is waited
    // for.
    ASSERT_TRUE(waitUntil([&] { return shown("errorMessage"); }));
    drawEveryStyle("handover-plan-gone", [&] {
        // The opening notice must give way to the error, or the screen would look as if it were
        // still working.
        EXPECT_FALSE(shown("openingPlan"));
        EXPECT_TRUE(shown("barBack")); // the way back
    });
}

} // namespace

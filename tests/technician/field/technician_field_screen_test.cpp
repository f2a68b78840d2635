// The diary editor drawn over Ava's technician workspace in quick and full
// mode, with photographs and with the comparison, light, dark and at a large
// text size, failing on any QML warning or layout fault.

#include "diary_condition_labels.h"
#include "diary_editor_fixture.h"
#include "registers/diary_safety_review.h"
#include "ui/screen_harness.h"
#include "ui/theme.h"

#include <QQmlProperty>

using namespace flow;

namespace {

using Look = ScreenLook;
// A reference to the harness's own list, so eachLook follows whatever looks that list holds. The
// refused-rows test at the end declares a local array of the same name, which hides this one
// inside that test.
constexpr const auto &looks = screenLooks;

const QByteArray imports = "import Pellard.TechnicianField";

} // namespace

// Adds a drawn screen to the diary fixture. A test usually prepares the workspace with ava(), then
// hands a source record to eachLook, which builds a harness per look and draws the editor through
// draw(). Tests that need other window sizes or a different sequence follow the same steps by
// hand: drop the old screen, restore the drafts, make a harness, draw, settle, then check.
class DiaryEditorScreen : public DiaryEditorTest {
protected:
    void SetUp() override
    {
        DiaryEditorTest::SetUp();
        // Set before a test builds its first harness. GoogleTest constructs a new fixture object
        // for each test, so each one gets its own temporary directory here. The path is encoded to
        // bytes because qputenv takes a QByteArray.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void TearDown() override
    {
        // The screen holds a plain pointer to the workspace, so it has to go before the base class
        // takes down what it set up.
        ui.reset();
        DiaryEditorTest::TearDown();
    }

    // Ava signed in with her packet and Kings Park chosen; the profile gains
    // the diaries given (server copies and earlier visits) ahead of the
    // service's own, as the newest of its newest-first list: a visit a test
    // gives is the one the previous-visit rule meets first.
    TechnicianWorkspace &ava(const QList<Record> &diaries = {})
    {
        // A second call in the same test reuses the workspace instead of signing in again. The
        // site is selected either way, and the diaries given are added on top of those already in
        // the profile.
        TechnicianWorkspace &w = workspace ? *workspace : logInWithPacket();
        runTask(w.selectSite(kingsPark));
        // The JSON values read here are copies, so changing the list alone would alter nothing.
        // Each level is written back into the one that holds it, list into field and field into
        // profile, before the whole profile is set on the workspace. A missing field or list reads
        // as empty and is created by the inserts.
        Record profile = w.profile()->toObject();
        Record field = profile.value(QStringLiteral("field")).toObject();
        QJsonArray list = field.value(QStringLiteral("diaries")).toArray();
        // Inserting at i rather than at 0 keeps the order given: A and B ahead of an existing X
        // become A, B, X, where inserting at the front each time would give B, A, X.
        for (qsizetype i = 0; i < diaries.size(); ++i)
            list.insert(i, diaries.at(i));
        field.insert(QStringLiteral("diaries"), list);
        profile.insert(QStringLiteral("field"), field);
        TechnicianTestAccess::setProfile(w, JSONValue(profile));
        return w;
    }

    // The workspace's device drafts as they are now, and the same put back
    // once the screen before has gone and stored its last edits: a look drawn
    // after another starts from the drafts the first one found, not from
    // those it left (a crew member it added would show twice).
    using FieldDrafts = std::optional<QMap<QString, Record>>;
    // Returns a copy, so later edits in the workspace don't reach a snapshot already taken. The
    // result is empty both when there is no packet and when the packet holds no drafts.
    static FieldDrafts fieldDrafts(const TechnicianWorkspace &w)
    {
        return w.offlinePacket() ? w.offlinePacket()->fieldDrafts : std::nullopt;
    }
    // Call this only after ui.reset(). A screen that is still alive could store further edits
    // after the drafts were put back.
    void restoreFieldDrafts(TechnicianWorkspace &w, const FieldDrafts &drafts)
    {
        // Writes left over from the closed screen must land before the drafts are compared and
        // replaced. Otherwise a late one could overwrite the restored set.
        finishPendingWrites();
        if (!w.offlinePacket() || fieldDrafts(w) == drafts)
            return;
        // Works on a copy of the packet and changes only its drafts, so the rest of the offline
        // data is put back as it was.
        WorkerOfflinePacket packet = *w.offlinePacket();
        packet.fieldDrafts = drafts;
        TechnicianTestAccess::setOfflinePacket(w, packet);
    }

    // Draws the editor over the source in each look, each from the same
    // device drafts, runs `prepare` on its controller and `check` on the
    // drawn screen, saves the screenshots.
    void eachLook(const QString &name, TechnicianWorkspace &w, const Record &source, bool quick,
                  const std::function<void(TechnicianDiaryController &)> &prepare, const std::function<void()> &check)
    {
        // Taken before the first look is drawn, so it includes whatever the test itself stored
        // beforehand, such as a diary already waiting to sync.
        const FieldDrafts drafts = fieldDrafts(w);
        for (const Look &look : looks) {
            SCOPED_TRACE(name.toStdString() + look.suffix);
            // The order matters: the old screen goes first so that its last edits are stored, then
            // the drafts are restored, and only then does the new screen read them. On the first
            // look there is usually no screen to drop and the drafts are unchanged, so both steps
            // do nothing.
            ui.reset();
            restoreFieldDrafts(w, drafts);
            ui = std::make_unique<ScreenHarness>(look.windowOr({820, 1180}));
            ui->theme()->setColorScheme(look.scheme);
            ui->theme()->setTextSize(look.size);
            TechnicianDiaryController *controller = draw(w, source, quick);
            // An ASSERT leaves only the function it stands in. Here it ends eachLook, but the test
            // body carries on after the call. Inside a prepare or check lambda it ends just that
            // lambda, and the rest of the look still runs.
            ASSERT_TRUE(controller);
            ASSERT_TRUE(controller->loaded());
            prepare(*controller);
            ui->settle();
            check();
            // The screenshot comes after check, so it shows whatever check did to the screen, such
            // as a page it opened by a click. Once the loop ends, ui and root still belong to the
            // last look, and some tests go on using them.
            EXPECT_FALSE(ui->saveScreenshot(name + QString::fromLatin1(look.suffix)).isEmpty());
            // Compared with an empty string rather than tested for emptiness, so that a failure
            // prints the faults or warnings themselves.
            EXPECT_EQ(ui->layoutFaults(), "");
            EXPECT_EQ(ui->warningText(), "");
        }
    }

    // Draws the editor over the source in the current harness; its controller.
    TechnicianDiaryController *draw(TechnicianWorkspace &w, const Record &source, bool quick)
    {
        // The workspace is passed by address and stays owned by the fixture. It must outlive the
        // loaded screen.
        root = ui->loadSnippet("TechnicianDiaryEditor {}",
                               {{QStringLiteral("workspace"), QVariant::fromValue(&w)},
                                {QStringLiteral("source"), QVariant::fromValue(source)},
                                {QStringLiteral("quick"), quick}},
                               imports);
        // A snippet that fails to load is reported here with the QML errors, and the null result
        // lets the caller's ASSERT stop before it touches root.
        if (!root) {
            ADD_FAILURE() << ui->errors().toStdString();
            return nullptr;
        }
        // The cast gives null if the property is absent or holds another type, which callers catch
        // with ASSERT_TRUE. The controller goes away with its screen, so the pointer must not be
        // used after ui.reset().
        return qvariant_cast<TechnicianDiaryController *>(root->property("model"));
    }

    // An item that isn't shown gives a marker text instead of an empty one, so a comparison with
    // an expected text fails readably and a missing item can't pass for an empty label.
    QString textOf(const char *name) const
    {
        QQuickItem *item = ui->findShown(QString::fromLatin1(name));
        return item ? item->property("text").toString() : QStringLiteral("(not shown)");
    }
    bool shown(const char *name) const { return ui->findShown(QString::fromLatin1(name)) != nullptr; }

    // Declared before ui, so the directory is removed only after the harness is destroyed, even if
    // TearDown has not already dropped it. Tests also put their own files here.
    QTemporaryDir runtime;
    std::unique_ptr<ScreenHarness> ui;
    // Not owned: it points into the screen held by ui, is replaced by each draw(), and dangles
    // between ui.reset() and the next draw().
    QQuickItem *root = nullptr;
};

TEST_F(DiaryEditorScreen, QuickVisitFromAPlannedVisit)
{
    TechnicianWorkspace &w = ava();
    const Record visit = flow::record(R"({"id":"V-quick","project_id":"p-kings-park","date":"2025-03-05","status":"Draft",
        "supervisor":"Sienna Cole","_visit":{"id":"as-1","task_id":"t-5","task_name":"Prune the fig avenue","start_time":"07:00","finish_time":"15:30"}})");
    eachLook(QStringLiteral("diary-quick"), w, visit, true, [](TechnicianDiaryController &) {}, [&] {
        EXPECT_EQ(textOf("diarySiteName"), QStringLiteral("Kings Park verge renewal"));
        // The half-second device save may already have run on a loaded machine.
        const QString status = textOf("fieldDraftStatus");
        EXPECT_TRUE(status == QStringLiteral("Saving") || status == QStringLiteral("Saved on this device")) << status.toStdString();
        EXPECT_EQ(textOf("toggleFullMode"), QStringLiteral("Add crew and work details"));
        // The source carries no safety review and no attendance, so both the safety counts and the
        // hour totals start from zero.
        EXPECT_EQ(textOf("diarySafetyCounts"), QStringLiteral("0 SWMS linked · 0 JSA steps"));
        EXPECT_EQ(textOf("diaryTotals"), QStringLiteral("Crew 0.00 h · Activity 0.00 h · Unallocated 0.00 h"));
        EXPECT_FALSE(shown("crewSection"));
        EXPECT_FALSE(shown("workSection"));
        EXPECT_FALSE(shown("comparisonSection"));
    });
}

TEST_F(DiaryEditorScreen, FullModeWithCrewPreviewWorkAndHandover)
{
    // The earlier shift runs from 06:30 to 14:00, which is 7.5 hours, less a 30 minute break. That
    // gives the 7.00 hours expected in the preview total.
    TechnicianWorkspace &w = ava({flow::record(R"({"id":"D-prev","project_id":"p-kings-park","status":"Submitted","date":"2025-03-01",
        "tomorrow":"Check the drip line on the western beds","attendance":[{"employee_id":"e-3","start_time":"06:30","finish_time":"14:00","break_minutes":30}]})")});
    const Record source = flow::record(R"({"id":"D-full","project_id":"p-kings-park","date":"2025-03-05","status":"Draft","supervisor":""})");
    eachLook(QStringLiteral("diary-full"), w, source, false, [](TechnicianDiaryController &e) {
        // The person added is e-4 while the earlier visit had e-3, so the preview counts one
        // person to add and none already entered. Adding e-3 here would change both numbers.
        e.crew()->addCrewMember(QStringLiteral("e-4"));
        e.crew()->setRowText(0, QStringLiteral("start_time"), QStringLiteral("7:0"), false);
        e.setExtraDetails(true);
        // The submission is refused because no activity was added, which is what puts the activity
        // and submission errors on the screen. The crew preview is opened afterwards so that both
        // show together.
        e.save(true);
        e.crew()->previewPreviousCrew();
    }, [&] {
        EXPECT_EQ(textOf("previewPreviousCrew"), QStringLiteral("Preview previous crew · 1 Mar 2025"));
        EXPECT_EQ(textOf("previewSummary"), QStringLiteral("1 person to add; 0 already entered. Existing shifts stay unchanged."));
        EXPECT_EQ(textOf("previewTotal"), QStringLiteral("Preview total: 7.00 crew hours to add"));
        EXPECT_EQ(textOf("activitiesError"), QStringLiteral("Add a work activity before submitting."));
        EXPECT_EQ(textOf("submissionError"), QStringLiteral("Check the highlighted fields above."));
        EXPECT_EQ(textOf("previousHandover"), QStringLiteral("Previous handover: Check the drip line on the western beds"));
        // Unallocated is crew hours less activity hours: 8.00 - 0.00 = 8.00. The 7.00 hours of the
        // preview are not counted, since previewing adds nobody to the diary.
        EXPECT_EQ(textOf("diaryTotals"), QStringLiteral("Crew 8.00 h · Activity 0.00 h · Unallocated 8.00 h"));
        EXPECT_TRUE(shown("activityHours-0"));
        EXPECT_EQ(textOf("toggleFullMode"), QStringLiteral("Hide crew and work details"));
    });
}

TEST_F(DiaryEditorScreen, PendingPhotographsWithCaptions)
{
    TechnicianWorkspace &w = ava();
    const Record source = flow::record(R"({"id":"D-photos","project_id":"p-kings-park","date":"2025-03-05","status":"Draft","supervisor":"Sienna Cole"})");
    eachLook(QStringLiteral("diary-photos"), w, source, true, [](TechnicianDiaryController &e) {
        // Two photographs are queued but only the first gets a caption, so the save must mark row
        // 1 and leave row 0 alone. Object names count from zero while the visible text counts from
        // one, hence "photo 2" on removePhoto-1.
        ASSERT_TRUE(e.photoQueue()->appendPreparedPhoto(smallJpeg()));
        ASSERT_TRUE(e.photoQueue()->appendPreparedPhoto(smallJpeg()));
        e.photoQueue()->setCaption(0, QStringLiteral("Western beds after mulching"));
        e.save(false);
    }, [&] {
        // Polled, because the error may need some turns of the event loop to appear. The absence
        // of the error on row 0 is checked only after that, when the validation has visibly run.
        EXPECT_TRUE(waitUntil([&] { return shown("photoError-1"); }));
        EXPECT_FALSE(shown("photoError-0"));
        EXPECT_EQ(textOf("photoError-1"), QStringLiteral("Add a caption of 1–500 characters."));
        EXPECT_EQ(textOf("removePhoto-1"), QStringLiteral("Remove pending photo 2"));
    });
}

TEST_F(DiaryEditorScreen, IncompleteSubmissionShowsEachFieldsErrorAndScrollsToTheFirst)
{
    TechnicianWorkspace &w = ava();
    const Record source = flow::record(R"({"id":"D-errors","project_id":"p-kings-park","date":"2025-03-05","status":"Draft","supervisor":""})");
    eachLook(QStringLiteral("diary-field-errors"), w, source, true, [&](TechnicianDiaryController &e) {
        ASSERT_TRUE(e.photoQueue()->appendPreparedPhoto(smallJpeg()));
        // The new photograph row has to be laid out before the content height is read, or the
        // scroll below would stop short of the real end.
        ui->settle();
        // Pressed with the form scrolled to its end, far from the supervisor.
        QQuickItem *form = ui->findShown(QStringLiteral("diaryForm"));
        ASSERT_TRUE(form);
        // The last scroll position is the content height less the visible height: 1500 - 900 =
        // 600. Content shorter than the form would give a negative number, which the max turns
        // into 0.
        form->setProperty("contentY", std::max(0.0, form->property("contentHeight").toDouble() - form->height()));
        e.save(true);
    }, [&] {
        QQuickItem *supervisor = ui->findShown(QStringLiteral("diarySupervisor"));
        ASSERT_TRUE(supervisor);
        EXPECT_EQ(supervisor->property("error").toString(), QStringLiteral("Enter the supervisor before saving."));
        EXPECT_EQ(textOf("photoError-0"), QStringLiteral("Add a caption of 1–500 characters."));
        EXPECT_EQ(textOf("crewError"), QStringLiteral("Add crew attendance before submitting."));
        EXPECT_EQ(textOf("activitiesError"), QStringLiteral("Add a work activity before submitting."));
        EXPECT_EQ(textOf("submissionError"), QStringLiteral("Check the highlighted fields above."));
        // The fields named are drawn in error: label and frame in the danger colour.
        const QColor danger = ui->theme()->dangerColor();
        for (const char *name : {"diarySupervisor", "photoCaption-0"}) {
            SCOPED_TRACE(name);
            QQuickItem *field = ui->findShown(QString::fromLatin1(name));
            ASSERT_TRUE(field);
            // A note field names its label after itself; the other fields use the shared name.
            QQuickItem *label = field->findChild<QQuickItem *>(QString::fromLatin1(name) + QStringLiteral("Label"));
            // Both names are tried because a missing label would otherwise be taken for a failure
            // of the colour check.
            if (!label)
                label = field->findChild<QQuickItem *>(QStringLiteral("fieldLabel"));
            QQuickItem *frame = field->findChild<QQuickItem *>(QStringLiteral("fieldFrame"));
            ASSERT_TRUE(label && frame);
            EXPECT_EQ(label->property("color").value<QColor>().rgba(), danger.rgba());
            // border.color is a property inside a group, which QObject::property can't reach by a
            // dotted name, so QQmlProperty reads it. Colours are compared as rgba values, leaving
            // out differences in how QColor stores them.
            EXPECT_EQ(QQmlProperty::read(frame, "border.color").value<QColor>().rgba(), danger.rgba());
        }
        // The supervisor, the first field with an error, is brought into view.
        QQuickItem *form = ui->findShown(QStringLiteral("diaryForm"));
        EXPECT_TRUE(waitUntil([&] {
            // The position is measured against the form itself, so it moves with the scrolling. A
            // field 40 down the content with the form scrolled by 600 lies at -560 and fails the
            // first condition.
            const double top = supervisor->mapToItem(form, QPointF(0, 0)).y();
            return top >= 0 && top + supervisor->height() <= form->height();
        }));
        // Lets the scrolling come to rest before eachLook takes its screenshot and looks for
        // layout faults.
        ui->settle();
    });
}

TEST_F(DiaryEditorScreen, LeavingTheScreenRightAfterTypingKeepsTheText)
{
    TechnicianWorkspace &w = ava();
    const Record source = flow::record(R"({"id":"D-back","project_id":"p-kings-park","date":"2025-03-05","status":"Draft","supervisor":"Sienna Cole"})");
    // One harness is enough here, as the test is about the stored draft and not about how the
    // screen looks.
    ui = std::make_unique<ScreenHarness>(QSize(820, 1180));
    TechnicianDiaryController *controller = draw(w, source, true);
    ASSERT_TRUE(controller);
    controller->setText(QStringLiteral("conditions"), QStringLiteral("Typed, then back at once"));
    ui.reset(); // the screen and its controller are gone before the half second
    // The text must already have been handed over when the controller was destroyed. This only
    // waits for that write to finish, after which the draft is read from the workspace rather than
    // from any screen.
    finishPendingWrites();
    ASSERT_TRUE(draft(w, QStringLiteral("D-back")));
    EXPECT_EQ(fieldText(*draft(w, QStringLiteral("D-back")), QStringLiteral("conditions")),
              QStringLiteral("Typed, then back at once"));
}

TEST_F(DiaryEditorScreen, ComparisonWithTheChangedServerRecord)
{
    // The server copy was updated at 04:00, while the device's record below expects the version of
    // 01:00. Both share one id, so the editor has a changed record to compare with.
    TechnicianWorkspace &w = ava({flow::record(R"({"id":"D-compare","project_id":"p-kings-park","status":"Draft","date":"2025-03-05",
        "updated_at":"2025-03-05T04:00:00Z","conditions":"Office: the irrigation contractor attends on Friday"})")});
    const Record kept = flow::record(R"({"id":"D-compare","project_id":"p-kings-park","status":"Draft","date":"2025-03-05","supervisor":"Sienna Cole",
        "expected_updated_at":"2025-03-05T01:00:00Z","conditions":"Mulched the western beds"})");
    eachLook(QStringLiteral("diary-compare"), w, kept, false, [](TechnicianDiaryController &) {}, [&] {
        EXPECT_EQ(textOf("applyReviewedChanges"), QStringLiteral("Apply my reviewed changes to this version"));
        EXPECT_TRUE(shown("comparisonSection"));
    });
    // Uses the screen that eachLook left open for the last look. Applying the changes once is
    // enough, and doing it inside the loop would take the comparison out of the screenshots.
    auto *controller = qvariant_cast<TechnicianDiaryController *>(root->property("model"));
    controller->comparison()->applyReviewedChanges();
    ui->settle();
    EXPECT_FALSE(shown("comparisonSection"));
    EXPECT_EQ(ui->warningText(), "");
}

TEST_F(DiaryEditorScreen, SafetyPageOpensFromTheDiary)
{
    TechnicianWorkspace &w = ava();
    // Two SWMS references and one step give the counts expected below.
    const Record source = flow::record(R"({"id":"D-safety","project_id":"p-kings-park","date":"2025-03-05","status":"Draft","supervisor":"Sienna Cole",
        "safety_review":{"swms_refs":["swms-1","swms-2"],"steps":[{"step":"Set out cones","hazards":"Traffic","controls":"Spotter","responsible":"Ava"}],"prepared_by":"Ava Brooks"}})");
    eachLook(QStringLiteral("diary-safety"), w, source, true, [](TechnicianDiaryController &) {}, [&] {
        EXPECT_EQ(textOf("diarySafetyCounts"), QStringLiteral("2 SWMS linked · 1 JSA steps"));
        // The click happens in check, so the screenshot of each look shows the opened safety page
        // and the layout check covers it too.
        ui->click(ui->findShown(QStringLiteral("diarySiteSafety")));
        ui->settle();
        EXPECT_TRUE(waitUntil([&] { return shown("diarySafetyEditor"); }));
    });
}

TEST_F(DiaryEditorScreen, ASmallWindowAtTheLargestTextKeepsTheFormWithinReach)
{
    // An earlier visit of the site: the crew section offers its crew as well.
    TechnicianWorkspace &w =
        ava({flow::record(R"({"id":"D-earlier","project_id":"p-kings-park","status":"Submitted","date":"2025-03-01"})")});
    const Record source = flow::record(
        R"({"id":"D-small","project_id":"p-kings-park","date":"2025-03-05","status":"Draft","supervisor":"Sienna Cole"})");
    const struct {
        QSize size;
        const char *name;
    } windows[] = {{{800, 600}, "diary-800x600-largest-text"}, {{820, 1180}, "diary-820x1180-largest-text"}};
    // Repeats the steps of eachLook by hand, since the window sizes and the text size are fixed
    // here and three screenshots are taken for each window.
    const FieldDrafts drafts = fieldDrafts(w);
    for (const auto &window : windows) {
        SCOPED_TRACE(window.name);
        ui.reset();
        restoreFieldDrafts(w, drafts);
        ui = std::make_unique<ScreenHarness>(window.size);
        ui->theme()->setTextSize(Theme::Accessibility5);
        TechnicianDiaryController *controller = draw(w, source, false);
        ASSERT_TRUE(controller);
        controller->crew()->addCrewMember(QStringLiteral("e-3"));
        ui->settle();
        // Rows are numbered from zero, so a row 1 would mean that the person added for the
        // previous window had survived in the drafts.
        EXPECT_FALSE(ui->find(QStringLiteral("crewStart-1"))) << "the crew member added, once";
        EXPECT_TRUE(ui->findShown(QStringLiteral("previewPreviousCrew")));
        // A pinned bar takes at most a third of the window; a taller one scrolls with the form.
        QQuickItem *bar = ui->find(QStringLiteral("diaryBar"));
        QQuickItem *form = ui->find(QStringLiteral("diaryForm"));
        ASSERT_TRUE(bar && form);
        // A bar inside the form scrolls with its content, and one outside it is pinned. The editor
        // may choose either in the tall window, but at a height of 600 it must let the bar scroll.
        const bool pinned = !form->isAncestorOf(bar);
        if (pinned) {
            EXPECT_LE(bar->height(), root->height() / 3);
        }
        if (window.size.height() == 600) {
            EXPECT_FALSE(pinned);
        }
        // Each crew time is labelled.
        for (const char *field : {"crewStart-0", "crewFinish-0", "crewBreak-0"})
            ASSERT_TRUE(ui->find(QString::fromLatin1(field))) << field;
        EXPECT_EQ(ui->find(QStringLiteral("crewStart-0"))->property("label").toString(), QStringLiteral("Start"));
        EXPECT_EQ(ui->find(QStringLiteral("crewFinish-0"))->property("label").toString(), QStringLiteral("Finish"));
        EXPECT_EQ(ui->find(QStringLiteral("crewBreak-0"))->property("label").toString(), QStringLiteral("Break minutes"));
        EXPECT_FALSE(ui->saveScreenshot(QString::fromLatin1(window.name)).isEmpty());
        EXPECT_EQ(ui->layoutFaults(), "");
        // The form's end: the crew and, when it scrolls, the bar.
        form->setProperty("contentY", std::max(0.0, form->property("contentHeight").toDouble() - form->height()));
        ui->settle();
        EXPECT_FALSE(ui->saveScreenshot(QString::fromLatin1(window.name) + QStringLiteral("-end")).isEmpty());
        EXPECT_EQ(ui->layoutFaults(), "");
        // The crew row with its labelled times.
        QQuickItem *start = ui->find(QStringLiteral("crewStart-0"));
        const QQuickItem *content = form->property("contentItem").value<QQuickItem *>();
        // Mapping to the content item gives the row's place in the same coordinates as contentY,
        // whatever the current scroll position. The 80 leaves some room above the row.
        form->setProperty("contentY", start->mapToItem(content, QPointF(0, 0)).y() - 80);
        ui->settle();
        EXPECT_FALSE(ui->saveScreenshot(QString::fromLatin1(window.name) + QStringLiteral("-crew")).isEmpty());
        EXPECT_EQ(ui->layoutFaults(), "");
        EXPECT_EQ(ui->warningText(), "");
    }
}

TEST_F(DiaryEditorScreen, ADiaryWaitingToSyncSaysWhyItIsReadOnly)
{
    TechnicianWorkspace &w = ava();
    // Must come before the submission, so that the diary is queued on the device instead of being
    // sent.
    goOffline(w);
    // Submitted offline: the diary waits in the queue.
    TechnicianDiaryController &sent = open(
        w, flow::record(R"({"id":"D-waiting","project_id":"p-kings-park","date":"2025-03-05","status":"Draft","supervisor":"Sienna Cole"})"));
    sent.crew()->addCrewMember(QStringLiteral("e-3"));
    sent.work()->addActivity();
    // A crew member and an activity with hours are what a submission needs besides the supervisor.
    // Without them it would be refused and nothing would be queued, which the check of error()
    // below would report.
    sent.work()->setRowText(0, QStringLiteral("hours"), QStringLiteral("8"), true);
    sent.save(true);
    ASSERT_TRUE(waitUntil([&] { return !sent.busy(); }));
    ASSERT_EQ(sent.error(), QString());
    // The queued record is copied before the editor is closed, and then serves as the source for
    // every look.
    const Record waiting = *draft(w, QStringLiteral("D-waiting"));
    // Closes the controller that submitted the diary, so that only the controller of the drawn
    // screen works on this draft from here on.
    editor.reset();
    eachLook(QStringLiteral("diary-waiting"), w, waiting, false, [](TechnicianDiaryController &e) { EXPECT_TRUE(e.locked()); }, [&] {
        EXPECT_EQ(textOf("diaryLockedReason"),
                  QStringLiteral("Saved on this device · Waiting to sync. This diary can be edited again once the server has confirmed it."));
        QQuickItem *submit = ui->findShown(QStringLiteral("submitDiary"));
        ASSERT_TRUE(submit);
        EXPECT_FALSE(submit->isEnabled());
    });
}

TEST_F(DiaryEditorScreen, EachConditionAndTheHandoverShowTheirLabel)
{
    TechnicianWorkspace &w = ava();
    const Record source = flow::record(R"({"id":"D-conditions","project_id":"p-kings-park","date":"2025-03-05","status":"Draft",
        "supervisor":"Sienna Cole","weather":"Clear and dry"})");
    eachLook(QStringLiteral("diary-conditions"), w, source, true, [&](TechnicianDiaryController &e) {
        e.setExtraDetails(true);
        // The conditions appear only once the extra details are laid out, so the section can't be
        // looked up or measured before this.
        ui->settle();
        QQuickItem *form = ui->findShown(QStringLiteral("diaryForm"));
        QQuickItem *section = ui->findShown(QStringLiteral("conditionsSection"));
        ASSERT_TRUE(form && section);
        const QQuickItem *content = form->property("contentItem").value<QQuickItem *>();
        form->setProperty("contentY", section->mapToItem(content, QPointF(0, 0)).y() - 16);
    }, [&] {
        // Runs over the shared table of labels, so a condition added there is checked here too.
        // Only the weather has a value in the source, and every other input must be empty.
        for (const DiaryConditionLabel &condition : diaryConditionLabels) {
            const QString field = QStringLiteral("condition-") + QLatin1String(condition.key);
            EXPECT_EQ(textOf(qPrintable(field + QStringLiteral("Label"))), QLatin1String(condition.label)) << condition.key;
            QQuickItem *input = ui->findShown(field + QStringLiteral("Input"));
            ASSERT_TRUE(input) << condition.key;
            EXPECT_EQ(input->property("text").toString(), QLatin1String(condition.key) == QLatin1String("weather")
                                                              ? QStringLiteral("Clear and dry")
                                                              : QString());
        }
    });
}

TEST_F(DiaryEditorScreen, ARefusedPhotographSaysWhyBesideThePhotoControlsUntilOneIsAdded)
{
    TechnicianWorkspace &w = ava();
    const Record source = flow::record(R"({"id":"D-refused-photo","project_id":"p-kings-park","date":"2025-03-05","status":"Draft",
        "supervisor":"Sienna Cole"})");
    // The name ends in .jpg but the content is plain text, so the refusal has to come from trying
    // to read the picture. The file is closed before use so that its bytes are on disk.
    QFile notAPicture(runtime.filePath(QStringLiteral("notes.jpg")));
    ASSERT_TRUE(notAPicture.open(QIODevice::WriteOnly));
    notAPicture.write("not a picture");
    notAPicture.close();
    eachLook(QStringLiteral("diary-refused-photo"), w, source, true, [&](TechnicianDiaryController &e) {
        // Scrolled so that the photo controls sit at the foot of the form.
        ui->settle();
        QQuickItem *form = ui->findShown(QStringLiteral("diaryForm"));
        QQuickItem *choose = ui->findShown(QStringLiteral("chooseDiaryPhotographs"));
        ASSERT_TRUE(form && choose);
        const QQuickItem *content = form->property("contentItem").value<QQuickItem *>();
        // Puts the lower edge of the button at the foot of the form: an edge at 1500 in a form 900
        // high needs a scroll position of 600. The message must then be brought into sight by the
        // form itself.
        form->setProperty("contentY", std::max(0.0, choose->mapToItem(content, QPointF(0, choose->height())).y() - form->height()));
        e.photoQueue()->addPhotoFiles({QUrl::fromLocalFile(notAPicture.fileName())});
        // The file is prepared in the background, so the refusal is known only when preparing has
        // ended.
        ASSERT_TRUE(waitUntil([&] { return !e.photoQueue()->photoPreparing(); }));
    }, [&] {
        QQuickItem *form = ui->findShown(QStringLiteral("diaryForm"));
        QQuickItem *message = ui->findShown(QStringLiteral("photoRunError"));
        ASSERT_TRUE(message);
        EXPECT_EQ(message->property("text").toString(), QStringLiteral("This photograph could not be opened."));
        EXPECT_TRUE(ui->findShown(QStringLiteral("photoSection"))->isAncestorOf(message));
        EXPECT_FALSE(ui->findShown(QStringLiteral("submissionError"))) << "nothing at the top or in the bar";
        // In sight in the form.
        EXPECT_TRUE(waitUntil([&] {
            const QRectF at = message->mapRectToItem(form, QRectF(0, 0, message->width(), message->height()));
            return at.top() >= 0 && at.bottom() <= form->height();
        }));
    });
    // A photograph that is added takes the sentence away.
    auto *controller = qvariant_cast<TechnicianDiaryController *>(root->property("model"));
    controller->photoQueue()->addCameraPicture(QVariant::fromValue(QImage::fromData(smallJpeg())));
    // The source has no photographs, so one is the full count. Waiting for the preparing to end as
    // well makes sure the message is looked for only after the run is over.
    ASSERT_TRUE(waitUntil([&] { return controller->photos().size() == 1 && !controller->photoQueue()->photoPreparing(); }));
    ui->settle();
    EXPECT_FALSE(shown("photoRunError"));
}

TEST_F(DiaryEditorScreen, ARefusedSubmitSaysWhyBesideItsButtonAndTheBarStaysInSight)
{
    TechnicianWorkspace &w = ava();
    // An unfinished JSA step: the submission is refused for no field of the form.
    const Record source = flow::record(R"({"id":"D-refused","project_id":"p-kings-park","date":"2025-03-05","status":"Draft",
        "supervisor":"Sienna Cole","safety_review":{"steps":[{"step":"Dig","hazards":"Cables","controls":"","responsible":"Ava"}],
        "prepared_by":"Ava"}})");
    eachLook(QStringLiteral("diary-refused-submit"), w, source, false, [&](TechnicianDiaryController &e) {
        // Crew and hours are filled in so that the unfinished step, whose controls are empty, is
        // the only reason left to refuse the submission.
        e.crew()->addCrewMember(QStringLiteral("e-3"));
        e.work()->addActivity();
        e.work()->setRowText(0, QStringLiteral("hours"), QStringLiteral("8"), true);
        ui->settle();
        // Pressed with the form scrolled to its end, where a bar that scrolls sits.
        QQuickItem *form = ui->findShown(QStringLiteral("diaryForm"));
        ASSERT_TRUE(form);
        form->setProperty("contentY", std::max(0.0, form->property("contentHeight").toDouble() - form->height()));
        ui->settle();
        ui->click(ui->findShown(QStringLiteral("submitDiary")));
    }, [&] {
        QQuickItem *message = ui->findShown(QStringLiteral("submissionError"));
        ASSERT_TRUE(message);
        EXPECT_EQ(message->property("text").toString(), diarysafety::incompleteStepText);
        // The buttons and the sentence lie in sight: below the top of the
        // form, above the foot of the window.
        QQuickItem *form = ui->findShown(QStringLiteral("diaryForm"));
        // The area runs from the form's top left corner to the window's bottom right, in scene
        // coordinates. A pinned bar below the form therefore counts as in sight, just as one
        // scrolling inside it does.
        const QRectF sight(form->mapToScene(QPointF(0, 0)), QPointF(root->window()->width(), root->window()->height()));
        const auto inSight = [&](QQuickItem *item) {
            return sight.contains(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
        };
        EXPECT_TRUE(waitUntil([&] { return inSight(message) && inSight(ui->findShown(QStringLiteral("submitDiary"))); }));
    });
}

// A submission refused for its crew times and activity hours: each field
// refused is drawn in error, the form scrolls to the first section in error,
// and the bar with Submit and its sentence stays in sight in the window sizes
// of a small laptop.
TEST_F(DiaryEditorScreen, ARefusedSubmitDrawsEachRefusedFieldInErrorAndKeepsTheBarInSight)
{
    TechnicianWorkspace &w = ava();
    const Record source = flow::record(R"({"id":"D-refused-rows","project_id":"p-kings-park","date":"2025-03-05","status":"Draft",
        "supervisor":"Sienna Cole"})");
    const FieldDrafts drafts = fieldDrafts(w);
    const struct {
        QSize window;
        Theme::TextSize size;
        const char *name;
    } looks[] = {
        {{1024, 768}, Theme::Large, "diary-refused-rows-1024x768"},
        {{1024, 800}, Theme::Large, "diary-refused-rows-1024x800"},
        {{1024, 768}, Theme::Accessibility2, "diary-refused-rows-1024x768-large-text"},
        {{1024, 800}, Theme::Accessibility2, "diary-refused-rows-1024x800-large-text"},
    };
    for (const auto &look : looks) {
        SCOPED_TRACE(look.name);
        ui.reset();
        restoreFieldDrafts(w, drafts);
        ui = std::make_unique<ScreenHarness>(look.window);
        ui->theme()->setTextSize(look.size);
        TechnicianDiaryController *controller = draw(w, source, false);
        ASSERT_TRUE(controller);
        controller->crew()->addCrewMember(QStringLiteral("e-3"));
        // 25:00 is past the last allowed time of 23:59, and the 2000 hours below exceed the limit
        // of 1000. Each row thus has exactly one field to be refused, and its neighbours serve as
        // the contrast.
        controller->crew()->setRowText(0, QStringLiteral("start_time"), QStringLiteral("25:00"), false);
        controller->work()->addActivity();
        controller->work()->setRowText(0, QStringLiteral("hours"), QStringLiteral("2000"), true);
        ui->settle();
        QQuickItem *bar = ui->find(QStringLiteral("diaryBar"));
        QQuickItem *form = ui->find(QStringLiteral("diaryForm"));
        ASSERT_TRUE(bar && form);
        ui->click(ui->findShown(QStringLiteral("submitDiary")));
        // Waits for both, as the end of the save alone doesn't show that the sentence has reached
        // the screen.
        ASSERT_TRUE(waitUntil([&] { return !controller->busy() && shown("submissionError"); }));
        ui->settle();
        EXPECT_EQ(textOf("submissionError"), QStringLiteral("Check the highlighted fields above."));
        EXPECT_EQ(textOf("crewError"), QStringLiteral("Enter start and finish times between 00:00 and 23:59."));
        EXPECT_EQ(textOf("activitiesError"), QStringLiteral("Enter activity hours from 0 to 1000."));
        const QRgb danger = ui->theme()->dangerColor().rgba();
        // Gives the label and frame colours of a field as a pair. A missing part yields two
        // transparent zeros, so the comparison with the danger colour fails with the field's name
        // instead of reading through a null pointer.
        const auto colours = [&](const char *name) {
            QQuickItem *field = ui->findShown(QString::fromLatin1(name));
            QQuickItem *label = field ? field->findChild<QQuickItem *>(QStringLiteral("fieldLabel")) : nullptr;
            QQuickItem *frame = field ? field->findChild<QQuickItem *>(QStringLiteral("fieldFrame")) : nullptr;
            if (!label || !frame)
                return std::make_pair(QRgb(0), QRgb(0));
            return std::make_pair(label->property("color").value<QColor>().rgba(),
                                  QQmlProperty::read(frame, "border.color").value<QColor>().rgba());
        };
        // The refused fields are drawn in error; the others are not.
        for (const char *name : {"crewStart-0", "activityHours-0"})
            EXPECT_EQ(colours(name), std::make_pair(danger, danger)) << name;
        for (const char *name : {"crewFinish-0", "crewBreak-0", "activityQuantity-0"})
            EXPECT_NE(colours(name).second, danger) << name;
        // The first section in error and the bar with its sentence are in sight.
        const QRectF window(QPointF(0, 0), QSizeF(root->window()->width(), root->window()->height()));
        const QRectF sight(form->mapToScene(QPointF(0, 0)), window.bottomRight());
        const auto inSight = [&](const char *name) {
            QQuickItem *item = ui->findShown(QString::fromLatin1(name));
            return item && sight.contains(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
        };
        // Only this check is polled, since the crew section comes into view by scrolling. The bar
        // is pinned outside the form, so its button and sentence can be checked at once.
        EXPECT_TRUE(waitUntil([&] { return inSight("crewError") && inSight("crewStart-0"); }));
        EXPECT_TRUE(inSight("submissionError"));
        EXPECT_TRUE(inSight("submitDiary"));
        EXPECT_TRUE(!form->isAncestorOf(bar)) << "the bar stays pinned";
        EXPECT_FALSE(ui->saveScreenshot(QString::fromLatin1(look.name)).isEmpty());
        EXPECT_EQ(ui->layoutFaults(), "");
        // The work section: its sentence above the hours in error.
        QQuickItem *work = ui->findShown(QStringLiteral("workSection"));
        ASSERT_TRUE(work);
        // Scrolls by hand to the second section in error, because the form itself goes only to the
        // first. The sight area above stays valid, as it depends on the form's place in the window
        // and not on its scroll position.
        form->setProperty("contentY", work->mapToItem(form->property("contentItem").value<QQuickItem *>(), QPointF(0, 0)).y());
        ui->settle();
        EXPECT_TRUE(inSight("activitiesError") && inSight("activityHours-0"));
        EXPECT_FALSE(ui->saveScreenshot(QString::fromLatin1(look.name) + QStringLiteral("-work")).isEmpty());
        EXPECT_EQ(ui->layoutFaults(), "");
        EXPECT_EQ(ui->warningText(), "");
    }
}

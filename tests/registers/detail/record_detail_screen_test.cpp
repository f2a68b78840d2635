/*
 * Draws record pages as the application stacks them and clicks through the flows that start on
 * them. A test goes through show(), which signs the member in, builds a fresh harness and loads a
 * navigation stack over the fixture's workspace; lookups, clicks and screenshots need that
 * harness. Two controllers then exist for the record: the fixture's `page`, and the one behind the
 * drawn page, which controllerOf() fetches and on which clicks act. The harness is torn down
 * before the workspace.
 */
#include "record_detail_fixture.h"
#include "ui/navigation.h"
#include "ui/screen_harness.h"
#include "ui/theme.h"



namespace {

// One record opened by one role, with the object names that must be on screen and those that must
// not. `name` ends up in the test name and the screenshot name, so it must be unique, even after
// '-' becomes '_'.
struct PageCase {
    const char *name;
    const char *role;
    const char *entity;
    const char *id;
    // Names of repeated rows carry a suffix: the row's id in "ledger_mt1", a zero-based position
    // in "workCompleted_0".
    QStringList shown;
    QStringList hidden;
};

// Filled at run time, since QStringList is no constant. The instantiation below therefore takes
// the array's size, known to the compiler, and reads the rows later by index.
const PageCase pageCases[] = {
    {"task", "supervisor", "tasks", "t1",
     {"recordHeader", "demoMarker", "detailsSection", "recordedPositionSection", "photoEvidence", "editRecord",
      "deleteRecord", "field_description"},
     {"auditHistory", "pendingSection", "siteManagementActions", "recordUnavailable"}},
    {"diary", "admin", "diaries", "d1",
     {"diarySafetySummary", "attendanceSection", "workCompletedSection", "workCompleted_0", "draftDiaryNote",
      "photoEvidence", "deleteRecord", "auditHistory"},
     {"inspectionResults", "materialLedger"}},
    {"inspection", "viewer", "inspections", "12",
     {"inspectionResults", "photoEvidence", "detailsSection"},
     {"editRecord", "deleteRecord", "auditHistory"}},
    {"material", "manager", "materials", "m1",
     {"materialLedger", "ledger_mt1", "ledger_mt2", "recordedPositionSection", "position_cost", "field_unit_cost",
      "auditHistory"},
     {"photoEvidence", "reversalSection"}},
    {"time-entry", "supervisor", "timesheets", "ts1",
     {"approveTimeEntry", "sourceDiary", "openSourceDiary", "recordedPositionSection"},
     {"editRecord", "deleteRecord", "auditHistory"}},
    {"material-entry", "admin", "material_transactions", "mt1",
     {"reversalSection", "reversalReason", "reverseTransaction", "auditHistory"},
     {"editRecord", "deleteRecord"}},
    {"site", "manager", "projects", "p1",
     {"siteOverviewPage", "editRecord", "siteManagementActions"},
     {"recordHeader", "detailsSection", "deleteRecord", "auditHistory"}},
    {"unavailable", "admin", "tasks", "t-gone",
     {"recordUnavailable", "barBack"},
     {"recordHeader", "editRecord"}},
};

using Look = ScreenLook;

// The flow tests use looks[0] as their plain setting, so a new look belongs at the end. A row
// without a window gets the size that show() passes to windowOr().
constexpr Look looks[] = {
    {"light", Theme::Light, Theme::Large},
    {"dark", Theme::Dark, Theme::Large},
    {"large-text", Theme::Light, Theme::Accessibility3},
    {"small-window", Theme::Light, Theme::Accessibility5, smallWindow},
};

class RecordDetailScreen : public RecordDetailTest {
protected:
    void TearDown() override
    {
        ui.reset(); // the screen goes before the workspace it shows
        RecordDetailTest::TearDown();
    }

    // Returns the stack, or null when the snippet fails to load, so callers assert on it first.
    // Calling it again with the same role keeps the signed-in workspace and rebuilds just the
    // screen.
    QQuickItem *show(const QString &role, const QString &entity, const QString &id, const Look &look)
    {
        open(role, entity, id);
        // Assigning straight to `ui` would build the new harness while the old one still lived.
        ui.reset();
        ui = std::make_unique<ScreenHarness>(look.windowOr({820, 1400}));
        // Colour scheme and text size are set before the snippet loads, so the page is laid out
        // with them from the start.
        ui->theme()->setColorScheme(look.scheme);
        ui->theme()->setTextSize(look.size);
        // The page as a navigation stack shows it, opened from another screen,
        // with the application's routes (the editor sheet, the site overview).
        QQuickItem *stack = ui->loadSnippet(R"(
            NavigationStack {
                id: stack
                property Workspace workspace
                property string entity
                property string recordId
                root: Component { TarvelScreen {} }
                routes: WorkspaceRoutes { workspace: stack.workspace }
                Component.onCompleted: Qt.callLater(() => stack.push(
                    routes.screenFor(Destination.RecordDetail),
                    routes.propertiesFor(Destination.RecordDetail, { entity: stack.entity, recordId: stack.recordId,
                                                                     navigation: stack.navigation }),
                    StackView.Immediate))
            })",
                                            {{"workspace", QVariant::fromValue<QObject *>(workspace.get())},
                                             {"entity", entity},
                                             {"recordId", id}},
                                            "import Pellard.Registers\nimport Pellard.Workspace\nimport Pellard.Tabs");
        // An EXPECT, because ASSERT macros need a function that returns void.
        EXPECT_TRUE(stack) << ui->errors().toStdString();
        // The snippet postpones its push with Qt.callLater, so the record page may not be on the
        // stack until events have run.
        ui->settle();
        return stack;
    }

    // The controller of the page on top of the stack.
    static RecordDetailController *controllerOf(QQuickItem *stack)
    {
        // Null when the stack has no current item, and also when that item has no "detail"
        // controller.
        auto *page = stack->property("currentItem").value<QObject *>();
        return page ? page->property("detail").value<RecordDetailController *>() : nullptr;
    }

    std::unique_ptr<ScreenHarness> ui;
};

// The parameter is an index into pageCases, not the row itself.
class RecordDetailPages : public RecordDetailScreen, public ::testing::WithParamInterface<size_t> {};

} // namespace

// Runs once per row and goes through the four looks inside, so eight rows give 32 screenshots.
// Name checks are EXPECTs: one run reports each missing or unwanted item together with the look's
// suffix.
TEST_P(RecordDetailPages, DrawEachRecordInEveryLook)
{
    const PageCase &c = pageCases[GetParam()];
    for (const Look &look : looks) {
        SCOPED_TRACE(look.suffix);
        ASSERT_TRUE(show(c.role, c.entity, c.id, look));
        for (const QString &name : c.shown)
            EXPECT_TRUE(ui->findShown(name)) << "not shown: " << name.toStdString();
        for (const QString &name : c.hidden)
            EXPECT_FALSE(ui->findShown(name)) << "shown: " << name.toStdString();
        EXPECT_FALSE(ui->saveScreenshot(QStringLiteral("record-detail-%1-%2").arg(c.name, look.suffix)).isEmpty());
        // Comparing with an empty string makes a failure print the faults or warnings themselves.
        EXPECT_EQ(ui->layoutFaults(), "");
        EXPECT_EQ(ui->warningText(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Records, RecordDetailPages, ::testing::Range<size_t>(0, std::size(pageCases)),
                         [](const auto &info) {
                             // GoogleTest accepts just letters, digits and underscores here, so
                             // "time-entry" becomes "time_entry".
                             std::string name = pageCases[info.param].name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The delete button asks first; confirming posts the deletion.
TEST_F(RecordDetailScreen, DeleteAsksThenPosts)
{
    QQuickItem *root = show("admin", "diaries", "d2", looks[0]);
    ASSERT_TRUE(root);
    // The click changes the drawn page's controller; the fixture's `page` would show no
    // confirmation.
    RecordDetailController *detail = controllerOf(root);
    ui->click(ui->findShown("deleteRecord"));
    ui->settle();
    EXPECT_TRUE(detail->confirmation());
    QQuickItem *confirm = ui->findShown("confirmAction");
    ASSERT_TRUE(confirm);
    EXPECT_FALSE(ui->saveScreenshot("record-detail-delete-confirmation").isEmpty());
    ui->click(confirm);
    // The post is answered asynchronously; the record counts as gone once it has left the
    // workspace.
    EXPECT_TRUE(waitUntil([&] { return !detail->found(); }));
    EXPECT_FALSE(detail->confirmation());
    // One post in total for the two clicks.
    EXPECT_EQ(requestsTo("/api/data").size(), 1);
    EXPECT_TRUE(ui->findShown("recordUnavailable"));
    EXPECT_EQ(ui->warningText(), "");
}

// "Edit" and a diary's work rows open the stack's editor sheet on the record.
TEST_F(RecordDetailScreen, EditorSheetOpensForTheRecordAndActivity)
{
    QQuickItem *root = show("supervisor", "diaries", "d1", looks[0]);
    ASSERT_TRUE(root);
    Navigation *navigation = root->property("navigation").value<Navigation *>();
    ASSERT_TRUE(navigation);
    ui->click(ui->findShown("workCompleted_1"));
    ui->settle();
    ASSERT_TRUE(navigation->editor());
    // The suffix in "workCompleted_1" and diaryActivity are the same zero-based index, here the
    // second work row.
    EXPECT_EQ(navigation->editor()->diaryActivity, 1);
    EXPECT_TRUE(waitUntil([&] { return ui->findShown("cancelRecord") != nullptr; }));
    EXPECT_FALSE(ui->saveScreenshot("record-detail-editor-sheet").isEmpty());
    // Without this the first sheet's destination would still satisfy the assertion after the next
    // click.
    navigation->dismissEditor();
    ui->settle();
    ui->click(ui->findShown("editRecord"));
    ui->settle();
    ASSERT_TRUE(navigation->editor());
    EXPECT_FALSE(navigation->editor()->diaryActivity.has_value());
    // The identity is the entity followed by the record id, "diaries" + "d1".
    EXPECT_EQ(navigation->editor()->identity(), "diariesd1");
    EXPECT_EQ(ui->warningText(), "");
}

// A ledger row opens the entry's own page on the same stack.
TEST_F(RecordDetailScreen, LedgerRowOpensTheEntryPage)
{
    QQuickItem *root = show("admin", "materials", "m1", looks[0]);
    ASSERT_TRUE(root);
    ui->click(ui->findShown("ledger_mt1"));
    // Depth 3 is the root screen, the material page and the entry page. Waiting for the section as
    // well makes sure the new page is drawn.
    ASSERT_TRUE(waitUntil([&] { return root->property("depth").toInt() == 3 && ui->findShown("reversalSection"); }));
    RecordDetailController *entry = controllerOf(root);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->entity(), "material_transactions");
    EXPECT_EQ(entry->recordId(), "mt1");
    EXPECT_EQ(ui->warningText(), "");
}

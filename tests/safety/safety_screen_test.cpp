// The safety screens built over the sample company of the stand-in service,
// drawn light, dark and at a large text size, failing on any QML warning or
// layout fault.

#include "safety/diary_safety_editor_controller.h"
#include "safety/safety_record_management_controller.h"
#include "safety/site_safety_operations_controller.h"
#include "ui/screen_harness.h"
#include "ui/theme.h"
#include "workspace/workspace_fixture.h"

#include <QFile>
#include <QQmlProperty>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Loads pieces of QML over the sample company and checks what a manager or a viewer gets to see.
// eachLook() carries every test: for each look it builds a new harness, sets the theme, signs in,
// loads the QML and runs the test's own checks. After those it takes a screenshot and demands that
// no layout fault or warning was reported. Items are found by name through shown(), and finding
// none is how a test confirms that something is hidden. The imports here are passed along with
// each snippet.
const QByteArray imports = "import Pellard.Safety\nimport Pellard.Workspace\nimport Pellard.Registers";
const QString manager = QStringLiteral("manager@greenline.example");
const QString viewer = QStringLiteral("viewer@greenline.example");

using Look = ScreenLook;
constexpr const auto &looks = screenLooks;

// A scrolling page holding `body`, as the record page and the diary editors
// hold these sections.
QByteArray page(const QByteArray &body)
{
    // The snippet declares "workspace" and "review" because eachLook() sets properties by name on
    // the loaded root. The body can reach both through the id "page", and review starts as an
    // empty object for tests that pass none.
    return "TarvelScreen {\n    id: page\n    property Workspace workspace\n    property var review: ({})\n"
           "    RefreshPage {\n        anchors.fill: parent\n        workspace: page.workspace\n"
           + body + "\n    }\n}";
}

// The record page of a safety record, given the section as the application
// gives it.
QByteArray recordPage(const char *id)
{
    // The section takes its workspace and record from the surrounding page by id, so it shows the
    // record that page has loaded. The ID is pasted into the QML text as it is and must not
    // contain a quote.
    return "RecordDetail {\n    id: detailPage\n    entity: \"safety_records\"\n    recordId: \"" + QByteArray(id)
           + "\"\n    safetyRecordSection: Component {\n        SafetyRecordManagement {\n"
             "            workspace: detailPage.workspace\n            record: detailPage.detail.record\n        }\n    }\n}";
}

} // namespace

class SafetyScreens : public WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        // Programs keep per-user runtime files in this directory. The temporary folder keeps those
        // of the tests apart from the user's own.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void TearDown() override
    {
        // The loaded items hold a pointer to the workspace, so the harness goes before the base
        // fixture cleans up.
        ui.reset();
        WorkspaceTest::TearDown();
    }

    void eachLook(const QString &name, const QString &email, const QByteArray &qml,
                  const std::function<void(Workspace &)> &check, QVariantMap properties = {}, QSize size = {820, 1600})
    {
        for (const Look &look : looks) {
            SCOPED_TRACE(name.toStdString() + look.suffix);
            // The harness of the previous look is destroyed before the next is built. Two never
            // exist together, and the old items are gone when signIn() runs again.
            ui.reset();
            ui = std::make_unique<ScreenHarness>(look.windowOr(size));
            // Colours and text size are set before the QML is loaded, so the screen is built with
            // them from the start.
            ui->theme()->setColorScheme(look.scheme);
            ui->theme()->setTextSize(look.size);
            Workspace &w = signIn(email);
            // The map is this function's own copy. Its workspace entry is overwritten for each
            // look, because signIn() has just been called again.
            properties.insert(QStringLiteral("workspace"), QVariant::fromValue(&w));
            root = ui->loadSnippet(qml, properties, imports);
            ASSERT_TRUE(root) << ui->errors().toStdString();
            // An ASSERT that fails inside a check leaves only that lambda. The screenshot and the
            // fault checks below still run, and so do the remaining looks.
            check(w);
            ui->settle();
            EXPECT_FALSE(ui->saveScreenshot(name + QString::fromLatin1(look.suffix)).isEmpty());
            // Read after the checks, so faults caused by their clicks and edits count as well.
            EXPECT_EQ(ui->layoutFaults(), "");
            EXPECT_EQ(ui->warningText(), "");
        }
    }

    QQuickItem *shown(const QString &name) { return ui->findShown(name); }

    QTemporaryDir runtime;
    std::unique_ptr<ScreenHarness> ui;
    // Set again for each look, so a test should use it only inside its check.
    QQuickItem *root = nullptr;
};

TEST_F(SafetyScreens, DiarySafetyEditor)
{
    // The review mixes complete and partial data: "swms-old" brings its title and version along in
    // the review itself, and the second step has nothing but its name. The editor has to show
    // both.
    const QVariantMap properties{
        {"review", json::parseObject(R"({
            "swms_refs":["swms-kp-mulch-3","swms-old"],
            "swms":[{"ref":"swms-old","title":"Edging with brushcutters","version":"1","acknowledged_count":6}],
            "steps":[{"step":"Unload mulch from the tipper","hazards":"Reversing truck, dust","controls":"Spotter, masks",
                      "responsible":"Sienna Cole"},{"step":"Spread along the verge"}],
            "attachment":{"filename":"Kings Park JSA.pdf","base64":"JVBERi0xLjQK"},
            "prepared_by":"Sienna Cole","briefing":"Heat plan: breaks on the hour."})").toVariantMap()},
    };
    // The editor reports a change through onEdited, and the page stores it and passes it back in
    // as the review. Without that assignment a click would change nothing on the screen.
    eachLook("diary-safety-editor", manager,
             page("DiarySafetyEditor { objectName: \"editor\"; project: \"p-kings-park\"; supported: true;"
                  " review: page.review; options: page.workspace.module(\"diary_safety_options\");"
                  " onEdited: review => page.review = review }"),
             [&](Workspace &) {
                 ui->settle();
                 ASSERT_TRUE(shown("diarySWMS-swms-kp-mulch-3"));
                 EXPECT_TRUE(shown("diarySWMS-swms-kp-mulch-3")->property("checked").toBool());
                 EXPECT_FALSE(shown("diarySWMS-swms-kp-saw-2")->property("checked").toBool());
                 EXPECT_TRUE(shown("diarySWMS-swms-old"));
                 EXPECT_TRUE(shown("jsaHazards1"));
                 EXPECT_EQ(shown("attachJSAPDF")->property("text").toString(), "Replace JSA PDF");
                 // Typing goes back to the host's review.
                 ui->click(shown("addJSAStep"));
                 ui->settle();
                 // Steps are numbered from 0, so this is the third row. The host's review growing
                 // from two steps to three shows that the change went through the page.
                 EXPECT_TRUE(shown("jsaStep2"));
                 EXPECT_EQ(root->property("review").toMap().value("steps").toList().size(), 3);
             },
             properties, {820, 2400});
}

TEST_F(SafetyScreens, DiarySafetyEditorWaitingForTheServer)
{
    // The review has content, yet the waiting notice stands in place of the fields while supported
    // is false.
    eachLook("diary-safety-editor-unsupported", manager,
             page("DiarySafetyEditor { supported: false; review: ({ prepared_by: \"Sienna\" }) }"), [&](Workspace &) {
                 EXPECT_TRUE(shown("diarySafetyWaiting"));
                 EXPECT_FALSE(shown("siteSWMS"));
             }, {}, {820, 600});
}

TEST_F(SafetyScreens, SafetyRecordWithPermits)
{
    eachLook("safety-record-permit", manager,
             recordPage("sr-permit-hot-work"),
             [&](Workspace &) {
                 EXPECT_TRUE(shown("openPermit"));
                 EXPECT_TRUE(shown("closePermit"));
                 EXPECT_FALSE(shown("closePermit")->isEnabled()) << "no note yet";
                 EXPECT_TRUE(shown("closedPermit_spermit-hot-work-1"));
                 EXPECT_TRUE(shown("safetyFilePicker"));
             }, {}, {820, 1100});
    eachLook("safety-record-publications-viewer", viewer,
             recordPage("sr-induction-kp"),
             [&](Workspace &) {
                 EXPECT_TRUE(shown("publication_spub-induction-2"));
                 EXPECT_FALSE(shown("publishBriefing"));
                 EXPECT_FALSE(shown("attachSafetyPDF"));
                 // A viewer loses publishing and attaching but can still open the files.
                 EXPECT_TRUE(shown("openSafetyFile_sfile-induction-2")->isEnabled());
             }, {}, {820, 1300});
}

// A refused file: its sentence right under "Attach PDF", not at the head of
// the section.
TEST_F(SafetyScreens, SafetyRecordWithARefusedFile)
{
    // Declared outside the looks, so the same empty file is on disk for all of them. Having no
    // bytes, it is refused without asking the service.
    QTemporaryDir folder;
    QFile empty(folder.filePath("empty.pdf"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    eachLook("safety-record-refused-file", manager, recordPage("sr-sds-glyphosate"), [&](Workspace &) {
        // The section is created by the record page and may not be there right after loading, so
        // its appearance is awaited before its model is read.
        ASSERT_TRUE(waitUntil([&] { return shown("safetyRecordManagement") != nullptr; }));
        // Taking the controller from the section's "model" lets the test import a file without
        // going through a file dialog.
        auto *record = shown("safetyRecordManagement")->property("model").value<SafetyRecordManagementController *>();
        ASSERT_TRUE(record);
        record->importPDF(QUrl::fromLocalFile(empty.fileName()));
        ui->settle();
        QQuickItem *error = shown("safetyFileError");
        QQuickItem *attach = shown("attachSafetyPDF");
        ASSERT_TRUE(error && attach);
        EXPECT_EQ(error->property("message").toString(), "Choose a PDF under 5 MB.");
        // Both rectangles are mapped to the scene, because an item's own position is relative to
        // its parent and the two need not share one.
        const QRectF below = error->mapRectToScene(QRectF(QPointF(), error->size()));
        const QRectF button = attach->mapRectToScene(QRectF(QPointF(), attach->size()));
        // Allows one pixel for rounding: under a button ending at 300, the message may begin at
        // 299. The next check limits the gap, so the message cannot slip further down the page.
        EXPECT_GE(below.top(), button.bottom() - 1);
        EXPECT_LT(below.top() - button.bottom(), 2 * Theme::spacingSmall()) << "right under its button";
    }, {}, {820, 1100});
}

TEST_F(SafetyScreens, AttendanceAndAlerts)
{
    eachLook("site-attendance", manager, "SiteSafetyOperations { workspace: workspace; project: \"p-kings-park\" }",
             [&](Workspace &) {
                 EXPECT_TRUE(shown("signIn_sign-kp-1"));
                 EXPECT_FALSE(shown("signIn_sign-kp-4"));
                 // Nothing has been typed into the form yet, so a sign-in cannot be recorded.
                 EXPECT_FALSE(shown("recordSignIn")->isEnabled());
                 EXPECT_TRUE(shown("alert_alert-kp-bees"));
                 EXPECT_TRUE(shown("startRollCall"));
                 // The manager is offered the start of a roll call; the notice that there is none
                 // is what the viewer gets instead.
                 EXPECT_FALSE(shown("noRollCall"));
             }, {}, {820, 2600});
    eachLook("site-attendance-viewer", viewer, "SiteSafetyOperations { workspace: workspace; project: \"p-kings-park\" }",
             [&](Workspace &) {
                 EXPECT_TRUE(shown("signIn_sign-kp-1"));
                 EXPECT_FALSE(shown("signOut_sign-kp-1"));
                 EXPECT_FALSE(shown("personName"));
                 EXPECT_TRUE(shown("noRollCall"));
                 EXPECT_FALSE(shown("closeAlert_alert-kp-bees"));
             }, {}, {820, 1600});
    eachLook("site-attendance-no-site", manager, "SiteSafetyOperations { workspace: workspace }",
             [&](Workspace &w) {
                 // The snippet names no project, and this clears the site selected in the
                 // workspace too. With neither left, the screen asks for a site and shows no
                 // attendance.
                 w.selectSite(QString());
                 ui->settle();
                 EXPECT_TRUE(shown("chooseSite"));
                 EXPECT_FALSE(shown("peopleSignedIn"));
             }, {}, {820, 600});
}

TEST_F(SafetyScreens, RollCallInProgress)
{
    eachLook("roll-call", manager, "SiteSafetyOperations { workspace: workspace; project: \"p-swan-foreshore\" }",
             [&](Workspace &) {
                 EXPECT_TRUE(shown("rollCallHeading"));
                 EXPECT_TRUE(shown("rollCallPerson_evp-sf-2"));
                 // The name joins the person's ID and the number of a state. The button for the
                 // state the person already has is disabled, while the one for state 0 can be
                 // pressed.
                 EXPECT_FALSE(shown("mark_evp-sf-2_1")->isEnabled()) << "the current state";
                 EXPECT_TRUE(shown("mark_evp-sf-2_0")->isEnabled());
                 EXPECT_FALSE(shown("closeRollCall")->isEnabled());
                 EXPECT_TRUE(shown("alert_alert-sf-tide"));
             }, {}, {820, 3000});
}


// The SWMS editor drawn over Ava's technician workspace: a new SWMS from a
// template, a restored device draft and the comparison with a changed server
// item, light, dark and at a large text size, failing on any QML warning or
// layout fault.

#include "diary_editor_fixture.h"
#include "technician/field/swms_editor.h"
#include "ui/screen_harness.h"
#include "ui/theme.h"

#include <QQmlProperty>

using namespace flow;

namespace {

using Look = ScreenLook;
// Another name for the shared list of looks, not a copy.
constexpr const auto &looks = screenLooks;

// Import line handed to loadSnippet so that the FieldSWMSEditor type can be found.
const QByteArray imports = "import Pellard.TechnicianField";

} // namespace

// Each test prepares the workspace first and then hands eachLook a function to fill the form and
// one to check the drawn screen.
class SwmsEditorScreen : public TechnicianFlowTest {
protected:
    void SetUp() override
    {
        TechnicianFlowTest::SetUp();
        // Points the process's runtime directory at a temporary folder, which QTemporaryDir
        // removes when the fixture object is destroyed.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void TearDown() override
    {
        // The screen works on the workspace through a pointer, so it is taken down before the base
        // fixture's teardown. After this, root points at nothing usable.
        ui.reset();
        TechnicianFlowTest::TearDown();
    }

    // Draws the editor in each look over the arguments, runs `prepare` on its
    // controller and `check` on the drawn screen, saves the screenshots.
    void eachLook(const QString &name, TechnicianWorkspace &w, const QVariantMap &arguments,
                  const std::function<void(FieldSWMSEditorController &)> &prepare, const std::function<void()> &check)
    {
        for (const Look &look : looks) {
            SCOPED_TRACE(name.toStdString() + look.suffix);
            // Destroys the previous look's window before the next is built. The assignment alone
            // would create the new harness while the old one still exists.
            ui.reset();
            ui = std::make_unique<ScreenHarness>(look.windowOr({820, 1180}));
            // The theme is set before the screen is loaded, so the screen is built in this look
            // rather than switched to it.
            ui->theme()->setColorScheme(look.scheme);
            ui->theme()->setTextSize(look.size);
            // A fresh copy for each look, so the caller's arguments stay as they were given.
            QVariantMap properties = arguments;
            properties.insert(QStringLiteral("technician"), QVariant::fromValue(&w));
            properties.insert(QStringLiteral("siteId"), kingsPark);
            root = ui->loadSnippet("FieldSWMSEditor {}", properties, imports);
            // A failed ASSERT leaves eachLook and its remaining looks, but the calling test
            // carries on after the call.
            ASSERT_TRUE(root) << ui->errors().toStdString();
            // The controller is the one the screen made for itself. Changing it directly stands in
            // for typing into the fields.
            auto *controller = qvariant_cast<FieldSWMSEditorController *>(root->property("model"));
            ASSERT_TRUE(controller);
            // No waiting is needed: over a technician workspace the load has ended by the time the
            // screen exists.
            ASSERT_TRUE(controller->loaded());
            prepare(*controller);
            // Lets the bindings and the layout catch up with what prepare changed before anything
            // is looked up.
            ui->settle();
            check();
            // Taken after check, so whatever check clicked open is in the picture. The fault and
            // warning checks below cover those clicks too.
            EXPECT_FALSE(ui->saveScreenshot(name + QString::fromLatin1(look.suffix)).isEmpty());
            EXPECT_EQ(ui->layoutFaults(), "");
            EXPECT_EQ(ui->warningText(), "");
        }
    }

    // A hidden or missing item gives a text of its own, so it cannot be mistaken for an item that
    // is shown with an empty text.
    QString textOf(const char *name) const
    {
        QQuickItem *item = ui->findShown(QString::fromLatin1(name));
        return item ? item->property("text").toString() : QStringLiteral("(not shown)");
    }
    bool shown(const char *name) const { return ui->findShown(QString::fromLatin1(name)) != nullptr; }
    // False stands for a disabled item as well as for one that is not shown. A true result proves
    // both that it is there and that it can be used.
    bool enabled(const char *name) const
    {
        QQuickItem *item = ui->findShown(QString::fromLatin1(name));
        return item && item->isEnabled();
    }

    QTemporaryDir runtime;
    std::unique_ptr<ScreenHarness> ui;
    // Belongs to the screen in ui and is replaced with each look. After eachLook it refers to the
    // last look's screen.
    QQuickItem *root = nullptr;
};

TEST_F(SwmsEditorScreen, NewSwmsFromATemplate)
{
    TechnicianWorkspace &w = logInWithPacket();
    eachLook(QStringLiteral("swms-new"), w, {}, [](FieldSWMSEditorController &e) {
        // The chosen template is what enables the button that reads the source document.
        e.setText(QStringLiteral("template_ref"), QStringLiteral("library:ver-swms-template-2"));
        e.setText(QStringLiteral("title"), QStringLiteral("Hedge trimming on Fraser Avenue"));
        e.setText(QStringLiteral("work"), QStringLiteral("Trimming the laneway hedge with a pole trimmer."));
        e.setStepText(0, QStringLiteral("step"), QStringLiteral("Set out the work zone"));
        e.setStepText(0, QStringLiteral("hazards"), QStringLiteral("Pedestrians on the path"));
        e.setStepText(0, QStringLiteral("controls"), QStringLiteral("Cones and a spotter"));
        e.setStepText(0, QStringLiteral("responsible"), QStringLiteral("Ava Brooks"));
        // Comes last, because edits withdraw the confirmation and the publish button would then be
        // disabled.
        e.setConfirmed(true);
    }, [&] {
        EXPECT_EQ(textOf("swmsTitle"), QStringLiteral("Hedge trimming on Fraser Avenue"));
        EXPECT_EQ(textOf("closeSWMSEditor"), QStringLiteral("Save on device & close"));
        EXPECT_TRUE(shown("swmsStep1"));
        // A new SWMS starts with a single step.
        EXPECT_FALSE(shown("swmsStep2"));
        EXPECT_FALSE(shown("swmsComparison"));
        EXPECT_TRUE(enabled("readSourceSWMS"));
        EXPECT_TRUE(enabled("publishSWMS"));
        EXPECT_EQ(textOf("swmsPublishNote"),
                  QStringLiteral("Publishing retains this exact version. Each worker confirms their own acknowledgement."));
    });
}

TEST_F(SwmsEditorScreen, RestoredDeviceDraftWithTwoSteps)
{
    TechnicianWorkspace &w = logInWithPacket();
    // Stored once before the screens are drawn, so each look restores the same draft by its id.
    runTask(w.saveFieldDraft(QStringLiteral("swms"), record(R"({"id":"S-restored","project_id":"p-kings-park",
        "date":"2025-03-04","title":"Stump grinding","work":"Grind the two stumps by the pavilion.","template_ref":"",
        "status":"Draft","confirmed":false,"steps":[
          {"step":"Locate services","hazards":"Underground cables","controls":"Dial before you dig; hand dig near markings","responsible":"Sienna Cole"},
          {"step":"Grind the stumps","hazards":"Flying chips, noise","controls":"Exclusion zone of 10 m; face shield and ear muffs","responsible":"Ava Brooks"}]})")));
    eachLook(QStringLiteral("swms-restored"), w, {{QStringLiteral("swmsId"), QStringLiteral("S-restored")}},
             [](FieldSWMSEditorController &) {}, [&] {
        EXPECT_EQ(textOf("swmsTitle"), QStringLiteral("Stump grinding"));
        EXPECT_TRUE(shown("swmsStep2"));
        EXPECT_FALSE(enabled("readSourceSWMS")) << "no template chosen";
        EXPECT_FALSE(enabled("publishSWMS")) << "not confirmed";
        // Saving a draft asks for neither the template nor the confirmation that this record
        // lacks.
        EXPECT_TRUE(enabled("saveSWMSDraft"));
    });
}

TEST_F(SwmsEditorScreen, ComparisonWithAChangedServerItem)
{
    TechnicianWorkspace &w = logInWithPacket();
    // The draft has the id of a SWMS that the server lists too, which gives the screen a server
    // copy to set against it.
    runTask(w.saveFieldDraft(QStringLiteral("swms"), record(R"({"id":"swms-kp-edging","project_id":"p-kings-park",
        "date":"2025-03-05","title":"Edging along Fraser Avenue","work":"Edging both sides of the footpath.",
        "template_ref":"library:ver-kp-traffic-swms-1","status":"Draft","confirmed":true,
        "expected_updated_at":"2025-03-01T00:00:00Z","_conflict":"The server accepted an earlier submission.",
        "steps":[{"step":"Edge the path","hazards":"Flying debris","controls":"Debris guard","responsible":"Ava Brooks"}]})")));
    eachLook(QStringLiteral("swms-compare"), w, {{QStringLiteral("swmsId"), QStringLiteral("swms-kp-edging")}},
             [](FieldSWMSEditorController &) {}, [&] {
        EXPECT_TRUE(shown("swmsComparison"));
        EXPECT_EQ(textOf("swmsServerWork"), QStringLiteral("Server work: Power edging and blowing along the Fraser Avenue footpath."));
        EXPECT_EQ(textOf("swmsYourWork"), QStringLiteral("Your work: Edging both sides of the footpath."));
        // The raw server copy stays folded away until its details are asked for.
        EXPECT_FALSE(shown("serverSWMSJson"));
        ui->click(ui->findShown(QStringLiteral("serverSWMSDetails")));
        ui->settle();
        EXPECT_TRUE(shown("serverSWMSJson"));
    });
    // Continues on the last look's screen, which eachLook leaves open.
    auto *controller = qvariant_cast<FieldSWMSEditorController *>(root->property("model"));
    ui->click(ui->findShown(QStringLiteral("applyServerVersion")));
    ui->settle();
    EXPECT_FALSE(shown("swmsComparison"));
    // The stored draft was confirmed. Taking the server's version withdraws that.
    EXPECT_FALSE(controller->confirmed());
    // Asked again because eachLook read the warnings before these last clicks.
    EXPECT_EQ(ui->warningText(), "");
}

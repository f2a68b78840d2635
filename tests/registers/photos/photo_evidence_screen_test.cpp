/*
 * Loads the real record page in a window and checks its photo section in several looks, with a
 * camera, without one and for a member who may only view. Each test sets the camera factory and
 * signs in first, then show builds the page around the fixture's workspace. Stored photographs
 * arrive asynchronously, so the tests wait for them before they take screenshots and look for
 * layout faults or warnings. Each page lives in its own harness, and items or controllers found in
 * one are gone after the next show.
 */
#include "foundation/storage/draft_vault.h"
#include "registers/photos/camera_device.h"
#include "registers/photos/photo_evidence.h"
#include "registers/photos/protected_photo.h"
#include "ui/screen_harness.h"
#include "ui/theme.h"
#include "workspace/workspace_fixture.h"

#include <QTemporaryDir>

namespace {

using Look = ScreenLook;

// The looks cover both colour schemes and raise the text size up to the largest one in the
// smallest window, where the layout has the least room.
constexpr Look looks[] = {
    {"light", Theme::Light, Theme::Large},
    {"dark", Theme::Dark, Theme::Large},
    {"large-text", Theme::Light, Theme::Accessibility3},
    {"small-window", Theme::Light, Theme::Accessibility5, smallWindow},
};

QImage picture(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(70, 120, 60));
    return image;
}

// The record page of a sample task, as a member of the sample company sees it.
class PhotoEvidenceScreen : public WorkspaceTest {
protected:
    // The shared vault points at this test's temporary folder, so drafts neither reach the user's
    // own folder nor carry over to another test.
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        DraftVault::setShared(std::make_shared<DraftVault>(drafts.path()));
    }

    // The page goes first, since its items hold a plain pointer to the workspace that the base
    // class tears down last.
    void TearDown() override
    {
        ui.reset();
        setCameraFactory({});
        DraftVault::setShared(nullptr);
        WorkspaceTest::TearDown();
    }

    // Replaces the current page with a new one for the record. A failed load is reported with the
    // QML errors and gives null, so callers assert the result before they go on.
    QQuickItem *show(const QString &entity, const QString &id, const Look &look)
    {
        ui.reset();
        ui = std::make_unique<ScreenHarness>(look.windowOr({820, 1400}));
        ui->theme()->setColorScheme(look.scheme);
        ui->theme()->setTextSize(look.size);
        // The root is a Component, created by the stack itself, so it reads its values through the
        // stack's id.
        QQuickItem *stack = ui->loadSnippet(R"(
            NavigationStack {
                id: stack
                property Workspace workspace
                property string entity
                property string recordId
                root: Component {
                    RecordDetail { workspace: stack.workspace; entity: stack.entity; recordId: stack.recordId }
                }
            })",
                                            {{"workspace", QVariant::fromValue<QObject *>(workspace.get())},
                                             {"entity", entity},
                                             {"recordId", id}},
                                            "import Pellard.Registers\nimport Pellard.Workspace");
        EXPECT_TRUE(stack) << ui->errors().toStdString();
        ui->settle();
        return stack;
    }

    // Gives the controller behind the section now on screen, or null if no section is shown. Ask
    // again after each show, because the old page has been destroyed.
    PhotoEvidenceController *evidence() const
    {
        QQuickItem *section = ui->findShown(QStringLiteral("photoEvidence"));
        return section ? section->property("controller").value<PhotoEvidenceController *>() : nullptr;
    }

    // Scrolls the record page down to the end, where the section is.
    void scrollToEnd()
    {
        // Climbs from the section to the nearest scrolling ancestor, so it does not depend on how
        // deeply the page nests the section.
        QQuickItem *item = ui->findShown(QStringLiteral("photoEvidence"));
        while (item && !item->inherits("QQuickFlickable"))
            item = item->parentItem();
        ASSERT_TRUE(item);
        const qreal end = item->property("contentHeight").toReal() - item->height();
        // The limit at zero is for a page shorter than its window: content of 1000 in a height of
        // 1400 would give -400 and push the page out of place.
        item->setProperty("contentY", std::max<qreal>(0, end));
        ui->settle();
    }

    // Gathers the items with this name from the whole visual tree, hidden ones included, which
    // lets photographsShown notice a picture that is still waiting.
    static void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> &found)
    {
        if (item->objectName() == name)
            found.append(item);
        for (QQuickItem *child : item->childItems())
            collect(child, name, found);
    }

    // Every stored photograph of the section has arrived.
    bool photographsShown() const
    {
        QList<QQuickItem *> items;
        collect(ui->view()->contentItem(), QStringLiteral("protectedPhotoImage"), items);
        // No items yet counts as not arrived; otherwise the wait could end before the section has
        // built its list.
        if (items.isEmpty())
            return false;
        for (QQuickItem *item : items)
            if (!item->isVisible())
                return false;
        return true;
    }

    QTemporaryDir drafts;
    std::unique_ptr<ScreenHarness> ui;
};

} // namespace

TEST_F(PhotoEvidenceScreen, TaskWithPhotographsInEveryLook)
{
    // The camera works here, so the camera button must be enabled and the unavailable notice
    // absent.
    setCameraFactory([] { return std::make_unique<StillCamera>(true, picture({640, 480})); });
    signIn(QStringLiteral("supervisor@greenline.example"));
    for (const Look &look : looks) {
        SCOPED_TRACE(look.suffix);
        ASSERT_TRUE(show("tasks", "t-1", look));
        // Without this wait the screenshot could catch placeholders, and the layout could still
        // move after the check.
        ASSERT_TRUE(waitUntil([&] { return photographsShown(); }));
        ui->settle();
        PhotoEvidenceController *section = evidence();
        ASSERT_TRUE(section);
        EXPECT_EQ(section->title(), "Photo evidence · 2");
        EXPECT_TRUE(ui->findShown("photoCamera")->isEnabled());
        EXPECT_FALSE(ui->findShown("cameraUnavailable"));
        EXPECT_TRUE(ui->findShown("photoNote"));
        EXPECT_FALSE(ui->findShown("photoSelection"));
        scrollToEnd();
        EXPECT_FALSE(ui->saveScreenshot(QStringLiteral("photo-evidence-task-%1").arg(look.suffix)).isEmpty());
        EXPECT_EQ(ui->layoutFaults(), "");
        EXPECT_EQ(ui->warningText(), "");
    }

    // The camera sheet: taking a picture closes it and selects the picture.
    // The button sits below the window's fold: pressed as the keyboard would.
    QMetaObject::invokeMethod(ui->findShown("photoCamera"), "clicked");
    ui->settle();
    // The page is still the one from the loop's last round, the small window with the largest
    // text.
    ASSERT_TRUE(ui->findShown("cameraViewfinder"));
    EXPECT_FALSE(ui->saveScreenshot("photo-evidence-camera").isEmpty());
    ui->click(ui->findShown("takePhoto"));
    ui->settle();
    EXPECT_FALSE(ui->findShown("cameraViewfinder"));
    EXPECT_TRUE(evidence()->hasPhoto());
    EXPECT_EQ(ui->warningText(), "");
}

TEST_F(PhotoEvidenceScreen, WithoutACameraTheLibraryRemainsAndASelectionShows)
{
    setCameraFactory([] { return std::make_unique<StillCamera>(false); });
    signIn(QStringLiteral("supervisor@greenline.example"));
    for (const Look &look : looks) {
        SCOPED_TRACE(look.suffix);
        ASSERT_TRUE(show("defects", "df-1", look));
        PhotoEvidenceController *section = evidence();
        ASSERT_TRUE(section);
        EXPECT_FALSE(ui->findShown("photoCamera")->isEnabled());
        EXPECT_TRUE(ui->findShown("photoLibrary")->isEnabled());
        ASSERT_TRUE(ui->findShown("cameraUnavailable"));
        // Hands the picture straight to the controller, the only way to get a captured one here
        // since the camera is unavailable.
        section->useCapturedPhoto(QVariant::fromValue(picture({4032, 3024})));
        section->setCaption(QStringLiteral("Cracked kerb, north entry"));
        ASSERT_TRUE(waitUntil([&] { return photographsShown(); }));
        ui->settle();
        EXPECT_TRUE(ui->findShown("photoPreview"));
        EXPECT_TRUE(ui->findShown("savePhoto")->isEnabled());
        scrollToEnd();
        EXPECT_FALSE(ui->saveScreenshot(QStringLiteral("photo-evidence-no-camera-%1").arg(look.suffix)).isEmpty());
        EXPECT_EQ(ui->layoutFaults(), "");
        EXPECT_EQ(ui->warningText(), "");
        // The next round opens the same record with the same draft folder, so this round's
        // selection must not linger.
        section->discardSelection();
    }
}

TEST_F(PhotoEvidenceScreen, ViewerSeesPhotographsWithoutControls)
{
    // An available camera leaves the member's role as the reason for the missing controls.
    setCameraFactory([] { return std::make_unique<StillCamera>(true); });
    signIn(QStringLiteral("viewer@greenline.example"));
    ASSERT_TRUE(show("diaries", "d-1", looks[0]));
    ASSERT_TRUE(waitUntil([&] { return photographsShown(); }));
    ui->settle();
    EXPECT_FALSE(ui->findShown("photoCaptureControls"));
    EXPECT_FALSE(ui->findShown("errorMessage"));
    scrollToEnd();
    EXPECT_FALSE(ui->saveScreenshot("photo-evidence-viewer").isEmpty());
    EXPECT_EQ(ui->warningText(), "");
}

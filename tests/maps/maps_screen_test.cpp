// The maps screens over the sample company of the stand-in service, drawn
// light, dark and at a large text size, failing on any QML warning or layout
// fault: an image plan with its areas, a geographic plan over the service's
// map tiles, the work-area editor with marked points, the plans list and a
// site page as a supervisor and as a manager.

#include "maps/area_editor.h"
#include "maps/site_map_detail.h"
#include "maps/site_maps_view.h"
#include "maps/site_overview.h"
#include "maps/tile_cache.h"
#include "ui/screen_harness.h"
#include "ui/theme.h"
#include "workspace/workspace_fixture.h"

#include <QImage>
#include <QQmlProperty>
#include <QWheelEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The QML snippets in the tests carry no import lines of their own, so this text goes to
// loadSnippet together with each of them.
const QByteArray imports = "import Pellard.Maps\nimport Pellard.Registers\nimport Pellard.Workspace";
// Both accounts are handed to signIn. The role changes what a page offers: SitePage expects the
// costs and audit sections for the manager and their absence for the supervisor.
const QString supervisor = QStringLiteral("supervisor@greenline.example");
const QString manager = QStringLiteral("manager@greenline.example");

using Look = ScreenLook;
// A reference rather than a copy of the list. Being constexpr, it can only bind to an object with
// static storage duration.
constexpr const auto &looks = screenLooks;

} // namespace

// Fixture shared by the maps tests. A test either goes through eachLook, which builds a new
// harness for each look, or fills ui and root itself when one pass at one window size is enough.
// The helpers below read ui and root without checking them, so a screen must be loaded before they
// are called.
class MapsScreens : public WorkspaceTest {
protected:
    // The base set-up comes first because the tile address below is built from service.
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        // Points the runtime directory at a temporary one, so files placed there stay out of the
        // user's own session. encodeName turns the path into the bytes that qputenv takes.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        // Plain concatenation leaves {z}, {x} and {y} in the value as they are, so the variable
        // holds a template and not a finished address. Its host is the test service, which is why
        // GeographicPlanOverTiles can look for tile requests with requestsTo.
        qputenv("PELLARD_MAP_TILES", (service->origin() + "/api/map-tiles?z={z}&x={x}&y={y}").toUtf8());
        // Tests that build their own harness work with this vault. eachLook replaces it with one
        // for each look.
        DraftVault::setShared(std::make_shared<DraftVault>(drafts.path()));
    }
    // Undoes SetUp from the inside out. The harness goes first, while the vault, the tile address
    // and the Workspace its QML was given are all still in place; the base comes last.
    void TearDown() override
    {
        ui.reset();
        DraftVault::setShared(nullptr);
        qunsetenv("PELLARD_MAP_TILES");
        WorkspaceTest::TearDown();
    }

    // Runs one screen through every look: new vault, new harness, sign-in, load, the caller's
    // check, then screenshot and fault checks. The properties callback runs after sign-in because
    // it reads records from the signed-in Workspace. The name becomes part of the draft directory
    // and of the screenshot name, so two calls must not share one. A failed ASSERT inside check
    // leaves only that lambda; the screenshot and fault checks still run.
    void eachLook(const QString &name, const QString &email, const QByteArray &qml, const std::function<void()> &check,
                  const std::function<QVariantMap(Workspace &)> &properties = {})
    {
        for (const Look &look : looks) {
            // The same lines run once for each look, so a failure message needs the name and
            // suffix to tell which one broke.
            SCOPED_TRACE(name.toStdString() + look.suffix);
            // Resetting first matters: assigning the new harness alone would build it while the
            // old one still existed, and the old screen would live on past the change of vault.
            ui.reset();
            // Each look starts without the device drafts an earlier look left
            // (a form it filled would offer its draft back).
            DraftVault::setShared(std::make_shared<DraftVault>(
                drafts.filePath(name + QString::fromLatin1(look.suffix) + QStringLiteral("-drafts"))));
            ui = std::make_unique<ScreenHarness>(look.windowOr({820, 1180}));
            // Scheme and text size are set before the snippet loads, so the screen is created with
            // them instead of being restyled afterwards.
            ui->theme()->setColorScheme(look.scheme);
            ui->theme()->setTextSize(look.size);
            Workspace &w = signIn(email);
            QVariantMap values = properties ? properties(w) : QVariantMap();
            // Inserted last, so the signed-in Workspace replaces any value the callback may have
            // put under this key.
            values.insert(QStringLiteral("workspace"), QVariant::fromValue(&w));
            root = ui->loadSnippet(qml, values, imports);
            // A failed load returns from eachLook and skips the remaining looks, but the calling
            // test carries on with its next statement.
            ASSERT_TRUE(root) << ui->errors().toStdString();
            check();
            // The check may have expanded sections or filled in fields, so the layout settles once
            // more before it is captured and measured.
            ui->settle();
            EXPECT_FALSE(ui->saveScreenshot(name + QString::fromLatin1(look.suffix)).isEmpty());
            // Comparing with an empty string, rather than testing for emptiness, makes a failure
            // print the faults themselves.
            EXPECT_EQ(ui->layoutFaults(), "");
            EXPECT_EQ(ui->warningText(), "");
        }
    }

    // Null is an ordinary answer here: tests use it to state that something is not on the screen.
    QQuickItem *shown(const char *name) { return ui->findShown(QString::fromLatin1(name)); }

    // Scrolls the page holding the item so that the item shows near the top.
    void scrollTo(QQuickItem *item)
    {
        // Climbs from the item to its nearest Flickable ancestor and moves only that one. Without
        // such an ancestor nothing happens. The item must not be null.
        for (QQuickItem *parent = item->parentItem(); parent; parent = parent->parentItem()) {
            if (!parent->inherits("QQuickFlickable"))
                continue;
            // Measured against the content item, which moves along with the scrolling, so the
            // result does not depend on the current contentY. The 40 leaves a margin above the
            // item.
            auto *content = parent->property("contentItem").value<QQuickItem *>();
            const double top = item->mapToItem(content, QPointF(0, 0)).y() - 40;
            // The largest useful offset. With content 2000 high in a view of 1180 it is 820: an
            // item at 1500 asks for 1460 and gets 820, an item at 10 asks for -30 and gets 0.
            // Content shorter than the view makes this negative, and the outer max turns that into
            // 0.
            const double bottom = parent->property("contentHeight").toDouble() - parent->height();
            parent->setProperty("contentY", std::max(0.0, std::min(top, bottom)));
            ui->settle();
            return;
        }
    }
    // Reads the controller from the root's model property. The cast gives null when the property
    // is absent or holds another type, so T has to match the loaded screen.
    template<typename T>
    T *model() { return root->property("model").value<T *>(); }

    // The record is dereferenced at once, so the id must exist in site_maps. The result is a
    // separate map, and later changes to the workspace data do not alter it.
    static QVariantMap planOf(Workspace &w, const char *id)
    {
        return {{QStringLiteral("map"), w.record("site_maps", QString::fromLatin1(id))->toVariantMap()}};
    }

    // Both directories are removed when the fixture is destroyed, which is after TearDown has
    // released the harness.
    QTemporaryDir runtime;
    QTemporaryDir drafts;
    std::unique_ptr<ScreenHarness> ui;
    QQuickItem *root = nullptr;
};

TEST_F(MapsScreens, ImagePlanWithAreas)
{
    eachLook("plan-detail-image", supervisor, "SiteMapDetail {}", [&] {
        auto *detail = model<SiteMapDetailController>();
        // The plan image arrives after the load, so the area checks wait for it; on a timeout the
        // controller's error is printed.
        ASSERT_TRUE(waitUntil([&] { return detail->imageValue().isValid(); })) << detail->error().toStdString();
        ui->settle();
        EXPECT_TRUE(shown("area:ma-kp-1"));
        EXPECT_TRUE(shown("markNewArea"));
        EXPECT_FALSE(shown("exportGeoJSON"));
        EXPECT_FALSE(shown("planLoading"));
        EXPECT_TRUE(shown("handover:mh-kp-1"));
        // Opened so that the screenshot and the layout check in eachLook cover the expanded
        // handover too.
        shown("handover:mh-kp-1")->setProperty("expanded", true);
    }, [](Workspace &w) { return planOf(w, "m-kp-2"); });
}

// The plan surface follows the workspace: a sync that retires an area or
// moves one redraws the plan with the areas as they are now.
TEST_F(MapsScreens, PlanSurfaceFollowsTheAreasOfASync)
{
    ui = std::make_unique<ScreenHarness>(QSize(820, 1180));
    Workspace &w = signIn(supervisor);
    QVariantMap values = planOf(w, "m-kp-2");
    values.insert(QStringLiteral("workspace"), QVariant::fromValue(&w));
    root = ui->loadSnippet("SiteMapDetail {}", values, imports);
    ASSERT_TRUE(root) << ui->errors().toStdString();
    ui->settle();
    QQuickItem *canvas = ui->find(QStringLiteral("planCanvas"));
    ASSERT_TRUE(canvas);
    // Reads the canvas property anew on each call, so it can be compared before and after the data
    // changes. The order of the ids counts as well.
    const auto drawnIds = [&] {
        QStringList ids;
        for (const QVariant &area : canvas->property("areas").toList())
            ids.append(area.toMap().value("id").toString());
        return ids;
    };
    EXPECT_EQ(drawnIds(), QStringList({"ma-kp-1", "ma-kp-2", "ma-kp-3"}));

    // The JSON values here are copies, so each level has to be written back: the area into the
    // array, the array into the data, the data into the workspace. Of the three areas, ma-kp-2 is
    // retired and ma-kp-3 renamed, which leaves ma-kp-1 and ma-kp-3 to be drawn.
    QJsonObject data = w.data();
    QJsonArray areas = data.value("map_areas").toArray();
    for (qsizetype i = 0; i < areas.size(); ++i) {
        QJsonObject area = areas[i].toObject();
        if (area.value("id") == "ma-kp-2")
            area.insert("retired", true);
        if (area.value("id") == "ma-kp-3")
            area.insert("name", "Main line, moved");
        areas[i] = area;
    }
    data.insert("map_areas", areas);
    // The snippet is not reloaded and the canvas is not touched, so the new drawing can only come
    // from the screen reacting to the workspace.
    WorkspaceTestAccess::setData(w, data);
    ui->settle();
    EXPECT_EQ(drawnIds(), QStringList({"ma-kp-1", "ma-kp-3"}));
    EXPECT_EQ(canvas->property("areas").toList().last().toMap().value("name").toString(), "Main line, moved");
    EXPECT_TRUE(ui->findShown(QStringLiteral("area:ma-kp-1")));
    // Uses find instead of findShown, so the retired area has to be gone and not merely hidden.
    EXPECT_FALSE(ui->find(QStringLiteral("area:ma-kp-2")));
    EXPECT_EQ(ui->warningText(), "");
}

TEST_F(MapsScreens, GeographicPlanOverTiles)
{
    eachLook("plan-detail-geographic", supervisor, "SiteMapDetail {}", [&] {
        auto *detail = model<SiteMapDetailController>();
        ASSERT_TRUE(waitUntil([&] { return detail->shownMap().contains("_source_features"); }));
        // A pending count of 0 also holds before the first tile has been asked for. Requiring a
        // request as well keeps the wait from ending too early.
        ASSERT_TRUE(waitUntil([&] {
            return !requestsTo("/api/map-tiles").isEmpty() && TileCache::shared()->pendingCount() == 0;
        }));
        ui->settle();
        EXPECT_TRUE(shown("exportGeoJSON"));
        EXPECT_TRUE(shown("geoMap"));
        EXPECT_EQ(detail->caption(), "Geographic plan · WGS84");
    }, [](Workspace &w) { return planOf(w, "m-kp-1"); });
}

// By keyboard alone: Tab reaches "Mark a new work area" and "Export GeoJSON",
// each shows its focus ring, Space opens the area editor and Return exports.
TEST_F(MapsScreens, PlanActionsByKeyboard)
{
    ui = std::make_unique<ScreenHarness>(QSize(820, 1180));
    Workspace &w = signIn(supervisor);
    root = ui->loadSnippet("SiteMapDetail {}", {{"workspace", QVariant::fromValue(&w)}, {"map", planOf(w, "m-kp-1")["map"]}},
                           imports);
    ASSERT_TRUE(root) << ui->errors().toStdString();
    auto *detail = model<SiteMapDetailController>();
    ASSERT_TRUE(waitUntil([&] { return detail->shownMap().contains("_source_features"); }));
    // Items only gain active focus in an active window, so this comes before the first Tab.
    ui->view()->requestActivate();
    ui->settle();

    // Tab until the named item holds the focus; false when a whole round never reaches it.
    const auto tabTo = [&](const char *name) {
        // Starts from wherever the focus is and sends no Tab if the target already has it. An item
        // that is not shown gives false at once, and 80 steps bound the search.
        QQuickItem *target = shown(name);
        for (int step = 0; target && step < 80 && !target->hasActiveFocus(); ++step)
            QTest::keyClick(ui->view(), Qt::Key_Tab);
        return target && target->hasActiveFocus();
    };
    const auto ringShown = [](QQuickItem *button) {
        const auto *background = button->property("background").value<QQuickItem *>();
        for (const QQuickItem *child : background ? background->childItems() : QList<QQuickItem *>())
            if (child->objectName() == "focusRing")
                return child->isVisible();
        // Without this, a missing ring would look the same as a hidden one, and the later check
        // that markNewArea has lost its ring would pass for the wrong reason.
        ADD_FAILURE() << "no focus ring in the background";
        return false;
    };

    ASSERT_TRUE(tabTo("markNewArea"));
    EXPECT_TRUE(ringShown(shown("markNewArea")));
    scrollTo(shown("markNewArea"));
    ui->saveScreenshot(QStringLiteral("plan-detail-keyboard-focus"));
    QTest::keyClick(ui->view(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return shown("areaClose") != nullptr; })) << "Space opens the area editor";
    QObject *editor = root->findChild<QObject *>("areaEditor");
    ASSERT_TRUE(editor);
    QMetaObject::invokeMethod(editor, "close");
    // Waits for the editor to disappear, so the next round of Tabs starts on the page again.
    ASSERT_TRUE(waitUntil([&] { return shown("areaClose") == nullptr; }));

    ASSERT_TRUE(tabTo("exportGeoJSON"));
    EXPECT_TRUE(ringShown(shown("exportGeoJSON")));
    EXPECT_FALSE(ringShown(shown("markNewArea"))) << "one ring, on the focused action";
    QTest::keyClick(ui->view(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return detail->sharing(); })) << "Return exports the plan";
    EXPECT_EQ(ui->warningText(), "");
}

TEST_F(MapsScreens, WorkAreaEditor)
{
    // AreaEditor sits inside a plain Item whose properties receive the loaded values and pass them
    // on. Qt.callLater puts off open() until control returns to the event loop, after the page has
    // been completed. The objectName is what findChild looks for.
    const QByteArray qml = "Item {\n    id: page\n    property Workspace workspace\n    property var map\n"
                           "    property var image\n    AreaEditor {\n        id: sheet\n        objectName: \"sheet\"\n"
                           "        workspace: page.workspace\n        map: page.map\n        image: page.image\n"
                           "        Component.onCompleted: Qt.callLater(() => sheet.open())\n    }\n}";
    eachLook("area-editor", supervisor, qml, [&] {
        QObject *sheet = root->findChild<QObject *>("sheet");
        ASSERT_TRUE(sheet);
        auto *editor = sheet->property("editor").value<AreaEditorController *>();
        ASSERT_TRUE(editor);
        ASSERT_TRUE(waitUntil([&] { return editor->initialised(); }));
        ui->settle();
        EXPECT_FALSE(ui->findShownText("Restore handover draft?")) << "a draft left by an earlier look";
        // Three points make the smallest polygon, and the hint checked below must count exactly
        // these three.
        editor->setType("Polygon");
        editor->addVertex({120.0, 120.0});
        editor->addVertex({300.0, 90.0});
        editor->addVertex({260.0, 250.0});
        editor->setName("Bed E3");
        ui->settle();
        EXPECT_TRUE(shown("markingHint"));
        EXPECT_TRUE(shown("areaSave"));
        EXPECT_FALSE(shown("retireArea"));
        EXPECT_EQ(editor->markingHint(), "Tap the plan to add points. 3 marked. Saving closes an area boundary.");
    }, [](Workspace &w) {
        QVariantMap values = planOf(w, "m-kp-2");
        // The editor is given a decoded image, so the plan is fetched and decoded here before the
        // snippet loads.
        const QByteArray bytes = runTask(w.openSitePlan("m-kp-2"));
        values.insert(QStringLiteral("image"), QImage::fromData(bytes));
        return values;
    });
}

// While marking is on (as it starts for a new area) the form still scrolls by
// the wheel, a drag and Tab, so the handover fields can be reached; a press
// on the plan stays the plan's. Every notes field shows its box.
TEST_F(MapsScreens, WorkAreaEditorFormScrollsWhileMarking)
{
    // The small window is deliberate: the form must be taller than its view, or there would be
    // nothing to scroll and the notes field would be in sight from the start.
    ui = std::make_unique<ScreenHarness>(QSize(800, 600));
    Workspace &w = signIn(supervisor);
    QVariantMap values = planOf(w, "m-kp-2");
    values.insert(QStringLiteral("image"), QImage::fromData(runTask(w.openSitePlan("m-kp-2"))));
    values.insert(QStringLiteral("workspace"), QVariant::fromValue(&w));
    root = ui->loadSnippet("Item {\n    id: page\n    property Workspace workspace\n    property var map\n"
                           "    property var image\n    AreaEditor {\n        id: sheet\n        objectName: \"sheet\"\n"
                           "        workspace: page.workspace\n        map: page.map\n        image: page.image\n"
                           "        Component.onCompleted: Qt.callLater(() => sheet.open())\n    }\n}",
                           values, imports);
    ASSERT_TRUE(root) << ui->errors().toStdString();
    auto *editor = root->findChild<QObject *>("sheet")->property("editor").value<AreaEditorController *>();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(waitUntil([&] { return editor->initialised() && shown("areaSurface"); }));
    ui->settle();
    ASSERT_TRUE(editor->drawing());
    QQuickItem *form = shown("areaForm");
    ASSERT_TRUE(form);
    // Compares both rectangles in scene coordinates and asks for the whole item to lie inside the
    // form's view; a partly visible field does not count.
    const auto inSight = [&](const char *name) {
        QQuickItem *item = shown(name);
        const QRectF view = form->mapRectToScene(QRectF(QPointF(), form->size()));
        return item && view.contains(item->mapRectToScene(QRectF(QPointF(), item->size())));
    };
    // Halfway across and 20 above the form's lower edge, so that the wheel and the drag land on
    // the form and not on the plan.
    const QPoint belowThePlan = form->mapToScene(QPointF(form->width() / 2, form->height() - 20)).toPoint();

    // The wheel over the form.
    QWheelEvent wheel(belowThePlan, ui->view()->mapToGlobal(belowThePlan), {}, {0, -360}, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // An angle delta of -360 is three wheel notches of 120 each, downwards, so contentY should
    // grow from 0.
    QCoreApplication::sendEvent(ui->view(), &wheel);
    EXPECT_TRUE(waitUntil([&] { return form->property("contentY").toReal() > 0; })) << "the wheel scrolls the form";
    // Back to the top, so that the drag below has to move the form by itself and cannot pass on
    // what the wheel left.
    form->setProperty("contentY", 0);
    ui->settle();

    // A drag over the form.
    QTest::mousePress(ui->view(), Qt::LeftButton, {}, belowThePlan);
    // Ten moves of 20 take the pointer up by 200 in total, ending where the release happens.
    // Moving in steps resembles a real drag, and dragging upwards raises contentY.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(ui->view(), belowThePlan - QPoint(0, 20 * step));
    QTest::mouseRelease(ui->view(), Qt::LeftButton, {}, belowThePlan - QPoint(0, 200));
    EXPECT_TRUE(waitUntil([&] { return form->property("contentY").toReal() > 0; })) << "a drag scrolls the form";
    form->setProperty("contentY", 0);
    ui->settle();

    // Tab to the fields below the plan.
    ASSERT_FALSE(inSight("completedNotesInput"));
    // The field counts as shown even though it lies outside the form's view. It was just checked
    // to be out of sight, so the later wait proves that moving the focus scrolled the form.
    QQuickItem *notes = shown("completedNotesInput");
    ASSERT_TRUE(notes);
    ui->view()->requestActivate();
    for (int step = 0; step < 60 && !notes->hasActiveFocus(); ++step)
        QTest::keyClick(ui->view(), Qt::Key_Tab);
    ASSERT_TRUE(notes->hasActiveFocus());
    EXPECT_TRUE(waitUntil([&] { return inSight("completedNotesInput"); })) << "Tab brings the field into sight";
    // Typed as single key presses to whichever item has the focus, so the text reaches the
    // controller only if the notes field really takes the input.
    for (const char c : std::string_view("Mulched bed E3"))
        QTest::keyClick(ui->view(), c);
    EXPECT_EQ(editor->completedNotes(), "Mulched bed E3");
    // Tab moves on from the notes rather than typing a tab; Shift+Tab comes back.
    QTest::keyClick(ui->view(), Qt::Key_Tab);
    EXPECT_EQ(editor->completedNotes(), "Mulched bed E3");
    EXPECT_TRUE(shown("nextNotesInput")->hasActiveFocus());
    // Qt reports Shift+Tab as the Backtab key with the Shift modifier, so both are sent.
    QTest::keyClick(ui->view(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(notes->hasActiveFocus());
    EXPECT_EQ(editor->completedNotes(), "Mulched bed E3");
    for (const char *name : {"completedNotesInput", "nextNotesInput", "constraintsNotesInput"}) {
        QQuickItem *box = shown(name);
        ASSERT_TRUE(box) << name;
        const auto *frame = box->property("background").value<QQuickItem *>();
        ASSERT_TRUE(frame && frame->isVisible()) << name;
        // border.width is a grouped QML property, which QQmlProperty can resolve by its dotted
        // name and QObject::property cannot.
        EXPECT_GT(QQmlProperty::read(frame, "border.width").toReal(), 0) << name;
        EXPECT_GE(box->height(), 60) << name;
    }

    // A tap on the plan still marks a point.
    form->setProperty("contentY", 0);
    ui->settle();
    // Counted just before the click, because the earlier drag and key presses are not what this
    // step measures; the tap must add exactly one point.
    const int marked = editor->vertices().size();
    ui->click(shown("planCanvas"));
    EXPECT_TRUE(waitUntil([&] { return editor->vertices().size() == marked + 1; }));
    ui->settle();
    EXPECT_FALSE(ui->saveScreenshot("area-editor-small-window").isEmpty());
    EXPECT_EQ(ui->warningText(), "");
}

TEST_F(MapsScreens, PlanList)
{
    eachLook("site-maps", supervisor, "SiteMapsView { project: \"p-kings-park\" }", [&] {
        ui->settle();
        EXPECT_TRUE(shown("plan:m-kp-1"));
        EXPECT_TRUE(shown("plan:m-kp-2"));
        // This plan is not expected under p-kings-park, so it shows that the view keeps to the
        // project it was given.
        EXPECT_FALSE(shown("plan:m-sf-1"));
        EXPECT_TRUE(shown("uploadSection"));
        EXPECT_FALSE(shown("uploadPlan")) << "no file chosen yet";
    });
}

// A module group makes its record rows only while it is open, so a site of
// thousands of records opens without drawing them: closed, no row exists;
// opened, one row per site record in workspace order; closed again, none.
TEST_F(MapsScreens, SiteGroupRowsExistOnlyWhileTheGroupIsOpen)
{
    ui = std::make_unique<ScreenHarness>(QSize(820, 1180));
    Workspace &w = signIn(manager);
    // The page stands in a Flickable whose contentHeight follows its implicitHeight, so it can
    // grow as groups open. The alias is needed because loadSnippet's values go to the root, while
    // the workspace belongs to the inner page.
    root = ui->loadSnippet("Flickable { id: host; property alias workspace: page.workspace\n"
                           "    contentHeight: page.implicitHeight; ScrollBar.vertical: TarvelScrollBar {}\n"
                           "    SiteOverview { id: page; width: host.width; siteId: \"p-kings-park\" } }",
                           {{QStringLiteral("workspace"), QVariant::fromValue(&w)}}, imports);
    ASSERT_TRUE(root) << ui->errors().toStdString();
    ui->settle();
    // Looked up by type because the root is the surrounding Flickable, not the overview itself.
    auto *site = root->findChild<SiteOverviewController *>();
    ASSERT_TRUE(site);
    // The rows in the page's item tree, in drawing order.
    const auto rowNames = [&] {
        QStringList names;
        // Goes depth first through childItems, the visual tree, with each item before its
        // children. It is a std::function held by name so that the lambda can call itself.
        const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->objectName().startsWith("siteRecord:"))
                names.append(item->objectName());
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(root);
        return names;
    };
    for (const char *module : {"tasks", "diaries"}) {
        SCOPED_TRACE(module);
        // Taken from the controller and not written out, so the test follows the sample data. An
        // empty list is refused below, since the comparison of opened rows would then prove
        // nothing.
        QStringList expected;
        for (const Record &record : site->siteRecords(module))
            expected.append("siteRecord:" + recordID(record));
        ASSERT_FALSE(expected.isEmpty());
        QQuickItem *group = ui->find(QStringLiteral("group:") + module);
        ASSERT_TRUE(group);
        // On the second pass this also confirms that closing the first group left no rows behind.
        EXPECT_EQ(rowNames(), QStringList());
        group->setProperty("expanded", true);
        ui->settle();
        QStringList made = rowNames();
        EXPECT_EQ(made, expected);
        EXPECT_TRUE(ui->findShown(expected.first()));
        group->setProperty("expanded", false);
        ui->settle();
        EXPECT_EQ(rowNames(), QStringList());
    }
    EXPECT_EQ(ui->layoutFaults(), "");
    EXPECT_EQ(ui->warningText(), "");
}

TEST_F(MapsScreens, SitePage)
{
    // RecordDetail receives the overview as a Component, which takes its workspace and site id
    // from the page around it.
    const QByteArray qml = "RecordDetail {\n    id: page\n    entity: \"projects\"\n    recordId: \"p-kings-park\"\n"
                           "    siteOverview: Component {\n        SiteOverview {\n            workspace: page.workspace\n"
                           "            siteId: page.recordId\n        }\n    }\n}";
    eachLook("site-page-supervisor", supervisor, qml, [&] {
        ASSERT_TRUE(waitUntil([&] { return shown("siteOverviewPage"); }));
        // Both sections are opened before the checks so that their contents are part of the
        // screenshot and the layout check.
        shown("siteDetails")->setProperty("expanded", true);
        shown("workTotals")->setProperty("expanded", true);
        ui->settle();
        EXPECT_TRUE(shown("siteRecordVisit"));
        EXPECT_TRUE(shown("siteDirections"));
        EXPECT_FALSE(shown("siteCosts"));
        EXPECT_FALSE(shown("siteAudit"));
        EXPECT_TRUE(shown("siteMapShortcut"));
    });
    // The same page for the other role, under its own name so that drafts and screenshots do not
    // mix with the supervisor's.
    eachLook("site-page-manager", manager, qml, [&] {
        ASSERT_TRUE(waitUntil([&] { return shown("siteOverviewPage"); }));
        shown("siteCosts")->setProperty("expanded", true);
        shown("siteDetails")->setProperty("expanded", true);
        ui->settle();
        EXPECT_TRUE(shown("siteCosts"));
        EXPECT_TRUE(shown("siteAudit"));
        // Done last, because eachLook takes the screenshot after the check returns and the costs
        // section should be in the picture.
        scrollTo(shown("siteCosts"));
    });
}

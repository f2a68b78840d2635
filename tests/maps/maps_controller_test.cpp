// The maps screens' controllers against the stand-in service: the work-area
// editor's marking, save bodies and device draft, the plan upload, the plan
// detail's export, the site page's cost rules and the tile cache's threads.

#include "maps/area_editor.h"
#include "foundation/storage/pending_writes.h"
#include "maps/site_map_detail.h"
#include "maps/site_maps_view.h"
#include "maps/site_overview.h"
#include "maps/tile_cache.h"
#include "foundation/model/export_files.h"
#include "foundation/model/tarvel_error.h"
#include "workspace/workspace_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The accounts stand for the roles the tests tell apart: the supervisor marks areas and uploads
// plans but sees no costs, the manager sees costs as well, and the viewer may not upload.
const QString supervisor = QStringLiteral("supervisor@greenline.example");
const QString manager = QStringLiteral("manager@greenline.example");
const QString viewer = QStringLiteral("viewer@greenline.example");

// The "record" of every command the app posted, in order.
QList<QJsonObject> postedAreas(const QList<standin::LoggedRequest> &requests)
{
    QList<QJsonObject> records;
    for (const standin::LoggedRequest &request : requests) {
        const QJsonObject body = json::parseObject(request.body);
        // Commands for other entities are passed over, so the sizes the tests compare count area
        // commands alone.
        if (body.value("entity").toString() == "map_areas")
            records.append(body.value("record").toObject());
    }
    return records;
}

} // namespace

class MapsTest : public WorkspaceTest {
protected:
    void SetUp() override
    {
        // The base has to run first, because it provides the service that is reset below.
        WorkspaceTest::SetUp();
        // The tests save areas and plans: each starts from the sample data,
        // so the suite passes whole and in any order.
        service->resetData();
        // On Linux Qt takes its runtime location from this variable, so files put there land in a
        // folder of this test's own. encodeName turns the path into the file system's byte
        // encoding.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        vault = std::make_shared<DraftVault>(draftFolder.path());
        // The base fixture and the editors are given the same vault, so both look at one set of
        // drafts.
        drafts = vault;
    }

    // The id has to exist in the sample data, since the looked-up record is dereferenced without a
    // check.
    QJsonObject plan(Workspace &w, const char *id) { return *w.record("site_maps", QString::fromLatin1(id)); }

    // Builds an editor for an area of the plan. An empty area means a new one, and `retained`
    // carries the values of a refused change that is being corrected.
    std::unique_ptr<AreaEditorController> editor(Workspace &w, const QJsonObject &map, const QJsonObject &area = {},
                                                 const QJsonObject &retained = {})
    {
        auto controller = std::make_unique<AreaEditorController>();
        controller->setVault(vault);
        controller->setWorkspace(&w);
        controller->setMap(map);
        controller->setArea(area);
        controller->setRetained(retained);
        // Loading is run to its end before the editor is handed out, so a test can ask for the
        // restore prompt or the drawing state at once. The vault, workspace, plan and area have to
        // be set before it.
        runTask(controller->load());
        return controller;
    }

    // Both folders are deleted with the fixture. gtest makes a new fixture for each test, so
    // drafts and exports do not carry over.
    QTemporaryDir runtime;
    QTemporaryDir draftFolder;
    std::shared_ptr<DraftVault> vault;
};

TEST_F(MapsTest, NewAreaStartsDrawingAndMarksPointsByType)
{
    Workspace &w = signIn(supervisor);
    auto area = editor(w, plan(w, "m-kp-2"));
    // A new area is filled in from its surroundings: the workspace's date, the signed-in member as
    // the crew, and no linked task.
    EXPECT_EQ(area->status(), "Not started");
    EXPECT_EQ(area->workDate(), w.today());
    EXPECT_EQ(area->crew(), w.user()->name);
    EXPECT_EQ(area->taskID(), "");
    EXPECT_TRUE(area->drawing());
    EXPECT_EQ(area->title(), "Mark work area");
    // The draft key is the plan's id followed by the area's id, with "new" in its place while the
    // area has none.
    EXPECT_EQ(area->draftKey(), "m-kp-2:new");

    // The taps are (0,5), (10,5) and (20,5). Each replaces the one before, because a new area
    // starts as a Point.
    for (int i = 0; i < 3; ++i)
        area->addVertex({i * 10.0, 5.0});
    EXPECT_EQ(area->vertices(), json::parse("[[20,5]]").toArray()) << "a Point keeps the last tap";
    area->setType("Polygon");
    area->addVertex({1.0, 2.0});
    area->addVertex({3.0, 4.0});
    // Switching to a polygon keeps the marked point, so one old and two new points make three.
    EXPECT_EQ(area->vertices().size(), 3);
    // Undoing leaves two points, clearing leaves none, and the second undo shows that undoing with
    // no points left does nothing.
    area->undoLastPoint();
    area->clearNewPoints();
    area->undoLastPoint();
    EXPECT_TRUE(area->vertices().isEmpty());

    // The linked-task choices: "None", then the tasks of the plan's site only.
    const QVariantList tasks = area->taskChoices();
    // There has to be a task besides "None", otherwise the loop below would check nothing and
    // still pass.
    ASSERT_GT(tasks.size(), 1);
    EXPECT_EQ(tasks[0].toMap().value("title"), "None");
    // The first choice is skipped because "None" has no task record to dereference.
    for (const QVariant &choice : tasks.mid(1))
        EXPECT_EQ(fieldText(*w.record("tasks", choice.toMap().value("id").toString()), "project_id"), "p-kings-park");
}

TEST_F(MapsTest, TypedCoordinatesAreCheckedBeforeTheyAreMarked)
{
    Workspace &w = signIn(supervisor);
    auto geographic = editor(w, plan(w, "m-kp-1"));
    // A line keeps all its points, so accepted entries add up. A Point would stay at one and hide
    // a wrongly accepted entry.
    geographic->setType("LineString");
    // The refusals cover a leading space, letters, an infinity, an empty field, a longitude beyond
    // 180, a latitude beyond 90 and a number too large for a double. The last row shows that the
    // limits themselves, -180 and 90, are accepted.
    struct Case { const char *x, *y; bool accepted; } cases[] = {
        {"115.86", "-31.95", true}, {" 115.86", "-31.95", false}, {"abc", "1", false}, {"inf", "1", false},
        {"", "1", false}, {"180.5", "0", false}, {"0", "-91", false}, {"1e400", "0", false}, {"-180", "90", true},
    };
    int marked = 0;
    for (const Case &c : cases) {
        geographic->clearError();
        geographic->setCoordinateX(c.x);
        geographic->setCoordinateY(c.y);
        geographic->addCoordinate();
        // The expected count grows by one on an accepted row and stays on a refused one, so it
        // ends at 2.
        marked += c.accepted;
        // The count is compared after each row, so a refused entry that added a point is caught at
        // the row that caused it.
        EXPECT_EQ(geographic->vertices().size(), marked) << c.x << "," << c.y;
        EXPECT_EQ(geographic->error(), c.accepted ? "" : "Enter valid numeric coordinates.") << c.x << "," << c.y;
        EXPECT_EQ(geographic->coordinateX(), c.accepted ? "" : c.x) << "refused text stays for correction";
    }
    // The stored order is x then y, which is longitude then latitude as GeoJSON has it.
    EXPECT_EQ(geographic->vertices()[0], json::parse("[115.86,-31.95]"));
    // A tap off the earth is not marked either.
    geographic->addVertex({200.0, 10.0});
    EXPECT_EQ(geographic->vertices().size(), marked);

    // Image plans take any finite pixel position.
    auto image = editor(w, plan(w, "m-kp-2"));
    // 2000 and -5 would break the geographic limits for x, yet on an image plan they are pixels,
    // and negative ones are allowed too.
    image->setCoordinateX("2000");
    image->setCoordinateY("-5");
    image->addCoordinate();
    EXPECT_EQ(image->vertices(), json::parse("[[2000,-5]]").toArray());
}

TEST_F(MapsTest, SavesSendTheAreaThroughTheQueue)
{
    Workspace &w = signIn(supervisor);
    const QJsonObject imagePlan = plan(w, "m-kp-2");

    // The expected geometry follows GeoJSON's nesting: one position, a list of positions, a list
    // of rings. The polygon's three taps become four positions, because the ring is closed by
    // repeating the first.
    struct Case { const char *type; QList<QVariantList> points; const char *geometry; } cases[] = {
        {"Point", {{5.0, 6.0}}, R"({"type":"Point","coordinates":[5,6]})"},
        {"LineString", {{0.0, 0.0}, {10.0, 0.0}}, R"({"type":"LineString","coordinates":[[0,0],[10,0]]})"},
        {"Polygon", {{0.0, 0.0}, {10.0, 0.0}, {10.0, 10.0}},
         R"({"type":"Polygon","coordinates":[[[0,0],[10,0],[10,10],[0,0]]]})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // The log is emptied for each type, so the single command expected below is this area's.
        service->clearRequests();
        auto area = editor(w, imagePlan);
        area->setType(c.type);
        area->setName(QStringLiteral("Bed ") + c.type);
        for (const QVariantList &point : c.points)
            area->addVertex(point);
        runTask(area->save(false));
        ASSERT_EQ(area->error(), "");
        // An empty error alone does not show that the area was handed over, so the committed flag
        // is checked as well.
        EXPECT_TRUE(area->committed());
        const QList<QJsonObject> sent = postedAreas(requestsTo("/api/offline/commands"));
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].value("geometry").toObject(), json::parse(c.geometry).toObject());
        EXPECT_EQ(sent[0].value("map_id"), "m-kp-2");
        EXPECT_EQ(sent[0].value("project_id"), "p-kings-park");
        EXPECT_TRUE(sent[0].value("task_id").isNull()) << "an empty linked task is sent as null";
        EXPECT_EQ(sent[0].value("retired"), false);
        // A new area goes out without an id. The retired one further down carries its id, which is
        // how the two kinds of command differ.
        EXPECT_FALSE(sent[0].contains("id"));
        // Members that begin with an underscore, such as the _recovery_id used in a correction,
        // are the application's own notes on a record and must stay out of the command.
        for (const QString &key : sent[0].keys())
            EXPECT_FALSE(key.startsWith('_')) << key.toStdString();
    }

    // Too few points: the minimum-points message, nothing sent.
    service->clearRequests();
    auto tooFew = editor(w, imagePlan);
    tooFew->setType("Polygon");
    tooFew->addVertex({1.0, 1.0});
    tooFew->addVertex({2.0, 2.0});
    runTask(tooFew->save(false));
    EXPECT_EQ(tooFew->error(), "Mark at least 3 points.");
    // A refused save has to release the editor, or the missing point could not be added and the
    // save repeated.
    EXPECT_FALSE(tooFew->busy());
    auto nothing = editor(w, imagePlan);
    // With drawing off and no geometry at all the message asks for a marking, not for a number of
    // further points.
    nothing->setDrawing(false);
    runTask(nothing->save(false));
    EXPECT_EQ(nothing->error(), "Mark a point, line or area on the plan.");
    // The log was emptied before the first of the two refusals, so this covers both of them.
    EXPECT_TRUE(requestsTo("/api/offline/commands").isEmpty());

    // Retiring an existing area sends it whole, unchanged geometry, its id and version.
    const QJsonObject existing = *w.record("map_areas", "ma-kp-2");
    auto retire = editor(w, imagePlan, existing);
    // An existing area opens with drawing off, so its geometry stays untouched until someone
    // chooses to mark it again.
    EXPECT_FALSE(retire->drawing());
    EXPECT_EQ(retire->draftKey(), "m-kp-2:ma-kp-2");
    runTask(retire->save(true));
    ASSERT_EQ(retire->error(), "");
    const QList<QJsonObject> retired = postedAreas(requestsTo("/api/offline/commands"));
    ASSERT_EQ(retired.size(), 1);
    EXPECT_EQ(retired[0].value("id"), "ma-kp-2");
    EXPECT_EQ(retired[0].value("retired"), true);
    EXPECT_EQ(retired[0].value("geometry"), existing.value("geometry"));
    // The command names the version the editor started from. The service compares it with its own
    // to detect a change made in between.
    EXPECT_EQ(retired[0].value("expected_updated_at"), existing.value("updated_at"));
    EXPECT_EQ(retired[0].value("crew"), "Jack Tran");
}

// An area saved without new marking sends its geometry back as it came: it
// must pass the rules that marking applies, whatever its GeoJSON type, or
// nothing is sent. Retiring sends it as it came, whatever its coordinates.
TEST_F(MapsTest, AnUntouchedAreaIsSavedOnlyWithCoordinatesMarkingAccepts)
{
    Workspace &w = signIn(supervisor);
    // m-kp-1 is geographic with limits of 180 and 90, while m-kp-2 is an image plan that takes
    // finite numbers. Refused are wrong nesting, unknown types, positions of three members, and
    // strings, booleans or null as numbers. The accepted MultiPolygon has an unclosed ring and one
    // accepted MultiLineString a line of a single point: coordinates are judged here, not the
    // completeness of the shape.
    struct Case { const char *map, *geometry; bool sent; } cases[] = {
        {"m-kp-1", R"({"type":"LineString","coordinates":[[1e308,1e308],[5,"x"]]})", false},
        {"m-kp-1", R"({"type":"LineString","coordinates":[[115.86,-31.95],[200,0]]})", false},
        {"m-kp-1", R"({"type":"Point","coordinates":["115.86","-31.95"]})", false},
        {"m-kp-1", R"({"type":"Polygon","coordinates":[[[115.86,-31.95],[115.87,-31.95,4],[115.86,-31.96]]]})", false},
        {"m-kp-1", R"({"type":"MultiPolygon","coordinates":[[[[115.86,-31.95],[115.87,-31.95],[115.86,-31.96]]]]})", true},
        {"m-kp-1", R"({"type":"LineString","coordinates":[[115.86,-31.95],[115.87,-31.96]]})", true},
        {"m-kp-2", R"({"type":"LineString","coordinates":[[1e308,1e308],[5,"x"]]})", false},
        {"m-kp-2", R"({"type":"Point","coordinates":[true,5]})", false},
        {"m-kp-2", R"({"type":"Point","coordinates":[2000,-5]})", true},
        {"m-kp-1", R"({"type":"MultiLineString","coordinates":[[[999,999],[5,"x"]]]})", false},
        {"m-kp-1", R"({"type":"MultiLineString","coordinates":[[[115.86,-31.95],[115.87,-31.96]],[[115.88,-31.95]]]})", true},
        {"m-kp-1", R"({"type":"MultiLineString","coordinates":[[115.86,-31.95],[115.87,-31.96]]})", false},
        {"m-kp-1", R"({"type":"MultiPoint","coordinates":[[115.86,-31.95],[181,0]]})", false},
        {"m-kp-1", R"({"type":"MultiPoint","coordinates":[[115.86,-31.95],[115.87,-31.96]]})", true},
        {"m-kp-1", R"({"type":"MultiPolygon","coordinates":[[[[115.86,-31.95],[115.87,null],[115.86,-31.96]]]]})", false},
        {"m-kp-1", R"({"type":"GeometryCollection","coordinates":[[115.86,-31.95]]})", false},
        {"m-kp-1", R"({"type":"Circle","coordinates":[115.86,-31.95]})", false},
        {"m-kp-2", R"({"type":"MultiLineString","coordinates":[[[2000,-5],[3,4]]]})", true},
        {"m-kp-2", R"({"type":"MultiPoint","coordinates":[[2000,-5],["3",4]]})", false},
    };
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.geometry);
        service->clearRequests();
        // A sample area is copied and given the case's plan and geometry. The workspace's own
        // record stays as it was, so the next case starts from the same one.
        QJsonObject stored = *w.record("map_areas", "ma-kp-2");
        // The area's id is part of the draft key, so an id of its own keeps a draft left by one
        // case from being offered in the next.
        stored.insert("id", QStringLiteral("ma-untouched-%1").arg(++number));
        stored.insert("map_id", c.map);
        stored.insert("geometry", json::parse(QByteArray(c.geometry)));
        auto area = editor(w, plan(w, c.map), stored);
        // With drawing on, the save would take the marked points. The case is about the other
        // path, where the stored geometry is sent back.
        ASSERT_FALSE(area->drawing());
        runTask(area->save(false));
        EXPECT_EQ(area->error(), c.sent ? "" : "Enter valid numeric coordinates.");
        const QList<QJsonObject> sent = postedAreas(requestsTo("/api/offline/commands"));
        // Asserted, because the next check reads the first command of the list.
        ASSERT_EQ(sent.size(), c.sent ? 1 : 0);
        if (c.sent)
            EXPECT_EQ(sent[0].value("geometry"), json::parse(QByteArray(c.geometry)));

        // Emptied again so that the retiring command is not counted together with the save just
        // made.
        service->clearRequests();
        auto retiring = editor(w, plan(w, c.map), stored);
        // The refusal must not block retiring, or an area with damaged coordinates could not be
        // taken off the plan.
        runTask(retiring->save(true));
        EXPECT_EQ(retiring->error(), "");
        const QList<QJsonObject> retired = postedAreas(requestsTo("/api/offline/commands"));
        ASSERT_EQ(retired.size(), 1);
        EXPECT_EQ(retired[0].value("retired"), true);
        EXPECT_EQ(retired[0].value("geometry"), json::parse(QByteArray(c.geometry)));
    }
}

TEST_F(MapsTest, AMarkingLeftWithinTheQuietPeriodIsStillStored)
{
    Workspace &w = signIn(supervisor);
    const WorkspaceUser owner = *w.user();
    // The path is worked out from the member, the company and the draft key, so the file can be
    // looked for without asking the editor.
    const QString file = vault->fileURL(owner.id, owner.company_id, "map_areas", "m-kp-2:new");
    auto area = editor(w, plan(w, "m-kp-2"));
    area->setNextNotes("Edge the north bed");
    // This is what makes the test meaningful: with no file yet, the draft found at the end must
    // have been written because of the closing.
    ASSERT_FALSE(QFile::exists(file)) << "the half second has not passed";
    // Destroying the editor ends its quiet-period timer as well, so the unsaved note has to be
    // handed over for writing at this moment.
    area.reset(); // back to the plan
    // The write goes on after the editor is gone. It is waited for here, so that the load below
    // does not run ahead of it.
    finishPendingWrites();
    const std::optional<DraftEnvelope> draft = runTask(vault->load(owner, "map_areas", "m-kp-2:new"));
    ASSERT_TRUE(draft.has_value());
    EXPECT_EQ(draft->values.value("next_notes"), QJsonValue("Edge the north bed"));
}

TEST_F(MapsTest, DraftsBelongToOneMemberCompanyAndRole)
{
    Workspace &w = signIn(supervisor);
    const QJsonObject imagePlan = plan(w, "m-kp-2");
    const WorkspaceUser owner = *w.user();
    const QString file = vault->fileURL(owner.id, owner.company_id, "map_areas", "m-kp-2:new");

    auto first = editor(w, imagePlan);
    EXPECT_TRUE(first->draftReady());
    first->setType("LineString");
    first->addVertex({1.0, 2.0});
    first->setNextNotes("Mulch next");
    // Saving is called directly instead of waiting for the quiet period to pass.
    runTask(first->saveDeviceDraft());
    ASSERT_TRUE(QFile::exists(file));
    // The draft was written once and is now removed, so a file that appears later can only come
    // from a later write.
    ASSERT_TRUE(QFile::remove(file));

    // The same member under another role, or in another company: no draft written.
    for (const WorkspaceUser &other : {WorkspaceUser{owner.id, owner.name, owner.email, "manager", owner.company_id, owner.company_name, 0},
                                       WorkspaceUser{owner.id, owner.name, owner.email, owner.role, "c-other", "Other", 0}}) {
        // The user is exchanged under the open editor, which still holds the first member's
        // typing.
        WorkspaceTestAccess::setUser(w, other);
        runTask(first->saveDeviceDraft());
        EXPECT_FALSE(QFile::exists(file)) << other.role.toStdString() << " " << other.company_id.toStdString();
    }
    WorkspaceTestAccess::setUser(w, owner);
    // The same editor writes again once its own member is back, which shows that the change of
    // user was what held it back.
    runTask(first->saveDeviceDraft());
    ASSERT_TRUE(QFile::exists(file));

    // Another role finds no draft to restore, and keeps none of its own: the
    // draft of the first role is neither written over nor removed, not by the
    // editor's autosave, nor by its save, nor by the vault itself.
    const WorkspaceUser asManager{owner.id, owner.name, owner.email, "manager", owner.company_id, owner.company_name, 0};
    WorkspaceTestAccess::setUser(w, asManager);
    auto stranger = editor(w, imagePlan);
    EXPECT_FALSE(stranger->showRestore());
    // An editor that found another role's draft does not count its own as ready, which keeps its
    // autosave from writing to the shared file name.
    EXPECT_FALSE(stranger->draftReady());
    EXPECT_EQ(stranger->error(), DraftVault::otherRoleText());
    stranger->setNextNotes("Overwritten?");
    runTask(stranger->saveDeviceDraft());
    stranger->discardDraftAndClose(); // the vault runs one task at a time: done before the load below
    // The vault is tested without the editor: the member's genuine draft is given the other role
    // and saved again, and the vault itself has to refuse it.
    DraftEnvelope forged = *runTask(vault->load(owner, "map_areas", "m-kp-2:new"));
    forged.role = asManager.role;
    EXPECT_THROW(runTask(vault->save(forged)), TarvelError);
    // Deleting under the wrong role raises no error. It leaves the file where it is.
    runTask(vault->deleteDraft(asManager, "map_areas", "m-kp-2:new"));
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(runTask(vault->load(owner, "map_areas", "m-kp-2:new"))->values.value("next_notes"), QJsonValue("Mulch next"));
    WorkspaceTestAccess::setUser(w, owner);
    auto again = editor(w, imagePlan);
    ASSERT_TRUE(again->showRestore());
    // While the prompt is up the draft is not ready, so nothing typed meanwhile can write over the
    // values being offered. Restoring them makes it ready.
    EXPECT_FALSE(again->draftReady());
    again->restoreDraft();
    EXPECT_EQ(again->nextNotes(), "Mulch next");
    EXPECT_EQ(again->type(), "LineString");
    EXPECT_EQ(again->vertices(), json::parse("[[1,2]]").toArray());
    // The ticket is stored with the draft, so a save after restoring goes out under the same one
    // as a save from the first editor would have.
    EXPECT_EQ(again->ticket("save"), first->ticket("save"));
    EXPECT_TRUE(again->draftReady());

    // Discarding on leaving removes it and writes no more.
    again->discardDraftAndClose();
    // The removal finishes some time after the call, so the file is waited for to vanish before
    // the next save is tried.
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(file); }));
    runTask(again->saveDeviceDraft());
    EXPECT_FALSE(QFile::exists(file));
}

// A work area saved online, changed offline, opened again while that change
// waits, and the change confirmed once back online: the next save stands on
// the version the member's own change made and lands, whether the editor was
// left open, its restore prompt was up or its draft was kept on the device;
// and so does the draft of a handover correction of an earlier change the
// service refused, kept while it stood on the version the confirmed change
// replaced. When someone else changed the area in between, the save is still
// refused as the conflict it is.
TEST_F(MapsTest, TheNextSaveAfterOnesOwnChangeIsConfirmedLands)
{
    // The service's wording for a save whose expected version is no longer the current one.
    const QString conflictText = QStringLiteral("This record changed on the server. Refresh and try again.");
    // Where the member's further typing is when the change is confirmed.
    enum class Held { OpenEditor, RestorePrompt, KeptDraft, CorrectionDraft };
    // One round of the loop: its trace name, the area it works on, where the typing is held, and
    // whether someone else's change comes in after the member's own.
    struct Case {
        const char *name;
        const char *area;
        Held held;
        bool changedByAnother;
    };
    // The rounds share one workspace and one service. Those that end in a conflict use ma-kp-3 and
    // ma-kp-4, or ma-kp-1 in the last row, so no area left with a refused final save is opened by
    // a later round.
    const Case cases[] = {
        {"the editor left open", "ma-kp-1", Held::OpenEditor, false},
        {"the restore prompt up", "ma-kp-1", Held::RestorePrompt, false},
        {"its draft kept", "ma-kp-1", Held::KeptDraft, false},
        {"a correction's draft", "ma-kp-1", Held::CorrectionDraft, false},
        {"changed by another, the editor left open", "ma-kp-3", Held::OpenEditor, true},
        {"changed by another, its draft kept", "ma-kp-4", Held::KeptDraft, true},
        {"changed by another, a correction's draft", "ma-kp-1", Held::CorrectionDraft, true},
    };
    const QString kingsPark = QStringLiteral("p-kings-park");
    Workspace &w = signIn(supervisor);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QLatin1String(c.area);
        // Read afresh at each call, so an editor opened later in the round gets the version the
        // workspace holds by then.
        const auto current = [&] { return *w.record("map_areas", id); };
        const QJsonObject map = *w.record("site_maps", fieldText(current(), "map_id"));
        // The area as the device holds it, from its plan on its site.
        const auto openArea = [&](const QJsonObject &retained = {}) {
            w.selectSite(kingsPark);
            return editor(w, map, current(), retained);
        };
        // The queue keeps the order of creation, so the last match is the newest change of this
        // area. Without a match an empty submission comes back.
        const auto lastChange = [&] {
            LocalSubmission last;
            for (const LocalSubmission &s : w.submissions())
                if (s.entity == "map_areas" && fieldText(s.record, "id") == id)
                    last = s;
            return last;
        };
        // A moment apart, as a person saves (the queue keeps creation order).
        const auto saveAs = [&](AreaEditorController &e, const QString &notes) {
            clock = clock.addSecs(1);
            e.setNextNotes(notes);
            runTask(e.save(false));
            EXPECT_EQ(e.error(), "");
        };
        const auto keepAndClose = [&](std::unique_ptr<AreaEditorController> &e) {
            // The spy is set up before the call, so the signal cannot be missed. The editor is
            // destroyed only after it has asked to close, which it does once the draft has been
            // kept.
            QSignalSpy closed(e.get(), &AreaEditorController::closeRequested);
            e->keepDraftAndClose();
            ASSERT_TRUE(waitUntil([&] { return closed.size() == 1; }));
            e.reset();
        };
        // A correction of a refused change on the area as the device holds
        // it, as the handover correction opens it.
        const auto openCorrection = [&](const LocalSubmission &refused) {
            // The refused change is held while it is being corrected. releaseFromCorrection
            // further down lets go of it again.
            runTask(w.holdForCorrection(refused.id));
            Record retained = refused.record;
            // The id of the refused change ties the editor to it and makes the draft key "review:"
            // plus that id, apart from the area's ordinary draft.
            retained.insert("_recovery_id", refused.id);
            // The correction stands on the area's present version. With the refused one it would
            // be turned down again for the same reason.
            retained.insert("expected_updated_at", current().value("updated_at"));
            return openArea(retained);
        };
        const QString more = QStringLiteral("Typed more, ") + c.name;
        // The editor is a temporary that lives until the end of this statement, so it is there for
        // the whole save.
        saveAs(*openArea(), QStringLiteral("Saved online, ") + c.name);
        ASSERT_EQ(lastChange().state, SubmissionState::confirmed) << lastChange().error.toStdString();
        LocalSubmission refused;
        if (c.held == Held::CorrectionDraft) {
            // Someone else's change refuses the member's next; its correction,
            // on the area as it then is, is typed in and kept as a draft.
            onServiceAtVersion("map_areas", id, QStringLiteral("2098-01-01T00:00:00.000Z"));
            // The device still holds the version from before the 2098 one, so the service refuses
            // this save.
            saveAs(*openArea(), QStringLiteral("Refused, ") + c.name);
            refused = lastChange();
            ASSERT_EQ(refused.state, SubmissionState::needsReview);
            // The newer version has to reach the device before the correction is opened, as the
            // correction takes its expected version from there.
            runTask(w.refresh(true));
            ASSERT_EQ(current().value("updated_at"), "2098-01-01T00:00:00.000Z");
            std::unique_ptr<AreaEditorController> correction = openCorrection(refused);
            EXPECT_EQ(correction->draftKey(), "review:" + refused.id);
            correction->setNextNotes(more);
            keepAndClose(correction);
            runTask(w.releaseFromCorrection(refused.id));
        }
        // Downloaded for offline work; changed offline, opened again while
        // the change waits, and typed in.
        runTask(w.downloadSite(kingsPark));
        // The service drops connections and the workspace is also told that it is offline, so the
        // change is put in the queue with no attempt succeeding in between.
        service->scriptReply("*", {.drop = true, .times = standin::ScriptedReply::always});
        WorkspaceTestAccess::setOnline(w, false);
        saveAs(*openArea(), QStringLiteral("Changed offline, ") + c.name);
        const LocalSubmission waiting = lastChange();
        // `saved` is the state of a change that waits on the device. The round needs it to be
        // unconfirmed while the editor is opened again.
        ASSERT_EQ(waiting.state, SubmissionState::saved);
        std::unique_ptr<AreaEditorController> again;
        // In a correction round the further typing already lies in the correction's draft, so no
        // second editor is opened.
        if (c.held != Held::CorrectionDraft) {
            again = openArea();
            ASSERT_FALSE(again->showRestore());
            again->setNextNotes(more);
        }
        if (c.held == Held::RestorePrompt || c.held == Held::KeptDraft) {
            keepAndClose(again);
            // The draft is filed under the plan's id and the area's id. Checking for the file
            // rules out that the later prompt comes from somewhere else.
            ASSERT_TRUE(QFile::exists(vault->fileURL(w.user()->id, w.user()->company_id, "map_areas",
                                                     fieldText(map, "id") + ":" + id)));
        }
        if (c.held == Held::RestorePrompt) {
            // Opened while the change still waits and left with its prompt unanswered, so the
            // confirmation arrives underneath it.
            again = openArea();
            ASSERT_TRUE(again->showRestore());
        }

        // The script is cleared before the workspace goes online, so the queued change meets an
        // answering service when it is flushed.
        service->clearScripts();
        WorkspaceTestAccess::setOnline(w, true);
        runTask(w.flushSubmissions());
        // `waiting` is a copy from before the flush, so the submission is looked up again by its
        // id to read its new state.
        const LocalSubmission confirmed = *std::find_if(w.submissions().begin(), w.submissions().end(),
                                                        [&](const LocalSubmission &s) { return s.id == waiting.id; });
        ASSERT_EQ(confirmed.state, SubmissionState::confirmed) << confirmed.error.toStdString();

        // The other change is made after the member's own has been confirmed and the device does
        // not hear of it. The next save therefore names a version the service no longer has.
        if (c.changedByAnother)
            onServiceAtVersion("map_areas", id, QStringLiteral("2099-01-01T00:00:00.000Z"));
        // The kept draft is opened after the confirmation: it was written against the old version,
        // while the area the device holds is the new one.
        if (c.held == Held::KeptDraft)
            again = openArea();
        if (c.held == Held::CorrectionDraft)
            again = openCorrection(refused);
        if (c.held == Held::KeptDraft || c.held == Held::CorrectionDraft) {
            ASSERT_TRUE(again->showRestore());
        }
        // An editor that stayed open has no prompt to answer and still holds what was typed.
        if (c.held != Held::OpenEditor)
            again->restoreDraft();
        EXPECT_EQ(again->nextNotes(), more);
        clock = clock.addSecs(1);
        runTask(again->save(false));
        // This holds in the conflict rounds too. The editor's part ends when the change is queued,
        // and a refusal is recorded on the submission, checked below.
        EXPECT_EQ(again->error(), "");
        const LocalSubmission last = lastChange();
        // The save has to produce a submission of its own. Finding the confirmed one again would
        // let the following checks pass without any new save.
        ASSERT_NE(last.id, waiting.id);
        if (c.changedByAnother) {
            EXPECT_EQ(last.state, SubmissionState::needsReview);
            EXPECT_EQ(last.error, conflictText);
        } else {
            EXPECT_EQ(last.state, SubmissionState::confirmed) << last.error.toStdString();
            // The notes are read from the service's own records, since a confirmed state on the
            // device does not show what was stored.
            QString onService;
            for (const QJsonValue &row : service->records("c-greenline", "map_areas"))
                if (row["id"] == id)
                    onService = fieldText(row.toObject(), "next_notes");
            EXPECT_EQ(onService, more);
        }
    }
}

TEST(SiteMapsUploadRules, ContentTypesAndBody)
{
    // The type is chosen by the ending without regard to case. Endings that are no image, here
    // .json, .geojson and .txt, are sent as GeoJSON.
    const std::pair<const char *, const char *> types[] = {
        {"PLAN.PNG", "image/png"}, {"site.JPEG", "image/jpeg"}, {"a.jpg", "image/jpeg"},
        {"site.json", "application/geo+json"}, {"site.geojson", "application/geo+json"}, {"notes.txt", "application/geo+json"},
    };
    for (const auto &[name, type] : types)
        EXPECT_EQ(SiteMapsController::contentType(name), type) << name;

    // The fields come out in the order of their names although project_id is given first, and the
    // spaces around "Beds" are kept. Quotes and line breaks are dropped from the file name, which
    // turns it into abc.png, because they would end the quoted value or the header line early.
    const QByteArray body = SiteMapsController::multipartBody(
        "Tarvel-B", {{"project_id", "p-1"}, {"name", " Beds "}}, "a\"b\r\nc.png", "image/png", QByteArray("PNG", 3));
    EXPECT_EQ(body, QByteArray("--Tarvel-B\r\nContent-Disposition: form-data; name=\"name\"\r\n\r\n Beds \r\n"
                               "--Tarvel-B\r\nContent-Disposition: form-data; name=\"project_id\"\r\n\r\np-1\r\n"
                               "--Tarvel-B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"abc.png\"\r\n"
                               "Content-Type: image/png\r\n\r\nPNG\r\n--Tarvel-B--\r\n"));
}

TEST_F(MapsTest, UploadSizeLimitAndAKeyPerChosenFile)
{
    Workspace &w = signIn(supervisor);
    SiteMapsController maps;
    maps.setWorkspace(&w);
    maps.setProject("p-swan-foreshore");
    EXPECT_TRUE(maps.uploadShown());

    QTemporaryDir folder;
    // Writes a file and returns its URL. The file is closed when the lambda returns, so its bytes
    // are on disk before importPlan reads them. Using a name again replaces the earlier content.
    const auto file = [&](const QString &name, const QByteArray &bytes) {
        QFile out(folder.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return QUrl::fromLocalFile(out.fileName());
    };
    // One byte over the limit is refused and leaves nothing pending, while exactly the limit is
    // accepted below. That file holds nothing but spaces, so choosing a plan checks its size and
    // not its content.
    maps.importPlan(file("big.geojson", QByteArray(SiteMapsController::maximumPlanBytes + 1, ' ')));
    EXPECT_EQ(maps.error(), "Choose a plan under 5 MB.");
    EXPECT_FALSE(maps.hasPending());
    maps.importPlan(file("edge.geojson", QByteArray(SiteMapsController::maximumPlanBytes, ' ')));
    EXPECT_EQ(maps.error(), "");
    EXPECT_TRUE(maps.hasPending());

    const QByteArray geojson = R"({"type":"FeatureCollection","features":[]})";
    // This choice takes the place of the pending edge.geojson, so a single plan is uploaded.
    maps.importPlan(file("beds.geojson", geojson));
    maps.setName("Beds");
    // The scripted answer serves one request: the first upload fails and the second, with no
    // script left, reaches the service.
    service->scriptReply("/api/site-maps", {.status = 503, .body = R"({"error":"Try again."})", .contentType = "application/json"});
    runTask(maps.upload());
    EXPECT_EQ(maps.error(), "Try again.");
    // After a failure the chosen file stays pending, so the upload can be repeated without
    // choosing it again.
    EXPECT_TRUE(maps.hasPending());
    runTask(maps.upload());
    EXPECT_EQ(maps.error(), "") << "a success clears the earlier error";
    EXPECT_FALSE(maps.hasPending());
    EXPECT_EQ(maps.name(), "");

    const QList<standin::LoggedRequest> posts = requestsTo("/api/site-maps");
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[0].header("Idempotency-Key"), posts[1].header("Idempotency-Key")) << "an unchanged retry keeps its key";
    EXPECT_NE(posts[0].header("Content-Type"), posts[1].header("Content-Type")) << "each attempt has its own boundary";
    const auto plansNamed = [&](const QString &name) {
        int count = 0;
        for (const Record &plan : w.records("site_maps", false))
            count += fieldText(plan, "name") == name && fieldText(plan, "project_id") == "p-swan-foreshore";
        return count;
    };
    // One plan after two attempts: the refused one left nothing behind.
    EXPECT_EQ(plansNamed("Beds"), 1);

    // The same plan uploaded again after a success is a second plan, not a
    // replay of the first answer.
    maps.importPlan(file("beds.geojson", geojson));
    maps.setName("Beds");
    runTask(maps.upload());
    EXPECT_EQ(maps.error(), "");
    EXPECT_EQ(plansNamed("Beds"), 2);
    ASSERT_EQ(requestsTo("/api/site-maps").size(), 3);
    // The key is not carried over from the successful upload. With the old one the service could
    // answer with the first plan instead of storing a second.
    EXPECT_NE(requestsTo("/api/site-maps")[2].header("Idempotency-Key"), posts[1].header("Idempotency-Key"));

    // Every file choice takes a new key, the same content chosen again too; a
    // retry without a new choice keeps it.
    service->clearRequests();
    // Makes one upload attempt and returns the key it went out with. The scripted failure keeps
    // the plan pending, which lets the next call retry it without choosing a file.
    const auto keyOf = [&](const QString &name, const QByteArray &bytes, bool choose) {
        if (choose)
            maps.importPlan(file("plan.geojson", bytes));
        maps.setName(name);
        service->scriptReply("/api/site-maps", {.status = 500, .body = R"({"error":"No."})", .contentType = "application/json"});
        runTask(maps.upload());
        return requestsTo("/api/site-maps").last().header("Idempotency-Key");
    };
    const QByteArray a = keyOf("Lawn", geojson, true);
    EXPECT_EQ(keyOf("Lawn", geojson, false), a);
    const QByteArray b = keyOf("Lawn", geojson, true);
    EXPECT_NE(b, a);
    // The name is part of what is sent, so a changed name takes a new key even though the file is
    // the same.
    EXPECT_NE(keyOf("Lawn 2", geojson, false), b);
    EXPECT_NE(keyOf("Lawn", R"({"features":[1]})", true), b);
}

TEST_F(MapsTest, ViewersCannotUploadAndTheServiceAgrees)
{
    Workspace &w = signIn(viewer);
    SiteMapsController maps;
    maps.setWorkspace(&w);
    maps.setProject("p-kings-park");
    EXPECT_FALSE(maps.uploadShown());
    EXPECT_EQ(maps.emptyText(), "No site plan uploaded. Ask your supervisor to add one.");

    // The service refuses the role even when asked directly.
    const QByteArray body = SiteMapsController::multipartBody("Tarvel-X", {{"name", "A"}, {"project_id", "p-kings-park"}},
                                                              "a.geojson", "application/geo+json", "{}");
    // The request is put together by hand to get past the controller, which does not offer the
    // upload to this role. The boundary has to be the one given to multipartBody, or the service
    // could not split the body.
    RequestHeaders headers;
    headers.contentType = "multipart/form-data; boundary=Tarvel-X";
    headers.companyID = w.user()->company_id;
    headers.idempotencyKey = "k-1";
    // The refusal has to be about the role, so its text is compared. A malformed request would
    // fail as well, but with another message.
    EXPECT_EQ(errorOf(w.client()->send("/api/site-maps", "POST", body, headers)), "Your role cannot upload site plans.");
}

TEST_F(MapsTest, PlanDetailListsLiveAreasAndExportsThroughTheEncoder)
{
    Workspace &w = signIn(supervisor);
    SiteMapDetailController detail;
    detail.setWorkspace(&w);
    detail.setMap(plan(w, "m-kp-2"));
    // The picture is loaded after setMap returns, so it is waited for. The detail's own error is
    // printed if it does not come.
    ASSERT_TRUE(waitUntil([&] { return detail.imageValue().isValid(); })) << detail.error().toStdString();
    EXPECT_EQ(detail.areaRows()->count(), 3);
    EXPECT_EQ(detail.handovers()->count(), 2);
    // An area without a crew keeps the separator after its date; a handover
    // heading is its actor and time.
    for (const QVariantMap &row : detail.areaRows()->rows())
        EXPECT_EQ(row.value("when").toString().endsWith(" · "), row.value("title") == "Main line") << row.value("title").toString().toStdString();
    EXPECT_TRUE(detail.handovers()->rows().first().value("heading").toString().startsWith("Jack Tran · "));
    EXPECT_EQ(detail.caption(), "Image plan · pixel coordinates");
    // An image plan has pixel positions and no geographic source, so no GeoJSON export is offered.
    EXPECT_FALSE(detail.exportable());

    SiteMapDetailController odd;
    odd.setWorkspace(&w);
    // This plan exists nowhere on the service, and its id holds a space and an ampersand to test
    // the encoding. Loading fails first, and that error is waited for so that it does not mix with
    // the export's.
    odd.setMap(QJsonObject{{"id", "a b&c"}, {"source_type", "geojson"}});
    ASSERT_TRUE(waitUntil([&] { return !odd.error().isEmpty(); }));
    runTask(odd.exportGeoJSON());
    // The space becomes %20 and the ampersand %26. Unencoded, the ampersand would end the id and
    // start another parameter.
    EXPECT_EQ(requestsTo("/api/site-maps").last().target, "/api/site-maps?id=a%20b%26c&export=geojson");
    EXPECT_EQ(odd.error(), "This site plan no longer exists.");

    SiteMapDetailController geographic;
    geographic.setWorkspace(&w);
    geographic.setMap(plan(w, "m-kp-1"));
    // The source features are not in the workspace's record of the plan. They come with the
    // detail's own request.
    ASSERT_TRUE(waitUntil([&] { return geographic.shownMap().contains("_source_features"); }));
    EXPECT_EQ(geographic.shownMap().value("_source_features").toArray().size(), 3);
    EXPECT_TRUE(geographic.exportable());
    runTask(geographic.exportGeoJSON());
    const QString exported = geographic.shareURL().toLocalFile();
    ASSERT_TRUE(QFile::exists(exported));
    // The exported file is kept for sharing and is deleted when the controller is told that it is
    // no longer needed.
    geographic.removeExport();
    EXPECT_FALSE(QFile::exists(exported));
}

TEST_F(MapsTest, CostsShowOnlyForAdministratorsAndManagers)
{
    const char *costLabels[] = {"Actual cost · AUD", "Labour cost · AUD", "Material cost · AUD", "Remaining budget · AUD"};
    for (const auto &[email, privileged] : {std::pair{supervisor, false}, std::pair{manager, true}}) {
        SCOPED_TRACE(email.toStdString());
        // The earlier account's workspace is let go before the next one signs in. The site
        // controller, which points to it, is gone by then because it lives inside the loop's body.
        workspace.reset();
        Workspace &w = signIn(email);
        SiteOverviewController site;
        site.setWorkspace(&w);
        site.setSiteId("p-kings-park");
        EXPECT_EQ(site.costsShown(), privileged);
        QStringList detailTitles;
        for (const QVariantMap &row : site.details()->rows())
            detailTitles.append(row.value("title").toString());
        QStringList costTitles;
        for (const QVariantMap &row : site.costs()->rows())
            costTitles.append(row.value("title").toString());
        for (const char *label : costLabels) {
            // One check serves both roles: a cost label has to be listed for the manager and has
            // to be missing for the supervisor.
            EXPECT_EQ(costTitles.contains(label), privileged) << label;
            if (!privileged) {
                // Missing from the cost list is not enough for the supervisor, as the figure could
                // still turn up among the ordinary details.
                EXPECT_FALSE(detailTitles.contains(label)) << label;
            }
        }
        // A wider net than the four labels: for the supervisor, a detail whose title contains
        // "cost" in any spelling of case fails.
        for (const QString &title : detailTitles)
            EXPECT_FALSE(title.contains("cost", Qt::CaseInsensitive) && !privileged) << title.toStdString();
        // For the manager this asks for at least one audit row. For the supervisor it holds
        // whatever the count is.
        EXPECT_EQ(site.audit()->count() > 0 || !privileged, true);
        EXPECT_EQ(site.completion(), "62%");
    }
}

// A site's completion is its progress cut to a whole percentage; a progress
// that is not a finite number shows "—", never "0%".
TEST_F(MapsTest, CompletionOfAProgressThatIsNoNumberIsNotZero)
{
    Workspace &w = signIn(manager);
    // The data as served is kept aside, so each case changes a fresh copy and not the result of
    // the case before.
    const QJsonObject served = w.data();
    // 45.7 shows as 45%, cut and not rounded to 46. A number written as text is read as a number,
    // and a missing progress counts as zero. 1e300 is finite yet shows the dash too, like the text
    // 1e999, which overflows a double.
    const struct {
        const char *progress; // nullptr: no member
        const char *shown;
    } cases[] = {{"62", "62%"}, {"45.7", "45%"}, {"\"80\"", "80%"}, {nullptr, "0%"},
                 {"1e300", "—"}, {"\"1e999\"", "—"}, {"\"half\"", "—"}, {"{}", "—"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.progress ? c.progress : "missing");
        QJsonObject data = served;
        QJsonArray projects = data.value("projects").toArray();
        for (qsizetype i = 0; i < projects.size(); ++i) {
            QJsonObject project = projects[i].toObject();
            if (project.value("id").toString() != "p-kings-park")
                continue;
            // Removed first, so that the row without a value leaves the project with no progress
            // member at all.
            project.remove("progress");
            if (c.progress)
                project.insert("progress", json::parse(QByteArray(c.progress)));
            // toObject() returned a copy, so the changed project has to be written back, and the
            // array into the data below.
            projects[i] = project;
        }
        data.insert("projects", projects);
        WorkspaceTestAccess::setData(w, data);
        SiteOverviewController site;
        site.setWorkspace(&w);
        site.setSiteId("p-kings-park");
        EXPECT_EQ(site.completion(), QString::fromUtf8(c.shown));
    }
}

// Every module group lists the site's records in workspace order, each row
// holding the record as stored (what its row label reads); a sync that changes
// one task changes just that task's row, also among the due tasks.
TEST_F(MapsTest, SiteGroupsHoldTheSitesRecordsAndFollowOneChangedRecord)
{
    Workspace &w = signIn(manager);
    SiteOverviewController site;
    site.setWorkspace(&w);
    site.setSiteId("p-kings-park");
    // Without groups the loop below would check nothing, and the later first() needs one to exist.
    ASSERT_FALSE(site.workGroups().isEmpty());
    // Splits a model into its row ids and its records, so that order and content can be compared
    // separately.
    const auto rowsOf = [](RowModel *model) {
        QStringList ids;
        QList<QJsonObject> records;
        for (const QVariantMap &row : model->rows()) {
            ids.append(row.value("rowId").toString());
            records.append(row.value("record").toJsonObject());
        }
        return std::pair{ids, records};
    };
    for (QObject *object : site.workGroups() + site.resourceGroups()) {
        // The lists hold plain QObject pointers. The cast relies on both group lists being made of
        // SiteModuleGroup objects.
        auto *group = static_cast<SiteModuleGroup *>(object);
        SCOPED_TRACE(group->module.toStdString());
        // The expected rows come from the controller's own list of the site's records, so the test
        // depends on no fixed sample ids.
        const QList<Record> expected = site.siteRecords(group->module);
        const auto [ids, records] = rowsOf(group->records());
        QStringList expectedIds;
        for (const Record &record : expected)
            expectedIds.append(recordID(record));
        EXPECT_EQ(ids, expectedIds);
        EXPECT_EQ(records, expected);
        EXPECT_EQ(group->heading(), group->label + " · " + QString::number(expected.size()));
    }
    const QList<Record> due = site.dueTaskRecords();
    ASSERT_FALSE(due.isEmpty());
    EXPECT_EQ(site.dueHeading(), "Due work · " + QString::number(due.size()));
    // The model shows the first five due tasks at most, while the heading counts the whole list.
    EXPECT_EQ(rowsOf(site.dueTasks()).second, due.mid(0, 5));

    // The first due task gets a new name in a sync.
    auto *tasks = static_cast<SiteModuleGroup *>(site.workGroups().first());
    ASSERT_EQ(tasks->module, "tasks");
    // The first due task is chosen because it appears in both models. Its name has no part in the
    // order by due date, so it stays at row 0 after the change.
    const QString changedId = recordID(due.first());
    QJsonObject data = w.data();
    QJsonArray all = data.value("tasks").toArray();
    for (qsizetype i = 0; i < all.size(); ++i) {
        QJsonObject task = all[i].toObject();
        if (recordID(task) == changedId) {
            task.insert("name", "Renamed in a sync");
            all[i] = task;
        }
    }
    data.insert("tasks", all);
    // The spies are attached before the data is replaced, so the signals sent during setData are
    // counted.
    QSignalSpy groupChanges(tasks->records(), &QAbstractItemModel::dataChanged);
    QSignalSpy groupResets(tasks->records(), &QAbstractItemModel::modelReset);
    QSignalSpy dueChanges(site.dueTasks(), &QAbstractItemModel::dataChanged);
    WorkspaceTestAccess::setData(w, data);
    // A single dataChanged and no reset: the model compared old and new rows instead of
    // rebuilding, which would cost a list its position.
    ASSERT_EQ(groupChanges.size(), 1);
    EXPECT_EQ(groupResets.size(), 0);
    // The first argument of dataChanged is the index of the first changed row, which leads back to
    // the task's id.
    const int row = groupChanges.first().first().value<QModelIndex>().row();
    EXPECT_EQ(tasks->records()->value(row, "rowId").toString(), changedId);
    EXPECT_EQ(tasks->records()->value(row, "record").toJsonObject().value("name").toString(), "Renamed in a sync");
    ASSERT_EQ(dueChanges.size(), 1);
    EXPECT_EQ(site.dueTasks()->value(0, "record").toJsonObject().value("name").toString(), "Renamed in a sync");
}

TEST(SiteOverviewRules, OrdersAndDirections)
{
    // Plans 1 and 2 have the same date and are given with 1 first, so 2 coming out ahead shows
    // that the ordering itself breaks the tie by the higher id. The latest date leads, and the
    // plan without a date comes last.
    QList<Record> plans{json::parseObject(R"({"id":"1","updated_at":"2024-01-01"})"),
                        json::parseObject(R"({"id":"3"})"),
                        json::parseObject(R"({"id":"2","updated_at":"2024-01-01"})"),
                        json::parseObject(R"({"id":"4","updated_at":"2024-02-01"})")};
    std::stable_sort(plans.begin(), plans.end(), planOrder);
    QStringList ids;
    for (const Record &plan : plans)
        ids.append(recordID(plan));
    EXPECT_EQ(ids, (QStringList{"4", "2", "1", "3"}));

    // The earliest date comes first, and a task without a date goes before the dated ones. b and d
    // share a date and keep the order in which they were given.
    QList<Record> tasks{json::parseObject(R"({"id":"a","due_date":"2024-06-01"})"),
                        json::parseObject(R"({"id":"b","due_date":"2024-05-01"})"),
                        json::parseObject(R"({"id":"c"})"), json::parseObject(R"({"id":"d","due_date":"2024-05-01"})")};
    std::stable_sort(tasks.begin(), tasks.end(), dueDateOrder);
    ids.clear();
    for (const Record &task : tasks)
        ids.append(recordID(task));
    EXPECT_EQ(ids, (QStringList{"c", "b", "d", "a"}));

    // Only the host of the configured address is used: its path, query and fragment are replaced.
    // Commas and the ampersand are encoded, so the site's address stays a single parameter.
    EXPECT_EQ(directionsURL("Fraser Ave, Kings Park & co", "https://maps.example.com/route?x=1#y").toString(QUrl::FullyEncoded),
              "https://maps.example.com/?daddr=Fraser%20Ave%2C%20Kings%20Park%20%26%20co");
    // An empty site address, or a configured address that is not https, gives an empty URL.
    EXPECT_TRUE(directionsURL("", "https://maps.example.com").isEmpty());
    EXPECT_TRUE(directionsURL("Perth", "http://maps.example.com").isEmpty());
}

// The map view paints on the scene graph's thread and asks the tile cache
// there: the requests still go out from the cache's own thread (a child made
// for its network session on another thread fails the test), each tile once,
// and the tiles arrive.
TEST_F(MapsTest, TilesAskedForOnThePaintingThreadAreFetchedOnTheCachesThread)
{
    const QString address = service->origin() + "/api/map-tiles?z={z}&x={x}&y={y}";
    TileCache *cache = TileCache::shared();
    // The cache is shared by the whole process. It is emptied here so that earlier tiles do not
    // spare a request, and at the end so that these do not reach another test.
    cache->clear();
    // Asks for the four columns of one row at zoom level 2.
    const auto askAll = [&] {
        for (int x = 0; x < 4; ++x)
            cache->tile(address, 2, x, 1);
    };
    std::thread painter([&] {
        askAll();
        askAll(); // asked again while pending: no second request
    });
    // The thread uses this test's locals by reference, so it is joined before anything else. The
    // count below is then taken after all eight asks.
    painter.join();
    // Eight asks leave four tiles pending, because the second round found its tiles already on
    // their way.
    EXPECT_EQ(cache->pendingCount(), 4);
    ASSERT_TRUE(waitUntil([&] { return cache->pendingCount() == 0; }));
    // The tiles are read on a thread other than the test's as well, as the painting thread would
    // do, and this time a picture has to be there.
    std::thread again([&] {
        for (int x = 0; x < 4; ++x)
            EXPECT_FALSE(cache->tile(address, 2, x, 1).isNull()) << x;
    });
    again.join();
    // Twelve asks in all, and still one request per tile: the last round was served from the
    // cache.
    EXPECT_EQ(requestsTo("/api/map-tiles").size(), 4);
    cache->clear();
}

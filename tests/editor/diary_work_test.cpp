// Work activities and inspection items: the activity row as it is sent, the
// Task menu and units, the allocation warning, the rows the stages draw, and
// the saves that carry them to the stand-in service.

#include "editor/diary_activities.h"
#include "editor/diary_safety_stage.h"
#include "editor/diary_work.h"
#include "editor/inspection_items.h"
#include "editor/editor_rules.h"
#include "editor_fixture.h"
#include "foundation/model/tarvel_error.h"
#include "registers/diary_safety_review.h"
#include "ui/row_model.h"

#include <QJsonArray>
#include <cmath>

using fixture::object;
using fixture::user;
using Access = WorkspaceTestAccess;

namespace {

// One sentence covers every refusal, whichever field is wrong, and names neither row nor field.
// The normaliser throws it as the description of a TarvelError, and a stopped save shows the same
// text in the editor's error().
const QString activityMessage =
    QStringLiteral("Each work activity needs a task and labour hours. Any quantity entered must be zero or greater.");

// Reads a JSON array into records. An element that is not an object becomes an empty record,
// because toObject() returns an empty object for it, so a mistyped row does not fail here.
QList<Record> rows(const char *text)
{
    QList<Record> result;
    for (const QJsonValue &row : json::parse(text).toArray())
        result.append(row.toObject());
    return result;
}

// Flattens each choice to "id=title", so one list comparison covers the ids, the titles and their
// order. The entry for no choice has an empty id and reads "=Choose task".
QStringList titles(const QVariantList &choices)
{
    QStringList result;
    for (const QVariant &choice : choices)
        result.append(choice.toMap().value("id").toString() + "=" + choice.toMap().value("title").toString());
    return result;
}

// Reads one role from every row, top to bottom. Booleans come out as "true" or "false", which is
// why the "exists" role is compared with text.
QStringList column(const RowModel &model, const QString &role)
{
    QStringList result;
    for (int i = 0; i < model.count(); ++i)
        result.append(model.value(i, role).toString());
    return result;
}

} // namespace

// Runs each row through normalisedActivityRow(), which either returns a record of exactly task_id,
// quantity, hours and notes or throws. Numbers may be held as JSON numbers or as typed text and
// leave as numbers: "+1.5e1" becomes 15 and ".5" becomes 0.5.
TEST(DiaryWork, ActivityRowsAreSentInTheirOwnFormOrRefusedWithOneSentence)
{
    struct Case {
        const char *name;
        const char *row;
        const char *sent; // nullptr: refused
    };
    // The two numbers follow different rules when blank: an empty or missing quantity counts 0,
    // while empty, missing or null hours refuse the row. Spaces and line breaks alone are a blank
    // quantity, yet a space beside a digit, as in "2 ", is refused. Hours have an upper limit as
    // well: 1000.5 is refused although it is an ordinary number.
    const Case cases[] = {
        {"a blank quantity counts 0 and zero hours are taken", R"({"task_id":"t-1","quantity":"","hours":0,"notes":"Beds"})",
         R"({"task_id":"t-1","quantity":0,"hours":0,"notes":"Beds"})"},
        {"a quantity of spaces and line breaks counts 0", R"({"task_id":"t-1","quantity":" \n\r ","hours":"2.5"})",
         R"({"task_id":"t-1","quantity":0,"hours":2.5,"notes":""})"},
        {"sign, fraction and exponent read", R"({"task_id":"t-1","quantity":"+1.5e1","hours":".5","notes":""})",
         R"({"task_id":"t-1","quantity":15,"hours":0.5,"notes":""})"},
        {"stored keys other than the four are not carried",
         R"({"id":"a-2","diary_id":"d-3","task_id":"act-mulching","quantity":6,"hours":5.5,"notes":""})",
         R"({"task_id":"act-mulching","quantity":6,"hours":5.5,"notes":""})"},
        {"null notes stay null", R"({"task_id":"t-1","hours":1,"notes":null})", R"({"task_id":"t-1","quantity":0,"hours":1,"notes":null})"},
        {"a task id held as a number is kept as held", R"({"task_id":7,"hours":"1"})", R"({"task_id":7,"quantity":0,"hours":1,"notes":""})"},
        {"minus zero is zero", R"({"task_id":"t-1","quantity":"-0","hours":"-0.0"})", R"({"task_id":"t-1","quantity":0,"hours":0,"notes":""})"},
        {"no task chosen", R"({"task_id":"","quantity":1,"hours":1})", nullptr},
        {"no task key", R"({"quantity":1,"hours":1})", nullptr},
        {"a quantity with a trailing space", R"({"task_id":"t-1","quantity":"2 ","hours":1})", nullptr},
        {"a quantity with a leading space", R"({"task_id":"t-1","quantity":" 2","hours":1})", nullptr},
        {"a tab is no quantity", R"({"task_id":"t-1","quantity":"\t","hours":1})", nullptr},
        {"blank hours", R"({"task_id":"t-1","quantity":1,"hours":""})", nullptr},
        {"hours of spaces", R"({"task_id":"t-1","hours":"  "})", nullptr},
        {"missing hours", R"({"task_id":"t-1","quantity":1})", nullptr},
        {"null hours", R"({"task_id":"t-1","hours":null})", nullptr},
        {"negative quantity", R"({"task_id":"t-1","quantity":-1,"hours":1})", nullptr},
        {"negative hours", R"({"task_id":"t-1","hours":"-0.5"})", nullptr},
        {"hours beyond a double", R"({"task_id":"t-1","hours":"1e999"})", nullptr},
        {"negative hours beyond a double", R"({"task_id":"t-1","hours":"-1e999"})", nullptr},
        {"infinite hours", R"({"task_id":"t-1","hours":"inf"})", nullptr},
        {"hours of 1e308", R"({"task_id":"t-1","hours":1e308})", nullptr},
        {"more hours than any visit holds", R"({"task_id":"t-1","hours":"1000.5"})", nullptr},
        {"a quantity beyond a double", R"({"task_id":"t-1","quantity":"1e999","hours":1})", nullptr},
        {"a quantity that is no number", R"({"task_id":"t-1","quantity":"nan","hours":1})", nullptr},
        {"a decimal comma", R"({"task_id":"t-1","hours":"1,5"})", nullptr},
        {"hours with a unit", R"({"task_id":"t-1","hours":"2h"})", nullptr},
        {"hours as a boolean", R"({"task_id":"t-1","hours":true})", nullptr},
    };
    for (const Case &c : cases) {
        const Record row = object(c.row);
        if (c.sent) {
            // An unexpected refusal is caught here so that it is reported under the name of its
            // case and the remaining cases still run.
            try {
                const Record sent = editor::normalisedActivityRow(row);
                EXPECT_EQ(sent, object(c.sent)) << c.name;
                // The comparison above cannot see a negative zero, since -0.0 equals 0.0. The sign
                // bit is the only difference, and "-0" must leave without it.
                EXPECT_FALSE(std::signbit(sent.value("quantity").toDouble())) << c.name;
                EXPECT_FALSE(std::signbit(sent.value("hours").toDouble())) << c.name;
            } catch (const TarvelError &error) {
                ADD_FAILURE() << c.name << ": " << error.errorDescription().toStdString();
            }
            continue;
        }
        try {
            editor::normalisedActivityRow(row);
            // Reached only when the call returns, which for a refused row is the failure.
            ADD_FAILURE() << c.name << " was taken";
        } catch (const TarvelError &error) {
            EXPECT_EQ(error.errorDescription(), activityMessage) << c.name;
        }
    }
}

// Checks the plain functions behind the work stage without opening an editor: the Task menu, the
// name and unit of an activity, and the comparison of allocated hours with attendance.
TEST(DiaryWork, TaskMenuUnitsAndAllocationWarning)
{
    // t2 belongs to another project and must be left out of the menu for p1. t3 has no unit, so
    // its title stands without the separator. The queued task with a local id is listed like the
    // others.
    const QList<Record> tasks = rows(R"([{"id":"t1","name":"Edge beds","project_id":"p1","unit":"lin m"},
                                         {"id":"t2","name":"Elsewhere","project_id":"p2","unit":"m"},
                                         {"id":"t3","name":"Rake","project_id":"p1"},
                                         {"id":"local:s1","name":"Queued task","project_id":"p1","unit":"bag"}])");
    // act-mulching is there twice on purpose: the menu lists both entries, while a lookup by id
    // takes the first, so its unit is m³ and not bag.
    const QList<Record> catalogue = rows(R"([{"id":"act-mulching","name":"Mulching","unit":"m³"},
                                             {"id":"act-green","name":"Green waste"},
                                             {"id":"act-mulching","name":"Mulching again","unit":"bag"}])");
    // Unsorted: the site's tasks in their order, then the whole catalogue.
    EXPECT_EQ(titles(editor::taskChoices(tasks, catalogue, "p1")),
              QStringList({"=Choose task", "t1=Edge beds · lin m", "t3=Rake", "local:s1=Queued task · bag",
                           "act-mulching=Mulching", "act-green=Green waste", "act-mulching=Mulching again"}));
    EXPECT_EQ(titles(editor::taskChoices({}, {}, "p1")), QStringList({"=Choose task"}));

    // What an activity names: the work stage's unit and the review's line read the same.
    struct Unit {
        const char *name;
        // The project task the id belongs to, already looked up by the caller. With nullopt the
        // name and unit come from the catalogue.
        std::optional<Record> task;
        QList<Record> catalogue;
        const char *taskID;
        const char *title;
        // An empty unit and "units" mean different things: a known task or catalogue entry without
        // a unit gives "", while an id found nowhere, or no id, gives "units".
        const char *unit;
        const char *quantityLabel; // the label beside the quantity: no empty unit between separators
    };
    const Unit units[] = {
        {"a task's unit", tasks[0], catalogue, "t1", "Edge beds", "lin m", "Installed quantity · lin m · optional"},
        {"a task without unit", tasks[2], catalogue, "t3", "Rake", "", "Installed quantity · optional"},
        {"the first catalogue entry of the id", std::nullopt, catalogue, "act-mulching", "Mulching", "m³",
         "Installed quantity · m³ · optional"},
        {"a catalogue entry without unit", std::nullopt, catalogue, "act-green", "Green waste", "", "Installed quantity · optional"},
        {"an id of neither", std::nullopt, catalogue, "t9", "Unavailable", "units", "Installed quantity · units · optional"},
        {"no task chosen", std::nullopt, catalogue, "", "—", "units", "Installed quantity · units · optional"},
        {"an empty catalogue", std::nullopt, {}, "act-mulching", "Unavailable", "units", "Installed quantity · units · optional"},
    };
    for (const Unit &u : units) {
        const editor::ActivityName named = editor::activityName(u.task, u.catalogue, u.taskID);
        EXPECT_EQ(named.title, QString::fromUtf8(u.title)) << u.name;
        EXPECT_EQ(named.unit, QString::fromUtf8(u.unit)) << u.name;
        // The unit can be asked for alone or together with the title, and both ways must agree.
        EXPECT_EQ(editor::activityUnit(u.task, u.catalogue, u.taskID), named.unit) << u.name;
        // An empty unit drops out together with its separator, so t3 reads "Installed quantity ·
        // optional".
        EXPECT_EQ(editor::quantityLabel(named.unit), QString::fromUtf8(u.quantityLabel)) << u.name;
    }

    // Against a crew of 8 h (07:00 to 15:30, 30 minutes' break).
    const double attendance = editor::attendanceHours(rows(R"([{"start_time":"07:00","finish_time":"15:30","break_minutes":30}])"));
    struct Allocation {
        const char *activities;
        bool warned;
    };
    // The warning starts above attendance plus 0.01. 5 + 3.005 = 8.005 stays within 8.01, while 5
    // + 3.02 = 8.02 is over it. Hours the normaliser would refuse count 0, which also keeps two
    // rows of 1e308 from adding up to infinity.
    const Allocation allocations[] = {
        {R"([{"hours":5},{"hours":3.005}])", false}, // within 8 + 0.01
        {R"([{"hours":5},{"hours":"3.02"}])", true},
        {R"([{"hours":8}])", false},
        {R"([{"hours":8.5}])", true},
        {R"([{"hours":"1e999"}])", false}, // unreadable hours count 0
        // A negative row is refused by the normaliser and so counts nothing:
        // it cannot hide an over-allocation.
        {R"([{"hours":10},{"hours":-3}])", true},
        {R"([{"hours":1e308},{"hours":1e308}])", false},
    };
    for (const Allocation &a : allocations)
        EXPECT_EQ(editor::overAllocated(editor::allocatedHours(rows(a.activities)), attendance), a.warned) << a.activities;
    // With no attendance the limit is just the tolerance, and 0.02 is above 0.01.
    EXPECT_TRUE(editor::overAllocated(0.02, 0)) << "any work against no crew";
}

namespace {

// The smallest company that reaches the special cases. Activity a3 names t9, which is neither a
// task nor a catalogue entry and so gets the fallback unit, and it has no quantity or notes. Item
// i2 holds a result that is not one of the offered choices. Task t2 belongs to a project that is
// not listed.
const char *companyData = R"({
    "today": "2025-03-05",
    "projects": [{"id": "p1", "name": "Kings Park", "supervisor": "Sienna Cole"}],
    "tasks": [{"id": "t1", "name": "Edge beds", "project_id": "p1", "unit": "lin m"},
              {"id": "t2", "name": "Elsewhere", "project_id": "p2"}],
    "activity_catalogue": [{"id": "act-mulching", "name": "Mulching", "unit": "m³"}],
    "timesheets": [{"id": "ts1", "diary_id": "d1", "employee_id": "e1", "start_time": "07:00", "finish_time": "15:30", "break_minutes": 30}],
    "activities": [{"id": "a1", "diary_id": "d1", "task_id": "t1", "quantity": 40, "hours": 4, "notes": "West side"},
                   {"id": "a2", "diary_id": "d1", "task_id": "act-mulching", "quantity": 3, "hours": 2, "notes": ""},
                   {"id": "a3", "diary_id": "d1", "task_id": "t9", "hours": 1}],
    "inspection_items": [{"id": "i1", "inspection_id": "in1", "label": "Gates", "result": "Pass", "comments": ""},
                         {"id": "i2", "inspection_id": "in1", "label": "Fences", "result": "Leaning", "comments": "Post 4"}]
})";

// Runs the editor over companyData, set straight into the workspace, so these tests exercise the
// rows and the stage objects without signing in or sending a save.
class DiaryWorkEditor : public EditorTest {
protected:
    // Sets the user and the data through the test access instead of a sign-in. Call it before
    // open(), so that the records an editor looks up are already there.
    Workspace &ready()
    {
        Workspace &w = create();
        Access::setUser(w, user("manager"));
        Access::setData(w, object(companyData));
        return w;
    }
};

} // namespace

// Follows the row model through a whole life: the placeholder, the first change, a second
// activity, the warning going on and off, and removal back to the placeholder. The model is held
// by reference and read again after each change, so it must update in place.
TEST_F(DiaryWorkEditor, WorkStageRowsFollowTheActivities)
{
    Workspace &w = ready();
    auto diary = open(w, EditorDestination::newRecord("diaries", QString("p1")));
    EXPECT_EQ(titles(diary->work()->taskChoices()), QStringList({"=Choose task", "t1=Edge beds · lin m", "act-mulching=Mulching"}));

    // No activity yet: one empty row that does not exist, whose first change creates it.
    RowModel &work = *diary->work()->workActivities();
    // The model has a row although activities() is empty, which gives the stage something to type
    // into.
    ASSERT_EQ(work.count(), 1);
    EXPECT_EQ(work.at(0), (QVariantMap{{"taskID", ""}, {"quantity", ""}, {"hours", ""}, {"notes", ""}, {"unit", "units"},
                                    {"quantityLabel", "Installed quantity · units · optional"}, {"exists", false}}));
    // The first change turns the placeholder into a real activity. The record gets the number 0
    // for quantity and hours, so the row now shows "0" where the placeholder showed nothing, and
    // the unit follows the chosen task.
    diary->setRowFieldText("activities", 0, "task_id", "t1");
    EXPECT_EQ(diary->activities(), QList<Record>{object(R"({"task_id":"t1","quantity":0,"hours":0,"notes":""})")});
    EXPECT_EQ(work.at(0), (QVariantMap{{"taskID", "t1"}, {"quantity", "0"}, {"hours", "0"}, {"notes", ""}, {"unit", "lin m"},
                                    {"quantityLabel", "Installed quantity · lin m · optional"}, {"exists", true}}));

    diary->work()->addWorkActivity();
    diary->setRowFieldText("activities", 1, "task_id", "act-mulching");
    diary->setRowFieldText("activities", 1, "hours", "8.5");
    EXPECT_EQ(column(work, "unit"), QStringList({"lin m", "m³"}));
    // There is no crew yet, so the 8.5 hours of the second activity are already too many.
    EXPECT_EQ(diary->work()->attendanceHoursText(), "0");
    EXPECT_EQ(diary->work()->allocatedHoursText(), "8.5");
    EXPECT_TRUE(diary->work()->overAllocated());
    // 07:00 to 15:30 less 30 minutes is 8 hours. The 8.5 allocated hours are still above 8.01, so
    // the warning stays until the hours drop to 4.
    diary->setAttendance(rows(R"([{"employee_id":"e1","start_time":"07:00","finish_time":"15:30","break_minutes":30}])"));
    EXPECT_EQ(diary->work()->attendanceHoursText(), "8");
    EXPECT_TRUE(diary->work()->overAllocated());
    diary->setRowFieldText("activities", 1, "hours", "4");
    EXPECT_FALSE(diary->work()->overAllocated());

    // An index past the end or below 0 is ignored and both activities stay.
    diary->work()->removeWorkActivity(5);
    diary->work()->removeWorkActivity(-1);
    EXPECT_EQ(diary->activities().size(), 2);
    // The later activity moves up to index 0, so the same call below removes that one too.
    diary->work()->removeWorkActivity(0);
    EXPECT_EQ(column(work, "taskID"), QStringList({"act-mulching"}));
    diary->work()->removeWorkActivity(0);
    EXPECT_TRUE(diary->activities().isEmpty());
    // Removing the last activity brings the placeholder back. The model is not left without a row.
    EXPECT_EQ(column(work, "exists"), QStringList({"false"}));
}

// Opening for an activity does not set the focus at once. The stage holds back until the notes
// field of the wanted activity reports itself through focusActivityNotes().
TEST_F(DiaryWorkEditor, ADiaryOpenedForAnActivityFocusesItsNotes)
{
    Workspace &w = ready();
    // The record carries no activities of its own. They come from the company data by diary_id,
    // three of them for d1.
    EditorDestination destination = EditorDestination::edit("diaries", object(R"({"id":"d1","project_id":"p1","date":"2025-03-05"})"));
    destination.diaryActivity = 2;
    auto diary = open(w, destination);
    EXPECT_EQ(diary->stage(), 1);
    // The third unit is the fallback, because t9 is found in neither list.
    EXPECT_EQ(column(*diary->work()->workActivities(), "unit"), QStringList({"lin m", "m³", "units"}));
    // -1 means that no notes field has been given the focus.
    EXPECT_EQ(diary->work()->workNotesFocus(), -1);
    diary->work()->focusActivityNotes(1);
    EXPECT_EQ(diary->work()->workNotesFocus(), -1) << "another activity's editor";
    diary->work()->focusActivityNotes(2);
    EXPECT_EQ(diary->work()->workNotesFocus(), 2);

    // Without a wanted activity, a notes field that reports itself changes nothing, not even the
    // first one.
    destination.diaryActivity.reset();
    auto plain = open(w, destination);
    plain->work()->focusActivityNotes(0);
    EXPECT_EQ(plain->work()->workNotesFocus(), -1);
}

// Edits the items through the inspection stage's object and reads them back both from the editor's
// list and from the row model, which have to stay in step.
TEST_F(DiaryWorkEditor, InspectionItemsAreAddedEditedAndRemoved)
{
    Workspace &w = ready();
    auto existing = open(w, EditorDestination::edit("inspections", object(R"({"id":"in1","name":"Audit","project_id":"p1"})")));
    EXPECT_TRUE(existing->inspection()->showsInspectionItems());
    RowModel &items = *existing->inspection()->inspectionItems();
    EXPECT_EQ(column(items, "label"), QStringList({"Gates", "Fences"}));
    // A result outside the three choices stays as stored.
    EXPECT_EQ(column(items, "result"), QStringList({"Pass", "Leaning"}));
    EXPECT_EQ(titles(existing->inspection()->inspectionResults()),
              QStringList({"Not applicable=Not applicable", "Pass=Pass", "Fail=Fail"}));

    // A new item goes to the end with "Not applicable" as its result, so it counts as neither
    // passed nor failed until someone chooses.
    existing->inspection()->addInspectionItem();
    EXPECT_EQ(existing->items().last(), object(R"({"label":"","result":"Not applicable","comments":""})"));
    existing->setRowFieldText("items", 2, "result", "Fail");
    EXPECT_EQ(column(items, "result"), QStringList({"Pass", "Leaning", "Fail"}));
    // Each removal moves the rest up, so taking index 0 three times clears all three items.
    for (int i = 0; i < 3; ++i)
        existing->inspection()->removeInspectionItem(0);
    EXPECT_TRUE(existing->items().isEmpty()) << "the last item can go too";
    // Unlike the work activities, an empty item list draws no placeholder row.
    EXPECT_EQ(items.count(), 0);

    // A diary's editor has the inspection object too, so this flag is what tells the two kinds of
    // record apart.
    auto diary = open(w, EditorDestination::newRecord("diaries", QString("p1")));
    EXPECT_FALSE(diary->inspection()->showsInspectionItems());
}

namespace {

const QString manager = QStringLiteral("manager@greenline.example");
const QString kingsPark = QStringLiteral("p-kings-park");

class DiaryWorkSave : public EditorTest {};

} // namespace

// One bad activity must stop the whole save before anything is sent, and the same editor must be
// able to save once the row is corrected. The normalised form goes into the request only.
TEST_F(DiaryWorkSave, ABadActivityStopsTheSaveAndTheRowsAreSentNormalised)
{
    Workspace &w = signIn(manager);
    auto diary = open(w, EditorDestination::newRecord("diaries", kingsPark));
    diary->setStage(1);
    diary->setAttendance(rows(R"([{"employee_id":"e-2","start_time":"07:00","finish_time":"15:30","break_minutes":30}])"));
    // A valid row goes ahead of each refused one, so a check that looked at the first activity
    // alone would let the save through.
    const char *good = R"({"task_id":"t-5","quantity":"0.5","hours":"4","notes":"Canopy lifted"})";
    const char *refused[] = {
        R"({"task_id":"","quantity":"1","hours":"1","notes":""})",
        R"({"task_id":"t-1","quantity":"","hours":"1e999","notes":""})",
        R"({"task_id":"t-1","quantity":"","hours":"inf","notes":""})",
        R"({"task_id":"t-1","quantity":"inf","hours":"1","notes":""})",
        R"({"task_id":"t-1","quantity":"2 ","hours":"1","notes":""})",
        R"({"task_id":"t-1","quantity":"-1","hours":"1","notes":""})",
        R"({"task_id":"t-1","quantity":0,"hours":"","notes":""})",
    };
    // Drops the requests made by signing in and opening, so the later counts cover the submissions
    // only.
    service->clearRequests();
    for (const char *row : refused) {
        diary->setActivities({object(good), object(row)});
        runTask(diary->submitRecord(false));
        EXPECT_EQ(diary->error(), activityMessage) << row;
        EXPECT_EQ(diary->stage(), 1) << row;
        // A refusal must leave neither a pending post nor the busy state behind, since the next
        // round submits from the same editor.
        EXPECT_FALSE(diary->diaryPostPending()) << row;
        EXPECT_FALSE(diary->busy());
    }
    // The requests were last cleared before the loop, so this one check covers every refused row.
    EXPECT_TRUE(bodiesTo("/api/offline/commands").isEmpty()) << "nothing was sent";

    // The success clears the last refusal's line.
    diary->setActivities({object(good), object(R"({"id":"a-9","task_id":"act-mulching","quantity":" ","hours":"2"})")});
    runTask(diary->submitRecord(false));
    EXPECT_EQ(diary->error(), "");
    // Counted over the whole test: the refusals closed nothing and the one success closed the
    // editor once.
    EXPECT_EQ(closings, 1);
    const QList<QJsonObject> commands = bodiesTo("/api/offline/commands");
    ASSERT_EQ(commands.size(), 1);
    // The typed text leaves as numbers, "0.5" as 0.5, the blank quantity as 0, and the id a-9 is
    // not carried.
    EXPECT_EQ(commands[0].value("record").toObject().value("activities"),
              json::parse(R"([{"task_id":"t-5","quantity":0.5,"hours":4,"notes":"Canopy lifted"},
                              {"task_id":"act-mulching","quantity":0,"hours":2,"notes":""}])"));
    // The rows themselves keep what was typed.
    EXPECT_EQ(diary->activities()[0], object(good));
}

// The company diary editor checks its safety review with the one shared
// check: the cases of the copy it once had, and the two the copy let through
// (a review of spaces on a server without diary safety, complete steps
// submitted without "prepared by").
TEST_F(DiaryWorkSave, TheSafetyReviewIsCheckedByTheSharedRule)
{
    Workspace &w = signIn(manager);
    // Kept unchanged, so that each case starts from a fresh copy and a key removed for one is back
    // for the next.
    const QJsonObject served = w.data();
    // The unsupported cases are made by removing this key. If it were never served, the supported
    // cases would be unsupported as well.
    ASSERT_TRUE(served.contains("diary_safety_options"));
    const char *steps = R"({"steps":[{"step":"Cut","hazards":"Blade","controls":"Guard","responsible":"Sam"}]})";
    // The outcome depends on three things together. Without support, a review with any content is
    // refused, even "prepared by" made of spaces, while empty lists pass. With support, a step
    // lacking "responsible" may be saved but not submitted, and a submitted review with steps or
    // an attachment needs "prepared by" too.
    const struct {
        const char *review;
        bool submit;
        bool supported;
        QString error; // "" when the diary goes
    } cases[] = {
        {R"({"swms_refs":["S-1"]})", false, false, diarysafety::unsupportedText},
        {R"({"prepared_by":"  "})", false, false, diarysafety::unsupportedText},
        {R"({"swms_refs":[],"steps":[]})", true, false, ""},
        {R"({"steps":[{"step":"Cut","hazards":"Blade","controls":"Guard"}]})", false, true, ""},
        {R"({"steps":[{"step":"Cut","hazards":"Blade","controls":"Guard"}]})", true, true, diarysafety::incompleteStepText},
        {steps, true, true, diarysafety::preparedByText},
        {R"({"attachment":{"filename":"jsa.pdf"}})", true, true, diarysafety::preparedByText},
        {R"({"attachment":{"filename":"jsa.pdf"},"prepared_by":"Sam"})", true, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.review) + (c.submit ? " submitted" : " saved") + (c.supported ? "" : " unsupported"));
        QJsonObject data = served;
        if (!c.supported)
            data.remove("diary_safety_options");
        // Has to come before open(), so that the editor is created over the data of this case.
        Access::setData(w, data);
        auto diary = open(w, EditorDestination::newRecord("diaries", kingsPark));
        // A crew and a valid activity are filled in so that the review is the only thing left to
        // refuse.
        diary->setAttendance(rows(R"([{"employee_id":"e-2","start_time":"07:00","finish_time":"15:30","break_minutes":30}])"));
        diary->setActivities({object(R"({"task_id":"t-5","quantity":"1","hours":"4","notes":""})")});
        diary->safety()->setReview(object(c.review));
        service->clearRequests();
        runTask(diary->submitRecord(c.submit));
        // An accepted diary has to end with an empty error, so this line checks both outcomes.
        EXPECT_EQ(diary->error(), c.error);
        if (!c.error.isEmpty()) {
            EXPECT_EQ(diary->stage(), 3) << "the safety stage shows the refusal";
            EXPECT_TRUE(bodiesTo("/api/offline/commands").isEmpty()) << "nothing was sent";
        }
    }
}

// Covers both ends of the item list: three stored items sent back with one edited, and a new
// inspection sent with none.
TEST_F(DiaryWorkSave, InspectionItemsGoBackAsHeldInTheirOrder)
{
    Workspace &w = signIn(manager);
    const std::optional<Record> audit = w.record("inspections", "in-1");
    ASSERT_TRUE(audit);
    auto inspection = open(w, EditorDestination::edit("inspections", *audit));
    ASSERT_EQ(inspection->items().size(), 3);
    EXPECT_EQ(column(*inspection->inspection()->inspectionItems(), "result"), QStringList({"Pass", "Fail", "Not applicable"}));
    // Only the comment of the second item changes. The other two must arrive as they were stored.
    inspection->setRowFieldText("items", 1, "comments", "Solenoid replaced; zone 4 runs.");
    service->clearRequests();
    runTask(inspection->submitRecord(false));
    ASSERT_EQ(inspection->error(), "");
    QList<QJsonObject> commands = bodiesTo("/api/offline/commands");
    ASSERT_EQ(commands.size(), 1);
    const QJsonArray items = commands[0].value("record").toObject().value("items").toArray();
    ASSERT_EQ(items.size(), 3);
    // Each item is flattened to id, inspection id, result and comments, so one comparison shows
    // the order and the values. Unlike activities, items keep their stored ids when sent.
    QStringList sent;
    for (const QJsonValue &item : items)
        sent.append(fieldText(item.toObject(), "id") + "|" + fieldText(item.toObject(), "inspection_id") + "|"
                    + fieldText(item.toObject(), "result") + "|" + fieldText(item.toObject(), "comments"));
    EXPECT_EQ(sent, QStringList({"ii-1|in-1|Pass|", "ii-2|in-1|Fail|Solenoid replaced; zone 4 runs.",
                                 "ii-3|in-1|Not applicable|Device is on the council side of the meter."}));

    // A new inspection starts with one empty item; with none left, none are sent.
    auto fresh = open(w, EditorDestination::newRecord("inspections", kingsPark));
    EXPECT_EQ(fresh->items(), QList<Record>{object(R"({"label":"","result":"Not applicable","comments":""})")});
    fresh->setText("name", "Mulch depth check");
    // Takes away the starting item, so the save goes out with an empty list.
    fresh->inspection()->removeInspectionItem(0);
    service->clearRequests();
    runTask(fresh->submitRecord(false));
    ASSERT_EQ(fresh->error(), "");
    commands = bodiesTo("/api/offline/commands");
    ASSERT_EQ(commands.size(), 1);
    // The key has to be present with an empty array. A missing key would read as undefined, which
    // does not equal an array.
    EXPECT_EQ(commands[0].value("record").toObject().value("items"), QJsonValue(QJsonArray()));
}

/*
 * Checks the record editor through its public surface: the values it opens with, the rows and
 * fields it shows, its labels and its repeat and crew import controls. Each test prepares a
 * workspace with ready(), opens editors on it through destinations and compares values(),
 * attendance(), activities() or the helper models with expected JSON. Editors fill their values
 * from the workspace's data and user, so both have to be set before open() is called. Later steps
 * in a test often build on the state left by earlier ones, most of all in the crew import test, so
 * reordering them changes the expected numbers.
 */
#include "editor/crew_row_model.h"
#include "editor/diary_crew.h"
#include "editor/diary_review.h"
#include "editor/diary_status.h"
#include "editor/repeat_visit.h"
#include "editor_fixture.h"

#include <QJsonArray>

using fixture::object;
using fixture::user;
using Access = WorkspaceTestAccess;
using namespace std::chrono_literals;

namespace {

// Default data for ready(). Its gaps are deliberate inputs: ts2 has no break, t2 has no site, p2
// has an empty supervisor, and ts3 belongs to another diary, so it must not show up in d1.
// Changing a record here shifts expected totals and choice lists in several tests.
const char *companyData = R"({
    "today": "2025-03-05",
    "projects": [{"id": "p1", "name": "Kings Park", "supervisor": "Sienna Cole"},
                 {"id": "p2", "name": "Foreshore", "supervisor": ""}],
    "tasks": [{"id": "t1", "name": "bed 2", "project_id": "p1"},
              {"id": "t2", "name": "Zone B"},
              {"id": "t3", "name": "Other", "project_id": "p2"},
              {"id": "t7", "name": "Alpha", "project_id": "p1"}],
    "timesheets": [{"id": "ts1", "diary_id": "d1", "employee_id": "e1", "start_time": "07:00", "finish_time": "15:30", "break_minutes": 30, "project_id": "p1"},
                   {"id": "ts2", "diary_id": "d1", "employee_id": "e2", "start_time": "07:00", "finish_time": "12:00"},
                   {"id": "ts3", "diary_id": "d9", "employee_id": "e3"}],
    "activities": [{"id": "a1", "diary_id": "d1", "task_id": "t1", "hours": 4}],
    "inspection_items": [{"id": "i1", "inspection_id": "in1", "label": "Gates", "result": "Pass", "comments": ""}],
    "photos": [{"id": "ph1", "diary_id": "d1", "caption": "Beds"}]
})";

// Takes the destination by value and returns the changed copy, so it can wrap a factory call
// directly inside the case table.
EditorDestination withRetained(EditorDestination destination, const char *retained)
{
    destination.retained = object(retained);
    return destination;
}

// The activity is a zero-based index: the case that passes 1 opens the second activity and expects
// stage 1.
EditorDestination atActivity(EditorDestination destination, int activity)
{
    destination.diaryActivity = activity;
    return destination;
}

class RecordEditorTest : public EditorTest {
protected:
    // The user and data go in after create() and before any editor is opened. The online state is
    // not touched here, so tests that check saving set it themselves. The workspace is returned by
    // reference and callers do not own it.
    Workspace &ready(const char *role = "manager", const char *data = companyData)
    {
        Workspace &w = create();
        Access::setUser(w, user(role));
        Access::setData(w, object(data));
        return w;
    }
};

} // namespace

TEST_F(RecordEditorTest, OpeningPresetsEachModule)
{
    // Only the keys listed in expected are compared, so extra values in the editor go unnoticed.
    // That is why keys that must be missing have their own list in absent.
    struct Case {
        const char *name;
        EditorDestination destination;
        QString selected;
        const char *expected; // values that must be present, as stored
        QStringList absent;
        int stage;
    };
    // The site is taken from the destination first, then from the selected site, then from the
    // first project. That first one is p1, although Foreshore comes before Kings Park by name.
    // Missing and empty are different things: a stored null quantity or "" project_id is kept,
    // while an absent project_id becomes p1 and an absent status becomes "Not started". The
    // supervisor works the same way: p2's empty one is kept, and the member's name is used only
    // when the site is unknown.
    const Case cases[] = {
        {"a new task of a site", EditorDestination::newRecord("tasks", QString("p2")), {},
         R"({"project_id":"p2","start_date":"2025-03-05","quantity":"","name":"","category":"Planting"})", {}, 0},
        {"a new record without a site takes the selected one", EditorDestination::newRecord("milestones"), "p2",
         R"({"project_id":"p2","due_date":"2025-03-05"})", {}, 0},
        {"without any choice, the first site", EditorDestination::newRecord("milestones"), {}, R"({"project_id":"p1"})", {}, 0},
        {"a new diary", EditorDestination::newRecord("diaries", QString("p1")), {},
         R"({"project_id":"p1","date":"2025-03-05","supervisor":"Sienna Cole","status":"Draft"})", {"safety_review"}, 0},
        {"a new diary of a site with an empty supervisor", EditorDestination::newRecord("diaries", QString("p2")), {},
         R"({"supervisor":""})", {}, 0},
        {"a new diary of no known site takes the member's name", EditorDestination::newRecord("diaries", QString("gone")), {},
         R"({"supervisor":"Test Member","project_id":"gone"})", {}, 0},
        {"an edit keeps stored values, nulls included", EditorDestination::edit("tasks", object(R"({"id":"t1","name":"bed 2","quantity":null,"project_id":""})")), {},
         R"({"name":"bed 2","quantity":null,"project_id":"","status":"Not started"})", {}, 0},
        {"an edit without a site gets the first site", EditorDestination::edit("tasks", object(R"({"id":"t2","name":"Zone B"})")), {},
         R"({"project_id":"p1"})", {}, 0},
        {"a number without a default starts at 0", EditorDestination::newRecord("assignments", QString("p1")), {},
         R"({"break_minutes":0,"start_time":""})", {}, 0},
        {"a diary opened at its second activity", atActivity(EditorDestination::edit("diaries", object(R"({"id":"d1","project_id":"p1"})")), 1), {},
         R"({"_diary_stage":1})", {"safety_review"}, 1},
        {"retained values win", withRetained(EditorDestination::edit("tasks", object(R"({"id":"t1","name":"bed 2"})")), R"({"name":"Kept","_recovery_id":"s9"})"), {},
         R"({"name":"Kept","_recovery_id":"s9"})", {}, 0},
    };
    for (const Case &c : cases) {
        // Each case gets its own ready() call, so a site selected for one case does not carry over
        // into the next.
        Workspace &w = ready();
        w.selectSite(c.selected);
        auto editor = open(w, c.destination);
        // A failed ASSERT leaves the whole test, so the remaining cases do not run. The EXPECT
        // checks below carry on, which is why they name the case and the key.
        ASSERT_TRUE(editor->initialised()) << c.name;
        const Record expected = object(c.expected);
        for (auto it = expected.begin(); it != expected.end(); ++it)
            EXPECT_EQ(editor->values().value(it.key()), it.value()) << c.name << " " << it.key().toStdString();
        for (const QString &key : c.absent)
            EXPECT_FALSE(editor->values().contains(key)) << c.name << " " << key.toStdString();
        EXPECT_EQ(editor->stage(), c.stage) << c.name;
    }
}

// Rows come from the workspace's lists when a stored diary or inspection is opened, unless the
// destination retains lists of its own, which then replace them.
TEST_F(RecordEditorTest, OpeningLoadsDiaryAndInspectionRowsAndTakesRetainedLists)
{
    Workspace &w = ready();
    auto diary = open(w, EditorDestination::edit("diaries", object(R"({"id":"d1","project_id":"p1","updated_at":"v1"})")));
    ASSERT_EQ(diary->attendance().size(), 2);
    // The whole object is compared, so this also proves that the row drops the timesheet's id,
    // diary_id and project_id and keeps only the four editable fields.
    EXPECT_EQ(diary->attendance()[0], object(R"({"employee_id":"e1","start_time":"07:00","finish_time":"15:30","break_minutes":30})"));
    // A break missing from the timesheet is loaded as null, not 0, so that "not entered" stays
    // distinct from "no break".
    EXPECT_EQ(diary->attendance()[1], object(R"({"employee_id":"e2","start_time":"07:00","finish_time":"12:00","break_minutes":null})"));
    EXPECT_EQ(diary->activities().size(), 1);
    // 07:00–15:30 less 30 minutes is 8 h, and 07:00–12:00 with a null break counts in full as 5 h,
    // which makes 13.
    EXPECT_DOUBLE_EQ(diary->attendanceHours(), 13);
    EXPECT_EQ(diary->status()->totals(), "13 crew h · 4 allocated h · 1 photos");
    EXPECT_EQ(diary->status()->line(), "Draft · Server version · v1");
    auto unversioned = open(w, EditorDestination::edit("diaries", object(R"({"id":"d1","project_id":"p1"})")));
    EXPECT_EQ(unversioned->status()->line(), "Draft · Server version") << "no stored version: no trailing separator";
    EXPECT_TRUE(diary->siteLocked());

    auto fresh = open(w, EditorDestination::newRecord("inspections", QString("p1")));
    // A new inspection starts with one blank item rather than an empty list.
    EXPECT_EQ(fresh->items(), QList<Record>({object(R"({"label":"","result":"Not applicable","comments":""})")}));
    auto existing = open(w, EditorDestination::edit("inspections", object(R"({"id":"in1"})")));
    EXPECT_EQ(fieldText(existing->items().value(0), "label"), "Gates");

    // d1 has two timesheets and one activity in the data, yet the retained lists win. Malformed
    // entries are tolerated: the 7 becomes an empty record and keeps its place in the list, and a
    // string where a list belongs gives no rows. The recovery id also takes over the draft key,
    // giving "review:s1" instead of "d1".
    auto corrected = open(w, withRetained(EditorDestination::edit("diaries", object(R"({"id":"d1"})")),
                                          R"({"attendance":[{"employee_id":"e9"},7],"activities":"none","_recovery_id":"s1"})"));
    EXPECT_EQ(corrected->attendance(), QList<Record>({object(R"({"employee_id":"e9"})"), Record()}));
    EXPECT_TRUE(corrected->activities().isEmpty());
    EXPECT_EQ(corrected->draftRecordKey(), "review:s1");

    auto newDiary = open(w, EditorDestination::newRecord("diaries", QString("p1")));
    EXPECT_FALSE(newDiary->siteLocked());
    // The site lock follows the attendance rows: one row locks the site and the project_id field,
    // and emptying the list releases the field again.
    newDiary->setAttendance({object(R"({"employee_id":"e1"})")});
    EXPECT_TRUE(newDiary->siteLocked());
    EXPECT_TRUE(newDiary->fields()->row("project_id")->locked);
    newDiary->setAttendance({});
    EXPECT_FALSE(newDiary->fields()->row("project_id")->locked);
    EXPECT_EQ(newDiary->status()->line(), "Draft · New diary");

    // Drafts are keyed by record id for an edit and by "new:" plus the destination's site for a
    // new record. Without a site in the destination the key is just "new:".
    EXPECT_EQ(open(w, EditorDestination::edit("tasks", object(R"({"id":"t7"})")), false)->draftRecordKey(), "t7");
    EXPECT_EQ(open(w, EditorDestination::newRecord("tasks", QString("p1")), false)->draftRecordKey(), "new:p1");
    EXPECT_EQ(open(w, EditorDestination::newRecord("tasks"), false)->draftRecordKey(), "new:");
}

TEST_F(RecordEditorTest, FieldControlsRoundTripTextAndValue)
{
    Workspace &w = ready();
    auto editor = open(w, EditorDestination::edit("tasks", object(R"({"id":"t7","name":"Alpha","project_id":"p1","quantity":12,"estimated_hours":12.5,"status":"Retired"})")));
    // Held by reference on purpose: the checks after setText() must see the updated rows of this
    // same model. It is valid only as long as the editor lives.
    const RecordFieldModel &fields = *editor->fields();
    struct Case {
        QString key;
        QString control;
        QString text;
    };
    // Covers one field of each control kind except time, which is checked on the planned visit
    // below. Numbers show without padding (12 as "12", 12.5 as "12.5"), an absent start_date shows
    // today's date, and an absent description shows as empty text.
    const Case cases[] = {
        {"name", "text", "Alpha"},
        {"project_id", "lookup", "p1"},
        {"category", "select", "Planting"},
        {"start_date", "date", "2025-03-05"},
        {"quantity", "number", "12"},
        {"estimated_hours", "number", "12.5"},
        {"description", "textarea", ""},
    };
    for (const Case &c : cases) {
        const EditorFieldRow *row = fields.row(c.key);
        ASSERT_TRUE(row) << c.key.toStdString();
        EXPECT_EQ(row->control, c.control) << c.key.toStdString();
        EXPECT_EQ(row->text, c.text) << c.key.toStdString();
    }
    EXPECT_EQ(fields.row("name")->entryLabel, "Task");
    EXPECT_EQ(fields.row("quantity")->entryLabel, "Planned quantity · optional");
    editor->setText("quantity", "12a");
    EXPECT_EQ(editor->values().value("quantity"), QJsonValue("12a")) << "numbers are written as typed";
    editor->setText("start_date", "2025-03-03");
    EXPECT_EQ(fields.row("start_date")->text, "2025-03-03");

    // Despite its name, this list holds the ids of the status choices.
    QStringList tasks;
    for (const QVariant &choice : fields.row("status")->choices)
        tasks.append(choice.toMap().value("id").toString());
    EXPECT_EQ(tasks.first(), "Retired") << "a stored value no longer offered stays first, titled Choose…";
    // Once an offered status is chosen, the extra entry for "Retired" no longer heads the list.
    editor->setText("status", "In progress");
    EXPECT_NE(fields.row("status")->choices.first().toMap().value("title"), "Choose…");

    auto visit = open(w, EditorDestination::newRecord("assignments", QString("p1")));
    QStringList offered;
    for (const QVariant &choice : visit->fields()->row("task_id")->choices)
        offered.append(choice.toMap().value("id").toString() + "=" + choice.toMap().value("title").toString());
    // Tasks of p1 and tasks without a site are offered, so t3 of p2 is left out. Titles sort with
    // capitals first, which puts "Zone B" before "bed 2". The optional task leads with an empty id
    // titled None, whereas the employee list leads with Choose….
    EXPECT_EQ(offered, QStringList({"=None", "t7=Alpha", "t2=Zone B", "t1=bed 2"}));
    EXPECT_EQ(visit->fields()->row("start_time")->control, "time");
    EXPECT_EQ(visit->fields()->row("employee_id")->choices.first().toMap().value("title"), "Choose…");
}

TEST_F(RecordEditorTest, FieldsShownFollowTheRole)
{
    // row() gives a null pointer for a field that is not shown, so a hidden budget is absent from
    // the model rather than disabled. The diary checks hold for both roles: status is not a field
    // there, and conditions is found in the note fields instead.
    for (const char *role : {"supervisor", "admin"}) {
        Workspace &w = ready(role);
        auto site = open(w, EditorDestination::newRecord("projects"));
        const bool sees = QByteArray(role) == "admin";
        for (const char *key : {"budget", "labour_budget", "material_budget"})
            EXPECT_EQ(site->fields()->row(key) != nullptr, sees) << role << " " << key;
        auto diary = open(w, EditorDestination::newRecord("diaries", QString("p1")));
        EXPECT_FALSE(diary->fields()->row("status"));
        EXPECT_FALSE(diary->fields()->row("conditions"));
        EXPECT_TRUE(diary->noteFields()->row("conditions"));
    }
}

TEST_F(RecordEditorTest, SaveLabelsEnablingTitlesAndVersion)
{
    Workspace &w = ready("manager");
    Access::setOnline(w, true);
    auto task = open(w, EditorDestination::newRecord("tasks", QString("p1")));
    EXPECT_EQ(task->title(), "Add task");
    EXPECT_EQ(task->sectionTitle(), "New task");
    EXPECT_EQ(task->saveLabel(), "Save");
    EXPECT_TRUE(task->saveEnabled());
    EXPECT_TRUE(task->showsConfirmationNote());
    EXPECT_FALSE(task->showsVersion());

    auto submitted = open(w, EditorDestination::edit("diaries", object(R"({"id":"d1","status":"Submitted"})")));
    EXPECT_EQ(submitted->title(), "Edit site diary");
    EXPECT_EQ(submitted->sectionTitle(), "Site diary");
    EXPECT_EQ(submitted->saveLabel(), "Save changes");
    EXPECT_FALSE(submitted->saveEnabled());
    // A submitted diary cannot be saved from the stage it opens at, but can from index 4, the last
    // of the five stages.
    submitted->setStage(4);
    EXPECT_TRUE(submitted->saveEnabled());
    EXPECT_EQ(submitted->versionText(),
              "If another person saves first, your changes will be retained for review.");
    EXPECT_EQ(open(w, EditorDestination::newRecord("diaries", QString("p1")))->saveLabel(), "Save draft");

    Workspace &viewer = ready("viewer");
    // The viewer is put online as well, so that being offline cannot explain the disabled save.
    Access::setOnline(viewer, true);
    EXPECT_FALSE(open(viewer, EditorDestination::newRecord("tasks", QString("p1")))->saveEnabled());
}

TEST_F(RecordEditorTest, RepeatControlsOfANewPlannedVisit)
{
    Workspace &w = ready();
    auto visit = open(w, EditorDestination::newRecord("assignments", QString("p1")));
    EXPECT_TRUE(visit->repeat()->showsRepeat());
    EXPECT_FALSE(visit->repeat()->repeatOn());
    visit->repeat()->setRepeatOn(true);
    EXPECT_EQ(visit->repeat()->repeatEveryText(), "Every 1");
    EXPECT_EQ(visit->repeat()->repeatUnit(), "weeks");
    EXPECT_FALSE(visit->values().contains("_repeat_unit")) << "defaults are shown, not stored";
    // The setters take absolute numbers, so a step is written as the current value plus a change:
    // 1 + 2 gives "Every 3". The visit count below starts at 4, so one more gives 5.
    visit->repeat()->setRepeatInterval(visit->repeat()->repeatInterval() + 2);
    EXPECT_EQ(visit->repeat()->repeatEveryText(), "Every 3");
    visit->repeat()->setRepeatCount(visit->repeat()->repeatCount() + 1);
    EXPECT_EQ(visit->repeat()->repeatCountText(), "Visits including first: 5");
    // Out-of-range input is clamped, not rejected: a count of 1 becomes 2, since a repeat needs at
    // least two visits, and an interval of 400 becomes 365.
    visit->repeat()->setRepeatCount(1);
    EXPECT_EQ(visit->repeat()->repeatCount(), 2);
    visit->repeat()->setRepeatInterval(400);
    EXPECT_EQ(visit->repeat()->repeatInterval(), 365);
    // Switching the repeat off leaves the stored count of 2 in the values, but after switching it
    // on again the interval is back from 365 to its default of 1.
    visit->repeat()->setRepeatOn(false);
    EXPECT_EQ(visit->values().value("_repeat_count"), QJsonValue(2));
    visit->repeat()->setRepeatOn(true);
    EXPECT_EQ(visit->repeat()->repeatInterval(), 1);

    EXPECT_FALSE(open(w, EditorDestination::edit("assignments", object(R"({"id":"as1"})")))->repeat()->showsRepeat());
    EXPECT_FALSE(open(w, EditorDestination::newRecord("tasks"))->repeat()->showsRepeat());
}

TEST_F(RecordEditorTest, CrewImportPreviewsThenAddsEachPersonOnce)
{
    // For 2025-03-05, e1 has one shift, e2 has two, and e9 is not among the employees and has no
    // break entered. e3 is planned only on the next day. The draft diary is newer than the
    // submitted one, so picking the latest diary without checking its status would return the
    // wrong previous visit.
    Workspace &w = ready("manager", R"({
        "today": "2025-03-05",
        "projects": [{"id": "p1", "name": "Kings Park"}],
        "employees": [{"id": "e1", "name": "Ava Brooks"}, {"id": "e2", "name": "Noah Price"}, {"id": "e3", "name": "Mia Lane"}],
        "assignments": [
            {"id": "a1", "project_id": "p1", "date": "2025-03-05", "employee_id": "e1", "start_time": "06:30", "finish_time": "14:00", "break_minutes": 30},
            {"id": "a2", "project_id": "p1", "date": "2025-03-05", "employee_id": "e2", "start_time": "07:00", "finish_time": "11:00", "break_minutes": 0},
            {"id": "a3", "project_id": "p1", "date": "2025-03-05", "employee_id": "e2", "start_time": "12:00", "finish_time": "16:00", "break_minutes": 0},
            {"id": "a4", "project_id": "p1", "date": "2025-03-05", "employee_id": "e9", "start_time": "07:00", "finish_time": "15:00"},
            {"id": "a5", "project_id": "p1", "date": "2025-03-06", "employee_id": "e3", "start_time": "08:00", "finish_time": "12:00", "break_minutes": 15}],
        "diaries": [{"id": "d-draft", "project_id": "p1", "date": "2025-03-04", "status": "Draft"},
                    {"id": "d-prev", "project_id": "p1", "date": "2025-03-03", "status": "Submitted"}],
        "timesheets": [{"id": "ts1", "diary_id": "d-prev", "project_id": "p1", "date": "2025-03-03", "employee_id": "e3", "start_time": "07:00", "finish_time": "15:30", "break_minutes": 30}]
    })");
    auto diary = open(w, EditorDestination::newRecord("diaries", QString("p1")));
    ASSERT_EQ(diary->stages().size(), 5);
    EXPECT_EQ(diary->crew()->crewSourceDate(), "2025-03-05");
    ASSERT_TRUE(diary->crew()->hasPreviousVisit());
    // The ASSERT above has to come first, because this line dereferences the result without a
    // check of its own.
    EXPECT_EQ(recordID(*diary->review()->previousSubmittedVisit()), "d-prev");

    // The preview only describes the import; rows are added by addPreviewedCrew(). e1 and e9 make
    // the 2 to add, with e9 listed as "Unavailable" for want of a name. e2's two shifts cannot fit
    // into one row, so that person is named in the split line and left out of the count.
    diary->crew()->previewCrew("schedule");
    EXPECT_EQ(diary->crew()->crewPreviewSourceLine(), "Planned visit · 2025-03-05. Confirm actual times after importing.");
    EXPECT_EQ(diary->crew()->crewPreviewCountLine(), "2 people to add · 0 existing people kept");
    EXPECT_EQ(diary->crew()->crewPreviewLines(),
              QStringList({"Ava Brooks · 06:30–14:00 · 30 min break", "Unavailable · 07:00–15:00 · break not entered"}));
    EXPECT_EQ(diary->crew()->crewPreviewSplitLine(),
              "Split shifts need manual confirmation: Noah Price. These people will not be imported.");
    EXPECT_FALSE(diary->crew()->crewPreviewEmpty());

    diary->crew()->addPreviewedCrew();
    EXPECT_FALSE(diary->crew()->crewPreviewShown());
    ASSERT_EQ(diary->attendance().size(), 2);
    EXPECT_EQ(diary->attendance()[1], object(R"({"employee_id":"e9","start_time":"07:00","finish_time":"15:00","break_minutes":null})"));
    EXPECT_EQ(diary->crew()->crewRows()->count(), 2);

    // A second import finds everyone kept and adds nobody.
    diary->crew()->previewCrew("schedule");
    // People are matched by employee, so e1 and e9 now count as kept. e2 is in neither number
    // because split shifts are set aside before counting.
    EXPECT_EQ(diary->crew()->crewPreviewCountLine(), "0 people to add · 2 existing people kept");
    diary->crew()->addPreviewedCrew();
    EXPECT_EQ(diary->attendance().size(), 2);

    // Another planned date; a change of the diary's date drops the preview.
    diary->crew()->setCrewSourceDate("2025-03-06");
    diary->crew()->previewCrew("schedule");
    // Only people planned on the source date are counted, so e1 and e9, already in attendance but
    // not planned for 03-06, do not appear as kept.
    EXPECT_EQ(diary->crew()->crewPreviewCountLine(), "1 people to add · 0 existing people kept");
    diary->setText("date", "2025-03-07");
    EXPECT_FALSE(diary->crew()->crewPreviewShown());
    // The hand-set source date survives the change of the diary's own date; only the preview is
    // dropped.
    EXPECT_EQ(diary->crew()->crewSourceDate(), "2025-03-06");
    diary->crew()->setCrewSourceDate("2025-03-01");
    diary->crew()->previewCrew("schedule");
    EXPECT_TRUE(diary->crew()->crewPreviewEmpty());
    EXPECT_EQ(diary->crew()->crewPreviewCountLine(), "0 people to add · 0 existing people kept");
    // Remembered so that the diary has its date back for the steps below. Both the diary's date
    // and the source date are cleared, so neither can supply one for the line.
    const QString date = fieldText(diary->values(), "date");
    diary->setText("date", "");
    diary->crew()->setCrewSourceDate("");
    diary->crew()->previewCrew("schedule");
    EXPECT_EQ(diary->crew()->crewPreviewSourceLine(), "Planned visit. Confirm actual times after importing.")
        << "no date: neither the date nor its separator";
    diary->setText("date", date);

    // The previous submitted visit's time entries.
    diary->crew()->previewCrew("previous");
    // The date shown is that of the earlier diary; the source date, empty by now, plays no part in
    // this mode.
    EXPECT_EQ(diary->crew()->crewPreviewSourceLine(), "Previous submitted visit · 2025-03-03. Confirm actual times after importing.");
    diary->crew()->addPreviewedCrew();
    ASSERT_EQ(diary->attendance().size(), 3);
    EXPECT_EQ(fieldText(diary->attendance()[2], "employee_id"), "e3");

    // Rows added by hand, edited through the row binding, and removed.
    diary->crew()->addCrewMember();
    // Three rows exist already, so the new one is at index 3. It comes with standard hours and an
    // empty employee_id for the user to fill in.
    EXPECT_EQ(diary->attendance()[3], object(R"({"employee_id":"","start_time":"07:00","finish_time":"15:30","break_minutes":30})"));
    diary->setRowFieldText("attendance", 3, "break_minutes", "45");
    EXPECT_EQ(diary->rowFieldText("attendance", 3, "break_minutes"), "45");
    EXPECT_EQ(diary->rowFieldText("attendance", 9, "break_minutes"), "");
    // Writing past the end is ignored, just as reading there gives empty text. The size check
    // below confirms it: four rows less the one removed is 3, so no row was created at index 9.
    diary->setRowFieldText("attendance", 9, "break_minutes", "1");
    diary->crew()->removeCrewMember(0);
    EXPECT_EQ(diary->attendance().size(), 3);
    EXPECT_EQ(diary->crew()->crewRows()->count(), 3);
    // The one empty list that takes a write at index 0 is the work activities'.
    diary->setRowFieldText("activities", 0, "hours", "2");
    // The write first creates a blank activity and then sets the one field. The hours stay the
    // typed text "2", while the untouched quantity is the number 0.
    EXPECT_EQ(diary->activities(), QList<Record>{object(R"({"task_id":"","quantity":0,"hours":"2","notes":""})")});
}

/*
 * Feeds small JSON records straight to the editor's rule functions and compares the plain values
 * they return, without opening an editor or a workspace. Where a rule has many inputs, a table of
 * named cases runs through one loop, and the name is printed with a failure. The rules lean on
 * each other: hours and the shift hint read the same crew rows that the normaliser accepts or
 * refuses before a save. The tests share no state, so they can run in any order.
 */
#include "editor/editor_rules.h"
#include "foundation/model/tarvel_error.h"
#include "workspace/workspace_fixture.h"
#include "workspace/field_access.h"

#include <gtest/gtest.h>

using fixture::object;

namespace {

// Keeps the order of the rows, so one comparison checks both which rows passed a filter and how
// they were sorted.
QStringList ids(const QList<Record> &rows)
{
    QStringList result;
    for (const Record &row : rows)
        result.append(recordID(row));
    return result;
}

// Joins each choice as "id=title", so a choice with an empty id shows up as "=None" or "=Choose…".
QStringList titles(const QVariantList &choices)
{
    QStringList result;
    for (const QVariant &choice : choices)
        result.append(choice.toMap().value("id").toString() + "=" + choice.toMap().value("title").toString());
    return result;
}

// The company's activity categories as a workspace holds them: undefined
// when the data has none.
JSONValue categories(const char *data)
{
    return object(data).value(QLatin1String("activity_categories"));
}

} // namespace

TEST(EditorRules, CrewAndAllocatedHours)
{
    struct Case {
        const char *name;
        const char *row;
        double hours;
    };
    // Worked time is finish minus start minus break, in minutes, then divided by 60: 07:00 to
    // 15:30 is 510 minutes, less 30 is 480, or 8 hours. A time that can't be read counts as
    // midnight, so a missing start gives 930 - 30 = 900 minutes, or 15 hours, while an unreadable
    // finish falls before the start and gives 0. Out-of-range times and breaks give 0 instead of a
    // negative or huge total.
    const Case crew[] = {
        {"a full shift", R"({"start_time":"07:00","finish_time":"15:30","break_minutes":30})", 8},
        {"finish before start", R"({"start_time":"07:00","finish_time":"06:00","break_minutes":30})", 0},
        {"break longer than the shift", R"({"start_time":"07:00","finish_time":"15:30","break_minutes":600})", 0},
        {"no start counts from midnight", R"({"start_time":null,"finish_time":"15:30","break_minutes":30})", 15},
        {"a finish with seconds reads 0", R"({"start_time":"07:00","finish_time":"07:30:00"})", 0},
        {"a break as text", R"({"start_time":"07:00","finish_time":"08:00","break_minutes":"30"})", 0.5},
        {"a break as true is one minute", R"({"start_time":"07:00","finish_time":"08:00","break_minutes":true})", 59.0 / 60},
        {"a bare hour is no time", R"({"start_time":"7","finish_time":"8"})", 0},
        {"a finish outside a day counts nothing", R"({"start_time":"07:00","finish_time":"1e5:00","break_minutes":30})", 0},
        {"an endless finish counts nothing", R"({"start_time":"07:00","finish_time":"1e308:00"})", 0},
        {"an impossible clock counts nothing", R"({"start_time":"07:00","finish_time":"99:99","break_minutes":-30})", 0},
        {"a negative break counts nothing", R"({"start_time":"07:00","finish_time":"08:00","break_minutes":-30})", 0},
        {"a break of 1e308 counts nothing", R"({"start_time":"07:00","finish_time":"15:30","break_minutes":1e308})", 0},
        {"a break beyond a double counts nothing", R"({"start_time":"07:00","finish_time":"08:00","break_minutes":"1e999"})", 0},
        {"a break longer than a day counts nothing", R"({"start_time":"07:00","finish_time":"08:00","break_minutes":1441})", 0},
    };
    // Each row goes in as a list of one, since the function sums a whole crew. The comparison
    // allows for rounding, which a value such as 59/60 needs.
    for (const Case &c : crew)
        EXPECT_DOUBLE_EQ(editor::attendanceHours({object(c.row)}), c.hours) << c.name;

    // A number and a numeric text both count, 2.5 + 3, and a text that is no number adds 0.
    EXPECT_DOUBLE_EQ(editor::allocatedHours({object(R"({"hours":2.5})"), object(R"({"hours":"3"})"),
                                             object(R"({"hours":"lots"})")}),
                     5.5);
    // Hours the normaliser refuses count nothing, so the sum stays finite.
    EXPECT_DOUBLE_EQ(editor::allocatedHours({object(R"({"hours":2.5})"), object(R"({"hours":-1})")}), 2.5);
    // Two values of 1e308 would add up to infinity, so each has to be dropped before the sum, not
    // after it. Only the 4 is left.
    EXPECT_DOUBLE_EQ(editor::allocatedHours({object(R"({"hours":1e308})"), object(R"({"hours":1e308})"),
                                             object(R"({"hours":"1e999"})"), object(R"({"hours":4})")}),
                     4);
    // Whole hours show no decimals, and thousands are grouped with a comma.
    EXPECT_EQ(editor::hoursText(8), "8");
    EXPECT_EQ(editor::hoursText(7.5), "7.5");
    EXPECT_EQ(editor::hoursText(1250), "1,250");
}

TEST(EditorRules, RepeatObjectAndSettings)
{
    struct Case {
        const char *name;
        const char *values;
        const char *repeat; // "" for none
    };
    // The interval is the switch: when it is 0 or absent there is no repeat, even if a unit is
    // set. Once it is on, a missing count becomes 4 and a missing or empty unit becomes weeks.
    // Fractions are cut, so "3.9" gives 3, and large values stop at 365 for the interval and 52
    // for the count. A count of 1e300 must be limited before it becomes an integer, because C++
    // leaves that conversion undefined.
    const Case cases[] = {
        {"switched on only", R"({"_repeat_interval":1})", R"({"count":4,"interval":1,"unit":"weeks"})"},
        {"fortnightly months", R"({"_repeat_interval":2,"_repeat_unit":"months","_repeat_count":6})",
         R"({"count":6,"interval":2,"unit":"months"})"},
        {"switched off", R"({"_repeat_interval":0,"_repeat_unit":"days"})", ""},
        {"absent", R"({})", ""},
        {"texts and truncation", R"({"_repeat_interval":"3.9","_repeat_count":"5"})", R"({"count":5,"interval":3,"unit":"weeks"})"},
        {"out of range is clamped", R"({"_repeat_interval":900,"_repeat_count":1e300})", R"({"count":52,"interval":365,"unit":"weeks"})"},
        {"an empty unit is weeks", R"({"_repeat_interval":true,"_repeat_unit":""})", R"({"count":4,"interval":1,"unit":"weeks"})"},
    };
    for (const Case &c : cases) {
        // An empty optional means that the record does not repeat, which is different from a
        // repeat filled with defaults.
        const std::optional<Record> repeat = editor::repeatObject(object(c.values));
        if (QByteArray(c.repeat).isEmpty())
            EXPECT_FALSE(repeat.has_value()) << c.name;
        else
            EXPECT_EQ(repeat.value_or(Record()), object(c.repeat)) << c.name;
    }
}

TEST(EditorRules, LookupRowsAreFilteredAndSortedByTitle)
{
    // The set mixes rows of two sites with one that has no site, and t7 stands for the record
    // being edited. The lower-case "bed 2" shows how case affects the order.
    const QList<Record> tasks = {
        object(R"({"id":"t1","name":"bed 2","project_id":"p1"})"),
        object(R"({"id":"t2","name":"Zone B"})"),
        object(R"({"id":"t3","name":"Alpha","project_id":"p1"})"),
        object(R"({"id":"t4","name":"Other site","project_id":"p2"})"),
        object(R"({"id":"t7","name":"Edited itself","project_id":"p1"})"),
    };
    // With site p1, t4 is dropped for belonging to p2, t2 stays because it has no site, and t7 is
    // left out as the record itself. Titles sort by character code, so "Zone B" comes before "bed
    // 2".
    EXPECT_EQ(ids(editor::lookupRows(tasks, "tasks", QString("t7"), "p1", "")), QStringList({"t3", "t2", "t1"}));
    EXPECT_EQ(ids(editor::lookupRows(tasks, "tasks", std::nullopt, "", "")), QStringList({"t3", "t7", "t4", "t2", "t1"}));
    EXPECT_EQ(ids(editor::lookupRows(tasks, "projects", std::nullopt, "p1", "")).size(), 5) << "sites are never filtered by site";

    const QList<Record> materials = {object(R"({"id":"m1","name":"Mulch","project_id":"p2"})"),
                                     object(R"({"id":"m2","name":"Edging"})"),
                                     object(R"({"id":"m3","name":"Sand","project_id":"p1"})")};
    // The last argument filters more strictly than the site before it: with p2 there, m2 is
    // dropped for having no site.
    EXPECT_EQ(ids(editor::lookupRows(materials, "materials", std::nullopt, "", "p2")), QStringList({"m1"}));
    EXPECT_EQ(ids(editor::lookupRows(materials, "materials", std::nullopt, "", "")), QStringList({"m2", "m1", "m3"}));
    // When both are given, the site argument wins: m1 of p2 is gone, while m2 without a site is
    // back.
    EXPECT_EQ(ids(editor::lookupRows(materials, "materials", std::nullopt, "p1", "p2")), QStringList({"m2", "m3"}));

    FieldSpec required{"task_id", "Task"};
    required.required = true;
    // Both leading choices have an empty id. A required field asks for a choice, while an optional
    // one offers None as a valid answer.
    EXPECT_EQ(titles(editor::lookupChoices(required, {tasks[2]})), QStringList({"=Choose…", "t3=Alpha"}));
    EXPECT_EQ(titles(editor::lookupChoices(FieldSpec{"task_id", "Task"}, {})), QStringList({"=None"}));
}

TEST(EditorRules, SelectOptionsAndChoices)
{
    // A stored value that is no longer an option becomes the id of the leading "Choose…" entry, so
    // the list still has an entry matching the record and the old value is not swapped for the
    // first option. A value among the options needs no such entry.
    EXPECT_EQ(titles(editor::selectChoices({"Open", "Closed"}, "Retired")),
              QStringList({"Retired=Choose…", "Open=Open", "Closed=Closed"}));
    EXPECT_EQ(titles(editor::selectChoices({"Open", "Closed"}, "Open")), QStringList({"Open=Open", "Closed=Closed"}));
    EXPECT_EQ(titles(editor::selectChoices({"Open"}, "")), QStringList({"=Choose…", "Open=Open"}));

    FieldSpec category{"category", "Category"};
    category.options = QStringList{"Schema"};
    // For the category of a task, the company's own list replaces the options of the field.
    EXPECT_EQ(editor::fieldOptions(category, "tasks", categories(R"({"activity_categories":["Mowing","Pruning"]})")),
              QStringList({"Mowing", "Pruning"}));
    // Absent categories fall back to the field's options, but a value that is present and not a
    // list gives no options at all.
    EXPECT_EQ(editor::fieldOptions(category, "tasks", categories(R"({})")), QStringList({"Schema"}));
    EXPECT_EQ(editor::fieldOptions(category, "tasks", categories(R"({"activity_categories":"Mowing"})")), QStringList());
    // The company's list applies to tasks, so the same field in another module keeps its own
    // options.
    EXPECT_EQ(editor::fieldOptions(category, "defects", categories(R"({"activity_categories":["Mowing"]})")),
              QStringList({"Schema"}));
}

TEST(EditorRules, RoleRuleHidesRestrictedAndSensitiveFields)
{
    // Three ways to be restricted: budget and unit_cost by their keys, and notes, whose key is
    // harmless, by its sensitive flag.
    FieldSpec budget{"budget", "Budget"};
    FieldSpec secret{"notes", "Notes"};
    secret.sensitive = true;
    FieldSpec plain{"name", "Name"};
    FieldSpec unitCost{"unit_cost", "Unit cost"};
    unitCost.type = QStringLiteral("number");
    for (const char *role : {"supervisor", "viewer", "owner"}) {
        const std::optional<WorkspaceUser> member = fixture::user(role);
        EXPECT_FALSE(editor::roleAllows(budget, member)) << role;
        EXPECT_FALSE(editor::roleAllows(secret, member)) << role;
        EXPECT_FALSE(editor::roleAllows(unitCost, member)) << role;
        EXPECT_TRUE(editor::roleAllows(plain, member)) << role;
        // The cost figures the record page and search hide are not edited either.
        for (const QString &key : costFieldKeys())
            EXPECT_FALSE(editor::roleAllows(FieldSpec{key, key}, member)) << role << " " << key.toStdString();
    }
    // Without a member there is no role to check, and the restricted field stays hidden.
    EXPECT_FALSE(editor::roleAllows(budget, std::nullopt));
    for (const char *role : {"admin", "manager"}) {
        EXPECT_TRUE(editor::roleAllows(budget, fixture::user(role))) << role;
        EXPECT_TRUE(editor::roleAllows(secret, fixture::user(role))) << role;
    }
    // In a diary, a long text is handled as a note and not as an ordinary field, so exactly one of
    // the two checks may accept it. An admin is used to show that the module decides this, not the
    // role.
    FieldSpec longText{"conditions", "Conditions"};
    longText.type = QStringLiteral("textarea");
    EXPECT_FALSE(editor::fieldVisible(longText, "diaries", fixture::user("admin")));
    EXPECT_TRUE(editor::isDiaryNote(longText, "diaries", fixture::user("admin")));
    // The same status field is hidden in diaries and shown in tasks.
    EXPECT_FALSE(editor::fieldVisible(FieldSpec{"status", "Status"}, "diaries", fixture::user("admin")));
    EXPECT_TRUE(editor::fieldVisible(FieldSpec{"status", "Status"}, "tasks", fixture::user("admin")));
}

TEST(EditorRules, CrewRowShiftHint)
{
    struct Case {
        const char *name;
        const char *row;
        bool hint;
    };
    // The hint appears when the shift leaves no working time or holds a value out of range. From
    // 07:00 to 15:00 is 480 minutes, so a break of 480 leaves 0 and shows it, while 07:00 to 07:01
    // with an unreadable break leaves one minute and does not. A finish before the start isn't
    // taken as a night shift.
    const Case cases[] = {
        {"a full shift", R"({"start_time":"07:00","finish_time":"15:30","break_minutes":30})", false},
        {"a break as long as the shift", R"({"start_time":"07:00","finish_time":"15:00","break_minutes":480})", true},
        {"a break longer than the shift", R"({"start_time":"07:00","finish_time":"08:00","break_minutes":"90"})", true},
        {"a finish outside a day", R"({"start_time":"07:00","finish_time":"1e5:00","break_minutes":0})", true},
        {"a negative break", R"({"start_time":"07:00","finish_time":"08:00","break_minutes":-30})", true},
        {"a finish before the start does not wrap", R"({"start_time":"15:30","finish_time":"07:00","break_minutes":0})", true},
        {"times with seconds read as no time", R"({"start_time":"07:00:00","finish_time":"15:30:00","break_minutes":0})", true},
        {"a missing start counts from midnight", R"({"finish_time":"15:30","break_minutes":30})", false},
        {"a missing finish", R"({"start_time":"07:00","break_minutes":0})", true},
        {"an unreadable break counts 0", R"({"start_time":"07:00","finish_time":"07:01","break_minutes":"ten"})", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(editor::shiftHint(object(c.row)), c.hint) << c.name;
}

TEST(EditorRules, AttendanceNormaliser)
{
    // The messages are compared in full, so a row must fail for the expected reason and not just
    // fail.
    const QString noEmployee = "Choose an employee for every attendance row.";
    const QString noBreak = "Enter unpaid break minutes.";
    const QString noTime = "Enter start and finish times between 00:00 and 23:59.";
    struct Case {
        const char *name;
        const char *row;
        const char *normalised; // "" when the row fails
        QString message;
    };
    // The employee is checked before the break, so a row with both wrong reports the employee.
    // Missing times become 07:00 and 15:30, but a null time stays null, and a missing break is
    // refused instead of filled in. Unknown keys such as "extra" are dropped. A break may be typed
    // as a number with sign and exponent, "+1.5e1" giving 15, but spaces around it are refused, as
    // are 1441 minutes and a start at 24:00.
    const Case cases[] = {
        {"a break of zero", R"({"employee_id":"e1","start_time":"06:00","finish_time":"14:00","break_minutes":0})",
         R"({"employee_id":"e1","start_time":"06:00","finish_time":"14:00","break_minutes":0})", {}},
        {"a typed break with a fraction and exponent", R"({"employee_id":"e1","break_minutes":"+1.5e1"})",
         R"({"employee_id":"e1","start_time":"07:00","finish_time":"15:30","break_minutes":15})", {}},
        {"null times stay null, reversed times pass", R"({"employee_id":"e1","start_time":null,"finish_time":"06:00","break_minutes":"30"})",
         R"({"employee_id":"e1","start_time":null,"finish_time":"06:00","break_minutes":30})", {}},
        {"a numeric employee id is held as it is", R"({"employee_id":7,"break_minutes":5,"extra":"x"})",
         R"({"employee_id":7,"start_time":"07:00","finish_time":"15:30","break_minutes":5})", {}},
        {"spaces are an employee", R"({"employee_id":"  ","break_minutes":5})",
         R"({"employee_id":"  ","start_time":"07:00","finish_time":"15:30","break_minutes":5})", {}},
        {"no employee", R"({"employee_id":"","break_minutes":30})", "", noEmployee},
        {"a null employee before a bad break", R"({"employee_id":null,"break_minutes":"x"})", "", noEmployee},
        {"a negative break", R"({"employee_id":"e1","break_minutes":-5})", "", noBreak},
        {"letters", R"({"employee_id":"e1","break_minutes":"ten"})", "", noBreak},
        {"a leading space", R"({"employee_id":"e1","break_minutes":" 30"})", "", noBreak},
        {"a trailing space", R"({"employee_id":"e1","break_minutes":"30 "})", "", noBreak},
        {"an empty break", R"({"employee_id":"e1","break_minutes":""})", "", noBreak},
        {"a missing break", R"({"employee_id":"e1"})", "", noBreak},
        {"a null break", R"({"employee_id":"e1","break_minutes":null})", "", noBreak},
        {"an overflowing number", R"({"employee_id":"e1","break_minutes":"1e999"})", "", noBreak},
        {"infinity", R"({"employee_id":"e1","break_minutes":"inf"})", "", noBreak},
        {"not a number", R"({"employee_id":"e1","break_minutes":"nan"})", "", noBreak},
        {"a break of 1e308", R"({"employee_id":"e1","break_minutes":1e308})", "", noBreak},
        {"a break longer than a day", R"({"employee_id":"e1","break_minutes":"1441"})", "", noBreak},
        {"a finish outside a day", R"({"employee_id":"e1","finish_time":"1e5:00","break_minutes":30})", "", noTime},
        {"an impossible start", R"({"employee_id":"e1","start_time":"99:99","break_minutes":0})", "", noTime},
        {"a start at 24:00", R"({"employee_id":"e1","start_time":"24:00","break_minutes":0})", "", noTime},
        {"the last minute of a day", R"({"employee_id":"e1","start_time":"00:00","finish_time":"23:59","break_minutes":0})",
         R"({"employee_id":"e1","start_time":"00:00","finish_time":"23:59","break_minutes":0})", {}},
    };
    for (const Case &c : cases) {
        const Record row = object(c.row);
        try {
            // A refused row leaves this call by an exception, which skips the comparison below and
            // goes to the handler.
            const Record normalised = editor::normalisedAttendanceRow(row);
            EXPECT_EQ(normalised, object(c.normalised)) << c.name;
        } catch (const TarvelError &error) {
            EXPECT_EQ(error.errorDescription(), c.message) << c.name;
            // Catches a row that should have passed: its expected result is not empty, so reaching
            // this handler fails the case.
            EXPECT_STREQ(c.normalised, "") << c.name;
        }
    }
}

TEST(EditorRules, AttendanceRowText)
{
    struct Case {
        const char *name;
        const char *row;
        const char *text;
    };
    // A break of 0 is a real answer and is shown as such, while null, missing or blank reads as
    // not entered. A start without a finish keeps its dash, and with neither time the range goes
    // together with its separator, so no empty part is left between the dots.
    const Case cases[] = {
        {"a stored break", R"({"start_time":"07:00","finish_time":"15:30","break_minutes":30})",
         "Jack Tran · 07:00–15:30 · 30 min break"},
        {"no break at all", R"({"start_time":"07:00","finish_time":"15:30","break_minutes":0})",
         "Jack Tran · 07:00–15:30 · 0 min break"},
        {"a break as typed", R"({"start_time":"07:00","finish_time":"15:30","break_minutes":"45"})",
         "Jack Tran · 07:00–15:30 · 45 min break"},
        {"an imported shift without a break", R"({"start_time":"12:30","finish_time":"16:00","break_minutes":null})",
         "Jack Tran · 12:30–16:00 · break not entered"},
        {"a missing break", R"({"start_time":"12:30","finish_time":"16:00"})", "Jack Tran · 12:30–16:00 · break not entered"},
        {"a break typed away", R"({"start_time":"12:30","finish_time":"16:00","break_minutes":" "})",
         "Jack Tran · 12:30–16:00 · break not entered"},
        {"no finish yet", R"({"start_time":"12:30","break_minutes":30})", "Jack Tran · 12:30– · 30 min break"},
        {"no times: the range and its separator left out", R"({"break_minutes":30})", "Jack Tran · 30 min break"},
        {"nothing but the person", R"({"start_time":null,"finish_time":""})", "Jack Tran · break not entered"},
    };
    // The expected text is decoded as UTF-8 because its dash and middle dots take more than one
    // byte.
    for (const Case &c : cases)
        EXPECT_EQ(editor::attendanceRowText(object(c.row), "Jack Tran"), QString::fromUtf8(c.text)) << c.name;
}

TEST(EditorRules, PreviousSubmittedVisit)
{
    // Several rows would win if one condition were missing: the draft and the other site's visit
    // are both later than the right answer for 2025-03-05. Two visits share 2025-03-02 to settle
    // ties.
    const QList<Record> diaries{
        object(R"({"id":"d-draft","project_id":"p1","date":"2025-03-04","status":"Draft"})"),
        object(R"({"id":"d-other-site","project_id":"p2","date":"2025-03-04","status":"Submitted"})"),
        object(R"({"id":"d-later","project_id":"p1","date":"2025-03-09","status":"Submitted"})"),
        object(R"({"id":"d-same-day","project_id":"p1","date":"2025-03-05","status":"Submitted"})"),
        object(R"({"id":"d-undated","project_id":"p1","status":"Submitted"})"),
        object(R"({"id":"d-first","project_id":"p1","date":"2025-03-02","status":"Submitted"})"),
        object(R"({"id":"d-second","project_id":"p1","date":"2025-03-02","status":"Submitted"})"),
        object(R"({"id":"d-old","project_id":"p1","date":"2025-01-30","status":"Submitted"})"),
    };
    // Turns the result into an id, or "none" when no visit qualifies, so each expectation below is
    // one plain comparison.
    const auto previous = [&](const char *site, const char *date) {
        const std::optional<Record> visit = editor::previousSubmittedVisit(diaries, site, date);
        return visit ? recordID(*visit) : QString("none");
    };
    // The date must be earlier than the given one, which rules out the visit of the same day. The
    // latest left is 2025-03-02, and of the two on that day the first in the list wins.
    EXPECT_EQ(previous("p1", "2025-03-05"), "d-first");
    EXPECT_EQ(previous("p1", "2025-02-01"), "d-old");
    // The visit of 2025-01-30 is on the given day itself, so the undated one is left: a missing
    // date counts as earlier than any real date and is chosen last.
    EXPECT_EQ(previous("p1", "2025-01-30"), "d-undated");
    // Nothing comes before an empty date, not even the undated visit, so a diary without a date
    // has no previous visit.
    EXPECT_EQ(previous("p1", ""), "none");
    EXPECT_EQ(previous("p2", "2025-03-04"), "none");
}

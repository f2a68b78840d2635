/*
 * Checks the texts a register row shows for one record: title, status, a line of columns and the
 * site's name, and for a site its progress, hours and plans. Each test puts rowData and a user
 * into a workspace, gives a RecordRowController its row, entity and workspace, and compares what
 * the getters return. Ids in the row are resolved against the workspace's lists. The setters are
 * called in two different orders across the tests, so the results must not depend on one.
 */
#include "registers/record_row_controller.h"
#include "workspace/workspace_fixture.h"

using fixture::object;
using fixture::user;
using Access = WorkspaceTestAccess;

namespace {

// Ids are deliberately mixed: site "2" is text while some plans refer to it as the number 2, and
// material 9 is a number while a row below asks for "9". They must match across both types;
// compared strictly, site "2" would count one plan instead of three.
const char *rowData = R"({
    "projects": [{"id": "p1", "name": "Kings Park", "address": "Fraser Ave"}, {"id": "2", "name": "Foreshore"}],
    "employees": [{"id": "e1", "name": "Ava Brooks"}],
    "materials": [{"id": 9, "name": "Mulch"}],
    "tasks": [{"id": "t1", "name": "Edge beds"}],
    "site_maps": [{"id": "m1", "project_id": "p1"}, {"id": "m2", "project_id": 2}, {"id": "m3", "project_id": 2},
                  {"id": "m4", "project_id": "2"}]
})";

// The QString fields and demo, apart from entity, are expected results; name serves to label a
// failure.
struct RowCase {
    const char *name;
    const char *role;
    QString entity;
    const char *row;
    QString title;
    QString status;
    QString columnLine;
    QString siteLine;
    bool demo;
};

} // namespace

using RecordRowTest = WorkspaceTest;

// A missing reference and an unknown one read differently. A time entry without an employee is
// titled "—", one whose employee is not in the list "Unavailable"; likewise a row without a
// project_id has an empty site line, while project "gone" gives "Unavailable".
TEST_F(RecordRowTest, TitleColumnsAndSiteLineByModule)
{
    // Empty columns are left out together with their separator, so the ledger row without a date
    // shows just "3". The ledger title does keep its separator, which is why a row without a type
    // starts with " · ". Of the demo values, true and the text "1" count, the number 2 does not.
    // An entity outside the schema has no columns but still gets title, status and site.
    const RowCase cases[] = {
        {"visit titled by its employee", "manager", "assignments",
         R"({"id":"a1","employee_id":"e1","date":"2025-03-05","start_time":"07:30","finish_time":"15:00","status":"Planned","project_id":"p1"})",
         "Ava Brooks", "Planned", "5 Mar 2025 · 07:30 · 15:00", "Kings Park", false},
        {"time entry of an unknown employee", "manager", "timesheets", R"({"id":"ts","employee_id":"e9"})", "Unavailable",
         "", "", "", false},
        {"time entry without employee", "manager", "timesheets", R"({"id":"ts"})", "—", "", "", "", false},
        {"ledger: type and material", "manager", "material_transactions",
         R"({"id":"mt","type":"Issue","material_id":"9","quantity":3,"project_id":"gone"})", "Issue · Mulch", "",
         "3", "Unavailable", false},
        {"ledger: unknown material, no type", "manager", "material_transactions", R"({"id":"mt","material_id":"8","date":"2025-03-05"})",
         " · Unavailable", "", "5 Mar 2025", "", false},
        {"task with empty first columns", "manager", "tasks", R"({"id":"t9","name":"Prune","status":"Open"})", "Prune", "Open", "",
         "", false},
        {"task columns resolve and skip the site", "manager", "tasks",
         R"({"id":"t9","name":"Prune","due_date":"2025-03-10","category":"Pruning","quantity":4,"project_id":2})", "Prune",
         "", "10 Mar 2025 · Pruning · 4", "Foreshore", false},
        {"demo true", "manager", "defects", R"({"id":"x","name":"Leak","demo":true})", "Leak", "", "", "", true},
        {"demo 2 is no demo", "manager", "defects", R"({"id":"x","name":"Leak","demo":2})", "Leak", "", "", "", false},
        {"demo text 1", "manager", "defects", R"({"id":"x","name":"Leak","demo":"1"})", "Leak", "", "", "", true},
        {"money is never a column", "manager", "expenses",
         R"({"id":"x","name":"Fuel","date":"2025-03-01","category":"Fleet","supplier":"BP","amount":120})", "Fuel", "",
         "1 Mar 2025 · Fleet · BP", "", false},
        {"employee columns for a supervisor", "supervisor", "employees",
         R"({"id":"e","name":"Jo","position":"Crew","employment_type":"Casual","phone":"0400","licences":"Chainsaw"})",
         "Jo", "", "Crew · Casual · 0400", "", false},
        {"module not in the schema", "manager", "gardens", R"({"id":"g","name":"Rose","status":"Done","project_id":"p1"})",
         "Rose", "Done", "", "Kings Park", false},
    };
    Workspace &w = create();
    Access::setData(w, object(rowData));
    for (const RowCase &c : cases) {
        Access::setUser(w, user(c.role));
        // A new controller for each case, so that nothing carries over from the row before.
        RecordRowController row;
        row.setRow(object(c.row));
        row.setEntity(c.entity);
        row.setWorkspace(&w);
        EXPECT_EQ(row.title(), c.title) << c.name;
        EXPECT_EQ(row.status(), c.status) << c.name;
        EXPECT_EQ(row.columnLine(), c.columnLine) << c.name;
        EXPECT_EQ(row.siteLine(), c.siteLine) << c.name;
        EXPECT_EQ(row.demo(), c.demo) << c.name;
    }
}

// Progress is cut towards zero: 45.7 gives 45 and -3.9 gives -3, where rounding down would give
// -4. Numbers written as text are accepted, so "80" reads as 80. A missing progress counts as 0%,
// unlike one that is present but unusable.
TEST_F(RecordRowTest, SiteRowShowsProgressHoursAndPlans)
{
    struct Case {
        const char *row;
        QString progress;
        QString hours;
        QString plans;
    };
    // Plans are counted by matching the row's id with project_id in site_maps: one for p1, three
    // for "2". p7 is not among the projects at all and still gets its texts, since they come from
    // the row and that count. Hours are grouped by thousands, and missing ones read as 0.
    const Case cases[] = {
        {R"({"id":"p1","progress":45.7,"actual_hours":12.5})", "Tasks 45% complete", "12.5 h recorded",
         "1 site plan · maps & handover"},
        {R"({"id":"2","progress":"80","actual_hours":1234})", "Tasks 80% complete", "1,234 h recorded",
         "3 site plans · maps & handover"},
        {R"({"id":"p7","progress":-3.9})", "Tasks -3% complete", "0 h recorded", "No site plan uploaded"},
        // A progress that is no whole-number percentage is shown as none, never as 0%.
        {R"({"id":"p7","progress":1e300})", "Tasks — complete", "0 h recorded", "No site plan uploaded"},
        {R"({"id":"p7","progress":"1e999"})", "Tasks — complete", "0 h recorded", "No site plan uploaded"},
        {R"({"id":"p7","progress":"half"})", "Tasks — complete", "0 h recorded", "No site plan uploaded"},
        {R"({"id":"p7"})", "Tasks 0% complete", "0 h recorded", "No site plan uploaded"},
    };
    Workspace &w = create();
    // The least privileged role in these tests, so the site texts must not depend on permission to
    // write.
    Access::setUser(w, user("viewer"));
    Access::setData(w, object(rowData));
    for (const Case &c : cases) {
        RecordRowController row;
        row.setWorkspace(&w);
        row.setEntity("projects");
        row.setRow(object(c.row));
        EXPECT_TRUE(row.isSite());
        EXPECT_EQ(row.progressText(), c.progress) << c.row;
        EXPECT_EQ(row.hoursText(), c.hours) << c.row;
        EXPECT_EQ(row.plansText(), c.plans) << c.row;
        // A site row has its own three lines in place of the columns.
        EXPECT_EQ(row.columnLine(), "");
    }
}

TEST_F(RecordRowTest, FollowsTheWorkspaceAndMarksPendingRecords)
{
    Workspace &w = create();
    Access::setUser(w, user("manager"));
    Access::setData(w, object(rowData));
    RecordRowController row;
    row.setWorkspace(&w);
    row.setEntity("assignments");
    // The mark comes from the record's own _pending field, and a pending record still has its
    // employee resolved like any other.
    row.setRow(object(R"({"id":"local:k","employee_id":"e1","_pending":true})"));
    EXPECT_TRUE(row.pending());
    EXPECT_EQ(row.title(), "Ava Brooks");
    // The row is not set again here: the new title has to come from the workspace's current
    // employees, not from a name kept when the row was set.
    Access::setData(w, object(R"({"employees":[{"id":"e1","name":"Ava B."}]})"));
    EXPECT_EQ(row.title(), "Ava B.");
}

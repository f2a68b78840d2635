/*
 * Checks which day the crew calendar shows, which visits it lists and what it hands to the editor
 * for a new one. The fixture replaces the business clock and the device's time zone, so a test
 * sets calendarNow before it builds a controller, which takes its starting day from that clock.
 * Lists and permissions then come from the workspace given to setWorkspace, and the same
 * controller follows later changes of site, day and data.
 */
#include "foundation/model/dates.h"
#include "registers/crew_calendar_controller.h"
#include "workspace/workspace_fixture.h"

#include <QAbstractItemModelTester>
#include <ctime>

using fixture::object;
using fixture::user;
using Access = WorkspaceTestAccess;

namespace {

// Kept outside the fixture so that the plain function below can read it; changing it moves the
// installed clock.
QDateTime calendarNow;
QDateTime readCalendarNow() { return calendarNow; }

// Listed out of start order on purpose. The date of "vt" carries a time and that of "vn" is a
// number, so neither belongs to 5 March.
const char *visitData = R"({
    "projects": [{"id": "p1", "name": "Kings Park"}, {"id": "p2", "name": "Foreshore"}],
    "employees": [{"id": "e1", "name": "Ava Brooks"}],
    "assignments": [
        {"id": "v3", "date": "2025-03-05", "start_time": "13:00", "project_id": "p1"},
        {"id": "v2", "date": "2025-03-05", "start_time": "07:30", "project_id": "p2"},
        {"id": "v1", "date": "2025-03-05", "start_time": "07:30"},
        {"id": "v0", "date": "2025-03-05"},
        {"id": "vt", "date": "2025-03-05T07:00", "start_time": "06:00"},
        {"id": "v4", "date": "2025-03-04", "start_time": "06:00"},
        {"id": "vn", "date": 20250305}
    ]
})";

// The device in New York, whatever the test machine's zone; the business
// day is still judged in Perth.
class CrewCalendarTest : public WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        previousZone = qgetenv("TZ");
        qputenv("TZ", "America/New_York");
        // The C library reads TZ again only when told to, so each change of the variable is
        // followed by this call.
        tzset();
        setBusinessClock(&readCalendarNow);
    }
    void TearDown() override
    {
        setBusinessClock(nullptr);
        // A variable that was not set is removed, since an empty TZ would not mean the machine's
        // own zone.
        if (previousZone.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", previousZone);
        tzset();
        WorkspaceTest::TearDown();
    }
    QByteArray previousZone;
};

} // namespace

TEST_F(CrewCalendarTest, StartsOnTheBusinessDayOfTheDeviceClock)
{
    struct Case {
        const char *now;
        QString day;
    };
    // Perth is eight hours ahead of UTC, so its day turns at 16:00Z.
    const Case cases[] = {
        {"2025-03-04T15:59:59Z", "2025-03-04"}, // 23:59:59 in Perth, 10:59 in New York
        {"2025-03-04T16:00:00Z", "2025-03-05"}, // midnight in Perth, still 4 March in New York
        {"2025-03-05T15:30:00Z", "2025-03-05"},
    };
    for (const Case &c : cases) {
        calendarNow = QDateTime::fromString(QString::fromLatin1(c.now), Qt::ISODate);
        CrewCalendarViewController calendar;
        EXPECT_EQ(calendar.dayKey(), c.day) << c.now;
    }
}

TEST_F(CrewCalendarTest, VisitsOfTheDayAtTheSiteInStartOrder)
{
    calendarNow = QDateTime::fromString("2025-03-04T16:30:00Z", Qt::ISODate);
    Workspace &w = create();
    Access::setUser(w, user("supervisor"));
    Access::setData(w, object(visitData));
    CrewCalendarViewController calendar;
    // Attached before the workspace is set, so the model's first filling is checked too.
    QAbstractItemModelTester tester(calendar.visits(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    calendar.setWorkspace(&w);

    EXPECT_EQ(calendar.dayKey(), "2025-03-05");
    EXPECT_EQ(calendar.sectionTitle(), "Planned visits · 5 Mar 2025");
    // A visit without a start time comes first, and v1 precedes v2 at the same 07:30 although the
    // data lists v2 earlier.
    EXPECT_EQ(calendar.visits()->ids(), QStringList({"v0", "v1", "v2", "v3"}));
    w.selectSite("p1");
    // Only v2, planned for the other site, drops out; v0 and v1 name no project and stay under any
    // site.
    EXPECT_EQ(calendar.visits()->ids(), QStringList({"v0", "v1", "v3"}));
    calendar.moveDays(-1);
    EXPECT_EQ(calendar.dayKey(), "2025-03-04");
    EXPECT_EQ(calendar.visits()->ids(), QStringList({"v4"}));
    // Text that is not a date leaves the current day in place.
    calendar.setDayKey("not a day");
    EXPECT_EQ(calendar.dayKey(), "2025-03-04");
    calendar.setDayKey("2025-03-06");
    EXPECT_EQ(calendar.visits()->count(), 0);
    EXPECT_EQ(calendar.sectionTitle(), "Planned visits · 6 Mar 2025");
    EXPECT_TRUE(calendar.showsSitePicker());

    // Without projects there is no site to choose from.
    Access::setData(w, object(R"({"assignments": []})"));
    EXPECT_FALSE(calendar.showsSitePicker());
}

TEST_F(CrewCalendarTest, AddVisitByRoleWithTheChosenDayAndSite)
{
    calendarNow = QDateTime::fromString("2025-03-05T02:00:00Z", Qt::ISODate);
    struct Case {
        const char *role;
        bool canAdd;
    };
    for (const Case &c : {Case{"viewer", false}, Case{"supervisor", true}, Case{"manager", true}}) {
        Workspace &w = create();
        Access::setUser(w, user(c.role));
        Access::setData(w, object(visitData));
        CrewCalendarViewController calendar;
        calendar.setWorkspace(&w);
        EXPECT_EQ(calendar.canAddVisit(), c.canAdd) << c.role;
    }
    Workspace &w = create();
    Access::setUser(w, user("manager"));
    Access::setData(w, object(visitData));
    CrewCalendarViewController calendar;
    calendar.setWorkspace(&w);
    calendar.setDayKey("2025-03-09");
    w.selectSite("p2");
    const EditorDestination destination = calendar.addVisitDestination();
    EXPECT_EQ(destination.entity, "assignments");
    // No row means a new visit; the chosen day travels in the retained fields and the site as the
    // project.
    EXPECT_FALSE(destination.row.has_value());
    EXPECT_EQ(destination.project, QString("p2"));
    EXPECT_EQ(destination.retained, Record({{"date", "2025-03-09"}}));
    EXPECT_FALSE(destination.diaryActivity.has_value());
}

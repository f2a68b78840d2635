// The technician calendar's dates: month pages, the visits of a day, the
// business day whatever the device's zone; and Ava's planned visits from the
// stand-in service.

#include "foundation/model/dates.h"
#include "store/technician_flow_fixture.h"
#include "technician/screens/technician_calendar.h"
#include "ui/row_columns.h"

#include <QSignalSpy>

using namespace flow;

namespace {

// The rows of the page whose role is true, by day key.
QStringList daysWhere(const RowModel *days, const char *role)
{
    // Keys come back in page order, so callers can compare with an ordered list. A row without the
    // role reads as false, which means a misspelt role gives an empty list, not an error.
    QStringList keys;
    for (const QVariantMap &row : days->rows())
        if (row.value(QString::fromLatin1(role)).toBool())
            keys.append(row.value(QStringLiteral("key")).toString());
    return keys;
}

// Puts the business clock and the device's zone in place for one test.
class FixedClock {
public:
    // The old TZ is read in the initialiser list, before the body overwrites it. Pass the instant
    // with a trailing Z so that it is read as UTC whatever the zone is.
    FixedClock(const char *instant, const char *deviceZone)
        : m_zone(qgetenv("TZ"))
    {
        s_instant = QDateTime::fromString(QString::fromLatin1(instant), Qt::ISODate);
        qputenv("TZ", deviceZone);
        // The lambda captures nothing and reads the static instant, so a second FixedClock also
        // changes the time seen through the first.
        setBusinessClock([] { return s_instant; });
    }
    ~FixedClock()
    {
        setBusinessClock(nullptr);
        // qgetenv gives a null array for a variable that was not set. Such a TZ is removed again,
        // since putting back an empty one would leave it set.
        if (m_zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_zone);
    }

private:
    // Shared by all instances, because the clock function has no object to read from.
    static inline QDateTime s_instant;
    QByteArray m_zone;
};

} // namespace

TEST(TechnicianCalendarDates, MonthPagesAreWholeWeeksFromMonday)
{
    // Each case gives the page's outer dates and its number of weeks. For August 2026, 5 days of
    // July, 31 of August and 6 of September make 42 days, or 6 weeks.
    const struct {
        int year, month;
        const char *first, *last;
        int weeks;
    } cases[] = {
        {2021, 2, "2021-02-01", "2021-02-28", 4}, // starts on a Monday, ends on a Sunday
        {2026, 2, "2026-01-26", "2026-03-01", 5}, // the 1st is a Sunday
        {2026, 8, "2026-07-27", "2026-09-06", 6}, // the 1st is a Saturday, the 31st a Monday
        {2026, 12, "2026-11-30", "2027-01-03", 5}, // across the new year
        {2024, 2, "2024-01-29", "2024-03-03", 5}, // the 29th of a leap year
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        const QList<QDate> page = technician::monthPage(c.year, c.month);
        // Stops the test on a wrong size, so first() and last() below are not called on an empty
        // page.
        ASSERT_EQ(page.size(), c.weeks * 7);
        EXPECT_EQ(page.first().toString(Qt::ISODate), c.first);
        EXPECT_EQ(page.last().toString(Qt::ISODate), c.last);
        EXPECT_EQ(page.first().dayOfWeek(), Qt::Monday);
        // Together with the size and both ends, this step of one day between neighbours rules out
        // gaps, repeats and disorder.
        for (qsizetype i = 1; i < page.size(); ++i)
            EXPECT_EQ(page.at(i - 1).addDays(1), page.at(i));
    }
    // A month that does not exist gives an empty page; it does not roll over into the next
    // January.
    EXPECT_TRUE(technician::monthPage(2026, 13).isEmpty());
}

TEST(TechnicianCalendarDates, TheDaysShiftsAreThoseOfExactlyThatDateInTheProfilesOrder)
{
    // Only "late" and "early" match 2 March. "timed" names the same day but carries a time and
    // offset, "short" is written another way, and the plain string is no record; these are passed
    // over without failing the rest.
    const JSONValue profile = json::parseObject(R"({"shifts":[
        {"id":"late","date":"2026-03-02","start_time":"13:00"},
        {"id":"timed","date":"2026-03-02T07:00:00+08:00"},
        {"id":"other","date":"2026-03-03"},
        "not a record",
        {"id":"early","date":"2026-03-02","start_time":"07:00"},
        {"id":"short","date":"2/3/2026"}]})");
    QStringList ids;
    for (const Record &shift : technician::shiftsOn(profile, QStringLiteral("2026-03-02")))
        ids.append(recordID(shift));
    // The 13:00 shift stays ahead of the 07:00 one: the profile's order is kept, with no sorting
    // by start time.
    EXPECT_EQ(ids, QStringList({"late", "early"}));
    // An object where the list should be counts as no shifts, and so does an absent profile on the
    // next line.
    EXPECT_TRUE(technician::shiftsOn(json::parseObject(R"({"shifts":{"id":"x"}})"), QStringLiteral("2026-03-02")).isEmpty());
    EXPECT_TRUE(technician::shiftsOn(JSONValue(), QStringLiteral("2026-03-02")).isEmpty());

    // An empty task name is treated like a missing one and becomes "Site visit". A start without a
    // finish keeps its dash, while a shift with neither time drops the span and its separator.
    const struct {
        const char *shift;
        const char *line;
    } lines[] = {
        {R"({"start_time":"07:00","finish_time":"12:30","task_name":"Edge the beds"})", "07:00–12:30 · Edge the beds"},
        {R"({"start_time":"07:00","finish_time":"12:30","task_name":""})", "07:00–12:30 · Site visit"},
        {R"({"start_time":"07:00"})", "07:00– · Site visit"},
        {R"({"task_name":"Edge the beds"})", "Edge the beds"},
        {R"({})", "Site visit"},
    };
    // The expected lines hold an en dash and a middle dot, so they must be read as UTF-8; Latin-1
    // would split each into several characters.
    for (const auto &c : lines)
        EXPECT_EQ(technician::shiftTimeLine(flow::record(c.shift)), QString::fromUtf8(c.line));
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class TechnicianCalendar : public TechnicianFlowTest {};

TEST_F(TechnicianCalendar, RowsNotesAndTheMonthPageFollowTheChosenDay)
{
    // 01:00 UTC is 09:00 in Perth, so both count the day as 10 March. The clock comes before the
    // controller, which takes its opening day from it.
    const FixedClock clock("2026-03-10T01:00:00Z", "Australia/Perth");
    TechnicianWorkspace &w = create();
    // The two demo values differ on purpose: the number 1 marks a site as a demo, the text "true"
    // does not. Visit "c" lies in April to test days outside the month shown.
    TechnicianTestAccess::setProfile(w, json::parseObject(R"({"schedule_linked":true,"shifts":[
        {"id":"a","date":"2026-03-10","project_name":"Kings Park","demo":1,"start_time":"07:00","finish_time":"12:30",
         "task_name":"Edge the beds","project_address":"Fraser Ave","notes":"Gate 2"},
        {"id":"b","date":"2026-03-10","project_name":"Foreshore","demo":"true","start_time":"13:00","finish_time":"16:00"},
        {"id":"c","date":"2026-04-02","project_name":"Foreshore","start_time":"06:30","finish_time":"14:30"}]})"));
    TechnicianCalendarController calendar;
    calendar.setWorkspace(&w);

    EXPECT_EQ(calendar.dayKey(), "2026-03-10");
    EXPECT_EQ(calendar.sectionTitle(), "Your visits · 10 Mar 2026");
    EXPECT_EQ(calendar.monthTitle(), "March 2026");
    EXPECT_EQ(calendar.weekdays(), QStringList({"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
    EXPECT_FALSE(calendar.linkNoteShown());
    EXPECT_EQ(column(calendar.visits(), "key"), QStringList({"a", "b"}));
    EXPECT_EQ(column(calendar.visits(), "siteName"), QStringList({"Kings Park · Demo", "Foreshore"}));
    EXPECT_EQ(column(calendar.visits(), "timeLine"),
              QStringList({"07:00–12:30 · Edge the beds", "13:00–16:00 · Site visit"}));
    EXPECT_EQ(column(calendar.visits(), "address"), QStringList({"Fraser Ave", ""}));
    // Site, time line, address and notes are joined with commas. Foreshore has neither address nor
    // notes, and its name ends without a stray comma.
    EXPECT_EQ(column(calendar.visits(), "accessibleName"),
              QStringList({"Kings Park · Demo, 07:00–12:30 · Edge the beds, Fraser Ave, Gate 2",
                           "Foreshore, 13:00–16:00 · Site visit"}));

    // The page: March's weeks, today and the chosen day marked, visits dotted.
    EXPECT_EQ(calendar.days()->count(), 42); // 23 Feb to 5 Apr
    EXPECT_EQ(daysWhere(calendar.days(), "today"), QStringList({"2026-03-10"}));
    EXPECT_EQ(daysWhere(calendar.days(), "chosen"), QStringList({"2026-03-10"}));
    // Days of the neighbouring month are dotted too: 2 April falls in the last week of March's
    // page.
    EXPECT_EQ(daysWhere(calendar.days(), "hasVisits"), QStringList({"2026-03-10", "2026-04-02"}));
    EXPECT_EQ(daysWhere(calendar.days(), "inMonth").size(), 31);

    // Another month is shown without choosing a day in it.
    QSignalSpy day(&calendar, &TechnicianCalendarController::dayChanged);
    // The argument is a step from the month shown, not a month number: 1 moves from March to
    // April.
    calendar.showMonth(1);
    EXPECT_EQ(calendar.monthTitle(), "April 2026");
    EXPECT_EQ(calendar.dayKey(), "2026-03-10");
    EXPECT_EQ(day.count(), 0);
    // April's page runs from 30 March to 3 May, so the chosen 10 March is not on it.
    EXPECT_TRUE(daysWhere(calendar.days(), "chosen").isEmpty());

    // Choosing a day of the neighbouring month shows that month.
    calendar.choose(QStringLiteral("2026-04-02"));
    // The spy was set before the month was turned, so this one signal belongs to the choice alone.
    EXPECT_EQ(day.count(), 1);
    EXPECT_EQ(calendar.sectionTitle(), "Your visits · 2 Apr 2026");
    EXPECT_EQ(column(calendar.visits(), "key"), QStringList({"c"}));
    // 31 March is also on April's page, yet choosing it turns the page back to March: the month
    // follows the chosen day even when that day is already visible.
    calendar.choose(QStringLiteral("2026-03-31"));
    EXPECT_EQ(calendar.monthTitle(), "March 2026");
    EXPECT_TRUE(calendar.visits()->rows().isEmpty());
    calendar.choose(QStringLiteral("31/3/2026"));
    EXPECT_EQ(calendar.dayKey(), "2026-03-31") << "a text that is not a date is ignored";

    // Linked only when the profile says "Yes"; no profile is not linked.
    for (const auto &[linked, shown] : {std::pair{"\"Yes\"", false}, std::pair{"true", false},
                                        std::pair{"\"No\"", true}, std::pair{"\"yes\"", true}}) {
        // The value is put in as raw JSON, quotes included, so the text "Yes" and the boolean true
        // are separate cases. Both count as linked, while "yes" in lower case does not.
        TechnicianTestAccess::setProfile(w, json::parseObject(QStringLiteral(R"({"schedule_linked":%1})").arg(linked).toUtf8()));
        EXPECT_EQ(calendar.linkNoteShown(), shown) << linked;
    }
    // The controller is not given the workspace again: it must follow the loss of the profile by
    // itself and drop its visits and dots.
    TechnicianTestAccess::setProfile(w, std::nullopt);
    EXPECT_TRUE(calendar.linkNoteShown());
    EXPECT_TRUE(calendar.visits()->rows().isEmpty());
    EXPECT_TRUE(daysWhere(calendar.days(), "hasVisits").isEmpty());
}

TEST_F(TechnicianCalendar, TheCalendarOpensOnPerthsDayWhateverTheDevicesZone)
{
    // 17:30 UTC on 1 March: still 1 March in Los Angeles, already 2 March in Perth.
    const FixedClock clock("2026-03-01T17:30:00Z", "America/Los_Angeles");
    TechnicianWorkspace &w = create();
    // One visit lies on each candidate date, so the one listed shows which day was used.
    TechnicianTestAccess::setProfile(w, json::parseObject(R"({"shifts":[
        {"id":"perth-day","date":"2026-03-02"},{"id":"device-day","date":"2026-03-01"}]})"));
    TechnicianCalendarController calendar;
    calendar.setWorkspace(&w);
    EXPECT_EQ(calendar.dayKey(), "2026-03-02");
    EXPECT_EQ(column(calendar.visits(), "key"), QStringList({"perth-day"}));
    EXPECT_EQ(daysWhere(calendar.days(), "today"), QStringList({"2026-03-02"}));

    // 15:59 UTC on 31 March is the last minute of March in Perth; 16:00 is April.
    for (const auto &[instant, day, month] :
         {std::tuple{"2026-03-31T15:59:00Z", "2026-03-31", "March 2026"},
          std::tuple{"2026-03-31T16:00:00Z", "2026-04-01", "April 2026"}}) {
        // This replaces the outer clock for one pass. Its destructor clears the business clock and
        // does not bring back the 17:30 instant, so nothing after the loop may count on that time.
        const FixedClock edge(instant, "UTC");
        // No workspace is set: the opening day and month come from the clock alone.
        TechnicianCalendarController opened;
        EXPECT_EQ(opened.dayKey(), day) << instant;
        EXPECT_EQ(opened.monthTitle(), month) << instant;
    }
}

TEST_F(TechnicianCalendar, AvasPlannedVisitsComeWithHerProfileAndFollowARefresh)
{
    TechnicianWorkspace &w = logIn();
    TechnicianCalendarController calendar;
    calendar.setWorkspace(&w);
    EXPECT_EQ(column(calendar.visits(), "key"), QStringList({"sh-kp-today", "sh-sf-today"}));
    // The sample's second visit has no task name to show, so the general wording stands in.
    EXPECT_EQ(column(calendar.visits(), "timeLine").last(), "13:15–16:30 · Site visit");
    EXPECT_FALSE(calendar.linkNoteShown());
    // Her visits reach into the next month.
    calendar.showMonth(1);
    EXPECT_FALSE(daysWhere(calendar.days(), "hasVisits").isEmpty());

    // The calendar reads the profile only: a refresh is its one request.
    service->clearRequests();
    // run() returns while the refresh is still under way, hence the check that it is running and
    // the wait for its end. The log was cleared just before, so it holds only what the refresh
    // sends.
    calendar.pull()->run();
    EXPECT_TRUE(calendar.pull()->running());
    ASSERT_TRUE(waitUntil([&] { return !calendar.pull()->running(); }));
    // The workspace must have finished as well; a pull that ended earlier would hide the indicator
    // too soon.
    EXPECT_FALSE(w.refreshing());
    EXPECT_FALSE(requestsTo("/api/worker").isEmpty());
    // Only reads are allowed: refreshing the calendar must not change anything on the service.
    for (const standin::LoggedRequest &request : service->requests())
        EXPECT_EQ(request.method, "GET") << request.target.toStdString();
}

/*
 * Checks what a member sees on the day's page: role texts, work lists, site actions, sync texts
 * and the loading state. The tests put a Workspace into a known state, mostly by writing its user,
 * data, online flag or submissions through Access, then hand it to a TodayViewController with
 * setWorkspace() and read the controller's texts and lists. Changes made to the Workspace after
 * that call must show up without a second one. Downloads and syncs finish later, so the tests that
 * run them wait on a condition before they read the result.
 */
#include "registers/today_view_controller.h"
#include "workspace/workspace_fixture.h"

#include <QAbstractItemModelTester>

using fixture::object;
using fixture::user;
using Access = WorkspaceTestAccess;

namespace {

// The lists go by this "today" and not by the clock, so the expected ids hold on whatever day the
// tests run. The records sit on the edges of the filters: t4 starts today and t5 tomorrow, t6 is
// "Completed" and t7 "completed", a2 carries a time, and d2 has its status in lower case. Records
// without a project_id stay listed when a site is chosen.
const char *todayData = R"({
    "today": "2025-03-05",
    "projects": [{"id": "p1", "name": "Kings Park", "address": "Fraser Ave"}, {"id": "p2", "name": "Foreshore"}],
    "tasks": [
        {"id": "t1", "due_date": "2025-03-10", "start_date": "2025-03-01", "status": "Open"},
        {"id": "t2", "due_date": "2025-03-02", "status": "In progress", "project_id": "p1"},
        {"id": "t3", "status": "Open"},
        {"id": "t4", "due_date": "2025-03-02", "start_date": "2025-03-05", "project_id": "p2"},
        {"id": "t5", "start_date": "2025-03-06", "status": "Open"},
        {"id": "t6", "status": "Completed"},
        {"id": "t7", "status": "completed", "due_date": "2025-04-01"},
        {"id": "t8", "due_date": "2025-03-01"},
        {"id": "t9", "due_date": "2025-03-03"}
    ],
    "assignments": [{"id": "a1", "date": "2025-03-05", "project_id": "p2"}, {"id": "a2", "date": "2025-03-05T07:00"},
                    {"id": "a3", "date": "2025-03-04"}, {"id": "a4", "date": "2025-03-05"}],
    "diaries": [{"id": "d1", "status": "Draft"}, {"id": "d2", "status": "draft"}, {"id": "d3", "status": "Draft", "project_id": "p1"}]
})";

class TodayTest : public WorkspaceTest {
protected:
    // Builds a Workspace with the shared data and the given role. An empty optional means no user
    // at all, which is a different case from a user whose role is unknown. Wrapping user() in
    // std::optional gives both branches of the conditional a common type.
    Workspace &ready(const std::optional<QString> &role)
    {
        Workspace &w = create();
        Access::setUser(w, role ? std::optional(user(*role)) : std::nullopt);
        Access::setData(w, object(todayData));
        return w;
    }
};

} // namespace

TEST_F(TodayTest, RoleLineAndRoleSection)
{
    struct Case {
        std::optional<QString> role;
        QString line;
        QString section;
    };
    // Role names match by exact case: "Supervisor" gets the administration line and no section,
    // just as a missing user does. That line is therefore the fallback, and owner shares it
    // without getting companyTools.
    const Case cases[] = {
        {"owner", "Administration · company operations", ""},
        {"admin", "Administration · company operations", "companyTools"},
        {"manager", "Administration · company operations", "companyTools"},
        {"supervisor", "Supervisor · assigned sites and crew", "supervision"},
        {"viewer", "Read only · assigned sites", ""},
        {"Supervisor", "Administration · company operations", ""},
        {std::nullopt, "Administration · company operations", ""},
    };
    for (const Case &c : cases) {
        Workspace &w = ready(c.role);
        TodayViewController today;
        today.setWorkspace(&w);
        EXPECT_EQ(today.roleLine(), c.line) << c.role.value_or("none").toStdString();
        EXPECT_EQ(today.roleSection(), c.section) << c.role.value_or("none").toStdString();
        EXPECT_EQ(today.dateLine(), "5 Mar 2025 · Perth");
    }
}

TEST_F(TodayTest, WorkloadListsAndCounts)
{
    Workspace &w = ready(QStringLiteral("supervisor"));
    TodayViewController today;
    // Attached before setWorkspace(), so the tester sees the list being filled and each later
    // change to it. In Fatal mode a breach of the item model rules stops the test run at once.
    QAbstractItemModelTester tasks(today.dueTasks(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    today.setWorkspace(&w);

    // Started and not "Completed"; undated first, then by due date, ties in data order.
    EXPECT_EQ(today.dueTasks()->ids(), QStringList({"t3", "t8", "t2", "t4", "t9"}));
    // matchCount() counts beyond the five rows listed. Of the nine tasks, t5 has not started and
    // t6 is "Completed", which leaves seven: t3, t8, t2, t4, t9, t1, t7 in order, and the list
    // ends after t9.
    EXPECT_EQ(today.dueTasks()->matchCount(), 7);
    EXPECT_EQ(today.todayAssignments()->ids(), QStringList({"a1", "a4"}));
    // The status must be exactly "Draft", so d2 is left out. Two drafts fit in the list, and the
    // text that offers all of them stays empty.
    EXPECT_EQ(today.draftDiaries()->ids(), QStringList({"d1", "d3"}));
    EXPECT_EQ(today.allDraftsText(), "");

    // Choosing p1 drops t4 and a1, which belong to p2. The place t4 leaves goes to t1, the next
    // task by due date.
    w.selectSite("p1");
    EXPECT_EQ(today.dueTasks()->ids(), QStringList({"t3", "t8", "t2", "t9", "t1"}));
    EXPECT_EQ(today.todayAssignments()->ids(), QStringList({"a4"}));
    EXPECT_TRUE(today.hasWorkingSite());
    EXPECT_EQ(today.workingSiteAddress(), "Fraser Ave");

    // Four drafts are more than the three rows the diary list holds, so the text with the full
    // count appears. This data has no projects either, which leaves the earlier choice of p1
    // without a site.
    Access::setData(w, object(R"({"today":"2025-03-05","diaries":[{"id":"1","status":"Draft"},{"id":"2","status":"Draft"},
        {"id":"3","status":"Draft"},{"id":"4","status":"Draft"}]})"));
    EXPECT_EQ(today.draftDiaries()->count(), 3);
    EXPECT_EQ(today.allDraftsText(), "All 4 unfinished diaries");
    EXPECT_FALSE(today.hasWorkingSite()) << "the chosen site is no longer known";
}

TEST_F(TodayTest, WorkingSiteActionsAndFirstSite)
{
    struct Case {
        const char *name;
        const char *role;
        bool online;
        const char *data;
        QString selected;
        bool site;
        bool createFirst;
        bool download;
    };
    // A download needs a known site and a connection. The offer to create a first site needs a
    // connection too, and a role such as admin or manager; owner does not get it. The last row
    // holds a project and still expects the offer, so an empty project list is not its only
    // condition.
    const Case cases[] = {
        {"all sites", "manager", true, todayData, "", false, false, false},
        {"a site, online", "supervisor", true, todayData, "p1", true, false, true},
        {"a site, offline", "supervisor", false, todayData, "p1", true, false, false},
        {"no sites, admin", "admin", true, R"({"projects":[]})", "", false, true, false},
        {"no sites, admin offline", "admin", false, R"({"projects":[]})", "", false, false, false},
        {"no sites, owner", "owner", true, R"({"projects":[]})", "", false, false, false},
        {"unknown site, manager", "manager", true, R"({"projects":[{"id":"p1","project_id":"p1"}]})", "gone", false, true, false},
    };
    for (const Case &c : cases) {
        Workspace &w = create();
        Access::setUser(w, user(c.role));
        Access::setData(w, object(c.data));
        w.selectSite(c.selected);
        Access::setOnline(w, c.online);
        // Created after the Workspace is complete, so the answers must come from setWorkspace()
        // itself and not from a later change.
        TodayViewController today;
        today.setWorkspace(&w);
        EXPECT_EQ(today.hasWorkingSite(), c.site) << c.name;
        EXPECT_EQ(today.showsCreateFirstSite(), c.createFirst) << c.name;
        EXPECT_EQ(today.showsDownload(), c.download) << c.name;
    }
    Workspace &w = ready(QStringLiteral("supervisor"));
    w.selectSite("p1");
    TodayViewController today;
    today.setWorkspace(&w);
    // New diaries and defects are tied to the working site p1, while a new project takes no site.
    EXPECT_EQ(today.siteWorkDestination("diaries"), EditorDestination::newRecord("diaries", QString("p1")));
    EXPECT_EQ(today.siteWorkDestination("defects"), EditorDestination::newRecord("defects", QString("p1")));
    EXPECT_EQ(today.siteWorkDestination("projects"), EditorDestination::newRecord("projects"));
    // The id is a JSON number here; it must still become text, giving "diaries" + "42".
    EXPECT_EQ(today.draftDestination(fixture::object(R"({"id":42})")).identity(), "diaries42");
}

TEST_F(TodayTest, DeviceAndSyncTexts)
{
    Workspace &w = ready(QStringLiteral("manager"));
    TodayViewController today;
    today.setWorkspace(&w);
    EXPECT_EQ(today.syncLine(), "Submissions confirmed");
    EXPECT_EQ(today.syncCentreValue(), "All submissions confirmed");
    EXPECT_EQ(today.lastSyncText(), "");
    EXPECT_EQ(today.downloadText(), "Download site for offline work");

    LocalSubmission one;
    one.id = "k1";
    one.state = SubmissionState::saved;
    LocalSubmission two = one;
    two.id = "k2";
    LocalSubmission done = one;
    done.id = "k3";
    done.state = SubmissionState::confirmed;
    // Two submissions are saved and one is confirmed; the confirmed one is not counted, hence 2.
    Access::setSubmissions(w, {one, two, done});
    EXPECT_EQ(today.syncLine(), "2 awaiting confirmation");
    EXPECT_EQ(today.syncCentreValue(), "2 awaiting confirmation");
}

TEST_F(TodayTest, AFailedDownloadSaysWhyInTheWorkspaceMessage)
{
    Workspace &w = ready(QStringLiteral("manager"));
    Access::setOnline(w, false);
    TodayViewController today;
    today.setWorkspace(&w);
    today.downloadSite();
    ASSERT_TRUE(waitUntil([&] { return !w.message().isEmpty(); }));
    EXPECT_EQ(today.message(), "Connect and choose a site to download it.");
}

TEST_F(TodayTest, DownloadsTheWorkingSiteFromTheService)
{
    Workspace &w = signIn(QStringLiteral("supervisor@greenline.example"));
    w.selectSite(QStringLiteral("p-kings-park"));
    TodayViewController today;
    today.setWorkspace(&w);
    ASSERT_TRUE(today.showsDownload());
    today.downloadSite();
    // Read straight after the call, before the test waits for anything, so the downloading state
    // must be set by the time downloadSite() returns.
    EXPECT_TRUE(today.downloading());
    EXPECT_EQ(today.downloadText(), "Downloading site…");
    ASSERT_TRUE(waitUntil([&] { return !w.downloading(); }));
    EXPECT_EQ(w.offlineSites().size(), 1) << w.message().toStdString();
    EXPECT_FALSE(today.lastSyncText().isEmpty());
}

// A company's first sync: while it runs with no data yet the page loads,
// and offers no first site; once the data is in, the page is the company's.
TEST_F(TodayTest, TheFirstSyncLoadsRatherThanShowingAnEmptyCompany)
{
    Workspace &w = createSignedIn(QStringLiteral("manager@greenline.example"));
    TodayViewController today;
    today.setWorkspace(&w);
    EXPECT_FALSE(today.loadingFirstSync()) << "nothing runs yet";
    const auto gate = std::make_shared<standin::ReleaseGate>();
    // The reply is scripted before refresh() starts, so the sync request stops at the gate.
    // Waiting until one request is held there makes the loading state certain when it is read.
    service->scriptReply("/api/sync", {.gate = gate});
    QCoro::Task<void> refresh = w.refresh(true);
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    EXPECT_TRUE(today.loadingFirstSync());
    EXPECT_FALSE(today.showsCreateFirstSite());
    gate->open();
    // Opening the gate lets the reply through, and runTask() then runs the refresh to its end; the
    // data is in when the next line reads the page.
    runTask(std::move(refresh));
    EXPECT_FALSE(today.loadingFirstSync());

    // A later refresh keeps the page as it is.
    const auto again = std::make_shared<standin::ReleaseGate>();
    service->scriptReply("/api/sync", {.gate = again});
    QCoro::Task<void> second = w.refresh(true);
    ASSERT_TRUE(waitUntil([&] { return again->waiting() == 1; }));
    EXPECT_FALSE(today.loadingFirstSync());
    again->open();
    runTask(std::move(second));
}

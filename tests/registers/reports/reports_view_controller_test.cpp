#include "foundation/model/export_files.h"
#include "registers/reports/reports_view_controller.h"
#include "workspace/workspace_fixture.h"

#include <QFile>
#include <QSignalSpy>

using fixture::object;
using fixture::user;
using Access = WorkspaceTestAccess;

namespace {

const QString manager = QStringLiteral("manager@greenline.example");
const QString kingsPark = QStringLiteral("p-kings-park");

class ReportsTest : public WorkspaceTest {
protected:
    // A manager of the sample company at Kings Park, with the range set.
    ReportsViewController &screen()
    {
        Workspace &w = signIn(manager);
        w.selectSite(kingsPark);
        reports = std::make_unique<ReportsViewController>();
        reports->setWorkspace(&w);
        // From is set before To because setTo never goes below the current From. In the other
        // order, a later From could hold To back at the wrong date.
        reports->setFrom(QStringLiteral("2025-03-01"));
        reports->setTo(QStringLiteral("2025-03-05"));
        return *reports;
    }
    // Returns once the load is over, whether it succeeded or failed, so callers check error() and
    // hasResult() themselves.
    void load(ReportsViewController &r)
    {
        r.loadReport();
        ASSERT_TRUE(waitUntil([&] { return !r.busy(); }));
    }
    // Scripts one reply for the next export request. A body that starts with a brace is sent as
    // JSON, the form of the service's error replies; anything else goes out as CSV.
    void scriptExport(int status, const QByteArray &body)
    {
        service->scriptReply(QStringLiteral("/api/export"),
                             {.status = status, .body = body,
                              .contentType = body.startsWith('{') ? "application/json" : "text/csv"});
    }
    void TearDown() override
    {
        // The controller goes before the workspace it points to, and any file it has shared goes
        // with it.
        reports.reset();
        WorkspaceTest::TearDown();
    }
    std::unique_ptr<ReportsViewController> reports;
};

} // namespace

TEST(ReportChoices, FinancesOnlyForAdminsAndManagers)
{
    // Roles are matched exactly, so "Manager" with a capital gets the shorter list, as does having
    // no user at all.
    const struct {
        std::optional<QString> role;
        qsizetype count;
    } cases[] = {{"admin", 8}, {"manager", 8}, {"owner", 7}, {"supervisor", 7}, {"viewer", 7}, {"Manager", 7}, {std::nullopt, 7}};
    for (const auto &c : cases) {
        const std::optional<WorkspaceUser> member = c.role ? std::optional(user(*c.role)) : std::nullopt;
        const QList<ReportChoice> choices = reportChoices(member);
        EXPECT_EQ(choices.size(), c.count) << c.role.value_or("none").toStdString();
        // The first and last entries are the same for each role, so leaving out finances does not
        // disturb the ends of the list.
        EXPECT_EQ(choices.first().title, "Daily site report");
        EXPECT_EQ(choices.last().id, "timesheets");
    }
    EXPECT_EQ(reportTitle("weekly"), "Weekly project report");
    // An id that is not in the list gets a general title instead of an empty one.
    EXPECT_EQ(reportTitle("unknown"), "Pellard Tarvel report");
}

TEST(ReportChoices, EveryQueryValueIsEncoded)
{
    EXPECT_EQ(reportPath("daily", "", "2025-03-01", "2025-03-05"),
              "/api/export?report=daily&project=&from=2025-03-01&to=2025-03-05");
    // Left as they are, "&" and "=" would split the query, "#" would cut it short, and "+" is
    // commonly read as a space. The space itself becomes %20.
    EXPECT_EQ(reportPath("a&b=c", "p 1/#?", "2025", "x+y"),
              "/api/export?report=a%26b%3Dc&project=p%201%2F%23%3F&from=2025&to=x%2By");
}

TEST_F(ReportsTest, SendsTheChoicesAndShowsTheServiceReport)
{
    ReportsViewController &r = screen();
    load(r);
    const QList<standin::LoggedRequest> sent = requestsTo("/api/export");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].target, "/api/export?report=daily&project=p-kings-park&from=2025-03-01&to=2025-03-05");
    EXPECT_EQ(sent[0].header("X-Company-ID"), "c-greenline");
    EXPECT_EQ(r.error(), "");
    ASSERT_TRUE(r.hasResult());
    EXPECT_EQ(r.rows().first().first(), "Date");

    // All sites: an empty project value.
    workspace->selectSite("");
    // Selecting another site drops the result at once, before anything new is loaded.
    EXPECT_FALSE(r.hasResult());
    r.setReport("finances");
    load(r);
    EXPECT_EQ(requestsTo("/api/export").last().target,
              "/api/export?report=finances&project=&from=2025-03-01&to=2025-03-05");
    EXPECT_EQ(r.recordsTitle(), "3 records");
}

TEST_F(ReportsTest, RepliesAsRecordsAndTheirFailures)
{
    // Unlike the plant import, a report accepts rows of the wrong length: the first row here has
    // two of three fields, the second has four. The quoted "1,5" stays one field. An empty body is
    // neither a result nor an error. A refusal shows the service's own message, while a failure
    // without a JSON message gets a general one with its status.
    const struct {
        const char *name;
        int status;
        QByteArray body;
        bool shown;
        QString title;
        QStringList recordTitles;
        QString error;
    } cases[] = {
        {"header only", 200, "Date,Site\r\n", true, "0 records", {}, ""},
        {"two rows, one short", 200, "Site,Hours,Notes\nKings Park,4\nFore,\"1,5\",x,extra\n", true, "2 records",
         {"Record 1 · Kings Park", "Record 2 · Fore"}, ""},
        // One record keeps the plural title; an empty first field leaves the label without its separator.
        {"one row, first field empty", 200, "Site,Hours\n,4\n", true, "1 records", {"Record 1"}, ""},
        {"empty body", 200, "", false, "0 records", {}, ""},
        {"not UTF-8", 200, "Site\n\xff\xfe\n", false, "0 records", {}, "The report is not valid UTF-8."},
        {"stray quote", 200, "Site\nab\"c\n", false, "0 records", {}, "The CSV contains an unexpected quote."},
        {"open quote", 200, "Site\n\"abc\n", false, "0 records", {}, "The CSV has an unfinished quoted field."},
        {"refused", 403, R"({"error":"Project costs are available to administrators and managers."})", false,
         "0 records", {}, "Project costs are available to administrators and managers."},
        {"server fault", 500, "oops", false, "0 records", {}, "Request failed (500). Please retry."},
    };
    ReportsViewController &r = screen();
    for (const auto &c : cases) {
        // Two different values in a row guarantee a real change whatever the report was before, so
        // no case inherits the result of the one before it.
        r.setReport(QStringLiteral("daily"));
        r.setReport(QStringLiteral("weekly")); // a fresh, empty result
        scriptExport(c.status, c.body);
        load(r);
        EXPECT_EQ(r.hasResult(), c.shown) << c.name;
        EXPECT_EQ(r.recordsTitle(), c.title) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name;
        QStringList titles;
        for (int i = 0; i < r.records()->rowCount(); ++i)
            titles.append(r.records()->title(i));
        EXPECT_EQ(titles, c.recordTitles) << c.name;
    }
    // The short row shows its missing column empty; the extra field is not shown.
    scriptExport(200, "Site,Hours,Notes\nKings Park,4\n");
    load(r);
    const QVariantList fields = r.records()->fields(0);
    // The header decides the number of fields, so the missing third value still has its title.
    ASSERT_EQ(fields.size(), 3);
    EXPECT_EQ(fields[1].toMap().value("value"), "4");
    EXPECT_EQ(fields[2].toMap().value("title"), "Notes");
    EXPECT_EQ(fields[2].toMap().value("value"), "");

    // A failure keeps the shown result.
    scriptExport(200, "Site\n\"open\n");
    load(r);
    EXPECT_EQ(r.error(), "The CSV has an unfinished quoted field.");
    EXPECT_EQ(r.recordsTitle(), "1 records");
    // The raw CSV stays together with the records it produced, so sharing after a failed load
    // still gives the report on screen.
    EXPECT_EQ(*r.csvData(), "Site,Hours,Notes\nKings Park,4\n");
}

TEST_F(ReportsTest, ChangingAChoiceClearsTheResultButNotTheError)
{
    ReportsViewController &r = screen();
    // Each change sets a value different from the one screen() chose, because setting the same
    // value again would be no change to react to.
    const std::function<void()> changes[] = {
        [&] { r.setReport("quality"); },
        [&] { r.setFrom("2025-02-01"); },
        [&] { r.setTo("2025-03-06"); },
        [&] { workspace->selectSite("p-swan-foreshore"); },
    };
    for (const auto &change : changes) {
        scriptExport(200, "Site\nA\n");
        load(r);
        ASSERT_TRUE(r.hasResult());
        // A good load followed by a failed one leaves a result and an error side by side. That
        // lets the change show that it clears the first and keeps the second.
        scriptExport(200, "Site\n\"x\n");
        load(r);
        change();
        EXPECT_FALSE(r.hasResult());
        EXPECT_FALSE(r.csvData());
        EXPECT_EQ(r.error(), "The CSV has an unfinished quoted field.");
    }
    // "To" never falls before "From".
    r.setFrom("2025-03-10");
    // Moving From past To takes To along: it was 2025-03-06 and becomes 2025-03-10. Setting To a
    // day earlier then leaves it where it is.
    EXPECT_EQ(r.to(), "2025-03-10");
    r.setTo("2025-03-09");
    EXPECT_EQ(r.to(), "2025-03-10");
}

TEST_F(ReportsTest, AReplyForChoicesNoLongerShownIsDropped)
{
    // Let through, the first reply would set a result and the other two an error, so together they
    // show that nothing of a late reply is kept.
    const struct {
        const char *name;
        int status;
        QByteArray body;
    } cases[] = {{"report", 200, "Site\nA\n"}, {"not UTF-8", 200, "\xff"}, {"failure", 500, "no"}};
    ReportsViewController &r = screen();
    for (const auto &c : cases) {
        auto gate = std::make_shared<standin::ReleaseGate>();
        service->scriptReply("/api/export", {.status = c.status, .body = c.body, .contentType = "text/csv", .gate = gate});
        r.loadReport();
        ASSERT_TRUE(r.busy());
        r.loadReport(); // no second load while one runs
        // To switches between two dates, so each pass makes a real change; both lie after From and
        // are accepted as given.
        r.setTo(r.to() == "2025-03-05" ? "2025-03-06" : "2025-03-05");
        gate->open();
        ASSERT_TRUE(waitUntil([&] { return !r.busy(); })) << c.name;
        EXPECT_FALSE(r.hasResult()) << c.name;
        EXPECT_EQ(r.error(), "") << c.name;
    }
    // Three passes give three requests, which proves that the second loadReport of each pass sent
    // nothing.
    EXPECT_EQ(requestsTo("/api/export").size(), 3);
}

TEST_F(ReportsTest, SharedFilesLiveInTheExportFolderUntilTheSheetCloses)
{
    // Declared outside the block so the path is still known after the controller has been
    // destroyed.
    QUrl lastShared;
    {
        ReportsViewController &r = screen();
        QSignalSpy shared(&r, &ReportsViewController::shareRequested);
        scriptExport(200, "Site,Hours\nKings Park,4\n");
        load(r);
        r.shareCSV();
        ASSERT_EQ(shared.size(), 1);
        const QUrl csv = shared.last().first().toUrl();
        // The file lies in the export folder under a fixed prefix, and the CSV is written byte for
        // byte as the service sent it.
        EXPECT_TRUE(csv.toLocalFile().startsWith(exportFolderPath() + "/Pellard-Tarvel-"));
        QFile csvFile(csv.toLocalFile());
        ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(csvFile.readAll(), "Site,Hours\nKings Park,4\n");

        r.setReport("weekly");
        scriptExport(200, "Site,Hours\nKings Park,4\n");
        load(r);
        r.sharePDF();
        ASSERT_EQ(shared.size(), 2);
        const QUrl pdf = shared.last().first().toUrl();
        EXPECT_FALSE(QFile::exists(csv.toLocalFile())); // one export file at a time
        QFile pdfFile(pdf.toLocalFile());
        ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
        // PDF files begin with this signature, so the check shows the format without depending on
        // the layout.
        EXPECT_TRUE(pdfFile.readAll().startsWith("%PDF"));
        r.removeExport(); // the share sheet closed
        EXPECT_FALSE(QFile::exists(pdf.toLocalFile()));
        EXPECT_TRUE(r.exportURL().isEmpty());

        // removeExport deletes only the file. The result is still loaded, so it can be shared
        // again without another request.
        r.shareCSV();
        lastShared = r.exportURL();
        ASSERT_TRUE(QFile::exists(lastShared.toLocalFile()));
    }
    reports.reset(); // the screen goes: its file goes with it
    EXPECT_FALSE(QFile::exists(lastShared.toLocalFile()));
}

TEST_F(ReportsTest, TheRangeOpensOnTheSyncedWeek)
{
    Workspace &w = create();
    Access::setUser(w, user("manager"));
    ReportsViewController r;
    r.setReport("weekly");
    r.setWorkspace(&w);
    // The data arrives after the workspace was attached, so resetDates is called to take the range
    // from it.
    Access::setData(w, object(R"({"today": "2025-03-07", "week_start": "2025-03-03"})"));
    r.resetDates();
    EXPECT_EQ(r.from(), "2025-03-03");
    EXPECT_EQ(r.to(), "2025-03-07");
    Access::setData(w, object(R"({"today": "2025-03-07"})"));
    r.resetDates();
    // Without a week_start the range shrinks to the single day in "today", and the earlier Monday
    // is not carried over.
    EXPECT_EQ(r.from(), "2025-03-07");
    EXPECT_EQ(r.to(), "2025-03-07");
}

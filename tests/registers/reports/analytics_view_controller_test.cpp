/*
 * Tests the figures behind the analytics screen. Two tests pass records straight to
 * completionRows, taskRows and costRows and compare the results, one of them a column at a time.
 * The last puts the same data in a Workspace and reads AnalyticsViewController after each change
 * of role, site or projects. The money strings depend on the process-wide default locale, so the
 * fixture sets it before a test and resets it afterwards.
 */
#include "registers/reports/analytics_view_controller.h"
#include "workspace/workspace_fixture.h"

#include <QAbstractItemModelTester>
#include <QLocale>

using fixture::object;
using fixture::user;
using Access = WorkspaceTestAccess;

namespace {

// The records mix full, partial and odd values on purpose. Progress comes as text, as a number
// above 100 or not at all; one budget is missing and one is not a number; the last site has a
// numeric id and no name; t3 belongs to no site.
const char *performanceData = R"({
    "projects": [
        {"id": "p1", "name": "Kings Park", "progress": "45", "budget": 1000, "actual_cost": 400,
         "labour_cost": 250.5, "material_cost": 100, "equipment_cost": 120, "additional_cost": 30,
         "remaining_budget": 600, "budget_status": "On track"},
        {"id": "p2", "name": "Foreshore", "actual_cost": 2000, "budget_status": "Not configured"},
        {"id": 3, "progress": 140, "budget": "abc"}
    ],
    "tasks": [
        {"id": "t1", "project_id": "p1", "name": "Mulch", "completed_quantity": 12, "unit": "m",
         "actual_hours": 6.5, "productivity_status": "On track"},
        {"id": "t2", "project_id": "p2", "name": "Plant", "completed_quantity": 12.5},
        {"id": "t3", "name": "Untitled work"}
    ]
})";

class AnalyticsTest : public WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        // "$1,000.00" is how Australian English writes the amount. The default locale outlives the
        // test, so TearDown sets it back to C for whatever runs next.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::Australia));
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        WorkspaceTest::TearDown();
    }
    QList<QVariantMap> rows(AnalyticsRowsModel *model) const { return model->rows(); }
};

// A row without the key adds an empty string, so the list stays as long as the rows and positions
// match the records.
QStringList column(const QList<QVariantMap> &rows, const char *key)
{
    QStringList values;
    for (const QVariantMap &row : rows)
        values.append(row.value(QLatin1String(key)).toString());
    return values;
}

} // namespace

TEST_F(AnalyticsTest, FiguresAreTheRecordsOwn)
{
    const QJsonObject data = object(performanceData);
    QList<Record> sites;
    for (const QJsonValue &site : data.value("projects").toArray())
        sites.append(site.toObject());
    QList<Record> tasks;
    for (const QJsonValue &task : data.value("tasks").toArray())
        tasks.append(task.toObject());

    // A site without a name is titled by its id. The value keeps 140 as recorded, while the bar's
    // fraction stops at 1; 45 gives 45 / 100 = 0.45.
    const QList<QVariantMap> completion = completionRows(sites);
    EXPECT_EQ(column(completion, "title"), QStringList({"Kings Park", "Foreshore", "3"}));
    EXPECT_EQ(column(completion, "value"), QStringList({"45", "0", "140"}));
    EXPECT_EQ(column(completion, "fraction"), QStringList({"0.45", "0", "1"}));

    const QList<QVariantMap> work = taskRows(tasks);
    // Quantity and unit are joined by a space even when either is missing, hence "12.5 " and " ".
    EXPECT_EQ(column(work, "installed"), QStringList({"12 m", "12.5 ", " "}));
    EXPECT_EQ(column(work, "hours"), QStringList({"6.5", "", ""}));
    EXPECT_EQ(column(work, "productivity"),
              QStringList({"On track", "See productivity report for evidence", "See productivity report for evidence"}));

    const QList<QVariantMap> costs = costRows(sites);
    // Foreshore's status reads "Not configured" and replaces both budget figures. The third site
    // has no status, so its unreadable "abc" shows as zero dollars.
    EXPECT_EQ(column(costs, "approvedBudget"), QStringList({"$1,000.00", "Not configured", "$0.00"}));
    EXPECT_EQ(column(costs, "remaining"), QStringList({"$600.00", "Not configured", "$0.00"}));
    EXPECT_EQ(column(costs, "labour"), QStringList({"$250.50", "$0.00", "$0.00"}));
    // Equipment includes the additional cost: 120 + 30 = 150.
    EXPECT_EQ(column(costs, "equipment"), QStringList({"$150.00", "$0.00", "$0.00"}));
    // Bars against the largest figure; a site without a configured budget
    // still draws its budget number.
    EXPECT_EQ(column(costs, "budgetFraction"), QStringList({"0.5", "0", "0"}));
    // The largest figure is Foreshore's 2000, so Kings Park draws 400 / 2000 = 0.2 for actual cost
    // and 1000 / 2000 = 0.5 for budget.
    EXPECT_EQ(column(costs, "actualFraction"), QStringList({"0.2", "1", "0"}));

    // Outside Australia a bare "$" would be ambiguous, so the amount stays in Australian dollars
    // and gains the "A".
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(moneyText(1234.5), "A$1,234.50");
}

// The chart labels a site's progress as the register row does: the whole
// number, and "—" with an empty bar for what is no percentage.
TEST_F(AnalyticsTest, CompletionLabelsFollowTheRegistersRule)
{
    // The fraction comes from the whole number too: 45.7 gives 0.45, not 0.457. A negative figure
    // keeps its label but draws no bar, and null or missing progress counts as zero.
    const struct {
        const char *site;
        const char *label;
        double fraction;
    } cases[] = {
        {R"({"id":"p","progress":45.7})", "45%", 0.45},
        {R"({"id":"p","progress":-45.7})", "-45%", 0},
        {R"({"id":"p","progress":"80"})", "80%", 0.8},
        {R"({"id":"p","progress":1e300})", "—", 0},
        {R"({"id":"p","progress":"1e999"})", "—", 0},
        {R"({"id":"p","progress":"half"})", "—", 0},
        {R"({"id":"p","progress":null})", "0%", 0},
        {R"({"id":"p"})", "0%", 0},
    };
    for (const auto &c : cases) {
        const Record site = object(c.site);
        const QList<QVariantMap> rows = completionRows({site});
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].value("valueText").toString(), QString::fromUtf8(c.label)) << c.site;
        // The literal pins the wording; this line pins the agreement with percentText, so changing
        // one side alone fails.
        EXPECT_EQ(rows[0].value("valueText").toString(), percentText(site, "progress")) << c.site;
        EXPECT_DOUBLE_EQ(rows[0].value("fraction").toDouble(), c.fraction) << c.site;
    }
}

TEST_F(AnalyticsTest, CostsOnlyForAdminsAndManagersAndTheScopeFollowsTheSite)
{
    Workspace &w = create();
    Access::setData(w, object(performanceData));
    AnalyticsViewController analytics;
    // The testers are attached before the workspace is set, so they also watch the model changes
    // that follow from it. Fatal mode stops the run at the first broken model rule.
    QAbstractItemModelTester completionTester(analytics.completion(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester costTester(analytics.costs(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    analytics.setWorkspace(&w);

    const struct {
        std::optional<QString> role;
        bool costs;
    } cases[] = {{"admin", true}, {"manager", true}, {"owner", false}, {"supervisor", false}, {"viewer", false},
                 {std::nullopt, false}};
    // Without the right role the cost rows and the scale text are empty, not merely hidden, while
    // the completion rows stay at three.
    for (const auto &c : cases) {
        Access::setUser(w, c.role ? std::optional(user(*c.role)) : std::nullopt);
        EXPECT_EQ(analytics.showsCosts(), c.costs) << c.role.value_or("none").toStdString();
        EXPECT_EQ(analytics.costs()->count(), c.costs ? 3 : 0);
        EXPECT_EQ(analytics.costScaleText(), c.costs ? "$2,000.00" : "");
        EXPECT_EQ(analytics.completion()->count(), 3);
    }

    // The expected heights fit 45 per site with a floor of 160: three sites would need only 135,
    // and ten take 450.
    EXPECT_EQ(analytics.completionChartHeight(), 160);
    // The scope is the workspace's: a task of another site goes.
    w.selectSite("p1");
    // t3 names no project, so selecting a site does not remove it; only t2, which names p2, goes.
    EXPECT_EQ(column(rows(analytics.tasks()), "id"), QStringList({"t1", "t3"}));
    w.selectSite("");
    EXPECT_EQ(analytics.tasks()->count(), 3);

    QJsonArray many;
    for (int i = 0; i < 10; ++i)
        many.append(QJsonObject{{"id", QString::number(i)}, {"name", QString("Site %1").arg(i)}});
    Access::setData(w, QJsonObject{{"projects", many}});
    EXPECT_EQ(analytics.completionChartHeight(), 450);
    Access::setData(w, QJsonObject{});
    EXPECT_FALSE(analytics.hasProjects());
    EXPECT_EQ(analytics.completionChartHeight(), 160);
}

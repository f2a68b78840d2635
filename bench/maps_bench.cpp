#include "bench_screen.h"
#include "bench_support.h"
#include "bench_workspace.h"
#include "foundation/model/workspace_user.h"
#include "foundation/storage/keychain.h"
#include "foundation/storage/offline_store.h"
#include "maps/plan_geometry.h"
#include "maps/site_map_detail.h"
#include "maps/site_overview.h"
#include "ui/appearance.h"
#include "workspace/connectivity_monitor.h"
#include "workspace/workspace.h"

#include <QDate>
#include <QGuiApplication>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

// The QML modules the two screens are made of.
Q_IMPORT_QML_PLUGIN(Pellard_UiPlugin)
Q_IMPORT_QML_PLUGIN(Pellard_WorkspacePlugin)
Q_IMPORT_QML_PLUGIN(Pellard_PhotosPlugin)
Q_IMPORT_QML_PLUGIN(Pellard_RegistersPlugin)
Q_IMPORT_QML_PLUGIN(Pellard_MapsPlugin)

// The site page and the plan detail of a big company. The site page shows a
// site holding a quarter of 5,000 or 10,000 tasks with its diaries,
// inspections and defects; the plan detail one image plan with 1,000 or 2,000
// work areas. Each controller is measured against the least work giving its
// rows (the site's records picked out of each module; the plan's areas picked
// out and their geometry read); each screen (drawn offscreen by the software
// renderer) against its peer: the site page of a site with a few records, the
// plan detail with half as many areas, so a ratio near 2 says it grows
// linearly.
//
//   build-bench/bench/maps_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

// The workspace's state is set the way the workspace tests set it.
struct WorkspaceTestAccess {
    static void setUser(Workspace &w, const WorkspaceUser &user) { w.setUser(user); }
    static void setData(Workspace &w, const QJsonObject &data) { w.setData(data); }
};

namespace {

constexpr int siteCount = 4;
const QString bigSite = QStringLiteral("p0");
const QString planID = QStringLiteral("m-2");
// The site the site page's peer shows: every module holds a few of its records.
const QString smallSite = QStringLiteral("p-small");

const char *const verbs[] = {"Mulch", "Prune", "Edge", "Mow", "Plant", "Weed", "Irrigate", "Inspect", "Fertilise", "Rake"};
const char *const statuses[] = {"Open", "In progress", "Blocked", "Completed"};

QString day(int index)
{
    return QDate(2021, 5, 1).addDays(index % 1095).toString(Qt::ISODate);
}

QString site(int i)
{
    return QStringLiteral("p%1").arg(i % siteCount);
}

// The image plan's work areas: a grid of small squares.
QJsonArray planAreas(int count)
{
    QJsonArray areas;
    for (int i = 0; i < count; ++i) {
        const int x = 20 + (i % 50) * 22;
        const int y = 20 + (i / 50) * 22;
        areas.append(Record{
            {"id", QStringLiteral("ma-%1").arg(i)},
            {"map_id", planID},
            {"project_id", bigSite},
            {"name", QStringLiteral("Bed %1").arg(i + 1)},
            {"status", QLatin1String(statuses[i % 4])},
            {"work_date", day(i)},
            {"crew", "Crew A"},
            {"next_notes", i % 3 ? QString() : QStringLiteral("Check the drippers")},
            {"geometry", Record{{"type", "Polygon"},
                                {"coordinates", QJsonArray{QJsonArray{QJsonArray{x, y}, QJsonArray{x + 18, y},
                                                                      QJsonArray{x + 18, y + 18}, QJsonArray{x, y + 18},
                                                                      QJsonArray{x, y}}}}}},
            {"retired", false},
            {"updated_at", day(i) + QStringLiteral("T01:00:00Z")}});
    }
    return areas;
}

Record plan()
{
    return Record{{"id", planID},        {"project_id", bigSite}, {"name", "Irrigation zones"}, {"kind", "image"},
                  {"source_type", "image"}, {"width", 1200},       {"height", 1000},             {"updated_at", "2024-04-30T03:10:00Z"}};
}

// A company of `tasks` tasks over four sites, with a fifth as many diaries and
// a tenth as many inspections and defects, plus a small site with a few of
// each; and `areas` work areas on one plan.
QJsonObject companyData(int tasks, int areas)
{
    QJsonArray sites;
    for (int i = 0; i < siteCount; ++i)
        sites.append(Record{{"id", site(i)},
                            {"name", QStringLiteral("Reserve %1").arg(i)},
                            {"status", "Active"},
                            {"address", "Fraser Ave, Kings Park WA 6005"},
                            {"progress", 62.5},
                            {"actual_hours", 148.5},
                            {"budget_status", "On track"}});
    sites.append(Record{{"id", smallSite}, {"name", "Small reserve"}, {"status", "Active"}});
    const auto title = [](int i) { return QStringLiteral("%1 bed %2").arg(QLatin1String(verbs[i % 10])).arg(i + 1); };
    QJsonArray taskList, diaries, inspections, defects;
    for (int i = 0; i < tasks; ++i) {
        const QString at = i < 4 * siteCount ? (i % 2 ? site(i) : smallSite) : site(i);
        taskList.append(Record{{"id", QStringLiteral("t%1").arg(i)},
                               {"project_id", at},
                               {"name", title(i)},
                               {"status", QLatin1String(statuses[i % 4])},
                               {"due_date", day(i * 7)},
                               {"updated_at", day(i * 7) + QStringLiteral("T01:00:00Z")}});
        if (i % 5 == 0)
            diaries.append(Record{{"id", QStringLiteral("d%1").arg(i)},
                                  {"project_id", at},
                                  {"date", day(i)},
                                  {"summary", QStringLiteral("Routine maintenance: %1.").arg(title(i))},
                                  {"status", i % 3 ? "Approved" : "Submitted"},
                                  {"updated_at", day(i) + QStringLiteral("T09:00:00Z")}});
        if (i % 10 == 0) {
            inspections.append(Record{{"id", QStringLiteral("in%1").arg(i)},
                                      {"name", QStringLiteral("Site inspection %1").arg(i + 1)},
                                      {"project_id", at},
                                      {"date", day(i * 3)},
                                      {"status", i % 7 ? "Pass" : "Fail"}});
            defects.append(Record{{"id", QStringLiteral("df%1").arg(i)},
                                  {"name", QStringLiteral("Damaged edging, bay %1").arg(i + 1)},
                                  {"project_id", at},
                                  {"priority", i % 3 ? "Low" : "High"},
                                  {"status", i % 2 ? "Closed" : "Open"},
                                  {"due_date", day(i * 3)}});
        }
    }
    return QJsonObject{{"projects", sites},      {"tasks", taskList},  {"diaries", diaries},
                       {"inspections", inspections}, {"defects", defects}, {"site_maps", QJsonArray{plan()}},
                       {"map_areas", planAreas(areas)}};
}

// A signed-in manager's workspace holding the data.
class Fixture : public BenchWorkspace {
public:
    explicit Fixture(const QJsonObject &data)
    {
        WorkspaceTestAccess::setUser(workspace(), WorkspaceUser{"u1", "Ana", "ana@example.com", "manager", "c1", "Green Co", 0});
        WorkspaceTestAccess::setData(workspace(), data);
    }
};

// A maps screen: the document's body after the imports the maps screens need.
class Screen : public BenchScreen {
public:
    Screen(Workspace &workspace, const QByteArray &body, QVariantMap properties)
        : BenchScreen(workspace,
                      "import QtQuick\nimport QtQuick.Controls\nimport Pellard.Ui\nimport Pellard.Workspace\n"
                      "import Pellard.Maps\n" + body,
                      std::move(properties))
    {
    }
};

const QByteArray sitePage = "Flickable { id: host; property Workspace workspace; property string siteId\n"
                            "contentHeight: page.implicitHeight\n"
                            "SiteOverview { id: page; width: host.width; workspace: host.workspace; siteId: host.siteId } }";
const QByteArray planDetail = "SiteMapDetail { property var plan; map: plan }";

// The floor of the site page's rows: each module's records of the site picked
// out by id.
int siteRecordsFloor(Workspace &workspace, const QString &siteId)
{
    int found = 0;
    for (const char *module : {"tasks", "diaries", "assignments", "inspections", "defects", "equipment", "materials",
                               "plants", "site_alerts", "audit"}) {
        QList<QVariantMap> rows;
        for (const Record &record : workspace.records(QString::fromLatin1(module), false))
            if (record.value(QLatin1String("project_id")).toString() == siteId)
                rows.append({{QStringLiteral("rowId"), record.value(QLatin1String("id")).toString()}});
        found += int(rows.size());
    }
    return found;
}

// The site page's controller made over the workspace.
void SitePageController(benchmark::State &state)
{
    Fixture fixture(companyData(benchSize(state.range(0)), 0));
    std::unique_ptr<SiteOverviewController> page;
    compare(
        state,
        [&] {
            page = std::make_unique<SiteOverviewController>();
            page->setWorkspace(&fixture.workspace());
            page->setSiteId(bigSite);
        },
        [&] { benchmark::DoNotOptimize(siteRecordsFloor(fixture.workspace(), bigSite)); }, [&] { page.reset(); });
}

// The site page opened and drawn; the peer is a site with a few records.
void SitePageScreen(benchmark::State &state)
{
    Fixture fixture(companyData(benchSize(state.range(0)), 0));
    Screen screen(fixture.workspace(), sitePage, {{"siteId", bigSite}});
    Screen peer(fixture.workspace(), sitePage, {{"siteId", smallSite}});
    compareOpening(state, screen, peer);
}

// The floor of the plan detail's rows: the plan's areas picked out and their
// geometry read.
qsizetype planAreasFloor(Workspace &workspace)
{
    QJsonArray areas;
    for (const Record &area : workspace.records(QStringLiteral("map_areas"), false))
        if (area.value(QLatin1String("map_id")).toString() == planID)
            areas.append(area);
    return plan::drawables(plan(), areas).size();
}

// The plan detail's controller made over the workspace.
void PlanDetailController(benchmark::State &state)
{
    const int count = benchSize(state.range(0));
    Fixture fixture(companyData(0, count));
    std::unique_ptr<SiteMapDetailController> detail;
    compare(
        state,
        [&] {
            detail = std::make_unique<SiteMapDetailController>();
            detail->setWorkspace(&fixture.workspace());
            detail->setMap(plan());
        },
        [&] { benchmark::DoNotOptimize(planAreasFloor(fixture.workspace())); }, [&] { detail.reset(); });
    if (detail && detail->areaRows()->count() != count)
        state.SkipWithError("the plan detail did not list every area");
}

// The plan detail opened and drawn; the peer is the same with half the areas.
void PlanDetailScreen(benchmark::State &state)
{
    const int count = benchSize(state.range(0));
    Fixture fixture(companyData(0, count));
    Fixture half(companyData(0, count / 2));
    const QVariantMap properties{{"plan", plan().toVariantMap()}};
    Screen screen(fixture.workspace(), planDetail, properties);
    Screen peer(half.workspace(), planDetail, properties);
    compareOpening(state, screen, peer);
}

} // namespace

BENCHMARK(SitePageController)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(SitePageScreen)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(PlanDetailController)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(PlanDetailScreen)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime();

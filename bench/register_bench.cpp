#include "foundation/model/workspace_user.h"
#include "foundation/storage/keychain.h"
#include "foundation/storage/offline_store.h"
#include "workspace/connectivity_monitor.h"
#include "workspace/record_list_model.h"
#include "workspace/workspace.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

// The workspace's data is set the way the workspace tests set it.
struct WorkspaceTestAccess {
    static void setUser(Workspace &w, const WorkspaceUser &user) { w.setUser(user); }
    static void setData(Workspace &w, const QJsonObject &data) { w.setData(data); }
};

namespace {

constexpr int recordCount = 10'000;
constexpr int siteCount = 40;

const char *const words[] = {"Mulch", "Prune", "Edge", "Mow", "Plant", "Weed", "Irrigate", "Inspect", "Fertilise", "Rake"};
const char *const statuses[] = {"Open", "In progress", "Blocked", "Completed", "Draft"};

// A register of 10,000 tasks over 40 sites, with dates spread over a year
// and a budget field only managers may search.
QJsonObject registerData()
{
    QJsonArray sites;
    for (int i = 0; i < siteCount; ++i)
        sites.append(Record{{"id", QStringLiteral("p%1").arg(i)}, {"name", QStringLiteral("Reserve %1").arg(i)}});
    QJsonArray tasks;
    for (int i = 0; i < recordCount; ++i) {
        const QDate day = QDate(2025, 1, 1).addDays((i * 37) % 365);
        tasks.append(Record{
            {"id", QStringLiteral("t%1").arg(i)},
            {"project_id", QStringLiteral("p%1").arg(i % siteCount)},
            {"name", QStringLiteral("%1 bed %2").arg(QLatin1String(words[i % 10])).arg(i)},
            {"status", QLatin1String(statuses[i % 5])},
            {"due_date", day.toString(Qt::ISODate)},
            {"category", QLatin1String(words[(i / 10) % 10])},
            {"quantity", i % 50},
            {"unit", "m²"},
            {"budget", 1000 + i},
            {"description", "Mow, edge and blow the paths; check the irrigation heads."},
            {"updated_at", QStringLiteral("2025-03-%1T02:00:00Z").arg(1 + i % 28, 2, 10, QChar(u'0'))},
        });
    }
    return QJsonObject{{"projects", sites}, {"tasks", tasks}};
}

class Fixture {
public:
    Fixture()
    {
        setCurrentKeychain(m_keychain);
        WorkspaceEnvironment environment;
        environment.configuredOrigin = QVariant(QStringLiteral("https://work.example"));
        environment.store = std::make_shared<OfflineStore>(m_folder.path());
        environment.connectivity = new ManualConnectivityMonitor;
        environment.clock = [] { return QDateTime::fromSecsSinceEpoch(1'741'140'000, Qt::UTC); };
        m_workspace = std::make_unique<Workspace>(std::move(environment));
        WorkspaceTestAccess::setUser(*m_workspace, WorkspaceUser{"u1", "Ana", "ana@example.com", "supervisor", "c1", "Green Co", 0});
        WorkspaceTestAccess::setData(*m_workspace, registerData());
        m_model.setOrder(RecordListModel::NewestFirst);
        m_model.setScoped(true);
        m_model.setModule(QStringLiteral("tasks"));
        m_model.setWorkspace(m_workspace.get());
    }
    ~Fixture()
    {
        m_model.setWorkspace(nullptr);
        m_workspace.reset();
        setCurrentKeychain(nullptr);
    }
    RecordListModel &model() { return m_model; }
    Workspace &workspace() { return *m_workspace; }

private:
    QTemporaryDir m_folder;
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();
    std::unique_ptr<Workspace> m_workspace;
    RecordListModel m_model;
};

// One keystroke in the search field of a 10,000-record register: the typed
// text grows letter by letter to "mulch bed 12" and is then cleared, each
// step filtering, keeping the newest-first order and updating the rows.
void SearchKeystroke(benchmark::State &state)
{
    Fixture fixture;
    const QString typed = QStringLiteral("mulch bed 12");
    fixture.model().setSearch(typed); // the searched texts are built once per sync
    int length = 0;
    for (auto _ : state) {
        length = (length + 1) % (typed.size() + 1);
        fixture.model().setSearch(typed.left(length));
        benchmark::DoNotOptimize(fixture.model().count());
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
}

// A status chip tapped and the search typed under it.
void StatusChipWithSearch(benchmark::State &state)
{
    Fixture fixture;
    fixture.model().setSearch(QStringLiteral("bed"));
    int step = 0;
    for (auto _ : state) {
        fixture.model().setStatus(step++ % 2 ? QString() : QStringLiteral("Open"));
        benchmark::DoNotOptimize(fixture.model().count());
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
}

// The register read again after a sync (records read, ordered and filtered),
// then the first keystroke, which builds the searched texts.
void ReloadAfterSyncThenFirstKeystroke(benchmark::State &state)
{
    Fixture fixture;
    int step = 0;
    for (auto _ : state) {
        fixture.model().setSearch(QString());
        fixture.model().reload();
        fixture.model().setSearch(step++ % 2 ? QStringLiteral("m") : QStringLiteral("e"));
        benchmark::DoNotOptimize(fixture.model().count());
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
}

// The register read again after a sync, no search typed.
void ReloadAfterSync(benchmark::State &state)
{
    Fixture fixture;
    for (auto _ : state) {
        fixture.model().reload();
        benchmark::DoNotOptimize(fixture.model().count());
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
}

} // namespace

BENCHMARK(ReloadAfterSync)->Unit(benchmark::kMillisecond);
BENCHMARK(SearchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(StatusChipWithSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(ReloadAfterSyncThenFirstKeystroke)->Unit(benchmark::kMillisecond);

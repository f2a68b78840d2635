#include "bench_support.h"
#include "foundation/storage/keychain.h"
#include "foundation/storage/offline_store.h"
#include "foundation/transport/api_client.h"
#include "service/standin_service.h"
#include "support/test_support.h"
#include "workspace/connectivity_monitor.h"
#include "workspace/record_list_model.h"
#include "workspace/workspace.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <memory>

// A forced refresh of a big company's data with the tasks register open: the
// stand-in service serves the sample company plus 5,000 or 10,000 tasks (with
// their diaries, timesheets, work areas, inspections and defects, as
// `tarvel-standin --scale` does), and before each refresh another member
// changes one task, so every refresh brings a change. The peer is the same
// refresh of a second workspace of the same member with no register open. The
// counter "records_changed" says how often a refresh told the workspace's
// records changed, each time making every open list read its records again:
// once a refresh is the goal.
//
//   build-bench/bench/refresh_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

namespace {

const QString manager = QStringLiteral("manager@greenline.example");
const QString company = QStringLiteral("c-greenline");

// A workspace of the manager over its own store, signed in and refreshed once.
class Member {
public:
    Member(standin::Service &service, const std::shared_ptr<MemoryKeychain> &keychain)
    {
        const QString token = service.openSession(manager, company);
        const APIClient probe(APIClient::validateOrigin(service.origin()), std::nullopt, QStringLiteral("pellard_session"));
        keychain->save(token.toUtf8(), probe.key());
        WorkspaceEnvironment environment;
        environment.configuredOrigin = QVariant(service.origin());
        environment.store = std::make_shared<OfflineStore>(m_folder.path());
        environment.connectivity = new ManualConnectivityMonitor;
        m_workspace = std::make_unique<Workspace>(std::move(environment));
        runTask(m_workspace->refresh(true));
        QObject::connect(m_workspace.get(), &Workspace::recordsChanged, m_workspace.get(), [this] { ++recordsChanged; });
    }
    Workspace &workspace() { return *m_workspace; }
    void refresh() { runTask(m_workspace->refresh(true)); }
    int recordsChanged = 0;

private:
    QTemporaryDir m_folder;
    std::unique_ptr<Workspace> m_workspace;
};

void ForcedRefreshWithRegisterOpen(benchmark::State &state)
{
    const int tasks = benchSize(state.range(0));
    standin::Service service(standin::Options{.scale = tasks});
    if (!trustCertificateFile(service.certificatePath())) {
        state.SkipWithError("the stand-in's certificate was not trusted");
        return;
    }
    const auto keychain = std::make_shared<MemoryKeychain>();
    setCurrentKeychain(keychain);
    {
        Member member(service, keychain);
        Member peer(service, keychain);
        RecordListModel tasksRegister;
        tasksRegister.setOrder(RecordListModel::NewestFirst);
        tasksRegister.setScoped(false);
        tasksRegister.setModule(QStringLiteral("tasks"));
        tasksRegister.setWorkspace(&member.workspace());
        // Another member renames a task before each pair of refreshes.
        const QJsonArray served = service.records(company, QStringLiteral("tasks"));
        int edit = 0;
        const auto change = [&] {
            QJsonObject task = served.at((served.size() / 2 + edit * 7) % served.size()).toObject();
            task.insert(QStringLiteral("name"), QStringLiteral("Renamed on the service %1").arg(++edit));
            service.upsertRecord(company, QStringLiteral("tasks"), task);
        };
        change();
        member.recordsChanged = 0;
        int refreshes = 0;
        compare(
            state,
            [&] {
                member.refresh();
                ++refreshes;
            },
            [&] { peer.refresh(); }, change);
        if (refreshes > 0)
            state.counters["records_changed"] = double(member.recordsChanged) / refreshes;
        if (tasksRegister.count() < tasks)
            state.SkipWithError("the register lost rows");
        tasksRegister.setWorkspace(nullptr);
    }
    setCurrentKeychain(nullptr);
}

} // namespace

BENCHMARK(ForcedRefreshWithRegisterOpen)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();

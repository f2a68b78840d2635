#include "bench_workspace.h"
#include "foundation/model/workspace_user.h"

#include <QJsonDocument>
#include <benchmark/benchmark.h>
#include <memory>

// The step of a refresh that takes a decoded sync reply into the workspace,
// reached the way the workspace tests reach it.
struct WorkspaceTestAccess {
    static void applySyncResponse(Workspace &w, const SyncResponse &sync) { w.applySyncResponse(sync); }
};

namespace {

constexpr int recordCount = 10'000;
constexpr int siteCount = 100;

WorkspaceUser member()
{
    return WorkspaceUser{QStringLiteral("u1"), QStringLiteral("Ana"), QStringLiteral("ana@example.com"),
                         QStringLiteral("manager"), QStringLiteral("c1"), QStringLiteral("Green Co"), 0};
}

QString siteID(int index)
{
    return QStringLiteral("p%1").arg(index % siteCount);
}

QJsonArray sites()
{
    QJsonArray array;
    for (int i = 0; i < siteCount; ++i)
        array.append(Record{{"id", siteID(i)}, {"name", QStringLiteral("Reserve %1").arg(i)}, {"status", "active"}});
    return array;
}

// `count` records of a module, spread over the sites.
QJsonArray records(const QString &module, int count, int first = 0)
{
    QJsonArray array;
    for (int i = first; i < first + count; ++i)
        array.append(Record{
            {"id", QStringLiteral("%1-%2").arg(module).arg(i)},
            {"project_id", siteID(i)},
            {"title", QStringLiteral("Work item %1").arg(i)},
            {"date", "2025-03-05"},
            {"status", "open"},
            {"hours", 2.5},
            {"notes", "Mow, edge and blow the paths; check the irrigation heads."},
            {"updated_at", "2025-03-05T02:00:00Z"},
        });
    return array;
}

// 10,000 records over five modules, the sites included.
Record moduleData()
{
    return Record{
        {"projects", sites()},
        {"tasks", records("tasks", 3900)},
        {"diaries", records("diaries", 2000)},
        {"time_entries", records("time_entries", 3000)},
        {"materials", records("materials", recordCount - siteCount - 3900 - 2000 - 3000)},
    };
}

QByteArray syncReply(const QString &revision, const Record &data)
{
    const Record reply{{"changed", true}, {"revision", revision}, {"user", member().toJSON()}, {"data", data}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

SyncResponse decode(const QByteArray &body)
{
    return SyncResponse::fromJSON(json::parseObject(body));
}

using Fixture = BenchWorkspace;

void DecodeSyncReply(benchmark::State &state)
{
    const QByteArray body = syncReply(QStringLiteral("r1"), moduleData());
    for (auto _ : state)
        benchmark::DoNotOptimize(decode(body));
    state.SetItemsProcessed(state.iterations() * recordCount);
    state.SetBytesProcessed(state.iterations() * body.size());
}

// Refreshes that each bring a change: the two replies differ in the last
// record, so every apply compares the data in full and replaces it.
void ApplySyncReply(benchmark::State &state)
{
    Record changed = moduleData();
    QJsonArray entries = changed.value("time_entries").toArray();
    Record last = entries.last().toObject();
    last.insert("status", "done");
    entries.replace(entries.size() - 1, last);
    changed.insert("time_entries", entries);
    const SyncResponse replies[] = {decode(syncReply(QStringLiteral("r1"), moduleData())),
                                    decode(syncReply(QStringLiteral("r2"), changed))};

    Fixture fixture;
    Workspace &workspace = fixture.workspace();
    WorkspaceTestAccess::applySyncResponse(workspace, replies[0]);
    workspace.selectSite(siteID(7));
    int next = 1;
    for (auto _ : state) {
        WorkspaceTestAccess::applySyncResponse(workspace, replies[next]);
        next = 1 - next;
    }
    if (workspace.selectedProject() != siteID(7))
        state.SkipWithError("the selected site was lost");
    state.SetItemsProcessed(state.iterations() * recordCount);
}

// One module of 10,000 records, all of them or those of the selected site.
void Records(benchmark::State &state)
{
    const bool scoped = state.range(0) != 0;
    Fixture fixture;
    Workspace &workspace = fixture.workspace();
    WorkspaceTestAccess::applySyncResponse(
        workspace, decode(syncReply(QStringLiteral("r1"), Record{{"projects", sites()}, {"tasks", records("tasks", recordCount)}})));
    workspace.selectSite(siteID(7));
    const qsizetype expected = scoped ? recordCount / siteCount : recordCount;
    for (auto _ : state) {
        const QList<Record> list = workspace.records(QStringLiteral("tasks"), scoped);
        if (list.size() != expected)
            state.SkipWithError("unexpected number of records");
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
}

} // namespace

BENCHMARK(DecodeSyncReply)->Unit(benchmark::kMillisecond);
BENCHMARK(ApplySyncReply)->Unit(benchmark::kMillisecond);
BENCHMARK(Records)->ArgName("scoped")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

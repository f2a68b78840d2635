#include "bench_support.h"
#include "bench_workspace.h"
#include "foundation/model/workspace_user.h"
#include "workspace/record_list_model.h"

#include <QJsonDocument>
#include <malloc.h>
#include <benchmark/benchmark.h>
#include <memory>

// The step of a refresh that takes a decoded sync reply into the workspace,
// reached the way the workspace tests reach it.
struct WorkspaceTestAccess {
    static void applySyncResponse(Workspace &w, const SyncResponse &sync) { w.applySyncResponse(sync); }
    static SyncResponse readSyncReply(const Workspace &w, const QByteArray &body) { return w.readSyncReply(body); }
};

namespace {

constexpr int siteCount = 100;

QString siteID(int index)
{
    return QStringLiteral("p%1").arg(index % siteCount);
}

WorkspaceUser member()
{
    return WorkspaceUser{QStringLiteral("u1"), QStringLiteral("Ana"), QStringLiteral("ana@example.com"),
                         QStringLiteral("manager"), QStringLiteral("c1"), QStringLiteral("Green Co"), 0};
}

QJsonArray sites()
{
    QJsonArray array;
    for (int i = 0; i < siteCount; ++i)
        array.append(Record{{"id", siteID(i)}, {"name", QStringLiteral("Reserve %1").arg(i)}, {"status", "active"}});
    return array;
}

// `count` records of a module, spread over the sites; `extraNotes` more
// characters of notes make each record that much longer.
QJsonArray records(const QString &module, int count, int first = 0, int extraNotes = 0)
{
    QString notes = QStringLiteral("Mow, edge and blow the paths; check the irrigation heads.");
    for (int i = 0; i < extraNotes; ++i)
        notes += QLatin1Char("abcdefghij "[i % 11]);
    QJsonArray array;
    for (int i = first; i < first + count; ++i)
        array.append(Record{
            {"id", QStringLiteral("%1-%2").arg(module).arg(i)},
            {"project_id", siteID(i)},
            {"title", QStringLiteral("Work item %1").arg(i)},
            {"date", "2025-03-05"},
            {"status", "open"},
            {"hours", 2.5},
            {"notes", notes},
            {"updated_at", "2025-03-05T02:00:00Z"},
        });
    return array;
}

// A company of `tasks` tasks and, in the proportions of a big company, its
// diaries, timesheets, inspections and defects, over the sites.
Record moduleData(int tasks)
{
    return Record{
        {"projects", sites()},
        {"tasks", records("tasks", tasks)},
        {"diaries", records("diaries", tasks / 5)},
        {"time_entries", records("time_entries", tasks / 5)},
        {"inspections", records("inspections", tasks / 10)},
        {"defects", records("defects", tasks / 10)},
    };
}

int moduleRecords(int tasks)
{
    return siteCount + tasks + 2 * (tasks / 5) + 2 * (tasks / 10);
}

// The same company with one task and one timesheet edited.
Record editedData(int tasks)
{
    Record changed = moduleData(tasks);
    for (const QString &module : {QStringLiteral("tasks"), QStringLiteral("time_entries")}) {
        QJsonArray entries = changed.value(module).toArray();
        Record last = entries.last().toObject();
        last.insert("status", "done");
        entries.replace(entries.size() - 1, last);
        changed.insert(module, entries);
    }
    return changed;
}

QByteArray syncReply(const QString &revision, const Record &data)
{
    const Record reply{{"changed", true}, {"revision", revision}, {"user", member().toJSON()}, {"data", data}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

SyncResponse decode(const QByteArray &body)
{
    return SyncResponse::fromReply(body);
}

using Fixture = BenchWorkspace;

// A sync reply read into its parts; the floor is reading the same bytes
// into a JSON document.
void DecodeSyncReply(benchmark::State &state)
{
    const int tasks = benchSize(state.range(0));
    const QByteArray body = syncReply(QStringLiteral("r1"), moduleData(tasks));
    compare(
        state, [&] { benchmark::DoNotOptimize(decode(body)); },
        [&] { benchmark::DoNotOptimize(QJsonDocument::fromJson(body)); });
    state.SetItemsProcessed(state.iterations() * moduleRecords(tasks));
    state.SetBytesProcessed(state.iterations() * body.size());
}

// Refreshes that each bring a change, read and taken into a workspace with the
// tasks register open: the two replies differ in one task and one timesheet,
// so every apply finds the change and the register reads its module again.
// The floor is reading the same bytes into a JSON document.
void ApplySyncReply(benchmark::State &state)
{
    const int tasks = benchSize(state.range(0));
    const QByteArray replies[] = {syncReply(QStringLiteral("r1"), moduleData(tasks)),
                                  syncReply(QStringLiteral("r2"), editedData(tasks))};

    Fixture fixture;
    Workspace &workspace = fixture.workspace();
    WorkspaceTestAccess::applySyncResponse(workspace, decode(replies[0]));
    workspace.selectSite(siteID(7));
    RecordListModel tasksRegister;
    tasksRegister.setOrder(RecordListModel::NewestFirst);
    tasksRegister.setScoped(false);
    tasksRegister.setModule(QStringLiteral("tasks"));
    tasksRegister.setWorkspace(&workspace);
    int next = 1;
    compare(
        state,
        [&] {
            WorkspaceTestAccess::applySyncResponse(workspace, WorkspaceTestAccess::readSyncReply(workspace, replies[next]));
        },
        [&] { benchmark::DoNotOptimize(QJsonDocument::fromJson(replies[next])); }, [&] { next = 1 - next; });
    if (workspace.selectedProject() != siteID(7))
        state.SkipWithError("the selected site was lost");
    if (tasksRegister.count() != tasks)
        state.SkipWithError("the register lost rows");
    tasksRegister.setWorkspace(nullptr);
    state.SetItemsProcessed(state.iterations() * moduleRecords(tasks));
}

// One module of 10,000 records, all of them or those of the selected site.
void Records(benchmark::State &state)
{
    const int recordCount = benchSize(10'000);
    const bool scoped = state.range(0) != 0;
    Fixture fixture;
    Workspace &workspace = fixture.workspace();
    WorkspaceTestAccess::applySyncResponse(
        workspace, decode(syncReply(QStringLiteral("r1"), Record{{"projects", sites()}, {"tasks", records("tasks", recordCount)}})));
    workspace.selectSite(siteID(7));
    const qsizetype expected = scoped ? recordCount / siteCount + (recordCount % siteCount > 7 ? 1 : 0) : recordCount;
    for (auto _ : state) {
        const QList<Record> list = workspace.records(QStringLiteral("tasks"), scoped);
        if (list.size() != expected)
            state.SkipWithError("unexpected number of records");
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations() * recordCount);
}

// A whole-record reader's read after a sync changed the module: every record
// of 5,000 or 10,000 tasks read through Workspace::records twice (as two
// readers of the same change do, or one reading again). Each repetition
// first takes in, untimed, a sync reply in which every task changed, so no
// read finds the records parsed by an earlier repetition. The floor is one
// parse of the module's records: its compact JSON read into a document.
void RecordsReadTwice(benchmark::State &state)
{
    const int count = benchSize(state.range(0));
    QJsonArray versions[2] = {records("tasks", count), records("tasks", count)};
    for (qsizetype i = 0; i < versions[1].size(); ++i) {
        Record edited = versions[1].at(i).toObject();
        edited.insert("status", "done");
        versions[1].replace(i, edited);
    }
    const QByteArray replies[] = {syncReply(QStringLiteral("r1"), Record{{"projects", sites()}, {"tasks", versions[0]}}),
                                  syncReply(QStringLiteral("r2"), Record{{"projects", sites()}, {"tasks", versions[1]}})};
    const QByteArray moduleText = QJsonDocument(versions[0]).toJson(QJsonDocument::Compact);
    Fixture fixture;
    Workspace &workspace = fixture.workspace();
    int next = 0;
    const auto change = [&] {
        WorkspaceTestAccess::applySyncResponse(workspace, WorkspaceTestAccess::readSyncReply(workspace, replies[next]));
        next = 1 - next;
    };
    change();
    compare(
        state,
        [&] {
            for (int read = 0; read < 2; ++read) {
                const QList<Record> list = workspace.records(QStringLiteral("tasks"), false);
                if (list.size() != count)
                    state.SkipWithError("unexpected number of records");
                benchmark::DoNotOptimize(list);
            }
        },
        [&] { benchmark::DoNotOptimize(QJsonDocument::fromJson(moduleText)); }, change);
    state.SetItemsProcessed(state.iterations() * count);
}

// Bytes in use on the heap, mapped blocks included.
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

// What a company of tasks holds in memory: the workspace's data once a sync
// reply of them was taken in, then the tasks register open on them, then its
// search texts after a first keystroke, each in bytes a record, and their sum
// ("record_B", and "total_MB" for all the tasks). The floor is the record's
// compact JSON ("json_B", about 215 bytes, and 110 or 185 more with the
// second argument);
// "ratio" sets the whole against it. Apart from the sum, "whole_read_B" is
// what a whole-record reader of the tasks (analytics) adds while the tasks
// stay as they are: their parsed records, kept for the next whole read.
void MemoryPerRecord(benchmark::State &state)
{
    const int tasks = benchSize(state.range(0));
    const int extraNotes = int(state.range(1));
    const QJsonArray taskList = records("tasks", tasks, 0, extraNotes);
    const double json = double(QJsonDocument(taskList).toJson(QJsonDocument::Compact).size()) / tasks;
    double workspaceBytes = 0;
    double modelBytes = 0;
    double searchBytes = 0;
    double wholeReadBytes = 0;
    for (auto _ : state) {
        Fixture fixture;
        Workspace &workspace = fixture.workspace();
        const double base = heapInUse();
        {
            const QByteArray body = syncReply(QStringLiteral("r1"), Record{{"projects", sites()}, {"tasks", taskList}});
            WorkspaceTestAccess::applySyncResponse(workspace, decode(body));
        }
        const double held = heapInUse();
        auto tasksRegister = std::make_unique<RecordListModel>();
        tasksRegister->setOrder(RecordListModel::NewestFirst);
        tasksRegister->setScoped(false);
        tasksRegister->setModule(QStringLiteral("tasks"));
        tasksRegister->setWorkspace(&workspace);
        const double opened = heapInUse();
        tasksRegister->setSearch(QStringLiteral("w"));
        tasksRegister->setSearch(QString());
        const double searched = heapInUse();
        if (tasksRegister->count() != tasks)
            state.SkipWithError("the register lost rows");
        const QList<Record> whole = workspace.records(QStringLiteral("tasks"), false);
        const double read = heapInUse();
        workspaceBytes = (held - base) / tasks;
        modelBytes = (opened - held) / tasks;
        searchBytes = (searched - opened) / tasks;
        wholeReadBytes = (read - searched) / tasks;
        tasksRegister->setWorkspace(nullptr);
    }
    state.counters["json_B"] = json;
    state.counters["workspace_B"] = workspaceBytes;
    state.counters["model_B"] = modelBytes;
    state.counters["search_B"] = searchBytes;
    state.counters["record_B"] = workspaceBytes + modelBytes + searchBytes;
    state.counters["total_MB"] = (workspaceBytes + modelBytes + searchBytes) * tasks / 1e6;
    state.counters["ratio"] = (workspaceBytes + modelBytes + searchBytes) / json;
    state.counters["whole_read_B"] = wholeReadBytes;
}

} // namespace

BENCHMARK(MemoryPerRecord)->Args({5000, 0})->Args({10000, 0})->Args({10000, 110})->Args({10000, 185})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeSyncReply)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ApplySyncReply)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(RecordsReadTwice)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(Records)->ArgName("scoped")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

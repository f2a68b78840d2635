#include "foundation/storage/keychain.h"
#include "foundation/storage/offline_store.h"
#include "foundation/storage/sealed_box.h"
#include "foundation/storage/stored_json.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int submissionCount = 1000;
const QString origin = QStringLiteral("https://work.example");

WorkspaceUser member()
{
    return WorkspaceUser{QStringLiteral("u1"), QStringLiteral("Ana"), QStringLiteral("ana@example.com"),
                         QStringLiteral("manager"), QStringLiteral("c1"), QStringLiteral("Green Co"), 0};
}

// A queued site diary of everyday size (about 1 KB of JSON).
LocalSubmission submission(int index)
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);
    QJsonArray attendance;
    for (int person = 0; person < 4; ++person)
        attendance.append(Record{{"employee_id", QStringLiteral("e%1").arg(person)}, {"hours", 7.5}, {"present", true}});
    LocalSubmission s;
    s.id = QStringLiteral("S%1").arg(index, 5, 10, QLatin1Char('0'));
    s.user = QStringLiteral("u1");
    s.company = QStringLiteral("c1");
    s.role = QStringLiteral("manager");
    s.project = QStringLiteral("p%1").arg(index % 10);
    s.entity = QStringLiteral("diaries");
    s.record = Record{
        {"project_id", s.project},
        {"date", start.addDays(index / 10).date().toString(Qt::ISODate)},
        {"supervisor", "Ana"},
        {"weather", "Fine, light wind"},
        {"conditions", "Dry turf, firm ground"},
        {"problems", QString(300, u'n')},
        {"attendance", attendance},
        {"activities", QJsonArray{Record{{"activity", "Mowing"}, {"quantity", 1200}, {"unit", "m2"}},
                                  Record{{"activity", "Edging"}, {"quantity", 340}, {"unit", "m"}}}},
    };
    s.lease = QStringLiteral("lease-") + s.project;
    s.createdAt = start.addSecs(index);
    return s;
}

QList<LocalSubmission> submissions()
{
    QList<LocalSubmission> list;
    for (int i = 0; i < submissionCount; ++i)
        list.append(submission(i));
    return list;
}

// A keychain in memory and a store over a fresh folder.
class Fixture {
public:
    Fixture() { setCurrentKeychain(m_keychain); }
    ~Fixture() { setCurrentKeychain(nullptr); }
    OfflineStore &store() { return *m_store; }

private:
    QTemporaryDir m_folder;
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();
    std::shared_ptr<OfflineStore> m_store = std::make_shared<OfflineStore>(m_folder.filePath("TarvelOffline"));
};

// The cipher alone: JSON writing and sealing, no storage.
void SealSubmissions(benchmark::State &state)
{
    const QList<LocalSubmission> list = submissions();
    const QByteArray key(storageKeyLength, 'k');
    for (auto _ : state) {
        for (const LocalSubmission &s : list)
            benchmark::DoNotOptimize(sealBox(stored::write(s.toJSON()), key));
    }
    state.SetItemsProcessed(state.iterations() * submissionCount);
}

// Stores the 1,000 submissions one call at a time into a fresh store, awaiting
// each call as the workspace does.
template<typename Store>
void storeEach(benchmark::State &state, Store store)
{
    const QList<LocalSubmission> list = submissions();
    for (auto _ : state) {
        state.PauseTiming();
        auto fixture = std::make_unique<Fixture>();
        state.ResumeTiming();
        for (const LocalSubmission &s : list)
            runTask(store(fixture->store(), s));
        state.PauseTiming();
        fixture.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * submissionCount);
}

// The first storing of new work: each call reads the queue for a repeat of the
// id, then writes.
void SaveSubmissions(benchmark::State &state)
{
    storeEach(state, [](OfflineStore &store, const LocalSubmission &s) {
        return store.saveSubmission(s, std::nullopt, member(), origin);
    });
}

// Rewriting a stored submission, as the flush records a change of state.
void SaveCommands(benchmark::State &state)
{
    storeEach(state, [](OfflineStore &store, const LocalSubmission &s) { return store.saveCommand(s, member(), origin); });
}

// Loading the whole queue back: every row opened, decoded and sorted.
void LoadSubmissions(benchmark::State &state)
{
    Fixture fixture;
    for (const LocalSubmission &s : submissions())
        runTask(fixture.store().saveCommand(s, member(), origin));
    for (auto _ : state) {
        const StoredList<LocalSubmission> loaded = runTask(fixture.store().loadSubmissions(member(), origin));
        if (loaded.items.size() != submissionCount)
            state.SkipWithError("the queue did not load whole");
    }
    state.SetItemsProcessed(state.iterations() * submissionCount);
}

} // namespace

// The stores work on a thread of their own: wall-clock time is what counts.
BENCHMARK(SealSubmissions)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveSubmissions)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SaveCommands)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LoadSubmissions)->Unit(benchmark::kMillisecond)->UseRealTime();

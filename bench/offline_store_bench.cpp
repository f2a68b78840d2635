#include "foundation/storage/keychain.h"
#include "foundation/storage/offline_store.h"
#include "foundation/storage/sealed_box.h"
#include "foundation/storage/secret_service_keychain.h"
#include "foundation/storage/stored_json.h"
#include "foundation/storage/worker_offline_store.h"
#include "bench_support.h"
#include "support/test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

// Each operation of the store is measured against its floor: bare SQLite doing
// the same work on the same database file through a connection with the same
// settings kept open, as the store keeps its own (a save: one upsert, synced to
// the disk; a load: the SELECT, an AES-GCM open and a JSON parse of every row).
// The two run in turn in every iteration,
// in alternating order, so that a loaded machine weighs on both alike; the
// "ratio" counter is the store's total time over the floor's.
//
// With TARVEL_BENCH_SECRET_SERVICE=1 (run under scripts/with-keyring) the store
// reads its key from the Secret Service, as the application does; otherwise
// from a keychain in memory. The floor never reads the keychain.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEL_BUILD_BENCH=ON -DTARVEL_BUILD_TESTS=OFF
//   cmake --build build-bench --target offline_store_bench
//   build-bench/bench/offline_store_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
//   TARVEL_BENCH_SECRET_SERVICE=1 dbus-run-session -- scripts/with-keyring build-bench/bench/offline_store_bench

namespace {

const QString origin = QStringLiteral("https://work.example");
const QString account = QStringLiteral("offline-key:u1");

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
    s.id = QStringLiteral("S%1").arg(index, 6, 10, QLatin1Char('0'));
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

std::shared_ptr<Keychain> benchKeychain()
{
    if (qEnvironmentVariable("TARVEL_BENCH_SECRET_SERVICE") == QLatin1String("1"))
        return std::make_shared<SecretServiceKeychain>();
    return std::make_shared<MemoryKeychain>();
}

// Bare SQLite on the store's database file.
class BareDatabase {
public:
    explicit BareDatabase(const QString &path)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr)
            != SQLITE_OK)
            fail();
        sqlite3_busy_timeout(m_db, 5000);
        // The settings the store opens its database with.
        exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
    }
    ~BareDatabase() { sqlite3_close_v2(m_db); }
    BareDatabase(const BareDatabase &) = delete;
    BareDatabase &operator=(const BareDatabase &) = delete;

    void exec(const char *sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }
    void upsert(const QByteArray &scope, const QByteArray &id, const QByteArray &payload)
    {
        sqlite3_stmt *statement = prepare("INSERT INTO protected_records(scope,kind,id,payload) VALUES(?,'command',?,?) "
                                          "ON CONFLICT(scope,kind,id) DO UPDATE SET payload=excluded.payload");
        sqlite3_bind_text(statement, 1, scope.constData(), int(scope.size()), SQLITE_STATIC);
        sqlite3_bind_text(statement, 2, id.constData(), int(id.size()), SQLITE_STATIC);
        sqlite3_bind_blob(statement, 3, payload.constData(), int(payload.size()), SQLITE_STATIC);
        finish(statement);
    }
    void remove(const QByteArray &scope, const QByteArray &id)
    {
        sqlite3_stmt *statement = prepare("DELETE FROM protected_records WHERE scope=? AND kind='command' AND id=?");
        sqlite3_bind_text(statement, 1, scope.constData(), int(scope.size()), SQLITE_STATIC);
        sqlite3_bind_text(statement, 2, id.constData(), int(id.size()), SQLITE_STATIC);
        finish(statement);
    }
    // SELECT, AES-GCM open and JSON parse of every row of the scope.
    int load(const QByteArray &scope, const QByteArray &key)
    {
        sqlite3_stmt *statement
            = prepare("SELECT id,payload FROM protected_records WHERE scope=? AND kind='command' ORDER BY id");
        sqlite3_bind_text(statement, 1, scope.constData(), int(scope.size()), SQLITE_STATIC);
        int rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const QByteArray payload(static_cast<const char *>(sqlite3_column_blob(statement, 1)),
                                     sqlite3_column_bytes(statement, 1));
            const QString id = QString::fromUtf8(static_cast<const char *>(sqlite3_column_blob(statement, 0)),
                                                 sqlite3_column_bytes(statement, 0));
            const QByteArray place = OfflineStore::submissionPlace(QString::fromUtf8(scope), id);
            benchmark::DoNotOptimize(QJsonDocument::fromJson(openBox(payload, key, place)));
            ++rows;
        }
        sqlite3_finalize(statement);
        return rows;
    }

private:
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK)
            fail();
        return statement;
    }
    void finish(sqlite3_stmt *statement)
    {
        const int status = sqlite3_step(statement);
        sqlite3_finalize(statement);
        if (status != SQLITE_DONE)
            fail();
    }
    [[noreturn]] void fail() { throw std::runtime_error(sqlite3_errmsg(m_db)); }

    sqlite3 *m_db = nullptr;
};

// A store over a fresh folder whose queue holds `queued` submissions, written
// in one transaction (sealed under the user's key, as the store writes them).
class Fixture {
public:
    explicit Fixture(int queued)
    {
        setCurrentKeychain(m_keychain);
        m_key = storageKey(account, KeyCreation::WhenMissing);
        runTask(m_store->loadSubmissions(member(), origin)); // creates the database
        m_bare = std::make_unique<BareDatabase>(databasePath());
        m_bare->exec("BEGIN");
        for (int i = 0; i < queued; ++i)
            m_bare->upsert(scope(), submission(i).id.toUtf8(), payload(submission(i)));
        m_bare->exec("COMMIT");
    }
    ~Fixture()
    {
        m_keychain->remove(account);
        setCurrentKeychain(nullptr);
    }

    OfflineStore &store() { return *m_store; }
    // The floor's connection.
    BareDatabase &bare() { return *m_bare; }
    QString databasePath() const { return m_store->root() + QStringLiteral("/work.sqlite"); }
    QByteArray scope() const { return OfflineStore::scopeDigest(origin, member()).toUtf8(); }
    const QByteArray &key() const { return m_key; }
    // Sealed under the user's key and bound to the row, as the store seals it.
    QByteArray payload(const LocalSubmission &s) const
    {
        return *sealBox(stored::write(s.toJSON()), m_key, OfflineStore::submissionPlace(QString::fromUtf8(scope()), s.id));
    }

private:
    QTemporaryDir m_folder;
    std::shared_ptr<Keychain> m_keychain = benchKeychain();
    std::shared_ptr<OfflineStore> m_store = std::make_shared<OfflineStore>(m_folder.filePath("TarvelOffline"));
    QByteArray m_key;
    std::unique_ptr<BareDatabase> m_bare;
};

// The first storing of a new submission into a queue of `queued` rows; both
// rows are removed again (untimed) so the queue keeps its length.
void SaveSubmission(benchmark::State &state)
{
    const int queued = benchSize(state.range(0));
    Fixture fixture(queued);
    const LocalSubmission fresh = submission(queued);
    const LocalSubmission bare = submission(queued + 1);
    const QByteArray barePayload = fixture.payload(bare);
    compare(
        state, [&] { runTask(fixture.store().saveSubmission(fresh, std::nullopt, member(), origin)); },
        [&] { fixture.bare().upsert(fixture.scope(), bare.id.toUtf8(), barePayload); },
        [&] {
            BareDatabase &db = fixture.bare();
            db.exec("BEGIN");
            db.remove(fixture.scope(), fresh.id.toUtf8());
            db.remove(fixture.scope(), bare.id.toUtf8());
            db.exec("COMMIT");
        });
}

// Rewriting a stored submission in a queue of `queued` rows, as the flush
// records a change of state.
void SaveCommand(benchmark::State &state)
{
    const int queued = benchSize(state.range(0));
    Fixture fixture(queued);
    LocalSubmission changed = submission(0);
    changed.state = SubmissionState::waiting;
    // A fresh seal for every write, as the store makes: SQLite skips writing a
    // payload identical to the stored one.
    QByteArray barePayload = fixture.payload(changed);
    const QByteArray bareID = submission(queued - 1).id.toUtf8();
    compare(
        state, [&] { runTask(fixture.store().saveCommand(changed, member(), origin)); },
        [&] { fixture.bare().upsert(fixture.scope(), bareID, barePayload); },
        [&] { barePayload = fixture.payload(changed); });
}

// Loading a queue of `queued` rows: every row opened, decoded and sorted.
void LoadSubmissions(benchmark::State &state)
{
    const int queued = benchSize(state.range(0));
    Fixture fixture(queued);
    compare(
        state,
        [&] {
            if (runTask(fixture.store().loadSubmissions(member(), origin)).items.size() != queued)
                state.SkipWithError("the queue did not load whole");
        },
        [&] {
            if (fixture.bare().load(fixture.scope(), fixture.key()) != queued)
                state.SkipWithError("the floor did not load whole");
        });
}

// One read of the storage key, as every operation of the store made it before
// keys were kept for the session.
void ReadStorageKey(benchmark::State &state)
{
    Fixture fixture(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(storageKey(account, KeyCreation::WhenMissing));
}

// A technician's packet holding 32 MiB of downloaded files (the most a packet
// takes), saved and loaded back whole.
void WorkerPacketWithDownloads(benchmark::State &state)
{
    Fixture fixture(0);
    QTemporaryDir folder;
    WorkerOfflineStore store(folder.filePath("TarvelWorkerOffline"));
    WorkerOfflinePacket packet;
    packet.origin = origin;
    packet.worker = QStringLiteral("w1");
    packet.company = QStringLiteral("c1");
    packet.profile = Record{{"name", "Ava"}};
    packet.receivedAt = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);
    packet.expiresAt = packet.receivedAt.addSecs(3600);
    packet.fieldDownloads = QMap<QString, QByteArray>{{QStringLiteral("doc-a"), QByteArray(benchSmoke() ? 1024 : 16 << 20, 'a')},
                                                      {QStringLiteral("doc-b"), QByteArray(benchSmoke() ? 1024 : 16 << 20, 'b')}};
    for (auto _ : state) {
        runTask(store.save(packet));
        if (!runTask(store.load(origin, packet.fileID())))
            state.SkipWithError("the packet did not load");
    }
}

// The hand-over alone: an empty piece of work run on a store's thread and
// awaited, as every operation of the store is (the floor is synchronous).
void ExecutorHop(benchmark::State &state)
{
    SerialExecutor executor;
    for (auto _ : state)
        runTask(executor.run([] { return 0; }));
}

// The cipher alone: JSON writing and sealing of 1,000 submissions, no storage.
void SealSubmissions(benchmark::State &state)
{
    QList<LocalSubmission> list;
    for (int i = 0; i < benchSize(1000); ++i)
        list.append(submission(i));
    const QByteArray key(storageKeyLength, 'k');
    for (auto _ : state) {
        for (const LocalSubmission &s : list)
            benchmark::DoNotOptimize(sealBox(stored::write(s.toJSON()), key));
    }
    state.SetItemsProcessed(state.iterations() * list.size());
}

} // namespace

// The stores work on a thread of their own: wall-clock time is what counts.
BENCHMARK(SaveSubmission)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(SaveCommand)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(LoadSubmissions)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(WorkerPacketWithDownloads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ExecutorHop)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ReadStorageKey)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SealSubmissions)->Unit(benchmark::kMillisecond)->UseRealTime();

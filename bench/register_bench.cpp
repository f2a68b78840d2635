#include "bench_support.h"
#include "bench_workspace.h"
#include "foundation/model/workspace_user.h"
#include "foundation/storage/keychain.h"
#include "foundation/storage/offline_store.h"
#include "workspace/connectivity_monitor.h"
#include "workspace/record_list_model.h"
#include "workspace/workspace.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <memory>

// The register of a big company: one module of 5,000 or 10,000 tasks over 40
// sites, open in a register (newest first, scoped to no site), and what a
// member does to it. Each benchmark runs the register's work and its floor in
// turn (bench_support.h): the least work that gives the same answer on the
// same data, or the same step with no register open, so the "ratio" counter
// says what the register adds, and the two sizes show how it grows.
//
//   build-bench/bench/register_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

// The workspace's data is set the way the workspace tests set it, and a sync
// reply taken in as a refresh takes it.
struct WorkspaceTestAccess {
    static void setUser(Workspace &w, const WorkspaceUser &user) { w.setUser(user); }
    static void setData(Workspace &w, const QJsonObject &data) { w.setData(data); }
    static void applySyncResponse(Workspace &w, const SyncResponse &sync) { w.applySyncResponse(sync); }
    static SyncResponse readSyncReply(const Workspace &w, const QByteArray &body) { return w.readSyncReply(body); }
};

namespace {

constexpr int siteCount = 40;

WorkspaceUser manager()
{
    return WorkspaceUser{"u1", "Ana", "ana@example.com", "manager", "c1", "Green Co", 0};
}

// The body of a sync reply that brings the data.
QByteArray syncReply(const QJsonObject &data)
{
    const QJsonObject reply{{"changed", true}, {"revision", "r1"}, {"user", manager().toJSON()}, {"data", data}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// A sync reply read and taken in, as a refresh does.
void sync(Workspace &workspace, const QByteArray &reply)
{
    WorkspaceTestAccess::applySyncResponse(workspace, WorkspaceTestAccess::readSyncReply(workspace, reply));
}

const char *const words[] = {"Mulch", "Prune", "Edge", "Mow", "Plant", "Weed", "Irrigate", "Inspect", "Fertilise", "Rake"};
const char *const statuses[] = {"Open", "In progress", "Blocked", "Completed", "Draft"};

Record task(int i, int stamp = 0)
{
    const QDate day = QDate(2025, 1, 1).addDays((i * 37) % 365);
    return Record{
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
        {"updated_at", QStringLiteral("2025-03-%1T02:%2:00Z").arg(1 + i % 28, 2, 10, QChar(u'0')).arg(stamp, 2, 10, QChar(u'0'))},
    };
}

// `count` tasks over the sites; `reversed` lists them the other way round.
QJsonObject registerData(int count, bool reversed = false)
{
    QJsonArray sites;
    for (int i = 0; i < siteCount; ++i)
        sites.append(Record{{"id", QStringLiteral("p%1").arg(i)}, {"name", QStringLiteral("Reserve %1").arg(i)}});
    QJsonArray tasks;
    for (int i = 0; i < count; ++i)
        tasks.append(task(reversed ? count - 1 - i : i));
    return QJsonObject{{"projects", sites}, {"tasks", tasks}};
}

// The same data with one task edited (a new status and update time).
QJsonObject withOneEdited(QJsonObject data, int which, int stamp)
{
    QJsonArray tasks = data.value("tasks").toArray();
    Record edited = tasks.at(which).toObject();
    edited.insert("status", stamp % 2 ? "Completed" : "Blocked");
    edited.insert("updated_at", QStringLiteral("2025-04-01T03:%1:00Z").arg(stamp % 60, 2, 10, QChar(u'0')));
    tasks.replace(which, edited);
    data.insert("tasks", tasks);
    return data;
}

// A workspace of a manager holding the data, and (when `open`) the register.
class Fixture {
public:
    Fixture(const QJsonObject &data, bool open = true)
    {
        WorkspaceTestAccess::setUser(workspace(), manager());
        WorkspaceTestAccess::setData(workspace(), data);
        if (!open)
            return;
        m_model.setOrder(RecordListModel::NewestFirst);
        m_model.setScoped(true);
        m_model.setModule(QStringLiteral("tasks"));
        m_model.setWorkspace(&workspace());
    }
    ~Fixture() { m_model.setWorkspace(nullptr); }
    RecordListModel &model() { return m_model; }
    Workspace &workspace() { return m_base.workspace(); }

private:
    BenchWorkspace m_base;
    RecordListModel m_model;
};

// The floor of a search: every record's values, folded once beforehand, looked
// through for the folded text.
class FoldedTexts {
public:
    explicit FoldedTexts(const QJsonObject &data)
    {
        for (const QJsonValue &value : data.value("tasks").toArray()) {
            QString text;
            const Record record = value.toObject();
            for (auto it = record.begin(); it != record.end(); ++it)
                text += it.value().toVariant().toString() + QChar(0);
            m_texts.append(text.toCaseFolded());
            m_statuses.append(record.value("status").toString());
        }
    }
    int matching(const QString &search) const
    {
        const QString folded = search.toCaseFolded();
        return int(std::count_if(m_texts.begin(), m_texts.end(), [&](const QString &t) { return t.contains(folded); }));
    }
    int matching(const QString &search, const QString &status) const
    {
        const QString folded = search.toCaseFolded();
        int count = 0;
        for (qsizetype i = 0; i < m_texts.size(); ++i)
            count += (status.isEmpty() || m_statuses.at(i) == status) && m_texts.at(i).contains(folded);
        return count;
    }

private:
    QStringList m_texts;
    QStringList m_statuses;
};

// One keystroke in the search field: the text grows letter by letter to
// "mulch bed 12" and is then cleared, each step filtering, keeping the order
// and updating the rows.
void SearchKeystroke(benchmark::State &state)
{
    const QJsonObject data = registerData(benchSize(state.range(0)));
    Fixture fixture(data);
    const FoldedTexts floor(data);
    const QString typed = QStringLiteral("mulch bed 12");
    fixture.model().setSearch(typed);
    int length = 0;
    compare(
        state,
        [&] {
            length = (length + 1) % (int(typed.size()) + 1);
            fixture.model().setSearch(typed.left(length));
        },
        [&] { benchmark::DoNotOptimize(floor.matching(typed.left(length))); });
}

// The first keystroke after the register was read again (a sync changed
// another module): the read happens untimed before each keystroke, so the
// time is the keystroke's alone, searched texts included.
void FirstKeystrokeAfterRead(benchmark::State &state)
{
    const QJsonObject data = registerData(benchSize(state.range(0)));
    Fixture fixture(data);
    const FoldedTexts floor(data);
    int step = 0;
    const auto read = [&] {
        fixture.model().setSearch(QString());
        fixture.model().reload();
    };
    read();
    compare(
        state, [&] { fixture.model().setSearch(step % 2 ? QStringLiteral("m") : QStringLiteral("e")); },
        [&] { benchmark::DoNotOptimize(floor.matching(step % 2 ? QStringLiteral("m") : QStringLiteral("e"))); },
        [&] {
            ++step;
            read();
        });
}

// The register opened and its first character typed, as a member meets it:
// a fresh register each repetition, as the register screen makes it (its
// search texts prepared ahead), over the workspace's records (held as a sync
// left them). Between the opening and the keystroke the event loop runs, as
// it does while the member looks at the register: the register prepares its
// search texts then, in slices of a few milliseconds ("prepare_ms" is their
// sum, "slices" their number). Timed: the first keystroke. The floor is the
// same search over texts folded beforehand. With `atOnce`, the keystroke
// comes before the event loop runs at all, so it builds every search text
// itself: the most a member who types at once can meet.
void firstKeystroke(benchmark::State &state, bool atOnce)
{
    const QJsonObject data = registerData(benchSize(state.range(0)));
    Fixture fixture(data, false);
    const FoldedTexts floor(data);
    std::unique_ptr<RecordListModel> opened;
    double preparing = 0;
    int slices = 0;
    int opens = 0;
    const auto open = [&] {
        opened.reset();
        opened = std::make_unique<RecordListModel>();
        opened->setOrder(RecordListModel::NewestFirst);
        opened->setPreparesSearch(true);
        opened->setScoped(true);
        opened->setModule(QStringLiteral("tasks"));
        opened->setWorkspace(&fixture.workspace());
        ++opens;
        if (atOnce)
            return;
        while (!opened->searchPrepared()) {
            const auto start = std::chrono::steady_clock::now();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            preparing += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            ++slices;
        }
    };
    open();
    compare(
        state, [&] { opened->setSearch(QStringLiteral("m")); },
        [&] { benchmark::DoNotOptimize(floor.matching(QStringLiteral("m"))); }, open);
    if (opened->matchCount() != floor.matching(QStringLiteral("m")))
        state.SkipWithError("the register found other records than the floor");
    if (!atOnce) {
        state.counters["prepare_ms"] = preparing / opens;
        state.counters["slices"] = double(slices) / opens;
    }
}

void FirstKeystrokeAfterOpening(benchmark::State &state)
{
    firstKeystroke(state, false);
}

void FirstKeystrokeAtOnce(benchmark::State &state)
{
    firstKeystroke(state, true);
}

// A status chip tapped and untapped under a search.
void StatusChipUnderSearch(benchmark::State &state)
{
    const QJsonObject data = registerData(benchSize(state.range(0)));
    Fixture fixture(data);
    const FoldedTexts floor(data);
    fixture.model().setSearch(QStringLiteral("bed"));
    int step = 0;
    compare(
        state, [&] { fixture.model().setStatus(step % 2 ? QString() : QStringLiteral("Open")); },
        [&] { benchmark::DoNotOptimize(floor.matching(QStringLiteral("bed"), step % 2 ? QString() : QStringLiteral("Open"))); },
        [&] { ++step; });
}

// A sync that changed one record (which moves to the top of the order), read
// from its reply and taken in with the register open; the peer is the same
// sync with no register open.
void SyncChangesOneRecord(benchmark::State &state)
{
    const int count = benchSize(state.range(0));
    const QJsonObject data = registerData(count);
    Fixture fixture(data);
    Fixture peer(data, false);
    int stamp = 0;
    QByteArray next = syncReply(withOneEdited(data, count / 2, stamp));
    compare(
        state, [&] { sync(fixture.workspace(), next); }, [&] { sync(peer.workspace(), next); },
        [&] {
            ++stamp;
            next = syncReply(withOneEdited(data, (count / 2 + stamp * 7) % count, stamp));
        });
}

// A sync that lists every record the other way round, read from its reply
// and taken in with the register open in the order the workspace holds them;
// the peer is the same sync with no register open.
void SyncReordersEveryRow(benchmark::State &state)
{
    const int count = benchSize(state.range(0));
    const QJsonObject forwardData = registerData(count);
    const QByteArray forward = syncReply(forwardData);
    const QByteArray backward = syncReply(registerData(count, true));
    Fixture fixture(forwardData);
    fixture.model().setOrder(RecordListModel::SourceOrder);
    Fixture peer(forwardData, false);
    bool reversed = false;
    compare(
        state, [&] { sync(fixture.workspace(), reversed ? forward : backward); },
        [&] { sync(peer.workspace(), reversed ? forward : backward); },
        [&] { reversed = !reversed; });
    if (fixture.model().count() != count)
        state.SkipWithError("the register lost rows");
}

// The tasks with every update time moved so that the newest-first order is
// another (`round` picks one of two), listed newest first as the service
// lists them.
QJsonObject resortedData(int count, int round)
{
    QJsonObject data = registerData(0);
    // Two orders of the records: by number, and by a stride through them.
    std::vector<int> byRank(size_t(count), 0);
    for (int i = 0; i < count; ++i)
        byRank[size_t(i)] = round == 0 ? i : int((qint64(i) * 7919) % count);
    const QDateTime first(QDate(2025, 3, 1), QTime(0, 0), Qt::UTC);
    QJsonArray tasks;
    for (int rank = count - 1; rank >= 0; --rank) {
        Record record = task(byRank[size_t(rank)]);
        record.insert("updated_at", first.addSecs(qint64(rank) * 60 + round).toString(Qt::ISODate));
        tasks.append(record);
    }
    data.insert("tasks", tasks);
    return data;
}

// A sync in which every task was updated so that the register's newest-first
// order is another, its records listed newest first, read from its reply and
// taken in with the register open (newest first): every row moves and every
// record is new. Timed: reading the reply, the workspace's apply and the
// register's update, with its signals; the floor is reading the reply into a
// JSON document.
void SyncResortsNewestFirst(benchmark::State &state)
{
    const int count = std::max(benchSize(state.range(0)), 2);
    const QByteArray replies[] = {syncReply(resortedData(count, 0)), syncReply(resortedData(count, 1))};
    Fixture fixture(resortedData(count, 0));
    int next = 1;
    compare(
        state, [&] { sync(fixture.workspace(), replies[next]); },
        [&] { benchmark::DoNotOptimize(QJsonDocument::fromJson(replies[next])); }, [&] { next = 1 - next; });
    if (fixture.model().count() != count)
        state.SkipWithError("the register lost rows");
    const QJsonArray held = (next == 1 ? resortedData(count, 0) : resortedData(count, 1)).value("tasks").toArray();
    if (fixture.model().ids().constFirst() != held.first().toObject().value("id").toString())
        state.SkipWithError("the register is not newest first");
}

} // namespace

BENCHMARK(SearchKeystroke)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(FirstKeystrokeAfterRead)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(FirstKeystrokeAfterOpening)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(FirstKeystrokeAtOnce)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(StatusChipUnderSearch)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(SyncChangesOneRecord)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(SyncReordersEveryRow)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(SyncResortsNewestFirst)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseManualTime();

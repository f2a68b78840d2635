#include "bench_queue.h"
#include "bench_screen.h"
#include "bench_support.h"
#include "bench_workspace.h"
#include "editor/sync/sync_centre.h"
#include "foundation/model/workspace_user.h"
#include "ui/appearance.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <memory>

// The Sync Centre of a device holding 500, 1,000 or 2,000 unconfirmed
// submissions: opening it, and one queued row changing as an upload run moves
// it on or as a download reports progress. The controller alone is measured
// against building the same number of plain maps, its row change against the
// same change with no Sync Centre open; the screen (drawn offscreen by the
// software renderer) against the same screen over a short queue, so a ratio
// near 1 says the queue's length costs nothing. The queue is set in memory
// here and the stored change is taken as written: queue_bench times a row
// changing state through the workspace and the store over a queue read from
// the store.
//
//   build-bench/bench/sync_centre_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

// The workspace's state is set the way the workspace tests set it.
struct WorkspaceTestAccess {
    static void setUser(Workspace &w, const WorkspaceUser &user) { w.setUser(user); }
    static void setData(Workspace &w, const QJsonObject &data) { w.setData(data); }
    static void setSubmissions(Workspace &w, const QList<LocalSubmission> &submissions) { w.setSubmissions(submissions); }
    static void setOnline(Workspace &w, bool online) { w.setOnline(online); }
    static void setTransferProgress(Workspace &w, double progress) { w.setTransferProgress(progress); }
    static void beginDownload(Workspace &w) { w.beginDownload(); }
    // The queue set in memory taken as the one stored, so that the workspace
    // follows a stored change of one submission without reading the store.
    static void holdAsStored(Workspace &w) { w.m_queueRead = Workspace::queueScope(*w.user()); }
    static void followStored(Workspace &w, const LocalSubmission &s) { runTask(w.followStored(s, *w.user())); }
};

namespace {

// The queue the screen benchmarks' peers show.
constexpr int shortQueue = 10;

// A signed-in supervisor's workspace holding `count` queued submissions.
class Fixture {
public:
    explicit Fixture(int count) : m_queue(benchqueue::queueOf(count))
    {
        WorkspaceTestAccess::setUser(workspace(), benchqueue::supervisor());
        WorkspaceTestAccess::setData(workspace(), benchqueue::companyData());
        WorkspaceTestAccess::setOnline(workspace(), true);
        WorkspaceTestAccess::setSubmissions(workspace(), m_queue);
        WorkspaceTestAccess::holdAsStored(workspace());
    }
    Workspace &workspace() { return m_workspace.workspace(); }
    const QList<LocalSubmission> &queue() const { return m_queue; }
    int count() const { return int(m_queue.size()); }

    // One row moves on to the next state of an upload (the middle one, then
    // others), as an upload run moves it: the workspace takes that one
    // submission's stored change into the queue it holds.
    void moveOneRow()
    {
        ++m_step;
        LocalSubmission moved = m_queue[(count() / 2 + m_step * 7) % count()];
        moved.state = m_step % 2 ? SubmissionState::uploading : SubmissionState::waiting;
        moved.attempts = m_step;
        WorkspaceTestAccess::followStored(workspace(), moved);
    }
    void reportProgress()
    {
        ++m_step;
        WorkspaceTestAccess::setTransferProgress(workspace(), double(m_step % 100) / 100.0);
    }

private:
    BenchWorkspace m_workspace;
    QList<LocalSubmission> m_queue;
    int m_step = 0;
};

// The Sync Centre screen in an offscreen window, as a navigation stack shows it.
class Screen : public BenchScreen {
public:
    explicit Screen(Workspace &workspace)
        : BenchScreen(workspace, "import QtQuick\nimport Pellard.Ui\nimport Pellard.Workspace\nimport Pellard.SyncCentre\n"
                                 "Item { id: host; property Workspace workspace\n"
                                 "property Navigation nav: Navigation {}\n"
                                 "SyncCentre { anchors.fill: parent; workspace: host.workspace; navigation: host.nav } }")
    {
    }
};

// The floor of the controller's rows: the same fields of every submission put
// into plain maps, newest first.
QList<QVariantMap> plainMaps(const QList<LocalSubmission> &queue)
{
    QList<QVariantMap> rows;
    rows.reserve(queue.size());
    for (auto it = queue.crbegin(); it != queue.crend(); ++it)
        rows.append({{"submissionId", it->id},
                     {"title", it->record.value(QLatin1String("name")).toString()},
                     {"kind", it->entity},
                     {"state", it->state},
                     {"error", it->error},
                     {"entity", it->entity},
                     {"canOpen", true},
                     {"canReview", !it->dependencies.isEmpty()}});
    return rows;
}

// The controller made over the workspace: its lists built from the queue.
void OpenController(benchmark::State &state)
{
    Fixture fixture(benchSize(state.range(0)));
    std::unique_ptr<SyncCentreController> centre;
    compare(
        state,
        [&] {
            centre = std::make_unique<SyncCentreController>();
            centre->setWorkspace(&fixture.workspace());
        },
        [&] { benchmark::DoNotOptimize(plainMaps(fixture.queue())); }, [&] { centre.reset(); });
    centre = std::make_unique<SyncCentreController>();
    centre->setWorkspace(&fixture.workspace());
    if (centre->submissions()->rowCount() != fixture.count())
        state.SkipWithError("the Sync Centre did not list the whole queue");
}

// The screen opened and drawn; the peer opens it over a short queue.
void OpenScreen(benchmark::State &state)
{
    Fixture fixture(benchSize(state.range(0)));
    Fixture peerFixture(shortQueue);
    Screen screen(fixture.workspace());
    Screen peer(peerFixture.workspace());
    compareOpening(state, screen, peer);
}

// One queued row moves on with the controller open; the peer is the same
// change to a workspace with no Sync Centre open.
void RowChangesController(benchmark::State &state)
{
    const int count = benchSize(state.range(0));
    Fixture fixture(count);
    Fixture peer(count);
    SyncCentreController centre;
    centre.setWorkspace(&fixture.workspace());
    compare(state, [&] { fixture.moveOneRow(); }, [&] { peer.moveOneRow(); });
    if (centre.submissions()->rowCount() != count)
        state.SkipWithError("the Sync Centre lost rows");
}

// A change to the workspace with the screen open, and the next frame drawn;
// the peer is the same over a short queue.
void ChangeOnScreen(benchmark::State &state, void (Fixture::*change)(), bool downloading)
{
    Fixture fixture(benchSize(state.range(0)));
    Fixture peerFixture(shortQueue);
    if (downloading) {
        WorkspaceTestAccess::beginDownload(fixture.workspace());
        WorkspaceTestAccess::beginDownload(peerFixture.workspace());
    }
    Screen screen(fixture.workspace());
    Screen peer(peerFixture.workspace());
    if (!screen.open() || !peer.open()) {
        state.SkipWithError(qPrintable(screen.errors() + peer.errors()));
        return;
    }
    compare(
        state,
        [&] {
            (fixture.*change)();
            screen.draw();
        },
        [&] {
            (peerFixture.*change)();
            peer.draw();
        });
}

// One queued row moves on.
void RowChangesScreen(benchmark::State &state)
{
    ChangeOnScreen(state, &Fixture::moveOneRow, false);
}

// A download reports progress (its bar shown).
void ProgressScreen(benchmark::State &state)
{
    ChangeOnScreen(state, &Fixture::reportProgress, true);
}

} // namespace

BENCHMARK(OpenController)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(OpenScreen)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(RowChangesController)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(RowChangesScreen)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ProgressScreen)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime();

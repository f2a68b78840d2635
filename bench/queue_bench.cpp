#include "bench_queue.h"
#include "bench_support.h"
#include "editor/sync/sync_centre.h"
#include "workspace/submission_upload.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

// The queue of work on the device as a person meets it, with the queue read
// from the store as a start reads it (never set in memory):
// - OfflineSaves: site work saved offline one after another, each through
//   Workspace::save, on top of 1, 1,000 or 2,000 queued submissions (the queue
//   grows by one with every save, as through a day of offline work). The
//   floor is the store's own first storing of the same submission into a
//   second store holding the same queue: what a save cannot do without.
// - RowChangesState: one queued submission changing state with the Sync
//   Centre open over 1, 1,000 or 2,000 queued submissions: a correction
//   opened from it (the submission is held, "Needs review") or closed unsaved
//   (released), in turn, each time another submission, up to the Sync
//   Centre's row showing it. A row shows a state only once it is stored, so
//   the floor is the store's write of the same change into the second store:
//   one sealed row committed and synced to the disk. The goal (at most 5 ms,
//   flat from 1 to 2,000) holds for the figure itself; the ratio says what the
//   workspace and the Sync Centre add to that write.
// Both check at the end that the queue held equals a read of the store.
//
//   build-bench/bench/queue_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

// The workspace's state is set the way the workspace tests set it.
struct WorkspaceTestAccess {
    static void setUser(Workspace &w, const WorkspaceUser &user) { w.setUser(user); }
    static void setData(Workspace &w, const QJsonObject &data) { w.setData(data); }
    static void setOnline(Workspace &w, bool online) { w.setOnline(online); }
};

namespace {

using Fixture = QueuedWorkspace<WorkspaceTestAccess>;

// A second store holding the same queue, for the floors.
class FloorStore {
public:
    FloorStore(int queued, const QString &origin) : m_origin(origin)
    {
        benchqueue::storeQueue(m_store, benchqueue::supervisor(), origin, benchqueue::queueOf(queued));
    }
    OfflineStore &store() { return m_store; }
    const QString &origin() const { return m_origin; }

private:
    QTemporaryDir m_folder;
    OfflineStore m_store{m_folder.path()};
    QString m_origin;
};

// The i-th diary saved today at the downloaded site.
Record diary(int i)
{
    return Record{{"project_id", benchqueue::siteID(0)},
                  {"date", "2025-03-05"},
                  {"notes", QStringLiteral("Visit %1: mowed, edged and blew the paths; checked the irrigation heads.").arg(i)}};
}

void OfflineSaves(benchmark::State &state)
{
    const int queued = benchSize(state.range(0));
    Fixture fixture(queued);
    Workspace &workspace = fixture.workspace();
    FloorStore floor(queued, workspace.originText());
    const WorkspaceUser user = benchqueue::supervisor();
    int next = 0;
    compare(
        state,
        [&] {
            const QString key = QStringLiteral("save-%1").arg(next, 6, 10, QChar(u'0'));
            const JSONValue reply = runTask(workspace.save(QStringLiteral("diaries"), QStringLiteral("save"), diary(next), key));
            if (!reply.toObject().value(QLatin1String("queued")).toBool())
                state.SkipWithError("the save was not queued");
        },
        [&] {
            const QString key = QStringLiteral("floor-%1").arg(next, 6, 10, QChar(u'0'));
            const LocalSubmission submission
                = upload::newSubmission(key, user.id, user.company_id, user.role, QStringLiteral("diaries"), diary(next),
                                        QStringLiteral("lease-p0"), benchqueue::benchNow());
            runTask(floor.store().saveSubmission(submission, std::nullopt, user, floor.origin()));
        },
        [&] { ++next; });
    if (workspace.submissionCount() != queued + next)
        state.SkipWithError("the queue held lost work");
    if (!fixture.holdsStoredQueue())
        state.SkipWithError("the queue held is not the stored queue");
}

void RowChangesState(benchmark::State &state)
{
    const int queued = benchSize(state.range(0));
    Fixture fixture(queued);
    Workspace &workspace = fixture.workspace();
    FloorStore floor(queued, workspace.originText());
    SyncCentreController centre;
    centre.setWorkspace(&workspace);
    const int shown = centre.submissions()->rowCount();
    // Submissions saved on this device (not refused), from the middle on.
    QStringList due;
    for (const LocalSubmission &s : workspace.submissions())
        if (s.state == SubmissionState::saved)
            due.append(s.id);
    std::rotate(due.begin(), due.begin() + due.size() / 2, due.end());
    qsizetype step = 0;
    compare(
        state,
        [&] {
            const QString id = due[(step / 2) % due.size()];
            if (step % 2 == 0)
                runTask(workspace.holdForCorrection(id));
            else
                runTask(workspace.releaseFromCorrection(id));
        },
        [&] {
            LocalSubmission changed = workspace.submissions().value(int(step % workspace.submissionCount()));
            changed.state = SubmissionState::needsReview;
            changed.error = QStringLiteral("Changed %1").arg(step);
            runTask(floor.store().saveCommand(changed, benchqueue::supervisor(), floor.origin()));
        },
        [&] { ++step; });
    if (centre.submissions()->rowCount() != shown)
        state.SkipWithError("the Sync Centre lost rows");
    if (!workspace.message().isEmpty())
        state.SkipWithError(qPrintable(workspace.message()));
    if (!fixture.holdsStoredQueue())
        state.SkipWithError("the queue held is not the stored queue");
}

} // namespace

// The store works on a thread of its own: wall-clock time is what counts.
BENCHMARK(OfflineSaves)->Arg(1)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(RowChangesState)->Arg(1)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->UseManualTime();

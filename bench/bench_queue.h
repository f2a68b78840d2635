#pragma once

// A company member's queue of work on the device, stored and read back the
// way the application stores and reads it, for the benchmarks of the queue.

#include "foundation/storage/keychain.h"
#include "foundation/storage/offline_store.h"
#include "foundation/storage/sealed_box.h"
#include "foundation/storage/stored_json.h"
#include "support/test_support.h"
#include "workspace/connectivity_monitor.h"
#include "workspace/workspace.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

namespace benchqueue {

// The workspace's clock.
inline QDateTime benchNow()
{
    return QDateTime::fromSecsSinceEpoch(1'741'140'000, Qt::UTC);
}

inline constexpr int siteCount = 40;
inline const char *const entities[] = {"tasks", "diaries", "inspections", "defects", "photos", "map_areas"};
inline const char *const words[] = {"Mulch", "Prune", "Edge", "Mow", "Plant", "Weed", "Irrigate", "Inspect", "Fertilise", "Rake"};

inline WorkspaceUser supervisor()
{
    return WorkspaceUser{QStringLiteral("u1"), QStringLiteral("Ana"), QStringLiteral("ana@example.com"),
                         QStringLiteral("supervisor"), QStringLiteral("c1"), QStringLiteral("Green Co"), 0};
}

inline QString siteID(int index)
{
    return QStringLiteral("p%1").arg(index % siteCount);
}

// The company's sites.
inline QJsonObject companyData()
{
    QJsonArray sites;
    for (int i = 0; i < siteCount; ++i)
        sites.append(Record{{"id", siteID(i)}, {"name", QStringLiteral("Reserve %1").arg(i)}});
    return QJsonObject{{"projects", sites}};
}

// `count` submissions of the supervisor over the sites, in creation order:
// most saved on this device, every seventh refused with the server's text,
// every fifth photograph waiting on the task before it.
inline QList<LocalSubmission> queueOf(int count)
{
    QList<LocalSubmission> queue;
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'741'000'000, Qt::UTC);
    for (int i = 0; i < count; ++i) {
        LocalSubmission s;
        s.id = QStringLiteral("sub-%1").arg(i, 5, 10, QChar(u'0'));
        s.user = QStringLiteral("u1");
        s.company = QStringLiteral("c1");
        s.role = QStringLiteral("supervisor");
        s.project = siteID(i);
        s.entity = QLatin1String(entities[i % 6]);
        s.record = Record{{"project_id", s.project},
                          {"name", QStringLiteral("%1 bed %2").arg(QLatin1String(words[i % 10])).arg(i)},
                          {"notes", "Mow, edge and blow the paths; check the irrigation heads."}};
        if (s.entity == QLatin1String("photos") && i > 0)
            s.dependencies = {queue.last().id};
        s.createdAt = start.addSecs(i);
        if (i % 7 == 3) {
            s.state = SubmissionState::needsReview;
            s.error = QStringLiteral("Check the values and resubmit.");
        }
        queue.append(s);
    }
    return queue;
}

// A download of the site, usable with write access at the bench clock.
inline OfflineSite downloadedSite(const QString &id)
{
    OfflineSite site;
    site.packet = Record{
        {"lease", Record{{"id", "lease-" + id}, {"project_id", id}, {"issued_at", 1000.0},
                         {"expires_at", 1000.0 + 8 * 3600 * 1000.0}, {"access", "write"}}},
        {"user", Record{{"role", "supervisor"}}},
        {"data", Record{{"projects", QJsonArray{Record{{"id", id}, {"name", "Reserve"}}}}}},
    };
    site.receivedAt = benchNow();
    return site;
}

// Writes the submissions into the store's database in one transaction, each
// sealed under the user's key and bound to its row as the store seals it (the
// store itself syncs the disk once a row, which would make a big queue slow to
// set up).
inline void storeQueue(OfflineStore &store, const WorkspaceUser &user, const QString &origin,
                       const QList<LocalSubmission> &queue)
{
    runTask(store.loadSubmissions(user, origin)); // makes the database
    const QString digest = OfflineStore::scopeDigest(origin, user);
    const QByteArray key = storageKey(QStringLiteral("offline-key:") + user.id, KeyCreation::WhenMissing);
    sqlite3 *db = nullptr;
    const QByteArray path = QFile::encodeName(store.root() + QStringLiteral("/work.sqlite"));
    const auto check = [&db](int status, int expected) {
        if (status != expected)
            throw std::runtime_error(sqlite3_errmsg(db));
    };
    check(sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt *upsert = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO protected_records(scope,kind,id,payload) VALUES(?,'command',?,?) "
                             "ON CONFLICT(scope,kind,id) DO UPDATE SET payload=excluded.payload",
                             -1, &upsert, nullptr),
          SQLITE_OK);
    const QByteArray scope = digest.toUtf8();
    for (const LocalSubmission &s : queue) {
        const QByteArray id = s.id.toUtf8();
        const QByteArray payload
            = sealBox(stored::write(s.toJSON()), key, OfflineStore::submissionPlace(digest, s.id)).value();
        sqlite3_bind_text(upsert, 1, scope.constData(), int(scope.size()), SQLITE_STATIC);
        sqlite3_bind_text(upsert, 2, id.constData(), int(id.size()), SQLITE_STATIC);
        sqlite3_bind_blob(upsert, 3, payload.constData(), int(payload.size()), SQLITE_STATIC);
        check(sqlite3_step(upsert), SQLITE_DONE);
        sqlite3_reset(upsert);
    }
    sqlite3_finalize(upsert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(db);
}

// Whether the workspace holds what a read of its store gives: the same
// submissions in the same order.
inline bool holdsStoredQueue(Workspace &workspace, OfflineStore &store)
{
    const StoredList<LocalSubmission> stored = runTask(store.loadSubmissions(*workspace.user(), workspace.originText()));
    return stored.items == workspace.submissions();
}

} // namespace benchqueue

// A signed-in supervisor, working offline, whose device holds `queued`
// submissions and a download of the first site: the queue and the download
// are written to a store in a temporary folder and read from it as a start
// reads them. A keychain in memory, the bench clock, no network. Access
// reaches the workspace's private setters (each benchmark defines its own).
template<typename Access>
class QueuedWorkspace {
public:
    explicit QueuedWorkspace(int queued)
    {
        setCurrentKeychain(m_keychain);
        WorkspaceEnvironment environment;
        environment.configuredOrigin = QVariant(QStringLiteral("https://work.example"));
        environment.store = m_store;
        environment.connectivity = new ManualConnectivityMonitor;
        environment.clock = [] { return benchqueue::benchNow(); };
        m_workspace = std::make_unique<Workspace>(std::move(environment));
        Workspace &w = *m_workspace;
        Access::setUser(w, benchqueue::supervisor());
        Access::setData(w, benchqueue::companyData());
        Access::setOnline(w, false);
        runTask(m_store->saveSite(benchqueue::downloadedSite(benchqueue::siteID(0)), benchqueue::supervisor(),
                                  w.originText()));
        benchqueue::storeQueue(*m_store, benchqueue::supervisor(), w.originText(), benchqueue::queueOf(queued));
        runTask(w.reloadLocalWork());
    }
    ~QueuedWorkspace()
    {
        m_workspace.reset();
        setCurrentKeychain(nullptr);
    }
    QueuedWorkspace(const QueuedWorkspace &) = delete;
    QueuedWorkspace &operator=(const QueuedWorkspace &) = delete;

    Workspace &workspace() { return *m_workspace; }
    OfflineStore &store() { return *m_store; }
    bool holdsStoredQueue() { return benchqueue::holdsStoredQueue(*m_workspace, *m_store); }

private:
    QTemporaryDir m_folder;
    std::shared_ptr<MemoryKeychain> m_keychain = std::make_shared<MemoryKeychain>();
    std::shared_ptr<OfflineStore> m_store = std::make_shared<OfflineStore>(m_folder.path());
    std::unique_ptr<Workspace> m_workspace;
};

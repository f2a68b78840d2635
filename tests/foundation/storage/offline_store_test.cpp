#include "foundation/model/tarvel_error.h"
#include "foundation/storage/offline_store.h"
#include "foundation/storage/private_files.h"
#include "foundation/storage/sealed_box.h"
#include "foundation/storage/stored_json.h"
#include "storage_fixture.h"
#include "support/test_support.h"
#include "sync_log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <vector>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString origin = QStringLiteral("https://work.example");
const QDateTime now = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);

WorkspaceUser member(const QString &id = QStringLiteral("u1"), const QString &company = QStringLiteral("c1"),
                     const QString &role = QStringLiteral("manager"))
{
    return WorkspaceUser{id, QStringLiteral("Ana"), QStringLiteral("ana@example.com"), role, company,
                         QStringLiteral("Green Co"), 0};
}

LocalSubmission submission(const QString &id, int minute = 0, const Record &record = {{"title", "Mow"}})
{
    LocalSubmission s;
    s.id = id;
    s.user = QStringLiteral("u1");
    s.company = QStringLiteral("c1");
    s.role = QStringLiteral("manager");
    s.project = QStringLiteral("p1");
    s.entity = QStringLiteral("tasks");
    s.record = record;
    s.lease = QStringLiteral("L1");
    s.createdAt = now.addSecs(60 * minute);
    return s;
}

OfflineSite site(const QString &project, const QString &role = QStringLiteral("manager"),
                 const QStringList &maps = {})
{
    const Record packet{{"lease", Record{{"project_id", project}, {"issued_at", 0}, {"expires_at", 3'600'000}}},
                        {"user", Record{{"role", role}}}};
    return OfflineSite{packet, now, maps};
}

QStringList ids(const QList<LocalSubmission> &list)
{
    QStringList out;
    for (const auto &s : list)
        out.append(s.id);
    return out;
}

class OfflineStoreTest : public StorageTest {
protected:
    QString root() const { return path(QStringLiteral("TarvelOffline")); }

    StoredList<LocalSubmission> load(const WorkspaceUser &user = member(), const QString &scope = origin)
    {
        return runTask(store->loadSubmissions(user, scope));
    }

    // Runs one statement against the database file directly, as damage or
    // another program would, and returns the first column of its rows.
    QList<QByteArray> sql(const char *text, const QString &id = {}, const QByteArray &blob = {})
    {
        QList<QByteArray> rows;
        sqlite3 *db = nullptr;
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_open(QFile::encodeName(root() + "/work.sqlite").constData(), &db) != SQLITE_OK
            || sqlite3_prepare_v2(db, text, -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(db);
            sqlite3_close(db);
            return rows;
        }
        const QByteArray utf8 = id.toUtf8();
        if (sqlite3_bind_parameter_count(statement) >= 1)
            sqlite3_bind_text(statement, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        if (sqlite3_bind_parameter_count(statement) >= 2)
            sqlite3_bind_blob(statement, 2, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW)
            rows.append(QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, 0)),
                                   sqlite3_column_bytes(statement, 0)));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return rows;
    }
    QList<QByteArray> payloads() { return sql("SELECT payload FROM protected_records ORDER BY id"); }
    // Flips one bit of the ciphertext of a row.
    void damage(const QString &id)
    {
        QByteArray payload = sql("SELECT payload FROM protected_records WHERE id=?1", id).value(0);
        ASSERT_GT(payload.size(), 20);
        payload[20] = char(payload[20] ^ 0x01);
        sql("UPDATE protected_records SET payload=?2 WHERE id=?1", id, payload);
    }

    // A database as a version before place binding left it: the submissions
    // of the given ids, sealed under key "offline-key:" + user id with no place.
    void writeUnboundRows(const QList<std::pair<WorkspaceUser, QString>> &rows)
    {
        ensurePrivateFolder(root());
        sql("CREATE TABLE protected_records (scope TEXT NOT NULL, kind TEXT NOT NULL, id TEXT NOT NULL, payload "
            "BLOB NOT NULL, PRIMARY KEY(scope,kind,id))");
        for (const auto &[user, id] : rows) {
            const QByteArray key(32, char('k' + user.id.size()));
            keychain->save(key, "offline-key:" + user.id);
            const QByteArray payload = *sealBox(stored::write(submission(id).toJSON()), key);
            sql(("INSERT INTO protected_records VALUES('" + OfflineStore::scopeDigest(origin, user) + "','command',?1,?2)")
                    .toUtf8().constData(), id, payload);
        }
    }

    // Stores the user's submissions of the given ids as the store seals them,
    // in one transaction of another connection (the store syncs the disk once
    // a row, which would make many rows slow to set up).
    void storeMany(const WorkspaceUser &user, const QStringList &ids, int minute = 0)
    {
        const QString scope = OfflineStore::scopeDigest(origin, user);
        const QByteArray key = keychain->items().value("offline-key:" + user.id);
        ASSERT_EQ(key.size(), 32);
        sqlite3 *db = nullptr;
        sqlite3_stmt *insert = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(root() + "/work.sqlite").constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO protected_records VALUES(?1,'command',?2,?3)", -1, &insert, nullptr),
                  SQLITE_OK);
        const QByteArray scopeText = scope.toUtf8();
        for (const QString &id : ids) {
            LocalSubmission s = submission(id, minute);
            s.user = user.id;
            const QByteArray idText = id.toUtf8();
            const QByteArray box = *sealBox(stored::write(s.toJSON()), key, OfflineStore::submissionPlace(scope, id));
            sqlite3_bind_text(insert, 1, scopeText.constData(), int(scopeText.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, idText.constData(), int(idText.size()), SQLITE_STATIC);
            sqlite3_bind_blob(insert, 3, box.constData(), int(box.size()), SQLITE_STATIC);
            EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE) << sqlite3_errmsg(db);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        EXPECT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    std::shared_ptr<OfflineStore> store = std::make_shared<OfflineStore>(root());
};

TEST_F(OfflineStoreTest, SubmissionsComeBackInCreationOrderThenIdByteOrder)
{
    runTask(store->saveCommand(submission("b", 2), member(), origin));
    runTask(store->saveCommand(submission("a", 1), member(), origin));
    runTask(store->saveCommand(submission("B", 1), member(), origin));
    LocalSubmission changed = submission("b", 2);
    changed.state = SubmissionState::confirmed;
    changed.serverID = QStringLiteral("srv-1");
    runTask(store->saveCommand(changed, member(), origin));

    const auto loaded = load();
    EXPECT_TRUE(loaded.unreadable.isEmpty());
    EXPECT_EQ(ids(loaded.items), (QStringList{"B", "a", "b"}));
    EXPECT_EQ(loaded.items.last(), changed);
    EXPECT_EQ(payloads().size(), 3);
}

TEST_F(OfflineStoreTest, RowsAreSealedWithAFreshNonceAndPrivate)
{
    const LocalSubmission s = submission("s1");
    runTask(store->saveCommand(s, member(), origin));
    const QByteArray first = payloads().value(0);
    runTask(store->saveCommand(s, member(), origin));
    const QByteArray second = payloads().value(0);

    const QByteArray plaintext = stored::write(s.toJSON());
    EXPECT_EQ(first.size(), plaintext.size() + 28);
    EXPECT_NE(first, second);
    EXPECT_FALSE(first.contains("Mow"));
    EXPECT_EQ(permissions(root()), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(permissions(root() + "/work.sqlite"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(keychain->items().value("offline-key:u1").size(), 32);
}

// The database, its log and the log's index are readable by the user alone
// from their making (SQLite gives the log and the index it makes the
// permissions of the database file), and an earlier store left readable by
// others is made private by its first access.
TEST_F(OfflineStoreTest, TheDatabaseItsLogAndItsIndexArePrivate)
{
    const QString database = root() + "/work.sqlite";
    const QStringList files{database, database + "-wal", database + "-shm"};
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "an earlier store left readable by others" : "a new store");
        store.reset();
        ASSERT_TRUE(QDir(root()).removeRecursively());
        store = std::make_shared<OfflineStore>(root());
        sqlite3 *other = nullptr; // another connection keeps the log and index in place
        if (earlier) {
            ensurePrivateFolder(root());
            ASSERT_EQ(sqlite3_open(QFile::encodeName(database).constData(), &other), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode=WAL; CREATE TABLE other(x); INSERT INTO other VALUES(1)",
                                   nullptr, nullptr, nullptr), SQLITE_OK);
            for (const QString &file : files)
                ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0) << file.toStdString();
        }
        runTask(store->saveCommand(submission("s1"), member(), origin));
        for (const QString &file : files)
            EXPECT_EQ(permissions(file), QFileDevice::ReadOwner | QFileDevice::WriteOwner) << file.toStdString();
        sqlite3_close(other);
    }
}

TEST_F(OfflineStoreTest, EachOriginUserAndCompanyHasItsOwnRows)
{
    runTask(store->saveCommand(submission("same-id"), member(), origin));
    runTask(store->saveSite(site("p1"), member(), origin));
    struct Case {
        const char *name;
        WorkspaceUser user;
        QString scope;
    };
    const Case others[] = {
        {"other origin", member(), QStringLiteral("https://other.example")},
        {"origin with a trailing slash", member(), origin + u'/'},
        {"other user", member(QStringLiteral("u2")), origin},
        {"same user in another company", member(QStringLiteral("u1"), QStringLiteral("c2")), origin},
    };
    for (const Case &c : others) {
        EXPECT_TRUE(load(c.user, c.scope).items.isEmpty()) << c.name;
        EXPECT_TRUE(runTask(store->loadSites(c.user, c.scope)).items.isEmpty()) << c.name;
        runTask(store->saveCommand(submission("same-id", 5), c.user, c.scope));
    }
    const auto own = load();
    ASSERT_EQ(own.items.size(), 1);
    EXPECT_EQ(own.items[0].createdAt, now);
    EXPECT_EQ(payloads().size(), 1 + 1 + 4);
}

TEST_F(OfflineStoreTest, SitesAreShownOnlyUnderTheRoleTheyWereDownloadedWith)
{
    runTask(store->saveSite(site("p2", "viewer"), member(), origin));
    runTask(store->saveSite(site("p1"), member(), origin));
    OfflineSite anonymous = site("p3");
    anonymous.packet = Record{{"lease", Record{{"project_id", "p3"}}}};
    runTask(store->saveSite(anonymous, member(), origin));

    const auto manager = runTask(store->loadSites(member(), origin)).items;
    ASSERT_EQ(manager.size(), 1);
    EXPECT_EQ(manager[0], site("p1"));
    const auto noRole = runTask(store->loadSites(member("u1", "c1", ""), origin)).items;
    ASSERT_EQ(noRole.size(), 1);
    EXPECT_EQ(noRole[0].id(), QStringLiteral("p3"));
}

// Only the store's own key is made, by its first open (it tells that the
// recording of unbound boxes ran).
TEST_F(OfflineStoreTest, LoadingNothingCreatesNoUserKey)
{
    EXPECT_TRUE(load().items.isEmpty());
    EXPECT_TRUE(runTask(store->loadSites(member(), origin)).items.isEmpty());
    EXPECT_EQ(keychain->items().keys(), QStringList{"offline-places-key"});
}

// One damaged row neither hides the rest of the queue nor blocks new work; it
// is reported by id and can be discarded.
TEST_F(OfflineStoreTest, ADamagedRowIsReportedAndSkipped)
{
    for (const char *id : {"a", "b", "c"})
        runTask(store->saveCommand(submission(id), member(), origin));
    damage("b");

    auto loaded = load();
    EXPECT_EQ(ids(loaded.items), (QStringList{"a", "c"}));
    ASSERT_EQ(loaded.unreadable.size(), 1);
    EXPECT_EQ(loaded.unreadable[0].id, QStringLiteral("b"));

    runTask(store->saveSubmission(submission("d"), std::nullopt, member(), origin));
    // The damaged row is never overwritten by a submission claiming its id.
    EXPECT_THROW(runTask(store->saveSubmission(submission("b"), std::nullopt, member(), origin)), TarvelError);
    EXPECT_EQ(load().unreadable.size(), 1);

    runTask(store->discardSubmission("b", member(), origin));
    loaded = load();
    EXPECT_EQ(ids(loaded.items), (QStringList{"a", "c", "d"}));
    EXPECT_TRUE(loaded.unreadable.isEmpty());
}

TEST_F(OfflineStoreTest, ADamagedSiteIsReportedAndCanBeRemovedByItsId)
{
    runTask(store->saveSite(site("p1", "manager", {"m1"}), member(), origin));
    runTask(store->saveSite(site("p2"), member(), origin));
    runTask(store->saveAsset(QByteArray("plan"), "map:m1", member(), origin));
    damage("p1");

    auto loaded = runTask(store->loadSites(member(), origin));
    ASSERT_EQ(loaded.items.size(), 1);
    EXPECT_EQ(loaded.items[0].id(), QStringLiteral("p2"));
    ASSERT_EQ(loaded.unreadable.size(), 1);
    EXPECT_EQ(loaded.unreadable[0].id, QStringLiteral("p1"));

    runTask(store->removeSite("p1", member(), origin));
    loaded = runTask(store->loadSites(member(), origin));
    EXPECT_EQ(loaded.items.size(), 1);
    EXPECT_TRUE(loaded.unreadable.isEmpty());
}

TEST_F(OfflineStoreTest, ATamperedAssetFileFailsToOpen)
{
    runTask(store->saveAsset(QByteArray("plan bytes"), "map:m1", member(), origin));
    const QString file = store->assetURL("map:m1", member(), origin);
    QByteArray bytes = readWholeFile(file);
    bytes[14] = char(bytes[14] ^ 0x01);
    writePrivateFile(file, bytes);
    EXPECT_THROW(runTask(store->readAsset("map:m1", member(), origin)), TarvelError);
    // Another member cannot open it under their own key either.
    runTask(store->saveAsset(QByteArray("plan bytes"), "map:m1", member(), origin));
    QFile::copy(file, store->assetURL("map:m1", member("u2"), origin));
    EXPECT_THROW(runTask(store->readAsset("map:m1", member("u2"), origin)), TarvelError);
}

// Rows are bound to their scope, kind and id and files to their name: a box
// moved or copied to another place is reported like any unreadable row, and
// the rows it was copied from still open.
TEST_F(OfflineStoreTest, ABoxMovedToAnotherPlaceDoesNotOpen)
{
    const WorkspaceUser otherCompany = member("u1", "c2");
    runTask(store->saveCommand(submission("s1"), member(), origin));
    runTask(store->saveCommand(submission("s2", 1), member(), origin));
    runTask(store->saveCommand(submission("s1"), otherCompany, origin));
    runTask(store->saveSite(site("s1"), member(), origin));
    const QString scope = OfflineStore::scopeDigest(origin, member());
    const QString otherScope = OfflineStore::scopeDigest(origin, otherCompany);
    const auto row = [&](const QString &digest, const QString &kind, const QString &id) {
        return sql(("SELECT payload FROM protected_records WHERE scope='" + digest + "' AND kind='" + kind
                    + "' AND id=?1").toUtf8().constData(), id).value(0);
    };
    const auto put = [&](const QString &digest, const QString &kind, const QString &id, const QByteArray &payload) {
        sql(("UPDATE protected_records SET payload=?2 WHERE scope='" + digest + "' AND kind='" + kind + "' AND id=?1")
                .toUtf8().constData(), id, payload);
    };
    const QByteArray s1 = row(scope, "command", "s1");
    const QByteArray s2 = row(scope, "command", "s2");
    const QByteArray otherS1 = row(otherScope, "command", "s1");

    put(scope, "command", "s2", s1); // copied over another id
    put(otherScope, "command", "s1", s1); // moved to another company's scope
    put(scope, "site", "s1", s1); // moved to another kind
    const auto mine = load();
    EXPECT_EQ(ids(mine.items), QStringList{"s1"});
    ASSERT_EQ(mine.unreadable.size(), 1);
    EXPECT_EQ(mine.unreadable.first().id, "s2");
    EXPECT_EQ(load(otherCompany).unreadable.size(), 1);
    EXPECT_TRUE(runTask(store->loadSites(member(), origin)).items.isEmpty());
    EXPECT_EQ(runTask(store->loadSites(member(), origin)).unreadable.size(), 1);

    put(scope, "command", "s2", s2);
    put(otherScope, "command", "s1", otherS1);
    EXPECT_EQ(ids(load().items), (QStringList{"s1", "s2"}));
    EXPECT_EQ(ids(load(otherCompany).items), QStringList{"s1"});

    // Another company's photograph copied onto this one's name.
    runTask(store->saveAsset(QByteArray("their photo"), "photo:x", otherCompany, origin));
    runTask(store->saveAsset(QByteArray("our photo"), "photo:x", member(), origin));
    QFile::remove(store->assetURL("photo:x", member(), origin));
    QFile::copy(store->assetURL("photo:x", otherCompany, origin), store->assetURL("photo:x", member(), origin));
    EXPECT_THROW(runTask(store->readAsset("photo:x", member(), origin)), TarvelError);
    EXPECT_EQ(runTask(store->readAsset("photo:x", otherCompany, origin)), QByteArray("their photo"));
}

// Rows and files sealed before boxes were bound still open where they were
// when the database was first opened, unchanged; moved elsewhere they do not.
TEST_F(OfflineStoreTest, BoxesSealedBeforeBindingOpenOnlyWhereTheyWere)
{
    // A database and a file as an earlier version left them: no binding.
    ensurePrivateFolder(root());
    const QByteArray key(32, 'k');
    keychain->save(key, "offline-key:u1");
    const QString scope = OfflineStore::scopeDigest(origin, member());
    sql("CREATE TABLE protected_records (scope TEXT NOT NULL, kind TEXT NOT NULL, id TEXT NOT NULL, payload "
        "BLOB NOT NULL, PRIMARY KEY(scope,kind,id))");
    for (const QString &id : {QStringLiteral("s1"), QStringLiteral("s2")}) {
        const QByteArray payload = *sealBox(stored::write(submission(id).toJSON()), key);
        sql(("INSERT INTO protected_records VALUES('" + scope + "','command',?1,?2)").toUtf8().constData(), id,
            payload);
    }
    writePrivateFile(store->assetURL("map:m1", member(), origin), *sealBox("old plan", key));
    writePrivateFile(store->assetURL("map:m2", member(), origin), *sealBox("other plan", key));

    EXPECT_EQ(ids(load().items), (QStringList{"s1", "s2"}));
    EXPECT_EQ(runTask(store->readAsset("map:m1", member(), origin)), QByteArray("old plan"));
    EXPECT_EQ(sql("PRAGMA journal_mode").value(0), "wal") << "the earlier database takes the log";

    // Moved after that first open, an unbound box opens nowhere else.
    const QByteArray s1 = sql("SELECT payload FROM protected_records WHERE id=?1", "s1").value(0);
    sql("UPDATE protected_records SET payload=?2 WHERE id=?1", "s2", s1);
    EXPECT_EQ(ids(load().items), QStringList{"s1"});
    EXPECT_EQ(load().unreadable.value(0).id, "s2");
    QFile::remove(store->assetURL("map:m2", member(), origin));
    QFile::copy(store->assetURL("map:m1", member(), origin), store->assetURL("map:m2", member(), origin));
    EXPECT_THROW(runTask(store->readAsset("map:m2", member(), origin)), TarvelError);

    // A row rewritten since is bound like any other.
    runTask(store->saveCommand(submission("s2"), member(), origin));
    EXPECT_EQ(ids(load().items), (QStringList{"s1", "s2"}));
    sql("UPDATE protected_records SET payload=?2 WHERE id=?1", "s2", *sealBox(stored::write(submission("s2").toJSON()), key));
    EXPECT_EQ(load().unreadable.value(0).id, "s2");
}

// Unbound boxes open only by an entry the store itself recorded: a forged
// entry, an entry moved to another place or one changed to name another box
// moves no row into another scope, and without the store's key nothing
// unbound opens at all.
TEST_F(OfflineStoreTest, RecordedPlacesOfUnboundBoxesCannotBeForgedOrMoved)
{
    const WorkspaceUser otherCompany = member("u1", "c2");
    const QString scope = OfflineStore::scopeDigest(origin, member());
    const QString otherScope = OfflineStore::scopeDigest(origin, otherCompany);
    const QString mine = scope + "|command|s1";
    const QString theirs = otherScope + "|command|s1";
    const auto digest = [](const QByteArray &box) { return QCryptographicHash::hash(box, QCryptographicHash::Sha256); };
    const auto payload = [&](const QString &digestText, const QString &id) {
        return sql(("SELECT payload FROM protected_records WHERE scope='" + digestText + "' AND id=?1").toUtf8().constData(),
                   id).value(0);
    };
    const auto copyRow = [&](const QString &toScope, const QString &id, const QByteArray &box) {
        sql(("INSERT OR REPLACE INTO protected_records VALUES('" + toScope + "','command',?1,?2)").toUtf8().constData(),
            id, box);
    };
    struct Case {
        const char *name;
        // The tampering, given my unbound box of s1.
        std::function<void(const QByteArray &box)> tamper;
        WorkspaceUser victim;
        QStringList unreadable; // the victim's rows that must not open
    };
    const Case cases[] = {
        {"a forged entry for another company's row", [&](const QByteArray &box) {
             copyRow(otherScope, "s9", box);
             sql("INSERT INTO unbound_places VALUES(CAST(?1 AS BLOB), ?2, randomblob(32))", otherScope + "|command|s9",
                 digest(box));
         }, otherCompany, {"s9"}},
        {"my entry moved to another company's row", [&](const QByteArray &box) {
             copyRow(otherScope, "s1", box);
             sql("DELETE FROM unbound_places WHERE place=CAST(?1 AS BLOB)", theirs);
             sql("UPDATE unbound_places SET place=CAST(?1 AS BLOB) WHERE place=?2", theirs, mine.toUtf8());
         }, otherCompany, {"s1"}},
        {"my entry's MAC copied to a forged entry", [&](const QByteArray &box) {
             copyRow(otherScope, "s1", box);
             const QByteArray mac = sql("SELECT mac FROM unbound_places WHERE place=?2", {}, mine.toUtf8()).value(0);
             ASSERT_EQ(mac.size(), 32);
             sql("INSERT OR REPLACE INTO unbound_places VALUES(CAST(?1 AS BLOB), x'" + digest(box).toHex() + "', ?2)",
                 theirs, mac);
         }, otherCompany, {"s1"}},
        {"an entry changed to name another of my boxes", [&](const QByteArray &box) {
             copyRow(scope, "s2", box);
             sql("UPDATE unbound_places SET digest=?2 WHERE place=CAST(?1 AS BLOB)", scope + "|command|s2", digest(box));
         }, member(), {"s2"}},
        {"the store's key gone", [&](const QByteArray &) { keychain->remove("offline-places-key"); }, member(),
         {"s1", "s2"}},
        // The recording ran once: entries dropped are not made again, neither
        // from a forged table of the earlier kind nor from the rows as they
        // are then, and the unbound rows stay unreadable.
        {"a forged earlier table once the entries are dropped", [&](const QByteArray &box) {
             copyRow(otherScope, "s1", box);
             sql("DROP TABLE unbound_places");
             sql("CREATE TABLE unbound_boxes (place BLOB PRIMARY KEY, digest BLOB NOT NULL)");
             sql("INSERT INTO unbound_boxes VALUES(CAST(?1 AS BLOB), ?2)", theirs, digest(box));
         }, otherCompany, {"s1"}},
        {"the entries dropped after my row was copied", [&](const QByteArray &box) {
             copyRow(otherScope, "s1", box);
             sql("DROP TABLE unbound_places");
         }, otherCompany, {"s1"}},
        {"the entries dropped", [&](const QByteArray &) { sql("DROP TABLE unbound_places"); }, member(), {"s1", "s2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store.reset(); // each case a new database: not one removed under the store
        ASSERT_TRUE(QDir(root()).removeRecursively());
        store = std::make_shared<OfflineStore>(root());
        keychain->remove("offline-places-key");
        writeUnboundRows({{member(), "s1"}, {member(), "s2"}, {otherCompany, "s1"}});
        EXPECT_EQ(ids(load().items), (QStringList{"s1", "s2"})); // the first open records them
        EXPECT_EQ(keychain->items().value("offline-places-key").size(), 32);

        c.tamper(payload(scope, "s1"));
        const StoredList<LocalSubmission> victim = load(c.victim);
        QStringList refused;
        for (const UnreadableRow &row : victim.unreadable)
            refused.append(row.id);
        EXPECT_EQ(refused, c.unreadable);
        for (const QString &id : c.unreadable)
            EXPECT_FALSE(ids(victim.items).contains(id));
        EXPECT_TRUE(sql("SELECT name FROM sqlite_master WHERE name='unbound_boxes'").isEmpty());
    }
}

// A store this version made records, at its first open, that the recording
// of unbound boxes ran, though it found nothing to record: what is recorded
// is never made again from what the database later holds, so a box sealed
// without a place opens nowhere, neither put in after the entries are dropped
// nor named by a forged table of the earlier kind under another origin.
TEST_F(OfflineStoreTest, ANewStoreNeverRecordsUnboundBoxesLater)
{
    const QString otherOrigin = QStringLiteral("https://other.example");
    const auto unboundBox = [&](const QString &id) {
        return *sealBox(stored::write(submission(id).toJSON()), keychain->items().value("offline-key:u1"));
    };
    const auto insertRow = [&](const QString &scopeOrigin, const QString &id, const QByteArray &box) {
        sql(("INSERT INTO protected_records VALUES('" + OfflineStore::scopeDigest(scopeOrigin, member())
             + "','command',?1,?2)").toUtf8().constData(), id, box);
    };
    struct Case {
        const char *name;
        std::function<void()> tamper;
        QString victimOrigin;
        QStringList unreadable;
    };
    const Case cases[] = {
        {"the entries dropped and an unbound box put in", [&] {
             sql("DROP TABLE unbound_places");
             insertRow(origin, "s9", unboundBox("s9"));
         }, origin, {"s9"}},
        {"a forged earlier table naming an unbound box under another origin", [&] {
             const QByteArray box = unboundBox("s1");
             insertRow(otherOrigin, "s1", box);
             sql("DROP TABLE unbound_places");
             sql("CREATE TABLE unbound_boxes (place BLOB PRIMARY KEY, digest BLOB NOT NULL)");
             sql("INSERT INTO unbound_boxes VALUES(CAST(?1 AS BLOB), ?2)",
                 OfflineStore::scopeDigest(otherOrigin, member()) + "|command|s1",
                 QCryptographicHash::hash(box, QCryptographicHash::Sha256));
         }, otherOrigin, {"s1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        ASSERT_TRUE(QDir(root()).removeRecursively());
        keychain->remove("offline-places-key");
        store = std::make_shared<OfflineStore>(root());
        runTask(store->saveCommand(submission("s1"), member(), origin));
        EXPECT_EQ(keychain->items().value("offline-places-key").size(), 32);

        store.reset();
        c.tamper();
        store = std::make_shared<OfflineStore>(root()); // a restart
        const StoredList<LocalSubmission> victim = load(member(), c.victimOrigin);
        QStringList refused;
        for (const UnreadableRow &row : victim.unreadable)
            refused.append(row.id);
        EXPECT_EQ(refused, c.unreadable);
        EXPECT_TRUE(sql("SELECT name FROM sqlite_master WHERE name='unbound_boxes'").isEmpty());
    }
}

// A database whose unbound boxes an earlier version recorded without a MAC:
// the entries are protected on the first open, and the rows stay readable.
TEST_F(OfflineStoreTest, EarlierUnprotectedEntriesAreProtectedOnce)
{
    const QString scope = OfflineStore::scopeDigest(origin, member());
    writeUnboundRows({{member(), "s1"}, {member(), "s2"}});
    sql("CREATE TABLE unbound_boxes (place BLOB PRIMARY KEY, digest BLOB NOT NULL)");
    for (const QString &id : {QStringLiteral("s1"), QStringLiteral("s2")}) {
        const QByteArray box = sql("SELECT payload FROM protected_records WHERE id=?1", id).value(0);
        sql("INSERT INTO unbound_boxes VALUES(CAST(?1 AS BLOB), ?2)", scope + "|command|" + id,
            QCryptographicHash::hash(box, QCryptographicHash::Sha256));
    }

    EXPECT_EQ(ids(load().items), (QStringList{"s1", "s2"}));
    EXPECT_TRUE(sql("SELECT name FROM sqlite_master WHERE name='unbound_boxes'").isEmpty());
    EXPECT_EQ(sql("SELECT count(*) FROM unbound_places WHERE length(mac)=32").value(0), "2");
    EXPECT_EQ(ids(load().items), (QStringList{"s1", "s2"}));

    // From now on an entry that the store did not write is refused.
    const QByteArray box = sql("SELECT payload FROM protected_records WHERE id=?1", "s1").value(0);
    sql("UPDATE protected_records SET payload=?2 WHERE id=?1", "s2", box);
    sql("UPDATE unbound_places SET digest=?2 WHERE place=CAST(?1 AS BLOB)", scope + "|command|s2",
        QCryptographicHash::hash(box, QCryptographicHash::Sha256));
    EXPECT_EQ(ids(load().items), QStringList{"s1"});
    EXPECT_EQ(load().unreadable.value(0).id, "s2");
}

// Rows sealed under another key are unreadable, not lost: once the right key is
// back they open again. A keychain that cannot be read fails the load and never
// makes a new key. The key is read once per session, so each change of the
// keychain is seen after a sign-out (forgetKeys).
TEST_F(OfflineStoreTest, RowsUnderAnotherKeyStayUntilTheirKeyReturns)
{
    runTask(store->saveCommand(submission("a"), member(), origin));
    runTask(store->saveSite(site("p1"), member(), origin));
    const QByteArray original = keychain->items().value("offline-key:u1");

    keychain->setLocked(true);
    store->forgetKeys();
    try {
        load();
        FAIL() << "a locked keychain let the load through";
    } catch (const TarvelError &error) {
        EXPECT_EQ(error.errorDescription(), secureStorageUnavailableText);
    }
    EXPECT_THROW(runTask(store->saveCommand(submission("b"), member(), origin)), TarvelError);
    keychain->setLocked(false);
    EXPECT_EQ(keychain->items().value("offline-key:u1"), original);

    keychain->save(QByteArray(32, 'k'), "offline-key:u1");
    store->forgetKeys();
    auto loaded = load();
    EXPECT_TRUE(loaded.items.isEmpty());
    EXPECT_EQ(loaded.unreadable.size(), 1);
    EXPECT_EQ(runTask(store->loadSites(member(), origin)).unreadable.size(), 1);

    keychain->save(original, "offline-key:u1");
    store->forgetKeys();
    EXPECT_EQ(ids(load().items), QStringList{"a"});
}

TEST_F(OfflineStoreTest, RowsWithoutAKeyGetANewKeyAndReadAsUnreadable)
{
    runTask(store->saveCommand(submission("a"), member(), origin));
    keychain->remove("offline-key:u1");
    store->forgetKeys();
    const auto loaded = load();
    EXPECT_TRUE(loaded.items.isEmpty());
    EXPECT_EQ(loaded.unreadable.size(), 1);
    EXPECT_EQ(keychain->items().value("offline-key:u1").size(), 32);
}

// The signed-in user's key is read from the keychain once and kept until the
// sign-out or until another user's key is needed: a keychain that locks in the
// meantime does not stop the session's work.
TEST_F(OfflineStoreTest, TheKeyIsKeptForTheSignedInSessionOnly)
{
    runTask(store->saveCommand(submission("a"), member(), origin));
    keychain->setLocked(true);
    runTask(store->saveCommand(submission("b"), member(), origin));
    runTask(store->saveAsset(QByteArray("plan"), "map:m1", member(), origin));
    EXPECT_EQ(runTask(store->readAsset("map:m1", member(), origin)), QByteArray("plan"));
    EXPECT_EQ(ids(load().items), (QStringList{"a", "b"}));

    // Another user: that key is read from the keychain, and u1's is dropped.
    EXPECT_THROW(runTask(store->saveCommand(submission("c"), member("u2"), origin)), TarvelError);
    EXPECT_THROW(load(), TarvelError);
    keychain->setLocked(false);
    runTask(store->saveCommand(submission("c"), member("u2"), origin));
    keychain->setLocked(true);
    EXPECT_EQ(ids(load(member("u2")).items), QStringList{"c"});

    store->forgetKeys();
    EXPECT_THROW(load(member("u2")), TarvelError);
    keychain->setLocked(false);
    EXPECT_EQ(ids(load().items), (QStringList{"a", "b"}));
}

// saveSubmission opens only the row of its own id, however long the queue:
// none for new work, one for a repeat.
TEST_F(OfflineStoreTest, ASaveOpensOnlyTheRowOfItsIdWhateverTheQueueLength)
{
    runTask(store->saveCommand(submission("seed"), member(), origin));
    for (const int queued : {1, 250}) {
        SCOPED_TRACE(queued);
        sql("DELETE FROM protected_records WHERE id<>'seed'");
        const QByteArray copies = "INSERT INTO protected_records(scope,kind,id,payload) WITH RECURSIVE n(i) AS "
                                  "(SELECT 2 UNION ALL SELECT i+1 FROM n WHERE i<"
            + QByteArray::number(queued) + ") SELECT scope,kind,'copy-'||i,payload FROM protected_records, n WHERE id='seed'";
        if (queued > 1)
            sql(copies.constData());
        ASSERT_EQ(payloads().size(), queued);

        const quint64 before = store->rowsOpened();
        const QString fresh = QStringLiteral("new-%1").arg(queued);
        runTask(store->saveSubmission(submission(fresh), std::nullopt, member(), origin));
        EXPECT_EQ(store->rowsOpened() - before, 0u) << "new work";
        runTask(store->saveSubmission(submission(fresh), std::nullopt, member(), origin));
        EXPECT_EQ(store->rowsOpened() - before, 1u) << "a repeat";
        EXPECT_EQ(payloads().size(), queued + 1);
        sql("DELETE FROM protected_records WHERE id LIKE 'new-%'");
    }
}

// Opening the database writes to it only when it is new or of another schema
// version: loads and a repeated save leave the database and its log as they
// were (a write adds to the log).
TEST_F(OfflineStoreTest, OpeningAnExistingDatabaseWritesNothing)
{
    const auto written = [&] {
        QByteArray bytes;
        for (const char *name : {"/work.sqlite", "/work.sqlite-wal"}) {
            QFile file(root() + name);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
            bytes += file.readAll();
        }
        return bytes;
    };
    runTask(store->saveSubmission(submission("a"), std::nullopt, member(), origin));
    const QByteArray before = written();
    ASSERT_FALSE(before.isEmpty());

    load();
    runTask(store->loadSites(member(), origin));
    runTask(store->saveSubmission(submission("a"), std::nullopt, member(), origin));
    runTask(store->saveAsset(QByteArray("plan"), "map:m1", member(), origin));
    EXPECT_EQ(written(), before);
    runTask(store->saveSubmission(submission("b"), std::nullopt, member(), origin));
    EXPECT_NE(written(), before) << "a write is seen";

    // Another version: the schema runs again, and the rows stay.
    sql("PRAGMA user_version=7");
    EXPECT_EQ(ids(load().items), (QStringList{"a", "b"}));
    EXPECT_EQ(sql("PRAGMA user_version").value(0), "1");
}

TEST_F(OfflineStoreTest, SavingTheSameSubmissionAgainChangesNothing)
{
    runTask(store->saveSubmission(submission("s1"), std::nullopt, member(), origin));
    LocalSubmission confirmed = submission("s1");
    confirmed.state = SubmissionState::confirmed;
    runTask(store->saveCommand(confirmed, member(), origin));
    const QByteArray before = payloads().value(0);

    LocalSubmission repeat = submission("s1");
    repeat.lease = QStringLiteral("another lease");
    repeat.dependencies = {QStringLiteral("x")};
    runTask(store->saveSubmission(repeat, std::nullopt, member(), origin));
    EXPECT_EQ(payloads(), QList<QByteArray>{before});

    struct Case {
        const char *name;
        std::function<void(LocalSubmission &)> change;
    };
    const Case differing[] = {
        {"record", [](LocalSubmission &s) { s.record.insert("title", "Prune"); }},
        {"entity", [](LocalSubmission &s) { s.entity = QStringLiteral("diaries"); }},
        {"site", [](LocalSubmission &s) { s.project = QStringLiteral("p2"); }},
    };
    for (const Case &c : differing) {
        LocalSubmission other = submission("s1");
        c.change(other);
        try {
            runTask(store->saveSubmission(other, std::nullopt, member(), origin));
            ADD_FAILURE() << c.name;
        } catch (const TarvelError &error) {
            EXPECT_EQ(error.errorDescription(),
                      QStringLiteral("This submission already contains different work. Reopen the form to review it."))
                << c.name;
        }
    }
    EXPECT_EQ(payloads(), QList<QByteArray>{before});
}

TEST_F(OfflineStoreTest, PhotoSubmissionsKeepTheirFirstImage)
{
    LocalSubmission photo = submission("p1");
    photo.entity = QStringLiteral("photos");
    photo.attachment = QStringLiteral("photo:p1");
    runTask(store->saveSubmission(photo, QByteArray("JPEG-1"), member(), origin));
    const QString file = store->assetURL("photo:p1", member(), origin);
    EXPECT_EQ(QFileInfo(file).fileName(),
              OfflineStore::scopeDigest(origin, member()) + "-" + sha256Hex("photo:p1") + ".asset");
    EXPECT_EQ(permissions(file), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(runTask(store->readAsset("photo:p1", member(), origin)), QByteArray("JPEG-1"));

    runTask(store->saveSubmission(photo, QByteArray("JPEG-1"), member(), origin));
    try {
        runTask(store->saveSubmission(photo, QByteArray("JPEG-2"), member(), origin));
        FAIL() << "another image under the same id was accepted";
    } catch (const TarvelError &error) {
        EXPECT_EQ(error.errorDescription(), QStringLiteral("This photo identifier contains a different image. Keep "
                                                           "the original and start a new photo submission."));
    }
    photo.state = SubmissionState::confirmed;
    runTask(store->saveCommand(photo, member(), origin));
    runTask(store->saveSubmission(photo, QByteArray("JPEG-2"), member(), origin));
    EXPECT_EQ(runTask(store->readAsset("photo:p1", member(), origin)), QByteArray("JPEG-1"));

    // Bytes without an attachment key write no file.
    runTask(store->saveSubmission(submission("t1"), QByteArray("stray"), member(), origin));
    EXPECT_EQ(QDir(root()).entryList({"*.asset"}).size(), 1);
}

// A new store's folder is synced into its parent once, and a photograph's
// file once (before it takes its name).
TEST_F(OfflineStoreTest, TheNewFolderAndEachPhotoAreSyncedOnce)
{
    const QString parent = QFileInfo(folder.path()).canonicalFilePath();
    LocalSubmission photo = submission("p1");
    photo.entity = QStringLiteral("photos");
    photo.attachment = QStringLiteral("photo:p1");
    const QString asset = parent + "/TarvelOffline/" + QFileInfo(store->assetURL("photo:p1", member(), origin)).fileName();
    SyncLog log;
    runTask(store->saveSubmission(photo, QByteArray("JPEG-1"), member(), origin));
    const QStringList synced = log.take();
    EXPECT_EQ(synced.count(parent), 1) << synced.join(u' ').toStdString();
    EXPECT_EQ(std::count_if(synced.cbegin(), synced.cend(), [&](const QString &path) { return path.startsWith(asset); }), 1)
        << synced.join(u' ').toStdString();
}

// The new files a write left unfinished (the process killed while it wrote a
// photograph, a plan or the record of the database) go at the store's first
// access. A file still being written (its writer holds its lock) stays until
// its writer is gone, and so does every name that is not a temporary of the
// store's own.
TEST_F(OfflineStoreTest, UnfinishedFilesOfAKilledWriteGoAtTheFirstAccess)
{
    ensurePrivateFolder(root());
    const QString asset = QFileInfo(store->assetURL("photo:p1", member(), origin)).fileName();
    const QStringList unfinished{asset + ".a1B2c3", asset + ".ZZZZZZ", "work.sqlite-identity.x9Y8z7"};
    QStringList kept{asset,           asset + ".a1B2c",       asset + ".a1B2c3d",   asset + ".a1-2c3",
                     "notes.txt.a1B2c3", "work.sqlite.a1B2c3", "photo.asset.tmp"};
    for (const QString &name : unfinished + kept) {
        QFile file(root() + '/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("unfinished");
    }
    ASSERT_TRUE(QFile::link(root() + '/' + asset, root() + '/' + asset + ".L1nk3d"));
    ASSERT_TRUE(QDir(root()).mkdir(asset + ".F0ld3r"));
    kept += {asset + ".L1nk3d"};
    const QString writing = root() + '/' + asset + ".Wr1t3s";
    const int writer = ::open(QFile::encodeName(writing).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    const QStringList database{"work.sqlite", "work.sqlite-wal", "work.sqlite-shm", "work.sqlite-identity"};
    load();
    QStringList left = QDir(root()).entryList(QDir::Files | QDir::System);
    left.removeIf([&](const QString &name) { return database.contains(name); });
    kept.append(QFileInfo(writing).fileName());
    left.sort();
    kept.sort();
    EXPECT_EQ(left, kept);
    EXPECT_TRUE(QFileInfo(root() + '/' + asset + ".F0ld3r").isDir());

    ::close(writer); // its writer gone
    runTask(store->saveAsset(QByteArray("plan"), "map:m1", member(), origin));
    EXPECT_TRUE(QFile::exists(writing)) << "only the first access of a store sweeps";
    store.reset();
    store = std::make_shared<OfflineStore>(root());
    load();
    EXPECT_FALSE(QFile::exists(writing));
}

TEST_F(OfflineStoreTest, DiscardRespectsUnconfirmedDependants)
{
    LocalSubmission parent = submission("parent");
    parent.attachment = QStringLiteral("photo:parent");
    runTask(store->saveSubmission(parent, QByteArray("bytes"), member(), origin));
    LocalSubmission child = submission("child", 1);
    child.dependencies = {QStringLiteral("parent")};
    runTask(store->saveCommand(child, member(), origin));

    try {
        runTask(store->discardSubmission("parent", member(), origin));
        FAIL() << "a submission with an unconfirmed dependant was discarded";
    } catch (const TarvelError &error) {
        EXPECT_EQ(error.errorDescription(), QStringLiteral("This work has linked submissions. Discard those first."));
    }
    EXPECT_EQ(load().items.size(), 2);

    child.state = SubmissionState::confirmed;
    runTask(store->saveCommand(child, member(), origin));
    runTask(store->discardSubmission("parent", member(), origin));
    EXPECT_EQ(ids(load().items), QStringList{"child"});
    EXPECT_FALSE(QFile::exists(store->assetURL("photo:parent", member(), origin)));
    runTask(store->discardSubmission("never-stored", member(), origin));
    EXPECT_EQ(load().items.size(), 1);
}

TEST_F(OfflineStoreTest, RemovingASiteRemovesItsPlansAndRow)
{
    runTask(store->saveSite(site("p1", "manager", {"m1", "m2"}), member(), origin));
    for (const char *map : {"map:m1", "map:m2"})
        runTask(store->saveAsset(QByteArray("plan"), map, member(), origin));
    EXPECT_EQ(runTask(store->readAsset("map:m2", member(), origin)), QByteArray("plan"));

    runTask(store->removeSite("p1", member(), origin));
    EXPECT_TRUE(runTask(store->loadSites(member(), origin)).items.isEmpty());
    EXPECT_TRUE(QDir(root()).entryList({"*.asset"}).isEmpty());
    runTask(store->removeSite("p1", member(), origin));
    runTask(store->deleteAsset("map:m1", member(), origin));
    EXPECT_THROW(runTask(store->readAsset("map:m1", member(), origin)), TarvelError);
}

// A write cut short (here by a file size limit, as on a full disk) fails with
// an error and leaves the previous row and file as they were.
TEST_F(OfflineStoreTest, AnInterruptedWriteKeepsThePreviousVersion)
{
    runTask(store->saveCommand(submission("s1"), member(), origin));
    runTask(store->saveAsset(QByteArray("old plan"), "map:m1", member(), origin));
    const QByteArray large(2 * 1024 * 1024, 'x');
    {
        FileSizeLimit limit(256 * 1024);
        EXPECT_THROW(runTask(store->saveAsset(large, "map:m1", member(), origin)), TarvelError);
        try {
            runTask(store->saveCommand(submission("s1", 0, {{"notes", QString::fromLatin1(large)}}), member(), origin));
            ADD_FAILURE() << "an oversized row was written";
        } catch (const TarvelError &error) {
            EXPECT_TRUE(error.errorDescription().startsWith("Work could not be saved on this device."))
                << error.what();
        }
    }
    EXPECT_EQ(runTask(store->readAsset("map:m1", member(), origin)), QByteArray("old plan"));
    EXPECT_EQ(load().items.value(0), submission("s1"));
    // The database (with its log and the log's index) and one asset: no leftovers.
    QStringList files = QDir(root()).entryList(QDir::Files);
    files.removeIf([](const QString &name) { return name.startsWith("work.sqlite"); });
    EXPECT_EQ(files.size(), 1) << files.join(u' ').toStdString();
}

// The store's database renamed over or removed, as the person or another
// program might: many rows acknowledged (some in the file, the later ones in
// the log), then the file replaced, and a restart.
// - While the store runs, then more saves or the store's closing: every row
//   the store acknowledged reads afterwards with its latest content, and every
//   row the replacement brought of its own reads too.
// - While a store ran that was killed (SIGKILL) before its next access, its
//   log and index left at the path: that log is not applied to the file now
//   there, but set aside; the rows the replacement holds read (not those of a
//   log that came with it: whose log it is cannot be told), and the person is
//   told once.
// A replacement that is no database of the store (bytes, or a database
// without its tables) is set aside and a new database made in its place.
// Afterwards the database is sound (no log of another file was applied to
// it) and private, and what was set aside is kept, private.
TEST_F(OfflineStoreTest, ADatabaseReplacedUnderTheStoreKeepsEveryAcknowledgedRow)
{
    const QString database = root() + "/work.sqlite";
    const QString replacement = root() + "/replacement.sqlite";
    const WorkspaceUser other = member("u2");
    const QStringList theirs{"theirs-1", "theirs-2"};
    const QStringList killedSaves{"killed-1", "killed-2", "killed-3"};
    const QByteArray bytes = QCryptographicHash::hash("no database", QCryptographicHash::Sha512).repeated(64);
    // A database made elsewhere holding the other member's rows: still in its
    // log, or all in the file once its store closed.
    const auto another = [&](bool withLog) {
        const QTemporaryDir elsewhere;
        const QString made = elsewhere.filePath("work.sqlite");
        {
            OfflineStore theirStore(elsewhere.path());
            for (const QString &id : theirs)
                runTask(theirStore.saveCommand(submission(id), other, origin));
            if (withLog) {
                ASSERT_TRUE(QFile::copy(made, replacement));
                ASSERT_TRUE(QFile::copy(made + "-wal", replacement + "-wal"));
            }
        }
        if (!withLog) {
            ASSERT_TRUE(QFile::copy(made, replacement));
        }
    };
    // This store's database and log as they are, copied aside.
    QStringList copied; // the rows of that copy
    QStringList ours;
    const auto copyOfItself = [&] {
        ASSERT_TRUE(QFile::copy(database, replacement));
        ASSERT_TRUE(QFile::copy(database + "-wal", replacement + "-wal"));
        copied = ours;
    };
    // Bytes that are no database, or a database of the store's version
    // without its tables.
    bool bytesReplaced = false;
    const auto noDatabase = [&] {
        bytesReplaced = true;
        QFile file(replacement);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const auto withoutTables = [&] {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(replacement).constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "PRAGMA user_version=1", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    };
    const auto renameOver = [&] {
        for (const char *suffix : {"", "-wal"}) {
            if (QFile::exists(replacement + suffix)) {
                ASSERT_EQ(::rename(QFile::encodeName(replacement + suffix).constData(),
                                   QFile::encodeName(database + suffix).constData()), 0);
            }
        }
    };
    const auto removeFiles = [&](const QStringList &suffixes) {
        for (const QString &suffix : suffixes)
            ASSERT_TRUE(QFile::remove(database + suffix));
    };
    // A store over the folder that saves, waits while the replacement is
    // made, and is killed before its next access.
    const auto killedStore = [&](const std::function<void()> &replace) {
        QString keys;
        const QHash<QString, QByteArray> items = keychain->items();
        for (auto it = items.begin(); it != items.end(); ++it)
            keys += it.key() + '\t' + QString::fromLatin1(it.value().toHex()) + '\n';
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TARVEL_CHILD_DATA", root());
        environment.insert("TARVEL_CHILD_KEYCHAIN", keys);
        environment.insert("TARVEL_CHILD_SAVES", killedSaves.join(u' '));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(OFFLINE_STORE_KILL_CHILD), {});
        ASSERT_TRUE(child.waitForStarted(10000));
        while (!child.canReadLine() && child.state() == QProcess::Running)
            child.waitForReadyRead(60000);
        ASSERT_EQ(child.readLine(), "ready\n") << child.readAllStandardError().toStdString();
        replace();
        child.kill();
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    };
    const QString replaced = QStringLiteral(
        "The work saved on this device was replaced from outside the app. Only what the replacement holds could be kept.");
    const QString removed
        = QStringLiteral("The work saved on this device was removed from outside the app and could not be kept.");
    const QString unreadable
        = QStringLiteral("The work saved on this device could not be read, so it was set aside and could not be kept.");

    enum class Then { saves, closes, killed };
    enum class Kept { all, copied, none }; // of the rows this store acknowledged
    struct Case {
        const char *name;
        std::function<void()> replace;
        Then then = Then::saves;
        Kept ours = Kept::all;
        QStringList theirs = {}; // the other member's rows the replacement holds
        std::optional<QString> notice = std::nullopt;
        int setAside = 0; // files kept aside
        bool copiesMidway = false; // with half the rows stored
        bool failsBefore = false; // an access fails just before the replacement
    };
    const Then saves = Then::saves, closes = Then::closes, killed = Then::killed;
    const Kept all = Kept::all, none = Kept::none;
    const Case cases[] = {
        {"renamed over by another store's file", [&] { another(false); renameOver(); }, saves, all, theirs},
        {"renamed over by another store's file with its log", [&] { another(true); renameOver(); }, saves, all, theirs},
        {"renamed over just after a failed access", [&] { another(false); renameOver(); }, saves, all, theirs, {}, 0,
         false, true},
        {"renamed over, then the store closes", [&] { another(true); renameOver(); }, closes, all, theirs},
        {"renamed over by an earlier copy of itself", renameOver, saves, all, {}, {}, 0, true},
        {"removed, its log and its index left", [&] { removeFiles({""}); }},
        {"removed with its log and its index", [&] { removeFiles({"", "-wal", "-shm"}); }},
        {"removed, then the store closes", [&] { removeFiles({""}); }, closes},
        {"renamed over by bytes", [&] { noDatabase(); renameOver(); }, saves, all, {}, {}, 1},
        {"renamed over by bytes, then the store closes", [&] { noDatabase(); renameOver(); }, closes, all, {}, {}, 1},
        {"renamed over by a database without tables", [&] { withoutTables(); renameOver(); }, saves, all, {}, {}, 1},
        {"killed, its file in place", [] {}, killed},
        {"renamed over by another store's file, then killed", [&] { another(false); renameOver(); }, killed, none,
         theirs, replaced, 2},
        {"renamed over by another store's file with its log, then killed", [&] { another(true); renameOver(); },
         killed, none, {}, replaced, 2},
        {"renamed over by an earlier copy of itself, then killed", renameOver, killed, Kept::copied, {}, replaced, 2,
         true},
        {"removed, its log and its index left, then killed", [&] { removeFiles({""}); }, killed, none, {}, removed, 2},
        {"removed with its log and its index, then killed", [&] { removeFiles({"", "-wal", "-shm"}); }, killed, none,
         {}, removed},
        {"renamed over by bytes, then killed", [&] { noDatabase(); renameOver(); }, killed, none, {}, unreadable, 3},
        {"renamed over by a database without tables, then killed", [&] { withoutTables(); renameOver(); }, killed,
         none, {}, unreadable, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        store.reset();
        ASSERT_TRUE(QDir(root()).removeRecursively());
        store = std::make_shared<OfflineStore>(root());
        bytesReplaced = false;
        ours = {"first"};
        runTask(store->saveCommand(submission("first"), member(), origin));
        for (const int half : {0, 1}) {
            QStringList many;
            for (int i = half * 700; i < (half + 1) * 700; ++i)
                many.append(QStringLiteral("r%1").arg(i, 4, 10, QChar(u'0')));
            storeMany(member(), many);
            ours += many;
            if (half == 0) {
                // The log copied into the database, as SQLite does once it has
                // grown by about a thousand pages: what follows is in the log.
                sql("PRAGMA wal_checkpoint");
                if (c.copiesMidway)
                    copyOfItself();
            }
        }
        for (int i = 0; i < 20; ++i) {
            ours.append(QStringLiteral("own-%1").arg(i));
            runTask(store->saveCommand(submission(ours.last(), 1), member(), origin));
        }
        LocalSubmission confirmed = submission("r0001");
        confirmed.state = SubmissionState::confirmed;
        confirmed.serverID = QStringLiteral("srv-1");
        runTask(store->saveCommand(confirmed, member(), origin));
        if (c.failsBefore) {
            EXPECT_THROW(runTask(store->saveSubmission(submission("first", 0, {{"title", "Prune"}}), std::nullopt,
                                                       member(), origin)), TarvelError);
        }

        if (c.then == Then::killed) {
            store.reset();
            killedStore(c.replace);
            ours += killedSaves;
        } else {
            c.replace();
        }
        if (c.then == Then::saves) {
            runTask(store->saveSubmission(submission("after-1", 2), std::nullopt, member(), origin));
            runTask(store->saveCommand(submission("after-2", 2), member(), origin));
            ours += {"after-1", "after-2"};
        }
        store.reset();

        store = std::make_shared<OfflineStore>(root()); // a restart
        const StoredList<LocalSubmission> mine = load();
        EXPECT_TRUE(mine.unreadable.isEmpty()) << mine.unreadable.value(0).error.toStdString();
        QStringList read = ids(mine.items);
        QStringList expected = c.ours == Kept::all ? ours : c.ours == Kept::copied ? copied : QStringList{};
        read.sort();
        expected.sort();
        EXPECT_EQ(read, expected) << read.size() << " read of " << expected.size();
        if (c.ours == Kept::all) {
            EXPECT_TRUE(mine.items.contains(confirmed)) << "the latest content of a row changed since";
        }
        const StoredList<LocalSubmission> others = load(other);
        EXPECT_EQ(ids(others.items), c.theirs);
        EXPECT_TRUE(others.unreadable.isEmpty());
        EXPECT_EQ(sql("PRAGMA integrity_check"), QList<QByteArray>{"ok"});
        EXPECT_EQ(store->takeNotice(), c.notice);
        EXPECT_EQ(store->takeNotice(), std::nullopt) << "told once";
        for (const char *suffix : {"", "-wal", "-shm", "-identity"})
            EXPECT_EQ(permissions(database + suffix), QFileDevice::ReadOwner | QFileDevice::WriteOwner) << suffix;
        const QStringList setAside = QDir(root()).entryList({"work.sqlite*.set-aside-*"}, QDir::Files);
        EXPECT_EQ(setAside.size(), c.setAside) << setAside.join(u' ').toStdString();
        bool bytesKept = false;
        for (const QString &name : setAside) {
            EXPECT_EQ(permissions(root() + '/' + name), QFileDevice::ReadOwner | QFileDevice::WriteOwner) << name.toStdString();
            bytesKept = bytesKept || readWholeFile(root() + '/' + name) == bytes;
        }
        if (bytesReplaced) {
            EXPECT_TRUE(bytesKept) << "the replacement is kept as it was";
        }

        store.reset();
        store = std::make_shared<OfflineStore>(root()); // and another
        EXPECT_EQ(ids(load().items).size(), expected.size());
        EXPECT_EQ(store->takeNotice(), std::nullopt) << "told once, not at every start";
    }
}

// Operations started together run one after another: the check-then-write of
// saveSubmission never interleaves, so one row results and no call fails.
TEST_F(OfflineStoreTest, ConcurrentSavesOfOneSubmissionStoreItOnce)
{
    std::vector<QCoro::Task<>> tasks;
    for (int i = 0; i < 8; ++i)
        tasks.push_back(store->saveSubmission(submission("same"), std::nullopt, member(), origin));
    for (auto &task : tasks)
        runTask(std::move(task));
    EXPECT_EQ(payloads().size(), 1);
}

TEST_F(OfflineStoreTest, SharedInstanceIsReplaceable)
{
    OfflineStore::setShared(store);
    EXPECT_EQ(OfflineStore::shared(), store);
    OfflineStore::setShared(nullptr);
    EXPECT_NE(OfflineStore::shared(), store);
    EXPECT_TRUE(OfflineStore::shared()->root().endsWith("/TarvelOffline"));
    OfflineStore::setShared(nullptr);
}

} // namespace

#pragma once

#include "foundation/model/workspace_user.h"
#include "offline_records.h"
#include "serial_executor.h"

#include <QCoroTask>
#include <QMutex>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

struct sqlite3;

// A stored row that could not be opened or decoded: damaged, or sealed under a
// key that no longer exists. It stays stored, hides nothing else, and can be
// removed by its id.
struct UnreadableRow {
    QString id;
    QString error;
    bool operator==(const UnreadableRow &) const = default;
};

template<typename T>
struct StoredList {
    QList<T> items;
    QList<UnreadableRow> unreadable;
};

// The company workspace's encrypted device storage: downloaded sites and local
// submissions of every member who used the device, one sealed JSON document per
// row of "work.sqlite" in root, and sealed ".asset" files beside it. Rows and
// files are scoped by the digest of (scope text, user id, company id) and sealed
// under the user's key ("offline-key:" + user id in the keychain).
//
// Operations run one at a time on the store's own thread, through one
// connection to the database opened by the first and kept while the store
// lives (after a failed access the next opens it again). A write has returned
// once it is on the disk. A database file renamed over or removed while the
// store runs is noticed by the next access (or the store's closing), which
// carries every row of the earlier file into the file now at the path (or a
// new one, when the file there is no database of the store). A log of
// another file is never applied: one found at the start beside a file the
// store did not make, or beside none, is set aside, and so is a file the
// store cannot read, and the person is told once (takeNotice). The sealed
// files a write left unfinished (the process killed) are removed at the
// store's first access. The user's key is read from the
// keychain once (on the store's thread, never the caller's) and kept in memory
// for the signed-in session: until forgetKeys, or until another user's key is
// needed.
class OfflineStore {
public:
    // root: the folder of the database and the sealed files.
    explicit OfflineStore(QString root = defaultRoot());
    ~OfflineStore();

    // The application data folder followed by "TarvelOffline".
    static QString defaultRoot();
    static std::shared_ptr<OfflineStore> shared();
    static void setShared(std::shared_ptr<OfflineStore> store);

    const QString &root() const { return m_root; }
    static QString scopeDigest(const QString &scope, const WorkspaceUser &user);
    // What a stored submission's sealed box is bound to: its scope digest and id.
    static QByteArray submissionPlace(const QString &digest, const QString &id);

    // The user's downloaded sites under the user's current role, in ascending id order.
    QCoro::Task<StoredList<OfflineSite>> loadSites(WorkspaceUser user, QString scope);
    // The same sites, and what `then` makes of them on the store's thread as
    // they are read (what the caller would otherwise make on its own thread).
    template<typename Then>
    auto loadSites(WorkspaceUser user, QString scope, Then then)
    {
        return m_executor.run([this, s = scopeOf(user, scope), then = std::move(then)] {
            StoredList<OfflineSite> sites = loadSitesNow(s);
            auto made = then(std::as_const(sites).items);
            return std::pair{std::move(sites), std::move(made)};
        });
    }
    // Stores the site, replacing a stored one with the same id.
    QCoro::Task<> saveSite(OfflineSite site, WorkspaceUser user, QString scope);
    // All the user's submissions in creation order.
    QCoro::Task<StoredList<LocalSubmission>> loadSubmissions(WorkspaceUser user, QString scope);
    // Stores the submission, replacing a stored one with the same id.
    QCoro::Task<> saveCommand(LocalSubmission submission, WorkspaceUser user, QString scope);
    // A change of a stored submission: given it as stored, the changed copy
    // to store, or none to leave it as it is. Runs on the store's thread.
    using Amendment = std::function<std::optional<LocalSubmission>(LocalSubmission)>;
    // The first storing of a new submission (with its attachment bytes), or
    // nothing when the same submission is stored already. With an amendedID
    // (and an amend), the stored submission of that id, when there is one, is
    // changed by amend in the same transaction: both are stored, or neither
    // (nor the attachment's file).
    QCoro::Task<> saveSubmission(LocalSubmission submission, std::optional<QByteArray> attachment, WorkspaceUser user,
                                 QString scope, QString amendedID = {}, Amendment amend = {});
    QString assetURL(const QString &assetKey, const WorkspaceUser &user, const QString &scope) const;
    QCoro::Task<> saveAsset(QByteArray bytes, QString assetKey, WorkspaceUser user, QString scope);
    QCoro::Task<QByteArray> readAsset(QString assetKey, WorkspaceUser user, QString scope);
    // Never fails.
    QCoro::Task<> deleteAsset(QString assetKey, WorkspaceUser user, QString scope);
    // What removing a submission does to another stored one: given the
    // removed one and the other as stored, the changed copy of the other to
    // store, or none to leave it as it is. Runs on the store's thread.
    using DiscardAmendment = std::function<std::optional<LocalSubmission>(const LocalSubmission &, LocalSubmission)>;
    // Removes a submission (readable or not) and its attachment, unless an
    // unconfirmed submission depends on it. With an amend, every other
    // stored submission is changed by it in the same transaction as the
    // removal; the changed ones are returned.
    QCoro::Task<QList<LocalSubmission>> discardSubmission(QString id, WorkspaceUser user, QString scope,
                                                          DiscardAmendment amend = {});
    // Removes a site's plan files and its row (readable or not).
    QCoro::Task<> removeSite(QString id, WorkspaceUser user, QString scope);

    // Drops the key kept in memory (at sign-out): the next operation reads the
    // keychain again. Never waits for the keychain or for running operations.
    void forgetKeys();
    // What the person is to be told once about the work stored on the device
    // (its database replaced, removed or unreadable when the store opened
    // it), or none; each notice is given once. Never waits.
    std::optional<QString> takeNotice();
    // How many stored rows were opened and decoded since construction: what
    // an operation cost in reading.
    quint64 rowsOpened() const { return m_rowsOpened; }

    // The connection the store keeps (offline_store.cpp).
    struct Database;

private:
    struct Scope {
        QString digest;
        QString userID;
        QString role;
    };
    Scope scopeOf(const WorkspaceUser &user, const QString &scope) const;
    QString assetPath(const QString &assetKey, const Scope &scope) const;

    StoredList<OfflineSite> loadSitesNow(const Scope &scope);
    StoredList<LocalSubmission> loadSubmissionsNow(const Scope &scope);
    // db: an open connection to write with; without one the write opens its own.
    void saveCommandNow(const LocalSubmission &submission, const Scope &scope, sqlite3 *db = nullptr);
    void saveAssetNow(const QByteArray &bytes, const QString &assetKey, const Scope &scope);
    QByteArray readAssetNow(const QString &assetKey, const Scope &scope);
    // The user's key: the one kept for the session, or read (and created when
    // missing) from the keychain and kept.
    QByteArray key(const QString &userID);
    // place: the row or file the box is bound to.
    QByteArray seal(const QByteArray &plaintext, const QString &userID, const QByteArray &place);

    struct SessionKey {
        QString userID;
        QByteArray bytes;
    };

    QString m_root;
    QMutex m_keyMutex;
    std::optional<SessionKey> m_key;
    quint64 m_keyGeneration = 0;
    std::atomic<quint64> m_rowsOpened = 0;
    // Used on the executor's thread only; the executor goes first.
    std::unique_ptr<Database> m_database;
    SerialExecutor m_executor;
};

#pragma once

#include "foundation/model/json.h"
#include "serial_executor.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>

// One field command of a technician waiting in the packet's queue. Its id is
// also the "Idempotency-Key" under which it is replayed.
struct WorkerPendingCommand {
    QString id;
    QString action;
    Record record;
    QDateTime createdAt;
    QString state = QStringLiteral("Waiting to sync");
    QString error;
    std::optional<Record> result;
    std::optional<QString> fieldFingerprint;
    std::optional<QString> photoFingerprint;

    Record toJSON() const;
    // Every key but "result", "fieldFingerprint" and "photoFingerprint" is
    // required; those read a missing or null member as none.
    static WorkerPendingCommand fromJSON(const Record &object);
    bool operator==(const WorkerPendingCommand &other) const;
};

// A technician's downloaded work: the profile, the window in which it may be
// used offline, the queue of commands, the field drafts and the downloaded
// files. origin, worker and company name the account and never change.
struct WorkerOfflinePacket {
    QString origin;
    QString worker;
    QString company;
    JSONValue profile;
    QDateTime receivedAt;
    QDateTime expiresAt;
    bool writable = false;
    QList<WorkerPendingCommand> pending;
    std::optional<QMap<QString, Record>> fieldDrafts;
    std::optional<QMap<QString, QByteArray>> fieldDownloads;

    // The digest of origin, worker and company: the name of the packet's file.
    QString fileID() const;

    // Times as seconds since 2001-01-01T00:00:00Z, bytes as Base64 text, absent
    // optional members left out.
    Record toJSON() const;
    // Throws TarvelError when a required key is missing or of the wrong kind.
    static WorkerOfflinePacket fromJSON(const Record &object);
    bool operator==(const WorkerOfflinePacket &other) const;
};

// The technician's encrypted packet files: one sealed ".worker" file per
// (origin, worker, company) in root, each under its own key in the keychain
// ("worker-offline-key:" + file id), and per origin a marker naming the file
// saved last ("worker-offline-active:" + digest of the origin).
//
// Operations run one at a time on the store's own thread. The first save
// removes the packet files a write left unfinished (its process killed).
class WorkerOfflineStore {
public:
    explicit WorkerOfflineStore(QString root = defaultRoot());

    // The application data folder followed by "TarvelWorkerOffline".
    static QString defaultRoot();
    static std::shared_ptr<WorkerOfflineStore> shared();
    static void setShared(std::shared_ptr<WorkerOfflineStore> store);

    // sha256Hex(origin + "|" + worker + "|" + company).
    static QString fileID(const QString &origin, const QString &worker, const QString &company);
    // The keychain account of the origin's active-packet marker.
    static QString activeAccount(const QString &origin);
    static QString keyAccount(const QString &fileID);

    const QString &root() const { return m_root; }
    QString filePath(const QString &fileID) const;

    // The file's key; with create, a new one is made and stored when the
    // keychain has none. Throws "Offline access is unavailable on this
    // device." when it is missing and create is false.
    QCoro::Task<QByteArray> key(QString fileID, bool create);
    // Seals and writes the packet's file, then marks it as the active packet of
    // its origin. A failure leaves any earlier file in place.
    QCoro::Task<> save(WorkerOfflinePacket packet);
    // The packet the origin's marker names; none without a marker.
    QCoro::Task<std::optional<WorkerOfflinePacket>> loadActive(QString origin);
    // The packet of the file id; none when there is no such file. Throws when
    // it cannot be read or opened, or belongs to another origin or account
    // ("Offline work belongs to a different account.").
    QCoro::Task<std::optional<WorkerOfflinePacket>> load(QString origin, QString fileID);

private:
    std::optional<WorkerOfflinePacket> loadNow(const QString &origin, const QString &fileID) const;

    QString m_root;
    bool m_swept = false; // the packets a killed write left unfinished were removed (on the executor)
    SerialExecutor m_executor;
};

// The lower-case SHA-256 of the record's sorted-key JSON. Throws TarvelError
// when the record holds a number JSON cannot carry.
QString jsonFingerprint(const Record &record);
// The jsonFingerprint of the members that matter to a submission, each with
// the record's value or null: the diary's members for "save_diary", the SWMS
// members for any other action. Other members do not count.
QString fieldFingerprint(const QString &action, const Record &record);

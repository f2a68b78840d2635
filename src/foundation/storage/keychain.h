#pragma once

#include "foundation/model/workspace_user.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <memory>
#include <optional>

// The secure store behind every secret and marker of the application: bytes kept
// per account under one service identifier. A missing item is reported apart
// from a store that cannot be read, so callers never mistake a locked keychain
// for an absent key.
class Keychain {
public:
    enum class ReadStatus { Found, NotFound, Failed };
    struct ReadResult {
        ReadStatus status = ReadStatus::NotFound;
        QByteArray data;
    };

    virtual ~Keychain() = default;
    virtual ReadResult read(const QString &account) = 0;
    // Replaces the item's bytes, or creates it. Throws TarvelError: "Secure
    // storage is unavailable…" when the store cannot be reached, "Could not
    // securely save the session." when there was no item and creating it failed.
    virtual void save(const QByteArray &data, const QString &account) = 0;
    // Creates the item only when none exists. Returns false, changing nothing,
    // when one already exists. Throws TarvelError as save does.
    virtual bool add(const QByteArray &data, const QString &account) = 0;
    // Silent when the item is absent or the store fails.
    virtual void remove(const QString &account) = 0;
};

// A keychain held in memory: for tests, and a stand-in wherever no secure store runs.
class MemoryKeychain : public Keychain {
public:
    ReadResult read(const QString &account) override;
    void save(const QByteArray &data, const QString &account) override;
    bool add(const QByteArray &data, const QString &account) override;
    void remove(const QString &account) override;

    // Test controls: a locked store fails every read and write; a full one
    // replaces existing items but refuses to create new ones.
    void setLocked(bool locked);
    void setFull(bool full);
    QHash<QString, QByteArray> items() const;

private:
    mutable QMutex m_mutex;
    QHash<QString, QByteArray> m_items;
    bool m_locked = false;
    bool m_full = false;
};

// The process-wide keychain used by the functions below. The application
// installs the Secret Service one at start; tests install their own.
std::shared_ptr<Keychain> currentKeychain();
void setCurrentKeychain(std::shared_ptr<Keychain> keychain);

inline const QString keychainServiceIdentifier = QStringLiteral("au.com.pellardtarvel.workspace");
// The text of every failure to reach the secure store.
inline const QString secureStorageUnavailableText
    = QStringLiteral("Secure storage is unavailable. Unlock your device and try again.");
// The text of a failure to create an item the store did not hold (whatever the
// account, a storage key or a marker as much as the session cookie).
inline const QString secureSaveFailedText = QStringLiteral("Could not securely save the session.");

// The stored bytes, or none when the item is absent or cannot be read. For
// values whose absence is harmless (cookies, markers); storage keys use the two
// functions below so that a store that cannot be read is never taken for an
// absent key.
std::optional<QByteArray> readKeychainItem(const QString &account);
// The item with its status: Found, NotFound, or Failed when the store cannot be read.
Keychain::ReadResult lookupKeychainItem(const QString &account);
// Creates the item only when none exists; false when one already does.
// Throws TarvelError as saveKeychainItem does.
bool addKeychainItem(const QByteArray &data, const QString &account);
// Throws TarvelError "Secure storage is unavailable. Unlock your device and try again."
// or "Could not securely save the session.".
void saveKeychainItem(const QByteArray &data, const QString &account);
void deleteKeychainItem(const QString &account);

QString hexString(const QByteArray &digest);
QString sha256Hex(const QString &text);

void saveOfflineUser(const std::optional<WorkspaceUser> &user, const QString &origin);
std::optional<WorkspaceUser> loadOfflineUser(const QString &origin);

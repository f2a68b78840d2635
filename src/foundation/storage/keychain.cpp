/*
 * Gives the program one replaceable keychain, an in-memory implementation of it, and small helpers
 * for hashing and for remembering the offline user. The free functions fetch the current keychain
 * anew for a call and forward to it, so a replacement takes effect from the next call. The offline
 * user is kept as compact JSON under an account name derived from the origin, one user per origin.
 */
#include "keychain.h"

#include "foundation/model/tarvel_error.h"

#include <QJsonDocument>
#include <openssl/evp.h>

namespace {

// Guards the pointer below, not the work done through it; MemoryKeychain has its own mutex for its
// items.
QMutex currentMutex;
std::shared_ptr<Keychain> current;

} // namespace

Keychain::ReadResult MemoryKeychain::read(const QString &account)
{
    QMutexLocker lock(&m_mutex);
    // A locked store answers Failed even for an account it does not hold, so a caller cannot take
    // it for a missing item and create a new key.
    if (m_locked)
        return {ReadStatus::Failed, {}};
    const auto it = m_items.constFind(account);
    if (it == m_items.constEnd())
        return {ReadStatus::NotFound, {}};
    return {ReadStatus::Found, it.value()};
}

void MemoryKeychain::save(const QByteArray &data, const QString &account)
{
    QMutexLocker lock(&m_mutex);
    if (m_locked)
        throw TarvelError::message(secureStorageUnavailableText);
    if (m_full && !m_items.contains(account))
        throw TarvelError::message(secureSaveFailedText);
    m_items.insert(account, data);
}

bool MemoryKeychain::add(const QByteArray &data, const QString &account)
{
    QMutexLocker lock(&m_mutex);
    if (m_locked)
        throw TarvelError::message(secureStorageUnavailableText);
    // The existence test comes before the full test, so adding an account that is already there
    // returns false even on a full store. Test and insert share one lock, so of two threads adding
    // the same account just one gets true.
    if (m_items.contains(account))
        return false;
    if (m_full)
        throw TarvelError::message(secureSaveFailedText);
    m_items.insert(account, data);
    return true;
}

void MemoryKeychain::remove(const QString &account)
{
    QMutexLocker lock(&m_mutex);
    if (!m_locked)
        m_items.remove(account);
}

void MemoryKeychain::setLocked(bool locked)
{
    QMutexLocker lock(&m_mutex);
    m_locked = locked;
}

void MemoryKeychain::setFull(bool full)
{
    QMutexLocker lock(&m_mutex);
    m_full = full;
}

QHash<QString, QByteArray> MemoryKeychain::items() const
{
    QMutexLocker lock(&m_mutex);
    return m_items;
}

// The shared pointer keeps a keychain alive for a call in progress while another thread replaces
// it. If none is installed, or null was set, an empty MemoryKeychain is created and kept.
std::shared_ptr<Keychain> currentKeychain()
{
    QMutexLocker lock(&currentMutex);
    if (!current)
        current = std::make_shared<MemoryKeychain>();
    return current;
}

void setCurrentKeychain(std::shared_ptr<Keychain> keychain)
{
    QMutexLocker lock(&currentMutex);
    current = std::move(keychain);
}

std::optional<QByteArray> readKeychainItem(const QString &account)
{
    const Keychain::ReadResult result = currentKeychain()->read(account);
    // NotFound and Failed both become none here; lookupKeychainItem keeps them apart.
    if (result.status != Keychain::ReadStatus::Found)
        return std::nullopt;
    return result.data;
}

Keychain::ReadResult lookupKeychainItem(const QString &account)
{
    return currentKeychain()->read(account);
}

bool addKeychainItem(const QByteArray &data, const QString &account)
{
    return currentKeychain()->add(data, account);
}

void saveKeychainItem(const QByteArray &data, const QString &account)
{
    currentKeychain()->save(data, account);
}

void deleteKeychainItem(const QString &account)
{
    currentKeychain()->remove(account);
}

QString hexString(const QByteArray &digest)
{
    return QString::fromLatin1(digest.toHex());
}

// The text is hashed as UTF-8, and the 32 bytes of SHA-256 come back as 64 lowercase hex digits.
// Storage names are built from this result, so a change here would leave existing items and draft
// files unfound.
QString sha256Hex(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr);
    return hexString(QByteArray(reinterpret_cast<const char *>(digest), int(length)));
}

static QString offlineUserAccount(const QString &origin)
{
    return QStringLiteral("offline-active:") + sha256Hex(origin);
}

void saveOfflineUser(const std::optional<WorkspaceUser> &user, const QString &origin)
{
    // Passing no user forgets the one stored for this origin.
    if (!user) {
        deleteKeychainItem(offlineUserAccount(origin));
        return;
    }
    saveKeychainItem(QJsonDocument(user->toJSON()).toJson(QJsonDocument::Compact), offlineUserAccount(origin));
}

std::optional<WorkspaceUser> loadOfflineUser(const QString &origin)
{
    const auto bytes = readKeychainItem(offlineUserAccount(origin));
    if (!bytes)
        return std::nullopt;
    try {
        return WorkspaceUser::fromJSON(json::parseObject(*bytes));
    } catch (const TarvelError &) {
        // Stored bytes that no longer decode count as no offline user, the same answer as for a
        // missing item.
        return std::nullopt;
    }
}

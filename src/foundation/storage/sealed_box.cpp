/*
 * Encrypts and decrypts byte arrays with OpenSSL's AES-256-GCM and fetches or creates the keys for
 * it. storageKey() yields the key that sealBox() and openBox() take; both check its length before
 * the cipher sees it. Sealing reports failure by an empty optional, opening by an exception. The
 * two must agree on nonce length, layout and place, or authentication fails.
 */
#include "sealed_box.h"

#include "foundation/model/tarvel_error.h"
#include "keychain.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext()
{
    return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

unsigned char *bytes(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

} // namespace

std::optional<QByteArray> sealBox(const QByteArray &plaintext, const QByteArray &key, const QByteArray &place)
{
    // OpenSSL gets only a pointer to the key and reads 32 bytes from it, so a shorter array would
    // be read past its end.
    if (key.size() != storageKeyLength)
        return std::nullopt;
    const auto length = int(plaintext.size());
    // For 100 bytes of plaintext the box has 128: nonce at 0 to 11, ciphertext at 12 to 111, tag
    // at 112 to 127.
    QByteArray box(sealedNonceLength + length + sealedTagLength, Qt::Uninitialized);
    if (RAND_bytes(bytes(box), sealedNonceLength) != 1)
        return std::nullopt;
    const CipherContext context = newContext();
    int written = 0;
    int finished = 0;
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, sealedNonceLength, nullptr) != 1
        || EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(box)) != 1)
        return std::nullopt;
    int bound = 0;
    // A null output pointer marks the input as authenticated only: the place affects the tag but
    // isn't stored in the box, and it must go in before the plaintext.
    if (!place.isEmpty() && EVP_EncryptUpdate(context.get(), nullptr, &bound, bytes(place), int(place.size())) != 1)
        return std::nullopt;
    unsigned char *ciphertext = bytes(box) + sealedNonceLength;
    if (length > 0 && EVP_EncryptUpdate(context.get(), ciphertext, &written, bytes(plaintext), length) != 1)
        return std::nullopt;
    // The tag can be read only after the final step; GCM adds no padding, so the ciphertext is as
    // long as the plaintext.
    if (EVP_EncryptFinal_ex(context.get(), ciphertext + written, &finished) != 1 || written + finished != length
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, sealedTagLength, ciphertext + length) != 1)
        return std::nullopt;
    return box;
}

QByteArray openBox(const QByteArray &box, const QByteArray &key, const QByteArray &place)
{
    // The least a box can hold is 28 bytes, nonce and tag around an empty plaintext.
    if (box.size() < sealedNonceLength + sealedTagLength)
        throw TarvelError::message(QStringLiteral("The encrypted data is incomplete."));
    if (key.size() != storageKeyLength)
        throw TarvelError::message(QStringLiteral("The encryption key has the wrong length."));
    const auto length = int(box.size() - sealedNonceLength - sealedTagLength);
    const unsigned char *ciphertext = bytes(box) + sealedNonceLength;
    QByteArray tag = box.right(sealedTagLength);
    QByteArray plaintext(length, Qt::Uninitialized);
    const CipherContext context = newContext();
    int written = 0;
    int finished = 0;
    int bound = 0;
    // The chain stops at the first failure. Decrypted bytes are unverified until the final step
    // compares the tag set just before it, so the plaintext is returned only after that succeeds.
    const bool opened = context
        && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, sealedNonceLength, nullptr) == 1
        && EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(box)) == 1
        && (place.isEmpty()
            || EVP_DecryptUpdate(context.get(), nullptr, &bound, bytes(place), int(place.size())) == 1)
        && (length == 0 || EVP_DecryptUpdate(context.get(), bytes(plaintext), &written, ciphertext, length) == 1)
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, sealedTagLength, bytes(tag)) == 1
        && EVP_DecryptFinal_ex(context.get(), bytes(plaintext) + written, &finished) == 1;
    if (!opened)
        throw TarvelError::message(
            QStringLiteral("The encrypted data could not be authenticated: it is damaged or was sealed with another key."));
    return plaintext;
}

QByteArray storageKey(const QString &account, KeyCreation creation, const QString &missingText)
{
    const Keychain::ReadResult stored = lookupKeychainItem(account);
    switch (stored.status) {
    case Keychain::ReadStatus::Found:
        return stored.data;
    case Keychain::ReadStatus::Failed:
        throw TarvelError::message(secureStorageUnavailableText);
    case Keychain::ReadStatus::NotFound:
        break;
    }
    if (creation == KeyCreation::Never)
        throw TarvelError::message(missingText);
    QByteArray key(storageKeyLength, Qt::Uninitialized);
    if (RAND_bytes(bytes(key), storageKeyLength) != 1)
        throw TarvelError::message(secureStorageUnavailableText);
    // The new key is returned only once it is stored, so nothing gets sealed under a key that
    // would be lost.
    if (addKeychainItem(key, account))
        return key;
    // Another thread created the key in the meantime: use that one.
    const Keychain::ReadResult created = lookupKeychainItem(account);
    if (created.status == Keychain::ReadStatus::Found)
        return created.data;
    throw TarvelError::message(secureStorageUnavailableText);
}

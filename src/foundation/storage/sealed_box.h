#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The sealed box of every encrypted payload on the device: AES-256-GCM under a
// 32-byte key, a fresh random 12-byte nonce for every seal, stored as
// nonce | ciphertext | 16-byte tag. A box may be bound to its place (the
// additional authenticated data, e.g. a row's scope, kind and id): it then
// opens only with the same place, so a box moved or copied elsewhere fails to
// authenticate like a damaged one. An empty place is no binding.
inline constexpr int sealedNonceLength = 12;
inline constexpr int sealedTagLength = 16;
inline constexpr int storageKeyLength = 32;

// Seals the plaintext; none when the box cannot be produced (a key of the
// wrong length, a failure of the cipher).
std::optional<QByteArray> sealBox(const QByteArray &plaintext, const QByteArray &key,
                                  const QByteArray &place = QByteArray());
// Opens and authenticates a box. Throws TarvelError when the box is too short,
// the key has the wrong length, or authentication fails (damage, another key,
// another place).
QByteArray openBox(const QByteArray &box, const QByteArray &key, const QByteArray &place = QByteArray());

enum class KeyCreation { WhenMissing, Never };

// The storage key kept in the keychain under account. A key is created (and
// added without replacing anything) only when the keychain reports the item as
// not found: a keychain that cannot be read throws "Secure storage is
// unavailable. Unlock your device and try again." and never yields a new key,
// since a new key would make everything sealed under the old one unreadable.
// With KeyCreation::Never a missing key throws missingText.
QByteArray storageKey(const QString &account, KeyCreation creation, const QString &missingText = QString());

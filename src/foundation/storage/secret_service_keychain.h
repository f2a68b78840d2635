#pragma once

#include "keychain.h"

#include <chrono>

// The keychain of the desktop session: items of the Secret Service (through
// QtKeychain), stored under one service identifier and keyed by account.
//
// QtKeychain runs its jobs on the thread that starts them, through one executor
// for the whole process, so every instance hands its calls to one long-lived
// keychain thread and waits there for the job's end. The calls are synchronous
// and may come from any thread. Without a session bus or a running Secret
// Service every read reports Failed and every save throws
// "Secure storage is unavailable. Unlock your device and try again."; without
// a session bus they do so at once, loading none of the store's libraries.
class SecretServiceKeychain : public Keychain {
public:
    explicit SecretServiceKeychain(QString service = keychainServiceIdentifier,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(60));

    ReadResult read(const QString &account) override;
    void save(const QByteArray &data, const QString &account) override;
    bool add(const QByteArray &data, const QString &account) override;
    void remove(const QString &account) override;

    // Opens the way to the store on the keychain thread and returns at once.
    // QtKeychain loads the store's client library and the client opens its
    // session with the store at the first job (tens of milliseconds); a read
    // made after this waits only for what is left of that.
    void connectAhead();

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};

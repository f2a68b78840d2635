#include "foundation/model/tarvel_error.h"
#include "foundation/storage/secret_service_keychain.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Without a session bus the Secret Service cannot be reached: reads report a
// failure (never "not found", so no caller mistakes it for an absent key), and
// saves and adds throw the sentence the user sees. Nothing tries further: the
// store's client library is never loaded.
TEST(SecretServiceKeychainWithoutBus, FailsCleanly)
{
    QTemporaryDir runtime;
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(runtime.filePath("no-bus")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qunsetenv("DISPLAY");

    SecretServiceKeychain keychain(keychainServiceIdentifier, std::chrono::seconds(20));
    const auto result = keychain.read(QStringLiteral("offline-key:u1"));
    EXPECT_EQ(result.status, Keychain::ReadStatus::Failed);

    for (const auto &write : {std::function<void()>([&] { keychain.save("key", QStringLiteral("offline-key:u1")); }),
                              std::function<void()>([&] { keychain.add("key", QStringLiteral("offline-key:u1")); })}) {
        try {
            write();
            ADD_FAILURE() << "a write without a bus succeeded";
        } catch (const TarvelError &error) {
            EXPECT_EQ(error.errorDescription(), secureStorageUnavailableText);
        }
    }
    keychain.remove(QStringLiteral("offline-key:u1")); // silent

    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("libsecret")) << "the Secret Service's client library was loaded";
}

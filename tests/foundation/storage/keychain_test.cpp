/*
 * These tests hold the keychain stores to one contract and then check the free functions built on
 * top of them. The contract suite runs each test once per store, under names unique to the run,
 * because a real keyring outlives the process. The function tests install a fresh memory store as
 * the current keychain, so they can lock it, fill it up and look at its raw items. What they
 * protect above all is the difference between an item that is absent and a store that cannot
 * answer, since callers create new keys on the first and must not on the second.
 */
#include "foundation/model/tarvel_error.h"
#include "foundation/storage/keychain.h"
#include "foundation/storage/secret_service_keychain.h"

#include <QSet>
#include <QUuid>
#include <QtConcurrent>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The variable must be exactly "1". Unset or any other value skips the tests that need a real
// keyring.
bool secretServiceRuns()
{
    return qEnvironmentVariable("TARVEL_SECRET_SERVICE") == QLatin1String("1");
}

// The store comes from a function rather than as a ready object, so a Secret Service store is not
// even constructed where its tests are skipped.
struct KeychainKind {
    const char *name;
    bool needsSecretService;
    std::function<std::shared_ptr<Keychain>()> make;
};

// GoogleTest finds this overload by its name and uses it to print the parameter in messages.
// Without it the struct would be shown as raw bytes.
void PrintTo(const KeychainKind &kind, std::ostream *out)
{
    *out << kind.name;
}

// The same contract for every store behind the keychain functions: the memory
// store of the tests and the Secret Service one (run only inside a session with
// an unlocked keyring, as scripts/with-keyring provides).
class KeychainContract : public ::testing::TestWithParam<KeychainKind> {
protected:
    void SetUp() override
    {
        if (GetParam().needsSecretService && !secretServiceRuns())
            GTEST_SKIP() << "needs a Secret Service (run under scripts/with-keyring)";
        // GTEST_SKIP returns from SetUp before this point, so in a skipped test the keychain stays
        // null.
        keychain = GetParam().make();
        // A new UUID per test keeps these items apart from the user's own and from leftovers of an
        // interrupted run.
        prefix = QStringLiteral("test-%1:").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    }

    // Also runs after a skip, when the keychain is null; no name has been recorded then, so the
    // loop does not touch it. Names that were never written can be removed too, as removing an
    // absent item is silent.
    void TearDown() override
    {
        for (const QString &name : std::as_const(used))
            keychain->remove(name);
    }

    // Names go through here so that TearDown can delete them. The set has no lock, so call this
    // from the test's own thread and hand the finished name to workers.
    QString account(const QString &name)
    {
        used.insert(prefix + name);
        return prefix + name;
    }

    std::shared_ptr<Keychain> keychain;
    QString prefix;
    QSet<QString> used;
};

TEST_P(KeychainContract, MissingItemReadsAsNotFound)
{
    const auto result = keychain->read(account(QStringLiteral("never-written")));
    EXPECT_EQ(result.status, Keychain::ReadStatus::NotFound);
    EXPECT_TRUE(result.data.isEmpty());
}

TEST_P(KeychainContract, SaveReplacesAndReadsBackExactBytes)
{
    const QString name = account(QStringLiteral("key"));
    // The length is given because the first byte is zero, and without it the array would end there
    // and be empty.
    const QByteArray binary("\x00\x01\xff\xfe key \x80", 10);
    // Empty bytes come last on purpose: they must replace the longer value and still read as
    // Found, which keeps an empty item distinct from a missing one.
    const QByteArray cases[] = {QByteArray("first"), binary, QByteArray()};
    for (const QByteArray &bytes : cases) {
        keychain->save(bytes, name);
        const auto result = keychain->read(name);
        ASSERT_EQ(result.status, Keychain::ReadStatus::Found) << bytes.toHex().constData();
        EXPECT_EQ(result.data, bytes);
    }
}

TEST_P(KeychainContract, AddNeverReplacesAnExistingItem)
{
    const QString name = account(QStringLiteral("offline-key:u1"));
    EXPECT_TRUE(keychain->add("original", name));
    // A false result tells the caller that an item was already there. It is not an error, and the
    // caller can go on to read the existing bytes.
    EXPECT_FALSE(keychain->add("replacement", name));
    EXPECT_EQ(keychain->read(name).data, QByteArray("original"));

    keychain->remove(name);
    EXPECT_EQ(keychain->read(name).status, Keychain::ReadStatus::NotFound);
    keychain->remove(name); // absent: silent
    EXPECT_TRUE(keychain->add("again", name));
}

TEST_P(KeychainContract, AccountsDifferingByOneCharacterAreSeparate)
{
    const QString plain = account(QStringLiteral("offline-active:https://a.example"));
    const QString slash = account(QStringLiteral("offline-active:https://a.example/"));
    keychain->save("plain", plain);
    // Read before the second item exists, so a store that trimmed the slash would show up by
    // returning "plain".
    EXPECT_EQ(keychain->read(slash).status, Keychain::ReadStatus::NotFound);
    keychain->save("slash", slash);
    EXPECT_EQ(keychain->read(plain).data, QByteArray("plain"));
}

// The stores call the keychain from their own threads while the main thread
// uses it too. Every thread races to add one shared key: exactly one wins and
// all of them then read the winner's bytes.
TEST_P(KeychainContract, ConcurrentAddsFromWorkerThreadsCreateOneItem)
{
    const QString shared = account(QStringLiteral("shared"));
    QThreadPool pool;
    pool.setMaxThreadCount(6);
    QList<QFuture<std::pair<bool, QByteArray>>> futures;
    for (int i = 0; i < 6; ++i) {
        // Each worker adds its own number and then reads. If the worker with 3 wins, one add
        // returns true and all six read "3". The name is captured by value and was made before the
        // workers start.
        futures.append(QtConcurrent::run(&pool, [this, shared, i] {
            const bool added = keychain->add(QByteArray::number(i), shared);
            return std::pair{added, keychain->read(shared).data};
        }));
    }
    keychain->save("main", account(QStringLiteral("main")));
    int winners = 0;
    QSet<QByteArray> seen;
    for (auto &future : futures) {
        // result() waits for the worker, so after the loop no thread is using the keychain or the
        // fixture any more.
        const auto [added, bytes] = future.result();
        winners += added ? 1 : 0;
        seen.insert(bytes);
    }
    EXPECT_EQ(winners, 1);
    EXPECT_EQ(seen.size(), 1);
    EXPECT_EQ(keychain->read(account(QStringLiteral("main"))).data, QByteArray("main"));
}

// The last function supplies the suffix of each test name, such as "Memory". GoogleTest accepts
// only letters, digits and underscores there and requires the names to differ.
INSTANTIATE_TEST_SUITE_P(Stores, KeychainContract,
                         ::testing::Values(KeychainKind{"Memory", false, [] { return std::make_shared<MemoryKeychain>(); }},
                                           KeychainKind{"SecretService", true,
                                                        [] { return std::make_shared<SecretServiceKeychain>(); }}),
                         [](const auto &info) { return std::string(info.param.name); });

// Connecting ahead leaves a job of its own under way on the keychain thread:
// the calls made right after it still get the answers for their own items.
TEST(SecretServiceKeychainTest, CallsRightAfterConnectingAheadGetTheirOwnAnswers)
{
    if (!secretServiceRuns())
        GTEST_SKIP() << "needs a Secret Service (run under scripts/with-keyring)";
    SecretServiceKeychain keychain;
    const QString name = QStringLiteral("test-%1:ahead").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    // Each round saves a different number, so an answer left over from an earlier call or round
    // would not match. The remove at the end of a round makes the next round's NotFound true
    // again.
    for (int round = 0; round < 3; ++round) {
        keychain.connectAhead();
        EXPECT_EQ(keychain.read(name).status, Keychain::ReadStatus::NotFound);
        keychain.save(QByteArray::number(round), name);
        keychain.connectAhead();
        EXPECT_EQ(keychain.read(name).data, QByteArray::number(round));
        keychain.connectAhead();
        keychain.remove(name);
    }
    EXPECT_EQ(keychain.read(name).status, Keychain::ReadStatus::NotFound);
}

// The current keychain is global to the process. TearDown resets it so that a test outside this
// fixture does not work on a store left from here.
class KeychainFunctions : public ::testing::Test {
protected:
    void SetUp() override { setCurrentKeychain(memory); }
    void TearDown() override { setCurrentKeychain(nullptr); }
    std::shared_ptr<MemoryKeychain> memory = std::make_shared<MemoryKeychain>();
};

TEST_F(KeychainFunctions, LockedStoreReadsAsFailedAndRefusesSaves)
{
    saveKeychainItem("cookie", QStringLiteral("session:https://a.example"));
    memory->setLocked(true);
    // The short form gives nothing both for a missing item and for a locked store. Code that has
    // to tell them apart needs lookupKeychainItem, which reports Failed here.
    EXPECT_EQ(readKeychainItem(QStringLiteral("session:https://a.example")), std::nullopt);
    EXPECT_EQ(lookupKeychainItem(QStringLiteral("session:https://a.example")).status, Keychain::ReadStatus::Failed);
    try {
        saveKeychainItem("other", QStringLiteral("session:https://a.example"));
        FAIL() << "a locked store accepted a save";
    } catch (const TarvelError &error) {
        EXPECT_EQ(error.errorDescription(), secureStorageUnavailableText);
    }
    // Adding throws instead of returning false, because false would claim that the item exists.
    EXPECT_THROW(addKeychainItem("key", QStringLiteral("offline-key:u1")), TarvelError);
    deleteKeychainItem(QStringLiteral("session:https://a.example")); // silent
    memory->setLocked(false);
    EXPECT_EQ(readKeychainItem(QStringLiteral("session:https://a.example")), QByteArray("cookie"));
}

// A store that can be reached but will not take a new item: replacing an
// existing one still works, creating one fails with its own sentence, and
// nothing already stored changes.
TEST_F(KeychainFunctions, AStoreRefusingNewItemsStillReplacesExistingOnes)
{
    const QString existing = QStringLiteral("session:https://a.example");
    const QString absent = QStringLiteral("offline-key:u1");
    saveKeychainItem("old", existing);
    memory->setFull(true);

    saveKeychainItem("new", existing);
    EXPECT_EQ(readKeychainItem(existing), QByteArray("new"));
    // The existing item is noticed before the lack of room matters, so this returns false and does
    // not throw.
    EXPECT_FALSE(addKeychainItem("other", existing));

    // Saving and adding are two ways to create an item, and both have to fail with the same
    // sentence.
    const std::function<void()> creations[] = {[&] { saveKeychainItem("key", absent); },
                                               [&] { addKeychainItem("key", absent); }};
    for (const auto &create : creations) {
        try {
            create();
            FAIL() << "a full store created an item";
        } catch (const TarvelError &error) {
            EXPECT_EQ(error.errorDescription(), QStringLiteral("Could not securely save the session."));
        }
    }
    EXPECT_EQ(lookupKeychainItem(absent).status, Keychain::ReadStatus::NotFound);
    EXPECT_EQ(readKeychainItem(existing), QByteArray("new"));
}

TEST(Digest, IsLowerCaseHexOfTheExactUTF8Bytes)
{
    EXPECT_EQ(sha256Hex(QStringLiteral("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // The explicit length keeps the leading zero byte, which must come out as two digits, "00".
    EXPECT_EQ(hexString(QByteArray("\x00\xab\xff", 3)), QStringLiteral("00abff"));
    // No case folding and no Unicode normalisation.
    EXPECT_NE(sha256Hex(QStringLiteral("User")), sha256Hex(QStringLiteral("user")));
    // Both texts show the same letter, but one encodes it as the bytes C3 A9 and the other as 65
    // CC 81, so the digests differ.
    EXPECT_NE(sha256Hex(QStringLiteral("caf\u00e9")), sha256Hex(QStringLiteral("cafe\u0301")));
}

TEST_F(KeychainFunctions, OfflineUserMarkerIsPerOriginText)
{
    WorkspaceUser user{QStringLiteral("u1"), QStringLiteral("Ana"), QStringLiteral("ana@example.com"),
                       QStringLiteral("manager"), QStringLiteral("c1"), QStringLiteral("Green Co"), 0};
    const QString origin = QStringLiteral("https://a.example");
    saveOfflineUser(user, origin);
    EXPECT_EQ(loadOfflineUser(origin), user);
    // The marker is stored under a digest of the origin's exact text, so a trailing slash makes it
    // another origin.
    EXPECT_EQ(loadOfflineUser(origin + u'/'), std::nullopt);
    EXPECT_TRUE(memory->items().contains(QStringLiteral("offline-active:") + sha256Hex(origin)));

    // Saving no user removes the item altogether instead of storing an empty one.
    saveOfflineUser(std::nullopt, origin);
    EXPECT_EQ(loadOfflineUser(origin), std::nullopt);
    EXPECT_TRUE(memory->items().isEmpty());
}

TEST_F(KeychainFunctions, UndecodableOfflineUserReadsAsNoneAndStays)
{
    const QString account = QStringLiteral("offline-active:") + sha256Hex(QStringLiteral("https://a.example"));
    // Three ways to fail: text that is not JSON, an object lacking most of the user's fields, and
    // JSON that is not an object. Each reads as no user, and the stored bytes are left alone.
    const QByteArray cases[] = {"not json", R"({"id":"u1"})", "[]"};
    for (const QByteArray &bytes : cases) {
        saveKeychainItem(bytes, account);
        EXPECT_EQ(loadOfflineUser(QStringLiteral("https://a.example")), std::nullopt) << bytes.constData();
        EXPECT_EQ(readKeychainItem(account), bytes);
    }
}

} // namespace

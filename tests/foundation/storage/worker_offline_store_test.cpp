/*
 * Checks the store that keeps a worker's offline packet in a sealed file, with the file's key and
 * a marker for the active packet in the keychain. The builders command() and packet() give fixed
 * values, which the tests alter, save, load back and compare whole. Some tests seal their own text
 * and write it in place of a packet file, to reach contents that a plain save would not produce.
 * Refused loads are compared by their text through failure(). The last tests use no store and
 * exercise the JSON form and the fingerprints alone.
 */
#include "foundation/model/tarvel_error.h"
#include "foundation/storage/private_files.h"
#include "foundation/storage/sealed_box.h"
#include "foundation/storage/stored_json.h"
#include "foundation/storage/worker_offline_store.h"
#include "storage_fixture.h"
#include "support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <cmath>

namespace {

const QString origin = QStringLiteral("https://work.example");
// A fixed time from which the others are counted: a command is created 90 seconds later and a
// packet expires 12 hours later.
const QDateTime received = QDateTime::fromSecsSinceEpoch(1'750'000'000, Qt::UTC);

WorkerPendingCommand command(const QString &id, const QString &action = QStringLiteral("report_issue"))
{
    WorkerPendingCommand c;
    c.id = id;
    c.action = action;
    c.record = Record{{"project_id", "p1"}, {"name", "Leaking valve"}, {"break_minutes", 30}};
    c.createdAt = received.addSecs(90);
    return c;
}

// Worker and company are parameters because, with the origin, they make the file ID: packets that
// differ in either go to separate files.
WorkerOfflinePacket packet(const QString &worker = QStringLiteral("w1"), const QString &company = QStringLiteral("c1"))
{
    WorkerOfflinePacket p;
    p.origin = origin;
    p.worker = worker;
    p.company = company;
    p.profile = Record{{"sites", QJsonArray{Record{{"id", "p1"}}}}};
    p.receivedAt = received;
    p.expiresAt = received.addSecs(12 * 3600);
    p.writable = true;
    return p;
}

// Runs the task to its end and gives the text of the TarvelError it throws. A task that succeeds
// gives "(no failure)", so a comparison with an expected message fails instead of passing
// unnoticed; other exceptions pass through to the test.
QString failure(QCoro::Task<std::optional<WorkerOfflinePacket>> &&task)
{
    try {
        runTask(std::move(task));
    } catch (const TarvelError &error) {
        return error.errorDescription();
    }
    return QStringLiteral("(no failure)");
}

class WorkerOfflineStoreTest : public StorageTest {
protected:
    QString root() const { return path(QStringLiteral("TarvelWorkerOffline")); }
    // root() reads the temporary folder of the base class, which is constructed before this
    // member.
    WorkerOfflineStore store{root()};
};

TEST_F(WorkerOfflineStoreTest, SavedPacketsLoadBackAndTheLastSavedIsActive)
{
    // The three commands cover the optional members both set and unset: the first has a result and
    // a field fingerprint, the second a photo fingerprint, the third none of them.
    WorkerOfflinePacket full = packet();
    WorkerPendingCommand confirmed = command(QStringLiteral("k1"), QStringLiteral("save_diary"));
    confirmed.state = QStringLiteral("Confirmed");
    confirmed.result = Record{{"id", "d1"}, {"updated_at", "2025-03-05T02:00:00Z"}};
    confirmed.fieldFingerprint = fieldFingerprint(confirmed.action, confirmed.record);
    WorkerPendingCommand photo = command(QStringLiteral("k2"), QStringLiteral("upload_photo"));
    photo.photoFingerprint = jsonFingerprint(photo.record);
    full.pending = {confirmed, photo, command(QStringLiteral("k3"))};
    full.fieldDrafts = QMap<QString, Record>{{"diary:d1", Record{{"id", "d1"}, {"_photos", QJsonArray()}}}};
    // The length is given because the bytes begin with a zero, where a C string would end.
    full.fieldDownloads = QMap<QString, QByteArray>{{"map:m1", QByteArray("\x00\xff{\"type\"", 8)}};
    runTask(store.save(full));

    const QString id = WorkerOfflineStore::fileID(origin, QStringLiteral("w1"), QStringLiteral("c1"));
    // The ID is the hash of origin, worker and company joined by "|", so the file name shows none
    // of them.
    EXPECT_EQ(id, sha256Hex(QStringLiteral("https://work.example|w1|c1")));
    EXPECT_EQ(runTask(store.load(origin, id)), full);
    EXPECT_EQ(runTask(store.loadActive(origin)), full);

    // A second worker of the same origin: its own file, and now the active one.
    const WorkerOfflinePacket other = packet(QStringLiteral("w2"));
    runTask(store.save(other));
    EXPECT_EQ(runTask(store.loadActive(origin)), other);
    EXPECT_EQ(runTask(store.load(origin, id)), full);
    QStringList names = QDir(root()).entryList(QDir::Files);
    names.sort();
    QStringList expected{id + ".worker", other.fileID() + ".worker"};
    expected.sort();
    EXPECT_EQ(names, expected);

    // Sealed, private, each under its own key, the marker naming the last save.
    QFile file(root() + "/" + id + ".worker");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The third command's record holds this name, so it would be found here if the packet were
    // written unsealed.
    EXPECT_FALSE(file.readAll().contains("Leaking valve"));
    EXPECT_EQ(permissions(file.fileName()), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(permissions(root()), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const auto items = keychain->items();
    // The marker is stored by the hash of the origin, so a later save for the same origin replaces
    // it, while the keys are stored by file ID and stay side by side.
    EXPECT_EQ(items.value("worker-offline-active:" + sha256Hex(origin)), other.fileID().toUtf8());
    EXPECT_EQ(items.value("worker-offline-key:" + id).size(), storageKeyLength);
    EXPECT_NE(items.value("worker-offline-key:" + id), items.value("worker-offline-key:" + other.fileID()));
    EXPECT_EQ(runTask(store.key(id, false)), items.value("worker-offline-key:" + id));
}

// Downloads are written into the packet text and read from it directly: a
// saved packet and the texts any plain JSON writer makes of it (members in
// another order, spaces, escaped keys) load back equal, and a download that
// is not Base64 fails as before.
TEST_F(WorkerOfflineStoreTest, DownloadsReadTheSameFromEveryFormOfThePacketText)
{
    WorkerOfflinePacket full = packet();
    full.pending = {command(QStringLiteral("k1"))};
    // The first name needs escaping in JSON and has a letter outside ASCII, the second is the same
    // as the member that holds the downloads, and the third has no bytes at all. The 3000 bytes
    // become 4000 Base64 characters without padding.
    full.fieldDownloads = QMap<QString, QByteArray>{
        {"doc \"quoted\" \\ é", QByteArray("\x00\xff\"}", 4)},
        {"fieldDownloads", QByteArray(3000, 'x')},
        {"empty", QByteArray()},
    };
    runTask(store.save(full));
    EXPECT_EQ(runTask(store.load(origin, full.fileID())), full);
    // An empty map is still a map that is set, which is not the same as having none; it must load
    // back equal too. The file ID is unchanged, so this save replaces the packet above.
    WorkerOfflinePacket none = full;
    none.fieldDownloads = QMap<QString, QByteArray>();
    runTask(store.save(none));
    EXPECT_EQ(runTask(store.load(origin, full.fileID())), none);

    const QByteArray key = runTask(store.key(full.fileID(), false));
    // Replaces the packet file with the given text, sealed under the key the store made for it, so
    // that a load gets past authentication and the text itself is what is tested.
    const auto storeText = [&](const QByteArray &text) {
        writePrivateFile(store.filePath(full.fileID()), *sealBox(text, key));
    };
    const QByteArray compact = stored::write(full.toJSON());
    const QByteArray indented = QJsonDocument(full.toJSON()).toJson(QJsonDocument::Indented);
    QByteArray escapedKey = compact;
    escapedKey.replace("\"fieldDownloads\":{", "\"field\\u0044ownloads\":{");
    for (const QByteArray &text : {compact, indented, escapedKey}) {
        storeText(text);
        EXPECT_EQ(runTask(store.load(origin, full.fileID())), full) << text.left(200).toStdString();
    }

    // "*" is not in the Base64 alphabet. The expected error names the member fieldDownloads, not
    // the single download that is damaged.
    QByteArray damaged = compact;
    damaged.replace(QByteArray(3000, 'x').toBase64(), "not*base64");
    storeText(damaged);
    EXPECT_EQ(failure(store.load(origin, full.fileID())), stored::wrongValue("fieldDownloads").errorDescription());
}

TEST_F(WorkerOfflineStoreTest, NothingStoredLoadsAsNone)
{
    EXPECT_EQ(runTask(store.loadActive(origin)), std::nullopt);
    EXPECT_EQ(runTask(store.load(origin, packet().fileID())), std::nullopt);
    // A marker that is empty, not UTF-8, or names no file of the store.
    for (const QByteArray &marker : {QByteArray(), QByteArray("\xff\xfe"), QByteArray("../../elsewhere"),
                                     packet().fileID().toUtf8()}) {
        keychain->save(marker, WorkerOfflineStore::activeAccount(origin));
        EXPECT_EQ(runTask(store.loadActive(origin)), std::nullopt) << marker.toStdString();
    }
    // Loading, whatever the marker holds, does not make the store's folder.
    EXPECT_FALSE(QFileInfo::exists(root()));
}

TEST_F(WorkerOfflineStoreTest, PacketsOfAnotherAccountOrWithoutTheirKeyAreRefused)
{
    const WorkerOfflinePacket saved = packet();
    runTask(store.save(saved));
    const QString id = saved.fileID();
    const QString file = root() + "/" + id + ".worker";

    // Another origin, even only by a trailing "/".
    EXPECT_EQ(failure(store.load(origin + "/", id)), "Offline work belongs to a different account.");

    // The file under the name of another account: no key there, or a key that does not open it.
    const QString elsewhere = WorkerOfflineStore::fileID(origin, QStringLiteral("w9"), QStringLiteral("c1"));
    ASSERT_TRUE(QFile::copy(file, root() + "/" + elsewhere + ".worker"));
    EXPECT_EQ(failure(store.load(origin, elsewhere)), "Offline access is unavailable on this device.");
    // The refused load must leave no key behind, since a new key could not open a file that is
    // already sealed.
    EXPECT_FALSE(keychain->items().contains("worker-offline-key:" + elsewhere));
    // Makes the missing key, so the next load gets past the key lookup and fails at authentication
    // instead: the copied file was sealed under the key of w1.
    runTask(store.key(elsewhere, true));
    EXPECT_EQ(failure(store.load(origin, elsewhere)),
              "The encrypted data could not be authenticated: it is damaged or was sealed with another key.");

    // A packet sealed under its file's own key but naming another account.
    WorkerOfflinePacket stranger = packet(QStringLiteral("w9"));
    // With the worker set back to w1, the packet's own ID is that of w1 while its file is named
    // for w9. The box opens, and the refusal comes from comparing the packet with the name it was
    // loaded by.
    stranger.worker = QStringLiteral("w1");
    const QByteArray key = runTask(store.key(elsewhere, false));
    writePrivateFile(root() + "/" + elsewhere + ".worker", *sealBox(stored::write(stranger.toJSON()), key));
    EXPECT_EQ(failure(store.load(origin, elsewhere)), "Offline work belongs to a different account.");

    // The key of an existing file removed: refused, and no new key is made.
    keychain->remove("worker-offline-key:" + id);
    // The marker still names this file, as it was the only one saved through the store, so
    // loadActive reaches it and finds no key.
    EXPECT_EQ(failure(store.loadActive(origin)), "Offline access is unavailable on this device.");
    EXPECT_FALSE(keychain->items().contains("worker-offline-key:" + id));
}

TEST_F(WorkerOfflineStoreTest, ALockedKeychainNeverReplacesAKey)
{
    const WorkerOfflinePacket first = packet();
    runTask(store.save(first));
    const QByteArray key = keychain->items().value("worker-offline-key:" + first.fileID());

    // Differs from the first only in writable and so has the same file ID. If the failed save had
    // replaced the file, the last load would give this packet instead of the first.
    WorkerOfflinePacket second = first;
    second.writable = false;
    keychain->setLocked(true);
    try {
        runTask(store.save(second));
        ADD_FAILURE() << "saved with a locked keychain";
    } catch (const TarvelError &error) {
        EXPECT_EQ(error.errorDescription(), secureStorageUnavailableText);
    }
    keychain->setLocked(false);
    EXPECT_EQ(keychain->items().value("worker-offline-key:" + first.fileID()), key);
    EXPECT_EQ(runTask(store.loadActive(origin)), first);
}

TEST(WorkerOfflinePacketJSON, OptionalMembersMayBeMissingOrNullRequiredOnesMayNot)
{
    Record commandJSON = command(QStringLiteral("k1")).toJSON();
    Record packetJSON = packet().toJSON();
    packetJSON.insert("pending", QJsonArray{commandJSON});
    // Optional members that are unset are left out of the JSON, not written as null.
    EXPECT_FALSE(packetJSON.contains("fieldDrafts"));
    EXPECT_FALSE(commandJSON.contains("result"));

    const WorkerOfflinePacket decoded = WorkerOfflinePacket::fromJSON(packetJSON);
    EXPECT_FALSE(decoded.fieldDrafts.has_value());
    EXPECT_FALSE(decoded.fieldDownloads.has_value());
    ASSERT_EQ(decoded.pending.size(), 1);
    EXPECT_FALSE(decoded.pending[0].result || decoded.pending[0].fieldFingerprint || decoded.pending[0].photoFingerprint);
    EXPECT_EQ(decoded.pending[0].state, "Waiting to sync");
    EXPECT_EQ(decoded.pending[0].error, "");

    // Null must read the same as missing, so this packet is compared with the one decoded above.
    Record nulls = packetJSON;
    nulls.insert("fieldDrafts", QJsonValue::Null);
    nulls.insert("fieldDownloads", QJsonValue::Null);
    Record nullCommand = commandJSON;
    for (const char *key : {"result", "fieldFingerprint", "photoFingerprint"})
        nullCommand.insert(key, QJsonValue::Null);
    nulls.insert("pending", QJsonArray{nullCommand});
    EXPECT_EQ(WorkerOfflinePacket::fromJSON(nulls), decoded);

    // Only a TarvelError counts as a refusal; any other exception leaves the lambda and fails the
    // test.
    const auto refused = [](const Record &json) {
        try {
            WorkerOfflinePacket::fromJSON(json);
        } catch (const TarvelError &) {
            return true;
        }
        return false;
    };
    // One member is removed at a time, and the command is put into a packet that decoded well
    // above, so a refusal can come only from the missing member.
    for (const char *key : {"state", "error", "createdAt", "record"}) {
        Record broken = commandJSON;
        broken.remove(key);
        Record whole = packetJSON;
        whole.insert("pending", QJsonArray{broken});
        EXPECT_TRUE(refused(whole)) << key;
    }
    for (const char *key : {"origin", "profile", "expiresAt", "writable", "pending"}) {
        Record broken = packetJSON;
        broken.remove(key);
        EXPECT_TRUE(refused(broken)) << key;
    }
    Record badDownload = packetJSON;
    badDownload.insert("fieldDownloads", Record{{"doc", "not base64!"}});
    EXPECT_TRUE(refused(badDownload));
}

TEST(WorkerFingerprints, FieldFingerprintHashesTheListedMembersOnly)
{
    const Record diary{{"project_id", "p1"}, {"date", "2025-03-05"}};
    // A listed member that is missing is hashed as null: a diary with two members has the same
    // fingerprint as one with all the others set to null.
    Record full = diary;
    for (const char *key : {"supervisor", "weather", "conditions", "delays", "safety", "materials", "equipment",
                            "problems", "tomorrow", "attendance", "activities", "_photos"})
        full.insert(key, QJsonValue::Null);
    EXPECT_EQ(fieldFingerprint("save_diary", diary), jsonFingerprint(full));
    EXPECT_EQ(fieldFingerprint("save_diary", full), fieldFingerprint("save_diary", diary));

    Record swms{{"project_id", "p1"}, {"title", "Mulching"}, {"status", "Draft"}};
    // Leaves out status, which is not a listed member: changing it does not change the
    // fingerprint. The listed members that swms lacks are again filled with null.
    Record swmsFull{{"project_id", "p1"}, {"title", "Mulching"}};
    for (const char *key : {"date", "template_ref", "work", "steps", "confirmed"})
        swmsFull.insert(key, QJsonValue::Null);
    EXPECT_EQ(fieldFingerprint("save_swms", swms), jsonFingerprint(swmsFull));
    // Both actions use the same list of members, while the next check shows that the action name
    // is matched by case.
    EXPECT_EQ(fieldFingerprint("acknowledge", swms), fieldFingerprint("save_swms", swms));
    EXPECT_NE(fieldFingerprint("Save_diary", diary), fieldFingerprint("save_diary", diary));

    // JSON has no form for NaN or infinity, so they are refused, not hashed. The second check puts
    // the value in weather, a listed member, because one outside the list would not be hashed.
    for (const double bad : {std::nan(""), double(INFINITY)}) {
        EXPECT_THROW(jsonFingerprint(Record{{"x", bad}}), TarvelError);
        EXPECT_THROW(fieldFingerprint("save_diary", Record{{"weather", bad}}), TarvelError);
    }
}

} // namespace

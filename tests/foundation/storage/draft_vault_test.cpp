/*
 * These tests drive DraftVault through whole save, load, delete and move cycles and check both
 * what comes back and what lies on disk and in the keychain. A form's draft goes in as a
 * DraftEnvelope, is written as JSON, sealed with a key kept per user in the keychain, and stored
 * in one file named after user, company, module and record. Loading takes the same path backwards
 * and then compares the envelope with the reader, because the file name alone does not settle who
 * may have it. The vault and the tests share one keychain, so a test can lock it, drop a key or
 * plant one between two calls.
 */
#include "foundation/model/tarvel_error.h"
#include "foundation/storage/draft_vault.h"
#include "foundation/storage/private_files.h"
#include "foundation/storage/sealed_box.h"
#include "foundation/storage/stored_json.h"
#include "storage_fixture.h"
#include "support/test_support.h"
#include "sync_log.h"

#include <QDir>
#include <QFileInfo>
#include <functional>

namespace {

// The extra 250 ms give the drafts a time that whole seconds could not hold.
const QDateTime written = QDateTime::fromMSecsSinceEpoch(1'750'000'000'250, Qt::UTC);

// Only id, company and role vary, since these are what the tests use to tell one reader from
// another.
WorkspaceUser member(const QString &id = QStringLiteral("u1"), const QString &company = QStringLiteral("c1"),
                     const QString &role = QStringLiteral("manager"))
{
    return WorkspaceUser{id, QStringLiteral("Ana"), QStringLiteral("ana@example.com"), role, company,
                         QStringLiteral("Green Co"), 0};
}

// Identity is copied from the user and the rest is fixed, so two calls with the same arguments
// build equal drafts. Tests rely on this when they compare load() with a fresh envelope() instead
// of keeping the saved one.
DraftEnvelope envelope(const WorkspaceUser &user = member(), const QString &module = QStringLiteral("diaries"),
                       const QString &record = QStringLiteral("r1"))
{
    DraftEnvelope e;
    e.user = user.id;
    e.company = user.company_id;
    e.role = user.role;
    e.module = module;
    e.record = record;
    // The values mix a text, a fraction and a nested object, so a round trip covers more than flat
    // strings. The items list and the ticket stay unset here, and tests that need them fill them
    // in.
    e.values = Record{{"weather", "Fine"}, {"hours", 7.5}, {"site", Record{{"id", "p1"}}}};
    e.attendance = {Record{{"employee_id", "e1"}, {"present", true}}};
    e.activities = {Record{{"activity", "Mowing"}}, Record{{"activity", "Edging"}}};
    e.modified = written;
    return e;
}

// The vault is built by a member initialiser, which runs after the StorageTest base is
// constructed, so root() can already ask path() for the test's folder. Building it creates nothing
// on disk: the folder appears with the first save.
class DraftVaultTest : public StorageTest {
protected:
    QString root() const { return path(QStringLiteral("TarvelDrafts")); }
    // The role is not passed on, so drafts of one user and company written under two roles land in
    // the same file.
    QString file(const WorkspaceUser &user = member(), const QString &module = QStringLiteral("diaries"),
                 const QString &record = QStringLiteral("r1")) const
    {
        return vault->fileURL(user.id, user.company_id, module, record);
    }
    // An error thrown inside the vault's task comes out of this call, so tests can wrap load() in
    // EXPECT_THROW. An empty result means that there is no draft for this reader.
    std::optional<DraftEnvelope> load(const WorkspaceUser &user = member(),
                                      const QString &module = QStringLiteral("diaries"),
                                      const QString &record = QStringLiteral("r1"))
    {
        return runTask(vault->load(user, module, record));
    }
    // The JSON a draft file holds, opened with the user's key as stored.
    Record plaintext(const QString &path, const QString &userID = QStringLiteral("u1")) const
    {
        return json::parseObject(openBox(readWholeFile(path), keychain->items().value("draft-key:" + userID)));
    }
    // Gives an empty list when the folder does not exist. A temporary file is named after its
    // draft plus a dot and a suffix, so it is not hidden and would be counted here as well.
    QStringList drafts() const { return QDir(root()).entryList(QDir::Files); }

    std::shared_ptr<DraftVault> vault = std::make_shared<DraftVault>(root());
};

TEST_F(DraftVaultTest, SavedDraftLoadsBackFromAPrivateSealedFile)
{
    DraftEnvelope first = envelope();
    // With a ticket that has issued a key, the comparison after loading also covers the ticket's
    // own fields.
    first.ticket = MutationTicket();
    first.ticket->issueKey(Record{{"weather", "Fine"}});
    runTask(vault->save(first));

    EXPECT_EQ(QFileInfo(file()).fileName(), sha256Hex("u1/c1/diaries/r1") + ".draft");
    EXPECT_EQ(load(), first);
    EXPECT_EQ(permissions(root()), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(permissions(file()), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = readWholeFile(file());
    EXPECT_FALSE(bytes.contains("Fine"));
    // Sealing adds exactly 28 bytes to the JSON. The damaged-file test uses the same figure when
    // it cuts a file to 27 bytes.
    EXPECT_EQ(bytes.size(), stored::write(first.toJSON()).size() + 28);
    EXPECT_EQ(keychain->items().value("draft-key:u1").size(), 32);

    // The same form saved again: one file holding the later draft, sealed anew.
    runTask(vault->save(first));
    // Sealing the same draft twice gives different bytes. Other tests build on this: if a file's
    // bytes are unchanged, it was not written again.
    EXPECT_NE(readWholeFile(file()), bytes);
    DraftEnvelope second = envelope();
    second.values.insert("weather", "Rain");
    second.items = {Record{{"item", "Gate latch"}, {"ok", false}}};
    // The second draft has no ticket while the stored one has. A save replaces the whole envelope
    // rather than merging into it, so the old ticket must vanish, and an absent ticket leaves no
    // key in the JSON.
    runTask(vault->save(second));
    EXPECT_EQ(drafts(), QStringList{QFileInfo(file()).fileName()});
    const auto loaded = load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, second);
    EXPECT_FALSE(loaded->ticket);
    EXPECT_FALSE(plaintext(file()).contains("ticket"));
}

// The drafts folder, made by the first save, is synced into its parent once;
// each draft file is synced once, and the folder once for its rename.
TEST_F(DraftVaultTest, TheNewFolderAndEachDraftAreSyncedOnce)
{
    // The log's paths are compared as text, so the expected ones start from the folder's canonical
    // path, with symbolic links resolved.
    const QString parent = QFileInfo(folder.path()).canonicalFilePath();
    const QString drafts = parent + "/TarvelDrafts";
    SyncLog log;
    // In the first round the save has to make the drafts folder, so the parent is synced and then
    // the folder itself. In the second round the folder exists and only its own sync is left.
    for (const QStringList &folders : {QStringList{parent, drafts}, QStringList{drafts}}) {
        runTask(vault->save(envelope()));
        QStringList synced = log.take();
        // The closing dot matches the temporary name the draft has while it is being written. The
        // sync has to come before the rename, or a crash could leave the final name on incomplete
        // content.
        const QString draft = drafts + u'/' + QFileInfo(file()).fileName() + u'.';
        // removeIf returns how many entries it dropped, so one call checks the draft's single sync
        // and leaves just the folder syncs, in order, for the next comparison.
        EXPECT_EQ(synced.removeIf([&](const QString &path) { return path.startsWith(draft); }), 1)
            << "the draft, before it takes its name";
        EXPECT_EQ(synced, folders);
    }
}

// A draft is offered only to the member, company and role that wrote it, and
// only for its own form; any other reader gets none and the draft stays.
TEST_F(DraftVaultTest, DraftsOfAnotherUserCompanyRoleOrFormAreNotReturned)
{
    // The same user and form in two companies give two files, as the company is part of the hashed
    // name.
    runTask(vault->save(envelope()));
    runTask(vault->save(envelope(member("u1", "c2"))));
    EXPECT_EQ(drafts().size(), 2);
    const auto otherCompany = load(member("u1", "c2"));
    ASSERT_TRUE(otherCompany);
    EXPECT_EQ(otherCompany->company, QStringLiteral("c2"));

    struct Case {
        const char *name;
        WorkspaceUser reader;
        QString module;
        QString record;
    };
    // All but one of these readers map to a file name that was not saved. The changed role maps to
    // the stored draft's own file, so there the refusal must come from the role inside the
    // envelope.
    const Case others[] = {
        {"other user", member("u2"), "diaries", "r1"},
        {"same user, third company", member("u1", "c3"), "diaries", "r1"},
        {"role changed", member("u1", "c1", "viewer"), "diaries", "r1"},
        {"other module", member(), "inspections", "r1"},
        {"other record", member(), "diaries", "r2"},
    };
    for (const Case &c : others)
        EXPECT_FALSE(load(c.reader, c.module, c.record)) << c.name;
    EXPECT_EQ(load(), envelope()); // back under the role it was written with

    // "/" inside the texts makes two forms share one file name; the draft of
    // one is never handed to the other.
    runTask(vault->save(envelope(member(), "map_areas/a", "b")));
    // Both forms hash the text "u1/c1/map_areas/a/b". The shared name is asserted first because
    // the refusal below would otherwise pass merely for want of a file.
    ASSERT_EQ(file(member(), "map_areas/a", "b"), file(member(), "map_areas", "a/b"));
    EXPECT_FALSE(load(member(), "map_areas", "a/b"));
    EXPECT_TRUE(load(member(), "map_areas/a", "b"));
}

TEST_F(DraftVaultTest, NoDraftLoadsAsNoneAndDeletingOneThatIsMissingIsSilent)
{
    EXPECT_FALSE(load());
    runTask(vault->deleteDraft(member(), "diaries", "r1"));
    // Neither loading nor deleting may leave traces: the folder and the user's key come into being
    // with a save, not with a question about a draft.
    EXPECT_FALSE(QFileInfo::exists(root()));
    EXPECT_TRUE(keychain->items().isEmpty());

    runTask(vault->save(envelope()));
    runTask(vault->save(envelope(member(), "diaries", "r2")));
    runTask(vault->deleteDraft(member(), "diaries", "r1"));
    EXPECT_FALSE(load());
    EXPECT_TRUE(load(member(), "diaries", "r2"));
    // The second delete meets a folder that exists without the file, while the one at the start of
    // the test met no folder at all.
    runTask(vault->deleteDraft(member(), "diaries", "r1"));
}

// A draft whose form stood on the version a confirmed change replaced moves
// onto the version that change made; any other draft stays byte for byte.
TEST_F(DraftVaultTest, OnlyADraftOnTheReplacedVersionMovesOntoTheNewOne)
{
    runTask(vault->moveVersion(member(), "diaries", "r1", JSONValue("v1"), JSONValue("v2")));
    EXPECT_FALSE(QFileInfo::exists(root())) << "no draft: nothing is written";
    EXPECT_TRUE(keychain->items().isEmpty());

    struct Case {
        const char *name;
        JSONValue stored; // the draft's "_expected_updated_at"; undefined: none
        WorkspaceUser writer;
        JSONValue replaced; // the version the confirmed change replaced
        bool moves;
    };
    const WorkspaceUser viewer = member("u1", "c1", "viewer");
    // Only an exact match between the draft's version and the replaced one moves a draft, for
    // texts and numbers alike. The viewer's draft sits in the very file that member() addresses
    // and names the right version, yet it stays because its role differs.
    const Case cases[] = {
        {"on the replaced version", JSONValue("v1"), member(), JSONValue("v1"), true},
        {"on the replaced version, a number", JSONValue(1740787200000.0), member(), JSONValue(1740787200000.0), true},
        {"on another version", JSONValue("v0"), member(), JSONValue("v1"), false},
        {"already on the new version", JSONValue("v2"), member(), JSONValue("v1"), false},
        {"naming no version", {}, member(), JSONValue("v1"), false},
        {"written under another role", JSONValue("v1"), viewer, JSONValue("v1"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DraftEnvelope draft = envelope(c.writer);
        if (!c.stored.isUndefined())
            draft.values.insert("_expected_updated_at", c.stored);
        // The ticket is there so that the comparison after a move also shows that it was carried
        // over.
        draft.ticket = MutationTicket();
        // Removes what the previous case left, so each case starts from its own draft alone.
        runTask(vault->deleteDraft(member(), "diaries", "r1"));
        runTask(vault->save(draft));
        const QByteArray before = readWholeFile(file());
        runTask(vault->moveVersion(member(), "diaries", "r1", c.replaced, JSONValue("v2")));
        if (!c.moves) {
            // Equal bytes mean more than equal content: a draft opened and sealed again would
            // differ even with the same values.
            EXPECT_EQ(readWholeFile(file()), before);
            continue;
        }
        DraftEnvelope expected = draft;
        expected.values.insert("_expected_updated_at", "v2");
        EXPECT_EQ(load(), expected) << "only the version changed";
    }
}

// A file that is there but cannot be trusted fails the load: it is never taken
// for a missing draft, and it stays on the device.
TEST_F(DraftVaultTest, DamagedOrForeignFilesFailToLoad)
{
    // Each replace function gets the bytes of a good file and the user's real key, and returns the
    // content to put in the file's place.
    struct Case {
        const char *name;
        std::function<QByteArray(const QByteArray &stored, const QByteArray &key)> replace;
    };
    // Seals arbitrary bytes correctly, so that with the right key the box opens and the failure
    // has to come from reading its content.
    const auto sealedJSON = [](const QByteArray &json, const QByteArray &key) { return *sealBox(json, key); };
    const Case cases[] = {
        {"one bit flipped",
         [](const QByteArray &stored, const QByteArray &) {
             QByteArray bytes = stored;
             // Flips the lowest bit of one byte and keeps the length, so the size gives no hint of
             // the damage.
             bytes[20] = char(bytes[20] ^ 0x01);
             return bytes;
         }},
        {"shorter than a sealed box", [](const QByteArray &stored, const QByteArray &) { return stored.left(27); }},
        {"empty", [](const QByteArray &, const QByteArray &) { return QByteArray(); }},
        {"sealed under another key",
         [&](const QByteArray &, const QByteArray &) {
             // The key has the usual 32 bytes and the content is a valid envelope; only the key
             // itself is wrong.
             return sealedJSON(stored::write(envelope().toJSON()), QByteArray(32, 'x'));
         }},
        {"not JSON", [&](const QByteArray &, const QByteArray &key) { return sealedJSON("draft", key); }},
        {"not an envelope",
         [&](const QByteArray &, const QByteArray &key) {
             Record object = envelope().toJSON();
             // The sample draft has no items, yet its JSON carries the key. A missing list is an
             // error and does not read as an empty one.
             object.remove("items");
             return sealedJSON(stored::write(object), key);
         }},
        {"a ticket without a key",
         [&](const QByteArray &, const QByteArray &key) {
             Record object = envelope().toJSON();
             object.insert("ticket", Record{{"last", "e30="}});
             return sealedJSON(stored::write(object), key);
         }},
    };
    // This save creates the folder and the user's key, both of which the cases below need.
    runTask(vault->save(envelope()));
    const QByteArray original = readWholeFile(file());
    const QByteArray key = keychain->items().value("draft-key:u1");
    for (const Case &c : cases) {
        const QByteArray replaced = c.replace(original, key);
        writePrivateFile(file(), replaced);
        EXPECT_THROW(load(), TarvelError) << c.name;
        // The failed load must not delete or repair the file, so the bytes put there are still the
        // ones found.
        EXPECT_EQ(readWholeFile(file()), replaced) << c.name;
    }

    // A null ticket reads as none.
    Record object = envelope().toJSON();
    object.insert("ticket", QJsonValue::Null);
    writePrivateFile(file(), sealedJSON(stored::write(object), key));
    EXPECT_EQ(load(), envelope());
}

// Once the draft key is gone (account deletion), the next load makes a new key
// and the older drafts stay unreadable; new drafts work again.
TEST_F(DraftVaultTest, DraftsOfALostKeyStayUnreadable)
{
    runTask(vault->save(envelope()));
    const QByteArray original = keychain->items().value("draft-key:u1");
    keychain->remove("draft-key:u1");
    // This load does two things: it finds no key and stores a new one, and then fails because the
    // old file does not open with it.
    EXPECT_THROW(load(), TarvelError);
    const QByteArray replacement = keychain->items().value("draft-key:u1");
    EXPECT_EQ(replacement.size(), 32);
    EXPECT_NE(replacement, original);

    runTask(vault->save(envelope(member(), "diaries", "r2")));
    EXPECT_TRUE(load(member(), "diaries", "r2"));
    // The replacement is kept from then on. Another new key here would make the r2 draft just
    // saved unreadable too.
    EXPECT_EQ(keychain->items().value("draft-key:u1"), replacement);
}

// Every failed save leaves the draft already stored as it was, and a keychain
// that cannot be read never leads to a new key.
TEST_F(DraftVaultTest, AFailedSaveKeepsTheStoredDraft)
{
    runTask(vault->save(envelope()));
    const QByteArray before = readWholeFile(file());
    DraftEnvelope later = envelope();
    // At 512 KiB of notes this draft is eight times the 64 KiB limit set further down, so its
    // write cannot complete.
    later.values.insert("notes", QString(512 * 1024, u'x'));

    keychain->setLocked(true);
    try {
        runTask(vault->save(later));
        ADD_FAILURE() << "a save went through a locked keychain";
    } catch (const TarvelError &error) {
        EXPECT_EQ(error.errorDescription(), secureStorageUnavailableText);
    }
    EXPECT_THROW(load(), TarvelError);
    keychain->setLocked(false);
    // While locked, the keychain could not say whether the key exists. Taking that for a missing
    // key would have stored a new one and cut off the draft already sealed.
    EXPECT_EQ(keychain->items().keys(), QStringList{"draft-key:u1"});

    {
        // The limit lasts for this block, so the reads and saves after it work normally again.
        FileSizeLimit limit(64 * 1024); // a full disk
        EXPECT_THROW(runTask(vault->save(later)), TarvelError);
    }
    EXPECT_EQ(readWholeFile(file()), before);
    EXPECT_EQ(drafts().size(), 1); // no temporary file left behind

    // A 16-byte key is planted before u2's first save, where the vault's own keys have 32 bytes.
    // The save must fail with its own sentence and, as the count below shows, without leaving a
    // file.
    keychain->save(QByteArray(16, 'k'), "draft-key:u2");
    try {
        runTask(vault->save(envelope(member("u2"))));
        ADD_FAILURE() << "a draft was sealed with a broken key";
    } catch (const TarvelError &error) {
        EXPECT_EQ(error.errorDescription(), QStringLiteral("Could not encrypt this draft."));
    }
    EXPECT_EQ(drafts().size(), 1);
    EXPECT_EQ(load(), envelope());
}

TEST_F(DraftVaultTest, AFolderThatCannotBeMadeFailsTheSave)
{
    writePrivateFile(path("occupied"), "a file, not a folder");
    DraftVault blocked(path("occupied") + "/TarvelDrafts");
    EXPECT_THROW(runTask(blocked.save(envelope())), TarvelError);
    // The empty keychain shows the order inside a save: the folder is made before a key is
    // created, so a save that fails on the folder leaves no unused key.
    EXPECT_TRUE(keychain->items().isEmpty());
}

TEST_F(DraftVaultTest, SharedInstanceIsReplaceable)
{
    DraftVault::setShared(vault);
    EXPECT_EQ(DraftVault::shared(), vault);
    // Clearing the shared vault does not leave it null: the next call to shared() supplies a
    // default one with its own root. The last line of the test clears it again, so no later test
    // inherits that instance.
    DraftVault::setShared(nullptr);
    EXPECT_NE(DraftVault::shared(), vault);
    EXPECT_TRUE(DraftVault::shared()->root().endsWith("/TarvelDrafts"));
    DraftVault::setShared(nullptr);
}

} // namespace

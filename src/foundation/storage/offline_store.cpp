#include "offline_store.h"

#include "foundation/model/tarvel_error.h"
#include "keychain.h"
#include "private_files.h"
#include "sealed_box.h"
#include "stored_json.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Commits go to a write-ahead log that SQLite syncs once before a commit
// returns (synchronous=FULL): a stored row survives the process being killed
// and a power cut, and a commit costs one disk sync instead of the several of a
// rollback journal (the journal, the database, the folder after the journal's
// removal). The log is copied into the database, with syncs of both, when it
// has grown by about a thousand pages and when the store's connection closes.
// A database stored with a rollback journal takes the log at its first open.
const char schemaText[] = "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; CREATE TABLE IF NOT EXISTS "
                          "protected_records (scope TEXT NOT NULL, kind TEXT NOT NULL, id TEXT NOT NULL, payload "
                          "BLOB NOT NULL, PRIMARY KEY(scope,kind,id)); PRAGMA user_version=1;";
// The settings of a connection (neither writes to the file once the database
// uses the log); the schema above runs only on a database that is new or of
// another version, since setting user_version is a write transaction with its
// own disk sync.
const char settingsText[] = "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;";
const int schemaVersion = 1;
const char upsertText[] = "INSERT INTO protected_records(scope,kind,id,payload) VALUES(?,?,?,?) ON "
                          "CONFLICT(scope,kind,id) DO UPDATE SET payload=excluded.payload";
const char deleteText[] = "DELETE FROM protected_records WHERE scope=? AND kind=? AND id=?";
// The id comes back beside the payload so that a row that cannot be opened can
// still be reported and removed by its id.
const char selectText[] = "SELECT id,payload FROM protected_records WHERE scope=? AND kind=? ORDER BY id";
const char findText[] = "SELECT payload FROM protected_records WHERE scope=? AND kind=? AND id=?";

const QString siteKind = QStringLiteral("site");
const QString commandKind = QStringLiteral("command");

SharedInstance<OfflineStore> sharedStore;

TarvelError storageError(sqlite3 *db)
{
    return TarvelError::message(
        QStringLiteral("Work could not be saved on this device. Check available storage and retry. (%1)")
            .arg(sqlite3_errcode(db) & 0xff));
}

// Whether the path is of the file type and has exactly the permissions of mode.
bool hasMode(const QString &path, mode_t mode)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0
        && (status.st_mode & (S_IFMT | 07777)) == mode;
}

// Rows are bound to their scope, kind and id, and asset files to their file
// name (the additional data of their sealed box), so a box moved or copied to
// another place does not open. Boxes sealed before this binding carry none:
// the first open of an older database records the digest of every such box at
// its place, in one transaction, and an unbound box opens only at the place and
// with the bytes recorded then. Everything sealed since is bound.
//
// Each recorded entry carries an HMAC-SHA-256 of its place and digest under the
// store's own key (in the keychain, like the users' keys), so an entry written
// or changed by anything but the store names no place: a forged or moved entry
// is refused, and the box stays unreadable where it lies. The entries an
// earlier version recorded without a MAC are taken once, as they are found, and
// protected (the same trust the first recording gave the rows it found).
//
// That recording runs once for a store: the store's key, made by the first
// recording on every store (a new one too, which finds nothing to record),
// tells that it ran. A table of entries missing once the key exists was
// removed by something else, and nothing is recorded again from what the
// database then holds (an earlier table of entries, or its rows as they are):
// the unbound boxes stay unreadable.
const char placesExistsText[] = "SELECT 1 FROM sqlite_master WHERE type='table' AND name='unbound_places'";
const char placesTableText[]
    = "CREATE TABLE unbound_places (place BLOB PRIMARY KEY, digest BLOB NOT NULL, mac BLOB NOT NULL)";
const char placesInsertText[] = "INSERT OR REPLACE INTO unbound_places(place,digest,mac) VALUES(?,?,?)";
const char placesSelectText[] = "SELECT digest,mac FROM unbound_places WHERE place=?";
const char placesEntriesText[] = "SELECT place,digest,mac FROM unbound_places";
const char earlierExistsText[] = "SELECT 1 FROM sqlite_master WHERE type='table' AND name='unbound_boxes'";
const char earlierEntriesText[] = "SELECT place,digest FROM unbound_boxes";
const char earlierDropText[] = "DROP TABLE unbound_boxes";
const char existingRowsText[] = "SELECT scope,kind,id,payload FROM protected_records";
const QString placesKeyAccount = QStringLiteral("offline-places-key");

QByteArray rowPlace(const QString &digest, const QString &kind, const QString &id)
{
    return (digest + u'|' + kind + u'|' + id).toUtf8();
}

QByteArray filePlace(const QString &path)
{
    return QFileInfo(path).fileName().toUtf8();
}

QByteArray boxDigest(const QByteArray &box)
{
    return QCryptographicHash::hash(box, QCryptographicHash::Sha256);
}

// The MAC of one entry. The digest has a fixed length, so place and digest
// cannot be split differently for the same bytes.
QByteArray entryMAC(const QByteArray &key, const QByteArray &place, const QByteArray &digest)
{
    const QByteArray message = place + digest;
    QByteArray mac(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.constData(), int(key.size()), reinterpret_cast<const unsigned char *>(message.constData()),
              size_t(message.size()), reinterpret_cast<unsigned char *>(mac.data()), &length))
        throw TarvelError::message(QStringLiteral("Could not protect this work."));
    mac.resize(qsizetype(length));
    return mac;
}

void recordUnboundBoxes(sqlite3 *db, const QString &root);
bool wasSealedUnbound(sqlite3 *db, const QByteArray &place, const QByteArray &box);

// What a file is, whatever its name: its device and inode, and its birth
// time where the file system keeps one. A file renamed over another, or
// removed and made again (which may reuse the inode), is another file at the
// same path.
struct FileIdentity {
    struct Birth {
        qint64 seconds = 0;
        quint32 nanoseconds = 0;
        bool operator==(const Birth &) const = default;
    };
    dev_t device = 0;
    ino_t inode = 0;
    std::optional<Birth> birth;
    bool operator==(const FileIdentity &) const = default;
};

// The identity (and the type and permissions) of the file at path; none when
// there is none.
std::optional<FileIdentity> identityAt(const QByteArray &path, mode_t *mode = nullptr)
{
    struct statx status {};
    if (::statx(AT_FDCWD, path.constData(), 0, STATX_TYPE | STATX_MODE | STATX_INO | STATX_BTIME, &status) != 0)
        return std::nullopt;
    if (mode)
        *mode = status.stx_mode;
    FileIdentity identity{makedev(status.stx_dev_major, status.stx_dev_minor), status.stx_ino, std::nullopt};
    if (status.stx_mask & STATX_BTIME)
        identity.birth = FileIdentity::Birth{status.stx_btime.tv_sec, status.stx_btime.tv_nsec};
    return identity;
}

// The text of errno, as the system gives it.
TarvelError systemError()
{
    return TarvelError::message(QString::fromLocal8Bit(std::strerror(errno)));
}

// Limits an existing file to the user; false when there is no file at path.
bool makeExistingFilePrivate(const QByteArray &path)
{
    mode_t mode = 0;
    if (!identityAt(path, &mode))
        return false;
    if ((mode & 07777) != 0600 && ::chmod(path.constData(), 0600) != 0 && errno != ENOENT)
        throw systemError();
    return true;
}

// The database's user_version; -1 when it cannot be read.
int schemaVersionOf(sqlite3 *db)
{
    sqlite3_stmt *statement = nullptr;
    int found = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        found = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return found;
}

// Runs the schema on a database that is new or of another version.
void ensureSchema(sqlite3 *db)
{
    if (schemaVersionOf(db) != schemaVersion && sqlite3_exec(db, schemaText, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw storageError(db);
}

void carryRows(sqlite3 *from, sqlite3 *to);
// Whether the database holds the store's tables with the columns the store
// uses, or none at all as a new one (user_version 0); false for a file that
// is no database, is damaged or holds something else. Other failures (a busy
// or unreadable file) throw storageError.
bool hasStoreSchema(sqlite3 *db);

// What the store tells the person once about the work it held.
const QString replacedText = QStringLiteral(
    "The work saved on this device was replaced from outside the app. Only what the replacement holds could be kept.");
const QString removedText
    = QStringLiteral("The work saved on this device was removed from outside the app and could not be kept.");
const QString unreadableText
    = QStringLiteral("The work saved on this device could not be read, so it was set aside and could not be kept.");

QByteArray folderOf(const QByteArray &path)
{
    return path.left(path.lastIndexOf('/'));
}

// Syncs the folder of path, so that what was renamed or removed in it stays
// so after a power cut.
void syncFolderOfFile(const QByteArray &path)
{
    syncFolderOf(QFile::decodeName(path), [](const QString &reason) { return TarvelError::message(reason); });
}

// The file the store last opened at its path, recorded beside it (path +
// "-identity": the inode and the birth time, never the device, whose number
// may change from one start of the system to the next). The log and the
// index at the path were written for that file and for no other: SQLite finds
// them by the database's name alone and would apply them to whatever file
// has the name. A file made by the store is recorded before SQLite writes a
// log for it.
const char recordSuffix[] = "-identity";

struct Recorded {
    bool present = false; // a record exists (none: the store of an earlier version kept none)
    std::optional<FileIdentity> file; // none when present: it cannot be read
};

Recorded readRecord(const QByteArray &path)
{
    const int descriptor = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return {errno != ENOENT, std::nullopt};
    char text[96];
    const ssize_t length = ::read(descriptor, text, sizeof text);
    ::close(descriptor);
    const QList<QByteArray> fields = QByteArray(text, int(std::max<ssize_t>(length, 0))).trimmed().split(' ');
    bool read = fields.size() == 1 || fields.size() == 3;
    bool inode = false, seconds = true, nanoseconds = true;
    FileIdentity file{0, ino_t(fields.value(0).toULongLong(&inode)), std::nullopt};
    if (fields.size() == 3)
        file.birth = FileIdentity::Birth{fields[1].toLongLong(&seconds), fields[2].toUInt(&nanoseconds)};
    read = read && inode && seconds && nanoseconds;
    return {true, read ? std::optional(file) : std::nullopt};
}

void writeRecord(const QByteArray &path, const FileIdentity &file)
{
    QByteArray text = QByteArray::number(quint64(file.inode));
    if (file.birth)
        text += ' ' + QByteArray::number(file.birth->seconds) + ' ' + QByteArray::number(file.birth->nanoseconds);
    writePrivateFile(QFile::decodeName(path), text + '\n');
}

// Whether the record names this file (the birth times count where both are known).
bool isRecordedFile(const FileIdentity &recorded, const FileIdentity &file)
{
    return recorded.inode == file.inode && (!recorded.birth || !file.birth || recorded.birth == file.birth);
}

// Keeps a file the store will not open through (a log of another file, a
// database it cannot read) beside it under a new name, private; false when
// there was none.
bool setAside(const QByteArray &path)
{
    const QByteArray stem
        = path + ".set-aside-" + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmss")).toLatin1();
    QByteArray name = stem;
    struct stat taken {};
    for (int count = 2; ::lstat(name.constData(), &taken) == 0; ++count)
        name = stem + '-' + QByteArray::number(count);
    if (::rename(path.constData(), name.constData()) != 0) {
        if (errno == ENOENT)
            return false;
        throw systemError();
    }
    makeExistingFilePrivate(name);
    return true;
}

// The folder's lock, held while a store settles which file and log it opens:
// two stores over one folder (another instance of the application) never
// find each other's log half made. None where the file system keeps no locks.
class FolderLock {
public:
    explicit FolderLock(const QByteArray &folder)
        : m_descriptor(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (m_descriptor >= 0)
            while (::flock(m_descriptor, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int m_descriptor;
};

} // namespace

// The store's connection to "work.sqlite", opened by the first access and kept
// for the next ones: opening a database that uses the log reads the whole log
// again, which would cost more than the write itself. An access that fails, or
// leaves a transaction open, has the next one open the connection afresh (the
// failed one is kept until then, its transaction rolled back).
//
// SQLite finds a database's log ("-wal") and the log's index ("-shm") by the
// database's name alone, and would apply a log to whatever file has the name.
// So a log is opened through only with the file it was written for: the file
// the store recorded as its own (recordSuffix) when it opened it. Opening
// finds the log and the index at the path beside another file, or beside no
// file (the store's file renamed over or removed, then the process killed
// before it noticed), and sets them aside unapplied; the person is told once
// what happened to the work (takeNotice). A file that is no database of the
// store (random bytes, a database without its tables) is set aside too, and a
// new one made in its place.
//
// A database renamed over or removed while the connection is open leaves the
// connection on the earlier file and its log. So the connection remembers the
// files it opened, and the first step of each access looks at what the path
// names: a file that is not the one opened is taken as it is. The earlier
// file's log and index are removed from the path (a log and index that are not
// its own came with the file now there and stay), the file at the path (or a
// new one, should it be missing or unreadable) is opened, and every row the
// earlier connection still reads is carried into it in one transaction,
// replacing a row of the same place, before the access goes on: nothing the
// store acknowledged is lost, and the other rows of the file at the path stay
// as they are. Should that fail, the earlier connection is kept for the next
// access to try again. The store's closing does the same for a file replaced
// since its last access.
struct OfflineStore::Database {
    // One connection and the files it opened, as they were then.
    struct Opened {
        sqlite3 *handle = nullptr;
        QByteArray path;
        std::optional<FileIdentity> file, log, index;
    };
    Opened opened;
    int accesses = 0; // under way (one may run inside another)
    bool failed = false; // an access under way failed
    bool stale = false; // an access failed or left a transaction open
    bool swept = false; // the folder's abandoned temporaries were removed
    QMutex noticeMutex;
    std::optional<QString> notice; // what the person is to be told, once

    ~Database()
    {
        if (opened.handle && identityAt(opened.path) != opened.file) {
            try {
                prepare(opened.path);
            } catch (...) { // the store is closing: the earlier file's log is off the path at least
            }
        }
        close(opened);
    }
    sqlite3 *handle() const { return opened.handle; }
    // Readies the connection for an access to the database at path.
    void prepare(const QByteArray &path)
    {
        mode_t mode = 0;
        const std::optional<FileIdentity> atPath = identityAt(path, &mode);
        if (opened.handle && atPath != opened.file)
            return takeFileAt(path);
        if (stale)
            close(opened);
        if (!opened.handle)
            open(path);
        else if ((mode & 07777) != 0600)
            makeExistingFilePrivate(path);
    }
    // An access ends. Once none is under way, a transaction left open is
    // rolled back, and the next access opens the connection afresh when this
    // one failed.
    void release(bool failure)
    {
        failed = failed || failure;
        if (--accesses > 0)
            return;
        if (opened.handle && !sqlite3_get_autocommit(opened.handle)) {
            sqlite3_exec(opened.handle, "ROLLBACK", nullptr, nullptr, nullptr);
            failed = true;
        }
        stale = stale || failed;
        failed = false;
    }
    std::optional<QString> takeNotice()
    {
        const QMutexLocker lock(&noticeMutex);
        return std::exchange(notice, std::nullopt);
    }

private:
    static void close(Opened &connection)
    {
        sqlite3_close_v2(connection.handle);
        connection = {};
    }
    void tell(const QString &text)
    {
        const QMutexLocker lock(&noticeMutex);
        notice = text;
    }
    // Opens the database at path (made when missing, private before SQLite
    // opens it: the log and the index SQLite makes take its permissions) with
    // the busy timeout, the settings and the schema, and remembers the files.
    // earlier: the connection a running store had open, whose rows are to be
    // carried into this one.
    void open(const QByteArray &path, const Opened *earlier = nullptr)
    {
        stale = false;
        const FolderLock lock(folderOf(path));
        const QByteArray recordPath = path + recordSuffix;
        if (!swept) {
            const QString recordName = QFileInfo(QFile::decodeName(recordPath)).fileName();
            removeAbandonedTemporaries(QFile::decodeName(folderOf(path)), [&recordName](QStringView name) {
                return name.endsWith(QLatin1String(".asset")) || name == recordName;
            });
            swept = true;
        }
        const Recorded recorded = readRecord(recordPath);
        const std::optional<FileIdentity> found = identityAt(path);
        const bool recordedHere = found && recorded.file && isRecordedFile(*recorded.file, *found);
        // A log and an index beside the recorded file are its own (as they are
        // beside a file of a store that recorded none). Beside another file,
        // a running store's own go (their rows are carried) and the others
        // came with that file; at a start it cannot be told whose they are.
        // Beside no file they are of none.
        bool moved = false;
        for (const auto &[suffix, own] : {std::pair{"-wal", earlier ? earlier->log : std::nullopt},
                                          std::pair{"-shm", earlier ? earlier->index : std::nullopt}}) {
            const QByteArray name = path + suffix;
            if (own && identityAt(name) == own)
                moved = ::unlink(name.constData()) == 0 || moved;
            else if (!found || (recorded.present && !recordedHere && !earlier))
                moved = setAside(name) || moved;
        }
        if (moved)
            syncFolderOfFile(path);
        if (!earlier && !recordedHere && (recorded.present || moved))
            tell(found ? replacedText : removedText);

        Opened connection = connect(path);
        try {
            if (!hasStoreSchema(connection.handle)) {
                close(connection);
                for (const char *suffix : {"", "-wal", "-shm"})
                    setAside(path + suffix);
                syncFolderOfFile(path);
                if (!earlier)
                    tell(unreadableText);
                connection = connect(path);
            }
            connection.file = identityAt(path);
            if (!connection.file)
                throw systemError();
            if (!recorded.file || !isRecordedFile(*recorded.file, *connection.file))
                writeRecord(recordPath, *connection.file);
            if (sqlite3_exec(connection.handle, settingsText, nullptr, nullptr, nullptr) != SQLITE_OK)
                throw storageError(connection.handle);
            ensureSchema(connection.handle); // the log and its index are open from here on
            connection.log = identityAt(path + "-wal");
            connection.index = identityAt(path + "-shm");
            // Made by an earlier version, or left by one, before the database was private.
            makeExistingFilePrivate(path + "-wal");
            makeExistingFilePrivate(path + "-shm");
        } catch (...) {
            close(connection);
            throw;
        }
        opened = connection;
    }
    // A connection to the database at path, made private (or made) first.
    static Opened connect(const QByteArray &path)
    {
        if (!makeExistingFilePrivate(path)) {
            const int made = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (made >= 0)
                ::close(made);
        }
        Opened connection{nullptr, path, {}, {}, {}};
        if (sqlite3_open_v2(path.constData(), &connection.handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
                != SQLITE_OK
            || !connection.handle) {
            close(connection);
            throw TarvelError::message(QStringLiteral("Device storage is unavailable. Free some space and retry."));
        }
        sqlite3_busy_timeout(connection.handle, 5000);
        return connection;
    }
    // The file at path is not the one opened: takes it as it is, with the
    // rows of the earlier file carried into it.
    void takeFileAt(QByteArray path) // a copy: the earlier connection takes its own away
    {
        Opened earlier = std::exchange(opened, {});
        try {
            open(path, &earlier);
            carryRows(earlier.handle, opened.handle);
        } catch (...) {
            close(opened);
            opened = earlier;
            throw;
        }
        // SQLite sees that the earlier file moved: its closing neither copies
        // the log into it nor removes anything at the path.
        close(earlier);
    }
};

namespace {

// One access to "work.sqlite" through the store's connection: the folder is
// made private, the connection readied (Database::prepare) and the schema
// run when the database is new or of another version.
class Connection {
public:
    Connection(const QString &root, OfflineStore::Database &database) : m_database(database)
    {
        ++m_database.accesses;
        try {
            open(root);
        } catch (...) {
            m_database.release(true);
            throw;
        }
    }
    ~Connection() { m_database.release(std::uncaught_exceptions() > m_exceptions); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    sqlite3 *handle() const { return m_database.handle(); }

private:
    void open(const QString &root)
    {
        // A folder and a file that are already private are left untouched: the
        // usual access changes no metadata.
        if (!hasMode(root, S_IFDIR | 0700))
            ensurePrivateFolder(root);
        // An access inside another works on the connection as the outer one readied it.
        if (m_database.accesses == 1 || !handle())
            m_database.prepare(QFile::encodeName(root + QStringLiteral("/work.sqlite")));
        ensureSchema(handle());
        recordUnboundBoxes(handle(), root);
    }

    OfflineStore::Database &m_database;
    const int m_exceptions = std::uncaught_exceptions();
};

// A prepared statement, finalized when it goes out of scope.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql) : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            throw storageError(db);
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(int index, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        if (sqlite3_bind_text(m_statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            throw storageError(m_db);
    }
    void bind(int index, const QByteArray &blob)
    {
        if (sqlite3_bind_blob(m_statement, index, blob.constData(), int(blob.size()), SQLITE_TRANSIENT) != SQLITE_OK)
            throw storageError(m_db);
    }
    int step() { return sqlite3_step(m_statement); }
    int integer(int column) const { return sqlite3_column_int(m_statement, column); }
    // Steps once and expects the statement to be done.
    void run()
    {
        if (step() != SQLITE_DONE)
            throw storageError(m_db);
    }
    QString text(int column) const
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column)),
                                 sqlite3_column_bytes(m_statement, column));
    }
    // The column's bytes without a copy: valid until the next step.
    QByteArray blobView(int column) const
    {
        const void *data = sqlite3_column_blob(m_statement, column);
        return QByteArray::fromRawData(static_cast<const char *>(data),
                                       data ? sqlite3_column_bytes(m_statement, column) : 0);
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};

QString keyAccount(const QString &userID)
{
    return QStringLiteral("offline-key:") + userID;
}

void upsertRow(sqlite3 *db, const QString &digest, const QString &kind, const QString &id, const QByteArray &payload)
{
    Statement upsert(db, upsertText);
    upsert.bind(1, digest);
    upsert.bind(2, kind);
    upsert.bind(3, id);
    upsert.bind(4, payload);
    upsert.run();
}

void deleteRow(sqlite3 *db, const QString &digest, const QString &kind, const QString &id)
{
    Statement remove(db, deleteText);
    remove.bind(1, digest);
    remove.bind(2, kind);
    remove.bind(3, id);
    remove.run();
}

bool tableExists(sqlite3 *db, const char *query)
{
    Statement exists(db, query);
    const int status = exists.step();
    if (status != SQLITE_ROW && status != SQLITE_DONE)
        throw storageError(db);
    return status == SQLITE_ROW;
}

void recordUnboundBoxes(sqlite3 *db, const QString &root)
{
    if (tableExists(db, placesExistsText))
        return;
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw storageError(db);
    try {
        if (!tableExists(db, placesExistsText)) { // another process may have been first
            if (sqlite3_exec(db, placesTableText, nullptr, nullptr, nullptr) != SQLITE_OK)
                throw storageError(db);
            // Whether this ran before: the store's key exists. It is made now
            // when it does not, on every store (a new one too, with nothing to
            // record), so that this runs once.
            const Keychain::ReadResult held = lookupKeychainItem(placesKeyAccount);
            if (held.status == Keychain::ReadStatus::Failed)
                throw TarvelError::message(secureStorageUnavailableText);
            const bool ranBefore = held.status == Keychain::ReadStatus::Found;
            const QByteArray key = ranBefore ? held.data : storageKey(placesKeyAccount, KeyCreation::WhenMissing);
            const auto record = [db, &key](const QByteArray &place, const QByteArray &digest) {
                Statement insert(db, placesInsertText);
                insert.bind(1, place);
                insert.bind(2, digest);
                insert.bind(3, entryMAC(key, place, digest));
                insert.run();
            };
            if (tableExists(db, earlierExistsText) && ranBefore) {
                if (sqlite3_exec(db, earlierDropText, nullptr, nullptr, nullptr) != SQLITE_OK)
                    throw storageError(db);
            } else if (tableExists(db, earlierExistsText)) {
                {
                    Statement entries(db, earlierEntriesText);
                    for (int status = entries.step(); status != SQLITE_DONE; status = entries.step()) {
                        if (status != SQLITE_ROW)
                            throw storageError(db);
                        record(entries.blobView(0), entries.blobView(1));
                    }
                } // finalized before its table goes
                if (sqlite3_exec(db, earlierDropText, nullptr, nullptr, nullptr) != SQLITE_OK)
                    throw storageError(db);
            } else if (!ranBefore) {
                Statement rows(db, existingRowsText);
                for (int status = rows.step(); status != SQLITE_DONE; status = rows.step()) {
                    if (status != SQLITE_ROW)
                        throw storageError(db);
                    record(rowPlace(rows.text(0), rows.text(1), rows.text(2)), boxDigest(rows.blobView(3)));
                }
                const QDir folder(root);
                for (const QString &name : folder.entryList({QStringLiteral("*.asset")}, QDir::Files)) {
                    QFile file(folder.filePath(name));
                    if (file.open(QIODevice::ReadOnly)) // one that cannot be read would not open either
                        record(name.toUtf8(), boxDigest(file.readAll()));
                }
            }
        }
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw storageError(db);
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void carryRows(sqlite3 *from, sqlite3 *to)
{
    if (sqlite3_exec(to, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        throw storageError(to);
    try {
        {
            Statement rows(from, existingRowsText);
            for (int status = rows.step(); status != SQLITE_DONE; status = rows.step()) {
                if (status != SQLITE_ROW)
                    throw storageError(from);
                upsertRow(to, rows.text(0), rows.text(1), rows.text(2), rows.blobView(3));
            }
        }
        // The recorded places of unbound boxes go with their rows (each
        // entry's MAC holds wherever it is). With them, the file at the path
        // records nothing of its own: the store's key tells that the
        // recording ran.
        if (tableExists(from, placesExistsText)) {
            if (!tableExists(to, placesExistsText) && sqlite3_exec(to, placesTableText, nullptr, nullptr, nullptr) != SQLITE_OK)
                throw storageError(to);
            Statement entries(from, placesEntriesText);
            for (int status = entries.step(); status != SQLITE_DONE; status = entries.step()) {
                if (status != SQLITE_ROW)
                    throw storageError(from);
                Statement insert(to, placesInsertText);
                insert.bind(1, entries.blobView(0));
                insert.bind(2, entries.blobView(1));
                insert.bind(3, entries.blobView(2));
                insert.run();
            }
        }
        if (sqlite3_exec(to, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw storageError(to);
    } catch (...) {
        sqlite3_exec(to, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// The columns of a table, each with its place in the primary key (0: none).
using Columns = QMap<QByteArray, int>;

Columns columnsOf(sqlite3 *db, const QByteArray &table)
{
    Statement columns(db, ("PRAGMA table_info(" + table + ")").constData());
    Columns found;
    for (int status = columns.step(); status != SQLITE_DONE; status = columns.step()) {
        if (status != SQLITE_ROW)
            throw storageError(db);
        found.insert(columns.text(1).toUtf8(), columns.integer(5));
    }
    return found;
}

bool hasStoreSchema(sqlite3 *db)
{
    try {
        QSet<QByteArray> tables;
        {
            Statement names(db, "SELECT name FROM sqlite_master WHERE type='table'");
            for (int status = names.step(); status != SQLITE_DONE; status = names.step()) {
                if (status != SQLITE_ROW)
                    throw storageError(db);
                tables.insert(names.text(0).toUtf8());
            }
        }
        if (tables.isEmpty())
            return schemaVersionOf(db) == 0;
        if (!tables.contains("protected_records")
            || columnsOf(db, "protected_records") != Columns{{"scope", 1}, {"kind", 2}, {"id", 3}, {"payload", 0}})
            return false;
        if (tables.contains("unbound_places")
            && columnsOf(db, "unbound_places") != Columns{{"place", 1}, {"digest", 0}, {"mac", 0}})
            return false;
        if (tables.contains("unbound_boxes")) {
            const Columns earlier = columnsOf(db, "unbound_boxes");
            return earlier.contains("place") && earlier.contains("digest");
        }
        return true;
    } catch (const TarvelError &) {
        // Every statement reads the file's header and schema first.
        const int code = sqlite3_errcode(db) & 0xff;
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
            return false;
        throw;
    }
}

bool wasSealedUnbound(sqlite3 *db, const QByteArray &place, const QByteArray &box)
{
    Statement select(db, placesSelectText);
    select.bind(1, place);
    if (select.step() != SQLITE_ROW)
        return false;
    const QByteArray digest = boxDigest(box);
    if (select.blobView(0) != digest)
        return false;
    const Keychain::ReadResult key = lookupKeychainItem(placesKeyAccount);
    if (key.status == Keychain::ReadStatus::Failed)
        throw TarvelError::message(secureStorageUnavailableText);
    if (key.status != Keychain::ReadStatus::Found)
        return false;
    const QByteArray expected = entryMAC(key.data, place, digest);
    const QByteArray stored = select.blobView(1);
    return stored.size() == expected.size() && CRYPTO_memcmp(stored.constData(), expected.constData(), size_t(expected.size())) == 0;
}

// Opens a box at its place; one sealed before boxes were bound opens only where
// it was recorded, unchanged. Otherwise the failure to authenticate stands.
QByteArray openPlaced(sqlite3 *db, const QByteArray &box, const QByteArray &key, const QByteArray &place)
{
    try {
        return openBox(box, key, place);
    } catch (const TarvelError &) {
        if (!wasSealedUnbound(db, place, box))
            throw;
    }
    return openBox(box, key);
}

// Opens and decodes one row's payload at its place (every row read goes through here).
template<typename T>
T openRow(sqlite3 *db, const QByteArray &payload, const QByteArray &key, const QByteArray &place)
{
    if (payload.isEmpty())
        throw storageError(db);
    return T::fromJSON(json::parseObject(openPlaced(db, payload, key, place)));
}

// The row of (kind, id), opened and decoded; none when there is no such row. A
// row that cannot be opened or decoded throws its error. The user's key is
// asked for only when the row exists.
template<typename T, typename Key>
std::optional<T> findRow(sqlite3 *db, const QString &digest, const QString &kind, const QString &id,
                         const Key &userKey, std::atomic<quint64> &opened)
{
    Statement find(db, findText);
    find.bind(1, digest);
    find.bind(2, kind);
    find.bind(3, id);
    const int status = find.step();
    if (status == SQLITE_DONE)
        return std::nullopt;
    if (status != SQLITE_ROW)
        throw storageError(db);
    const QByteArray key = userKey();
    ++opened;
    return openRow<T>(db, find.blobView(0), key, rowPlace(digest, kind, id));
}

// Every row of a kind in ascending id order. A row that cannot be opened or
// decoded is reported beside the list instead of failing the whole read; a
// failure of the database or of the keychain still fails it. The user's key is
// asked for once, when the first row arrives (and created only if the keychain
// has none). Payloads are opened where SQLite holds them, without a copy.
template<typename T, typename Key>
StoredList<T> loadRows(sqlite3 *db, const QString &digest, const QString &kind, const Key &userKey,
                       std::atomic<quint64> &opened)
{
    Statement select(db, selectText);
    select.bind(1, digest);
    select.bind(2, kind);
    StoredList<T> list;
    std::optional<QByteArray> key;
    for (;;) {
        const int status = select.step();
        if (status == SQLITE_DONE)
            return list;
        if (status != SQLITE_ROW)
            throw storageError(db);
        if (!key)
            key = userKey();
        ++opened;
        try {
            list.items.append(openRow<T>(db, select.blobView(1), *key, rowPlace(digest, kind, select.text(0))));
        } catch (const TarvelError &error) {
            list.unreadable.append({select.text(0), error.errorDescription()});
        }
    }
}

} // namespace

OfflineStore::OfflineStore(QString root) : m_root(std::move(root)), m_database(std::make_unique<Database>()) {}

OfflineStore::~OfflineStore() = default;

QString OfflineStore::defaultRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/TarvelOffline");
}

std::shared_ptr<OfflineStore> OfflineStore::shared()
{
    return sharedStore.get();
}

void OfflineStore::setShared(std::shared_ptr<OfflineStore> store)
{
    sharedStore.set(std::move(store));
}

QString OfflineStore::scopeDigest(const QString &scope, const WorkspaceUser &user)
{
    return sha256Hex(scope + u'|' + user.id + u'|' + user.company_id);
}

OfflineStore::Scope OfflineStore::scopeOf(const WorkspaceUser &user, const QString &scope) const
{
    return {scopeDigest(scope, user), user.id, user.role};
}

QString OfflineStore::assetPath(const QString &assetKey, const Scope &scope) const
{
    return m_root + u'/' + scope.digest + u'-' + sha256Hex(assetKey) + QStringLiteral(".asset");
}

QString OfflineStore::assetURL(const QString &assetKey, const WorkspaceUser &user, const QString &scope) const
{
    return assetPath(assetKey, scopeOf(user, scope));
}

QByteArray OfflineStore::key(const QString &userID)
{
    quint64 generation = 0;
    {
        const QMutexLocker lock(&m_keyMutex);
        if (m_key && m_key->userID == userID)
            return m_key->bytes;
        m_key.reset(); // another user: the previous one's key goes at once
        generation = m_keyGeneration;
    }
    QByteArray key = storageKey(keyAccount(userID), KeyCreation::WhenMissing);
    const QMutexLocker lock(&m_keyMutex);
    // A sign-out while the keychain answered keeps nothing of that session.
    if (generation == m_keyGeneration)
        m_key = SessionKey{userID, key};
    return key;
}

std::optional<QString> OfflineStore::takeNotice()
{
    return m_database->takeNotice();
}

void OfflineStore::forgetKeys()
{
    const QMutexLocker lock(&m_keyMutex);
    m_key.reset();
    ++m_keyGeneration;
}

QByteArray OfflineStore::submissionPlace(const QString &digest, const QString &id)
{
    return rowPlace(digest, commandKind, id);
}

QByteArray OfflineStore::seal(const QByteArray &plaintext, const QString &userID, const QByteArray &place)
{
    const std::optional<QByteArray> box = sealBox(plaintext, key(userID), place);
    if (!box)
        throw TarvelError::message(QStringLiteral("Could not protect this work."));
    return *box;
}

StoredList<OfflineSite> OfflineStore::loadSitesNow(const Scope &scope)
{
    StoredList<OfflineSite> sites;
    {
        const Connection connection(m_root, *m_database);
        sites = loadRows<OfflineSite>(connection.handle(), scope.digest, siteKind,
                                      [&] { return key(scope.userID); }, m_rowsOpened);
    }
    // A site downloaded under another role of the same user stays hidden.
    sites.items.removeIf([&](const OfflineSite &site) {
        return json::text(json::lookup(json::lookup(site.packet, QStringLiteral("user")), QStringLiteral("role")))
            != scope.role;
    });
    return sites;
}

StoredList<LocalSubmission> OfflineStore::loadSubmissionsNow(const Scope &scope)
{
    StoredList<LocalSubmission> submissions;
    {
        const Connection connection(m_root, *m_database);
        submissions = loadRows<LocalSubmission>(connection.handle(), scope.digest, commandKind,
                                                [&] { return key(scope.userID); }, m_rowsOpened);
    }
    sortSubmissions(submissions.items);
    return submissions;
}

void OfflineStore::saveCommandNow(const LocalSubmission &submission, const Scope &scope, sqlite3 *db)
{
    const QByteArray payload
        = seal(stored::write(submission.toJSON()), scope.userID, rowPlace(scope.digest, commandKind, submission.id));
    if (db)
        return upsertRow(db, scope.digest, commandKind, submission.id, payload);
    const Connection connection(m_root, *m_database);
    upsertRow(connection.handle(), scope.digest, commandKind, submission.id, payload);
}

void OfflineStore::saveAssetNow(const QByteArray &bytes, const QString &assetKey, const Scope &scope)
{
    {
        const Connection prepared(m_root, *m_database);
    }
    const QString path = assetPath(assetKey, scope);
    writePrivateFile(path, seal(bytes, scope.userID, filePlace(path)));
}

QByteArray OfflineStore::readAssetNow(const QString &assetKey, const Scope &scope)
{
    const QString path = assetPath(assetKey, scope);
    const QByteArray box = readWholeFile(path);
    const QByteArray key = this->key(scope.userID);
    try {
        return openBox(box, key, filePlace(path));
    } catch (const TarvelError &) {
        const Connection connection(m_root, *m_database);
        if (!wasSealedUnbound(connection.handle(), filePlace(path), box))
            throw;
    }
    return openBox(box, key);
}

QCoro::Task<StoredList<OfflineSite>> OfflineStore::loadSites(WorkspaceUser user, QString scope)
{
    return m_executor.run([this, s = scopeOf(user, scope)] { return loadSitesNow(s); });
}

QCoro::Task<> OfflineStore::saveSite(OfflineSite site, WorkspaceUser user, QString scope)
{
    return m_executor.run([this, site = std::move(site), s = scopeOf(user, scope)] {
        const QByteArray payload = seal(stored::write(site.toJSON()), s.userID, rowPlace(s.digest, siteKind, site.id()));
        const Connection connection(m_root, *m_database);
        upsertRow(connection.handle(), s.digest, siteKind, site.id(), payload);
    });
}

QCoro::Task<StoredList<LocalSubmission>> OfflineStore::loadSubmissions(WorkspaceUser user, QString scope)
{
    return m_executor.run([this, s = scopeOf(user, scope)] { return loadSubmissionsNow(s); });
}

QCoro::Task<> OfflineStore::saveCommand(LocalSubmission submission, WorkspaceUser user, QString scope)
{
    return m_executor.run(
        [this, submission = std::move(submission), s = scopeOf(user, scope)] { saveCommandNow(submission, s); });
}

QCoro::Task<> OfflineStore::saveSubmission(LocalSubmission submission, std::optional<QByteArray> attachment,
                                           WorkspaceUser user, QString scope, QString amendedID, Amendment amend)
{
    return m_executor.run([this, submission = std::move(submission), attachment = std::move(attachment),
                             s = scopeOf(user, scope), amendedID = std::move(amendedID), amend = std::move(amend)] {
        const Connection connection(m_root, *m_database);
        sqlite3 *db = connection.handle();
        const bool amends = amend && !amendedID.isEmpty() && amendedID != submission.id;
        if (amends && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            throw storageError(db);
        // The attachment written for a row that is then not stored goes too.
        std::optional<QString> written;
        try {
            // Only the row of this id is read: the cost does not grow with the queue.
            // A stored row that cannot be opened is neither overwritten nor taken
            // for the same work: its error ends the call.
            const std::optional<LocalSubmission> existing = findRow<LocalSubmission>(
                db, s.digest, commandKind, submission.id, [&] { return key(s.userID); }, m_rowsOpened);
            if (existing) {
                if (!json::equal(existing->record, submission.record) || existing->entity != submission.entity
                    || existing->project != submission.project)
                    throw TarvelError::message(QStringLiteral(
                        "This submission already contains different work. Reopen the form to review it."));
                if (attachment && existing->attachment && existing->state != SubmissionState::confirmed
                    && readAssetNow(*existing->attachment, s) != *attachment)
                    throw TarvelError::message(QStringLiteral("This photo identifier contains a different image. Keep "
                                                              "the original and start a new photo submission."));
            } else {
                if (attachment && submission.attachment) {
                    saveAssetNow(*attachment, *submission.attachment, s);
                    written = assetPath(*submission.attachment, s);
                }
                saveCommandNow(submission, s, db);
            }
            if (amends) {
                // Also when the submission was stored already: a repeat of
                // the save makes the change it made before.
                const std::optional<LocalSubmission> stored = findRow<LocalSubmission>(
                    db, s.digest, commandKind, amendedID, [&] { return key(s.userID); }, m_rowsOpened);
                if (stored)
                    if (const std::optional<LocalSubmission> changed = amend(*stored);
                        changed && changed->id == amendedID)
                        saveCommandNow(*changed, s, db);
                if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
                    throw storageError(db);
            }
        } catch (...) {
            if (amends)
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            if (written)
                removeFileQuietly(*written);
            throw;
        }
    });
}

QCoro::Task<> OfflineStore::saveAsset(QByteArray bytes, QString assetKey, WorkspaceUser user, QString scope)
{
    return m_executor.run([this, bytes = std::move(bytes), assetKey = std::move(assetKey),
                             s = scopeOf(user, scope)] { saveAssetNow(bytes, assetKey, s); });
}

QCoro::Task<QByteArray> OfflineStore::readAsset(QString assetKey, WorkspaceUser user, QString scope)
{
    return m_executor.run(
        [this, assetKey = std::move(assetKey), s = scopeOf(user, scope)] { return readAssetNow(assetKey, s); });
}

QCoro::Task<> OfflineStore::deleteAsset(QString assetKey, WorkspaceUser user, QString scope)
{
    return m_executor.run([path = assetURL(assetKey, user, scope)] { removeFileQuietly(path); });
}

QCoro::Task<QList<LocalSubmission>> OfflineStore::discardSubmission(QString id, WorkspaceUser user, QString scope,
                                                                    DiscardAmendment amend)
{
    return m_executor.run([this, id = std::move(id), s = scopeOf(user, scope), amend = std::move(amend)] {
        QList<LocalSubmission> amended;
        std::optional<QString> attachment;
        {
            const Connection connection(m_root, *m_database);
            sqlite3 *db = connection.handle();
            if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
                throw storageError(db);
            try {
                const StoredList<LocalSubmission> stored = loadRows<LocalSubmission>(
                    db, s.digest, commandKind, [&] { return key(s.userID); }, m_rowsOpened);
                for (const LocalSubmission &other : stored.items) {
                    if (other.state != SubmissionState::confirmed && other.dependencies.contains(id))
                        throw TarvelError::message(
                            QStringLiteral("This work has linked submissions. Discard those first."));
                }
                deleteRow(db, s.digest, commandKind, id);
                const auto discarded = std::find_if(stored.items.cbegin(), stored.items.cend(),
                                                    [&id](const LocalSubmission &each) { return each.id == id; });
                if (discarded != stored.items.cend()) {
                    attachment = discarded->attachment;
                    for (const LocalSubmission &other : stored.items) {
                        if (other.id == id || !amend)
                            continue;
                        if (std::optional<LocalSubmission> changed = amend(*discarded, other);
                            changed && changed->id == other.id) {
                            saveCommandNow(*changed, s, db);
                            amended.append(std::move(*changed));
                        }
                    }
                }
                if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
                    throw storageError(db);
            } catch (...) {
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
        }
        if (attachment)
            removeFileQuietly(assetPath(*attachment, s));
        return amended;
    });
}

QCoro::Task<> OfflineStore::removeSite(QString id, WorkspaceUser user, QString scope)
{
    return m_executor.run([this, id = std::move(id), s = scopeOf(user, scope)] {
        const StoredList<OfflineSite> sites = loadSitesNow(s);
        for (const OfflineSite &site : sites.items) {
            if (site.id() == id) {
                for (const QString &mapID : site.mapIDs)
                    removeFileQuietly(assetPath(QStringLiteral("map:") + mapID, s));
                break;
            }
        }
        const Connection connection(m_root, *m_database);
        deleteRow(connection.handle(), s.digest, siteKind, id);
    });
}

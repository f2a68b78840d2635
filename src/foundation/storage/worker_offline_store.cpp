/*
 * Keeps a worker's offline packet as an encrypted file named by a digest of origin, worker and
 * company, with its key and a marker for the origin in the keychain. A save turns the packet into
 * JSON text, seals it, writes the file and then points the marker at it. A load starts from the
 * marker or a given id, opens the file, decodes the text and checks that the packet belongs under
 * that id. This work runs in turn on the store's serial executor. Downloads take their own path
 * around the JSON objects in both directions, so the two sides have to agree on the text's form.
 */
#include "worker_offline_store.h"

#include "foundation/model/tarvel_error.h"
#include "keychain.h"
#include "private_files.h"
#include "sealed_box.h"
#include "stored_json.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>

namespace {

SharedInstance<WorkerOfflineStore> sharedStore;

const QString keyMissingText = QStringLiteral("Offline access is unavailable on this device.");
const QString otherAccountText = QStringLiteral("Offline work belongs to a different account.");

// File ids are digests: anything else never names a file of this store.
bool isFileID(const QString &text)
{
    static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
    return digest.match(text).hasMatch();
}

// None stands for a missing or null member, an empty map for an empty object. toJSON keeps the two
// apart by writing the member only when the map is set.
std::optional<QMap<QString, Record>> draftsFrom(const Record &object)
{
    const std::optional<Record> drafts = stored::optionalObject(object, QStringLiteral("fieldDrafts"));
    if (!drafts)
        return std::nullopt;
    QMap<QString, Record> map;
    for (auto it = drafts->begin(); it != drafts->end(); ++it) {
        if (!it.value().isObject())
            throw stored::wrongValue(QStringLiteral("fieldDrafts"));
        map.insert(it.key(), it.value().toObject());
    }
    return map;
}

// Serves text that splitDownloads declines. After a successful split the member is already cut
// out, so this returns none and readPacket fills in the downloads.
std::optional<QMap<QString, QByteArray>> downloadsFrom(const Record &object)
{
    const std::optional<Record> downloads = stored::optionalObject(object, QStringLiteral("fieldDownloads"));
    if (!downloads)
        return std::nullopt;
    QMap<QString, QByteArray> map;
    // Read through constant iterators: a changing one would copy the whole
    // object, downloads and all.
    for (auto it = downloads->constBegin(); it != downloads->constEnd(); ++it) {
        const JSONValue value = it.value();
        if (!value.isString())
            throw stored::wrongValue(QStringLiteral("fieldDownloads"));
        // Strict decoding: by default Qt skips characters that are not Base64 and would return
        // altered bytes without an error.
        const auto decoded
            = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw stored::wrongValue(QStringLiteral("fieldDownloads"));
        map.insert(it.key(), *decoded);
    }
    return map;
}

// The packet's JSON as the plain writer makes it. The downloads' Base64 texts
// are written straight into the text rather than through a JSON object, whose
// copies of texts of many megabytes made a save take seconds; Base64 needs no
// escaping, the keys go through the JSON writer.
QByteArray packetText(const WorkerOfflinePacket &packet)
{
    // The copy shares its data with the packet, so it costs little, and resetting its downloads
    // leaves the packet's own in place.
    WorkerOfflinePacket rest = packet;
    rest.fieldDownloads.reset();
    QByteArray text = stored::write(rest.toJSON());
    if (!packet.fieldDownloads)
        return text;
    QList<QByteArray> keys;
    // Reserves for the finished text to avoid regrowing a large buffer. Base64 turns each started
    // group of 3 bytes into 4 characters, so 4 bytes take (4 + 2) / 3 * 4 = 8. The 4 added per
    // entry cover the colon, two quotes and a comma; the 32 cover the member's name and braces.
    qsizetype size = text.size() + 32;
    for (auto it = packet.fieldDownloads->constBegin(); it != packet.fieldDownloads->constEnd(); ++it) {
        // The key is wrapped in an array because a QJsonDocument holds an array or object at its
        // top. The key a"b is written as ["a\"b"], and dropping the first and last characters
        // leaves "a\"b".
        const QByteArray array = QJsonDocument(QJsonArray{it.key()}).toJson(QJsonDocument::Compact);
        keys.append(array.mid(1, array.size() - 2)); // the key as a JSON string
        size += keys.last().size() + (it.value().size() + 2) / 3 * 4 + 4;
    }
    text.reserve(size);
    // Reopens the object to append a member. The leading comma below is valid because toJSON
    // always writes members such as origin before it.
    text.chop(1); // the object's closing brace
    text += ",\"fieldDownloads\":{";
    qsizetype index = 0;
    for (auto it = packet.fieldDownloads->constBegin(); it != packet.fieldDownloads->constEnd(); ++it, ++index) {
        if (index > 0)
            text += ',';
        text += keys.at(index);
        text += ":\"";
        text += it.value().toBase64();
        text += '"';
    }
    text += "}}";
    return text;
}

// A scanner over JSON text that finds where values end without building them.
// Every method returns false on anything it does not expect; the callers then
// read the text through the full JSON reader, which reports the fault.
class JSONScanner {
public:
    explicit JSONScanner(const QByteArray &text) : m_text(text) {}

    qsizetype position() const { return m_at; }
    void skipSpace()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\n' || m_text[m_at] == '\r' || m_text[m_at] == '\t'))
            ++m_at;
    }
    // Consumes the character only on a match. On a mismatch just the space before it is passed, so
    // the caller can still try something else there.
    bool take(char c)
    {
        skipSpace();
        if (m_at >= m_text.size() || m_text[m_at] != c)
            return false;
        ++m_at;
        return true;
    }
    // Also false at the end of the text. A loop that waits for a closing brace still ends on
    // cut-off text, because its next scan fails.
    bool peek(char c)
    {
        skipSpace();
        return m_at < m_text.size() && m_text[m_at] == c;
    }
    // A string: [begin, end) is its content between the quotes; escaped is
    // whether it holds a backslash.
    bool string(qsizetype &begin, qsizetype &end, bool &escaped)
    {
        if (!take('"'))
            return false;
        begin = m_at;
        escaped = false;
        for (; m_at < m_text.size(); ++m_at) {
            const char c = m_text[m_at];
            if (c == '\\') {
                // The character after a backslash is stepped over unread, so an escaped quote does
                // not end the string. In "a\"b" the content runs to the b, with the backslash
                // still in it.
                escaped = true;
                ++m_at;
            } else if (c == '"') {
                end = m_at++;
                return true;
            }
        }
        return false;
    }
    // Any value, nested ones included.
    bool value()
    {
        skipSpace();
        if (m_at >= m_text.size())
            return false;
        qsizetype begin = 0, end = 0;
        bool escaped = false;
        if (m_text[m_at] == '"')
            return string(begin, end, escaped);
        // A number, true, false or null runs up to the next separator and is not checked here. It
        // stays in the text that the full reader parses afterwards.
        if (m_text[m_at] != '{' && m_text[m_at] != '[') {
            while (m_at < m_text.size() && !QByteArrayView(",}] \n\r\t").contains(m_text[m_at]))
                ++m_at;
            return true;
        }
        // Both kinds of bracket share one count, and strings are passed whole so that brackets
        // inside them do not count. For {"a":["}"]} the depth goes 1, 2, 1, 0 and the scan stops
        // right after the last brace.
        int depth = 0;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == '"') {
                if (!string(begin, end, escaped))
                    return false;
                continue;
            }
            ++m_at;
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return true;
        }
        return false;
    }

private:
    // A reference, not a copy: the text has to outlive the scanner and stay unchanged, since
    // positions are offsets into it.
    const QByteArray &m_text;
    qsizetype m_at = 0;
};

// The downloads of the packet text, decoded straight from their Base64 text,
// and the text without them; none when the text is not of the plain form this
// store writes (every download a string without escapes, "fieldDownloads"
// once, as an object).
struct SplitPacket {
    QByteArray rest;
    QMap<QString, QByteArray> downloads;
};

// Walks the top-level members once, decoding the downloads and stepping over the others. None
// sends readPacket to the full reader; Base64 that does not decode throws at once, as the full
// reader would refuse it too.
std::optional<SplitPacket> splitDownloads(const QByteArray &text)
{
    static const QByteArray downloadsKey = QByteArrayLiteral("fieldDownloads");
    JSONScanner scan(text);
    if (!scan.take('{'))
        return std::nullopt;
    std::optional<std::pair<qsizetype, qsizetype>> member; // where the downloads member starts and ends
    std::optional<SplitPacket> split;
    bool first = true;
    while (!scan.peek('}')) {
        if (!first && !scan.take(','))
            return std::nullopt;
        first = false;
        scan.skipSpace();
        // Taken after the space, so it is the offset of the key's opening quote, where the cut
        // below begins.
        const qsizetype memberStart = scan.position();
        qsizetype keyBegin = 0, keyEnd = 0;
        bool escaped = false;
        // A key with an escape could spell fieldDownloads in another way and be missed by the byte
        // comparison below, so such text goes to the full reader.
        if (!scan.string(keyBegin, keyEnd, escaped) || escaped || !scan.take(':'))
            return std::nullopt;
        if (QByteArrayView(text).sliced(keyBegin, keyEnd - keyBegin) != downloadsKey) {
            if (!scan.value())
                return std::nullopt;
            continue;
        }
        // A second downloads member, or one that is null or another kind of value, is left to the
        // full reader.
        if (member || !scan.take('{'))
            return std::nullopt;
        split.emplace();
        bool firstDownload = true;
        while (!scan.peek('}')) {
            if (!firstDownload && !scan.take(','))
                return std::nullopt;
            firstDownload = false;
            qsizetype begin = 0, end = 0;
            if (!scan.string(begin, end, escaped))
                return std::nullopt;
            // An escaped key is put back in quotes and decoded by the JSON reader; a plain one is
            // already its own UTF-8 text.
            const QString key = escaped
                ? json::parse('"' + text.sliced(begin, end - begin) + '"').toString()
                : QString::fromUtf8(text.constData() + begin, end - begin);
            if (!scan.take(':') || !scan.string(begin, end, escaped) || escaped || split->downloads.contains(key))
                return std::nullopt;
            // fromRawData wraps the Base64 characters without copying them. The view is used only
            // during this call, while the text is alive.
            const auto decoded = QByteArray::fromBase64Encoding(
                QByteArray::fromRawData(text.constData() + begin, end - begin), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                throw stored::wrongValue(QStringLiteral("fieldDownloads"));
            split->downloads.insert(key, *decoded);
        }
        // The loop ended on a closing brace, so this succeeds and leaves the position just past
        // the member.
        scan.take('}');
        member = std::pair{memberStart, scan.position()};
    }
    if (!split)
        return std::nullopt;
    // The member goes with the comma after it, or before it when it is last.
    qsizetype cutStart = member->first;
    qsizetype cutEnd = member->second;
    while (cutEnd < text.size() && QByteArrayView(" \n\r\t").contains(text[cutEnd]))
        ++cutEnd;
    // {"fieldDownloads":{},"a":1} loses the comma after the member and {"a":1,"fieldDownloads":{}}
    // the one before it; both become {"a":1}. When the member stands alone, the opening brace
    // comes before it and stays, giving {}.
    if (cutEnd < text.size() && text[cutEnd] == ',') {
        ++cutEnd;
    } else {
        qsizetype before = cutStart - 1;
        while (before > 0 && QByteArrayView(" \n\r\t").contains(text[before]))
            --before;
        if (text[before] == ',')
            cutStart = before;
    }
    split->rest = text.first(cutStart) + text.sliced(cutEnd);
    return split;
}

// Decodes the packet text. The downloads, nearly all of a large packet, are
// read from the text where they stand rather than through a JSON object,
// which would hold each one three more times (as JSON text, as UTF-16 text and
// as Latin-1) before the bytes.
WorkerOfflinePacket readPacket(const QByteArray &text)
{
    std::optional<SplitPacket> split = splitDownloads(text);
    if (!split)
        return WorkerOfflinePacket::fromJSON(json::parseObject(text));
    // The remaining members pass the same checks as in a full read. fromJSON finds no downloads in
    // this text, so the decoded map is moved in afterwards; an empty one stays set.
    WorkerOfflinePacket packet = WorkerOfflinePacket::fromJSON(json::parseObject(split->rest));
    packet.fieldDownloads = std::move(split->downloads);
    return packet;
}

} // namespace

// --- Records ---------------------------------------------------------------------

Record WorkerPendingCommand::toJSON() const
{
    Record object{
        {QStringLiteral("id"), id},
        {QStringLiteral("action"), action},
        {QStringLiteral("record"), record},
        {QStringLiteral("createdAt"), stored::timeValue(createdAt)},
        {QStringLiteral("state"), state},
        {QStringLiteral("error"), error},
    };
    // The optional members are left out when unset, which fromJSON reads back as none.
    if (result)
        object.insert(QStringLiteral("result"), *result);
    if (fieldFingerprint)
        object.insert(QStringLiteral("fieldFingerprint"), *fieldFingerprint);
    if (photoFingerprint)
        object.insert(QStringLiteral("photoFingerprint"), *photoFingerprint);
    return object;
}

WorkerPendingCommand WorkerPendingCommand::fromJSON(const Record &object)
{
    WorkerPendingCommand command;
    command.id = stored::text(object, QStringLiteral("id"));
    command.action = stored::text(object, QStringLiteral("action"));
    command.record = stored::object(object, QStringLiteral("record"));
    command.createdAt = stored::time(object, QStringLiteral("createdAt"));
    command.state = stored::text(object, QStringLiteral("state"));
    command.error = stored::text(object, QStringLiteral("error"));
    command.result = stored::optionalObject(object, QStringLiteral("result"));
    command.fieldFingerprint = stored::optionalText(object, QStringLiteral("fieldFingerprint"));
    command.photoFingerprint = stored::optionalText(object, QStringLiteral("photoFingerprint"));
    return command;
}

bool WorkerPendingCommand::operator==(const WorkerPendingCommand &other) const
{
    // Presence is compared first, so when this side has a result the other has one too and both
    // may be dereferenced.
    const auto sameResult = result.has_value() == other.result.has_value()
        && (!result || json::equal(JSONValue(*result), JSONValue(*other.result)));
    return id == other.id && action == other.action && json::equal(JSONValue(record), JSONValue(other.record))
        && createdAt == other.createdAt && state == other.state && error == other.error && sameResult
        && fieldFingerprint == other.fieldFingerprint && photoFingerprint == other.photoFingerprint;
}

QString WorkerOfflinePacket::fileID() const
{
    return WorkerOfflineStore::fileID(origin, worker, company);
}

// The complete form, downloads included. packetText calls it with the downloads removed and writes
// them itself, so a change to how they are stored has to be made in both places.
Record WorkerOfflinePacket::toJSON() const
{
    QJsonArray commands;
    for (const WorkerPendingCommand &command : pending)
        commands.append(command.toJSON());
    // An undefined profile is written as null because a QJsonObject drops undefined members, and
    // fromJSON throws when the key is missing. It therefore reads back as null.
    Record object{
        {QStringLiteral("origin"), origin},
        {QStringLiteral("worker"), worker},
        {QStringLiteral("company"), company},
        {QStringLiteral("profile"), profile.isUndefined() ? JSONValue(QJsonValue::Null) : profile},
        {QStringLiteral("receivedAt"), stored::timeValue(receivedAt)},
        {QStringLiteral("expiresAt"), stored::timeValue(expiresAt)},
        {QStringLiteral("writable"), writable},
        {QStringLiteral("pending"), commands},
    };
    if (fieldDrafts) {
        Record drafts;
        for (auto it = fieldDrafts->begin(); it != fieldDrafts->end(); ++it)
            drafts.insert(it.key(), it.value());
        object.insert(QStringLiteral("fieldDrafts"), drafts);
    }
    if (fieldDownloads) {
        Record downloads;
        for (auto it = fieldDownloads->begin(); it != fieldDownloads->end(); ++it)
            downloads.insert(it.key(), QString::fromLatin1(it.value().toBase64()));
        object.insert(QStringLiteral("fieldDownloads"), downloads);
    }
    return object;
}

WorkerOfflinePacket WorkerOfflinePacket::fromJSON(const Record &object)
{
    WorkerOfflinePacket packet;
    packet.origin = stored::text(object, QStringLiteral("origin"));
    packet.worker = stored::text(object, QStringLiteral("worker"));
    packet.company = stored::text(object, QStringLiteral("company"));
    // The profile may be any kind of JSON value, null included; only a missing key throws.
    packet.profile = stored::value(object, QStringLiteral("profile"));
    packet.receivedAt = stored::time(object, QStringLiteral("receivedAt"));
    packet.expiresAt = stored::time(object, QStringLiteral("expiresAt"));
    packet.writable = stored::boolean(object, QStringLiteral("writable"));
    for (const Record &command : stored::objectList(object, QStringLiteral("pending")))
        packet.pending.append(WorkerPendingCommand::fromJSON(command));
    packet.fieldDrafts = draftsFrom(object);
    packet.fieldDownloads = downloadsFrom(object);
    return packet;
}

bool WorkerOfflinePacket::operator==(const WorkerOfflinePacket &other) const
{
    const auto sameDrafts = [&] {
        if (fieldDrafts.has_value() != other.fieldDrafts.has_value())
            return false;
        if (!fieldDrafts)
            return true;
        // QMap returns its keys sorted, so insertion order plays no part. With equal keys, the
        // lookups in the loop below cannot fall back to a default value.
        if (fieldDrafts->keys() != other.fieldDrafts->keys())
            return false;
        for (auto it = fieldDrafts->begin(); it != fieldDrafts->end(); ++it)
            if (!json::equal(JSONValue(it.value()), JSONValue(other.fieldDrafts->value(it.key()))))
                return false;
        return true;
    };
    return origin == other.origin && worker == other.worker && company == other.company
        && json::equal(profile, other.profile) && receivedAt == other.receivedAt && expiresAt == other.expiresAt
        && writable == other.writable && pending == other.pending && sameDrafts()
        && fieldDownloads == other.fieldDownloads;
}

// --- Store -----------------------------------------------------------------------

WorkerOfflineStore::WorkerOfflineStore(QString root) : m_root(std::move(root)) {}

QString WorkerOfflineStore::defaultRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/TarvelWorkerOffline");
}

std::shared_ptr<WorkerOfflineStore> WorkerOfflineStore::shared()
{
    return sharedStore.get();
}

void WorkerOfflineStore::setShared(std::shared_ptr<WorkerOfflineStore> store)
{
    sharedStore.set(std::move(store));
}

// The digest is taken over origin|worker|company. It names the file and the key's account and is
// what the marker holds, so building it differently would leave packets already saved out of
// reach.
QString WorkerOfflineStore::fileID(const QString &origin, const QString &worker, const QString &company)
{
    return sha256Hex(origin + u'|' + worker + u'|' + company);
}

// Depends on the origin alone: packets of different workers or companies at one origin share this
// marker, while each has its own file and key.
QString WorkerOfflineStore::activeAccount(const QString &origin)
{
    return QStringLiteral("worker-offline-active:") + sha256Hex(origin);
}

QString WorkerOfflineStore::keyAccount(const QString &fileID)
{
    return QStringLiteral("worker-offline-key:") + fileID;
}

QString WorkerOfflineStore::filePath(const QString &fileID) const
{
    return m_root + u'/' + fileID + QStringLiteral(".worker");
}

QCoro::Task<QByteArray> WorkerOfflineStore::key(QString fileID, bool create)
{
    // The account name is built on the calling thread; the keychain is asked on the executor,
    // after the saves and loads queued before it.
    return m_executor.run([account = keyAccount(fileID), create] {
        return storageKey(account, create ? KeyCreation::WhenMissing : KeyCreation::Never, keyMissingText);
    });
}

QCoro::Task<> WorkerOfflineStore::save(WorkerOfflinePacket packet)
{
    // The work takes the packet by move but refers to the store through this, so the store has to
    // stay alive until the work has run.
    return m_executor.run([this, packet = std::move(packet)] {
        ensurePrivateFolder(m_root);
        // The first save through this store clears leftover temporaries. The flag is set before
        // the sweep starts, so a sweep that throws is not repeated, and it needs no lock because
        // this runs on the executor's single thread.
        if (!std::exchange(m_swept, true))
            removeAbandonedTemporaries(m_root, [](QStringView name) { return name.endsWith(QLatin1String(".worker")); });
        const QString id = packet.fileID();
        const QByteArray plaintext = packetText(packet);
        // A first save for this id creates its key; later ones use the stored key. If sealing
        // gives nothing, the throw below comes before the file or the marker is touched.
        const std::optional<QByteArray> box
            = sealBox(plaintext, storageKey(keyAccount(id), KeyCreation::WhenMissing));
        if (!box)
            throw TarvelError::message(QStringLiteral("Could not protect offline work."));
        // The file goes first: an exception while writing it leaves the marker as it was, so the
        // marker is not pointed at a packet that was never written.
        writePrivateFile(filePath(id), *box);
        saveKeychainItem(id.toUtf8(), activeAccount(packet.origin));
    });
}

// Blocks on the disk and the keychain, so loadActive and load call it on the executor, where it
// cannot overlap a save of the same store.
std::optional<WorkerOfflinePacket> WorkerOfflineStore::loadNow(const QString &origin, const QString &fileID) const
{
    const QString path = filePath(fileID);
    // An id of the wrong form or without a file means no packet. This is settled before the
    // keychain is asked, so a missing packet is not reported as a missing key.
    if (!isFileID(fileID) || !QFileInfo::exists(path))
        return std::nullopt;
    const QByteArray box = readWholeFile(path);
    // No key is created here: a new one could not open a file sealed with the old one.
    const QByteArray key = storageKey(keyAccount(fileID), KeyCreation::Never, keyMissingText);
    WorkerOfflinePacket packet = readPacket(openBox(box, key));
    // The id is computed again from the decoded packet, so a file that lies under another packet's
    // name is refused even when it opens. The origin is compared separately because the caller
    // supplies it.
    if (packet.origin != origin || WorkerOfflineStore::fileID(origin, packet.worker, packet.company) != fileID)
        throw TarvelError::message(otherAccountText);
    return packet;
}

QCoro::Task<std::optional<WorkerOfflinePacket>> WorkerOfflineStore::loadActive(QString origin)
{
    // The return type is spelled out because the branches return both nullopt and a packet. No
    // marker, a marker that is not UTF-8 and an empty one all read as no active packet.
    return m_executor.run([this, origin = std::move(origin)]() -> std::optional<WorkerOfflinePacket> {
        const std::optional<QByteArray> marker = readKeychainItem(activeAccount(origin));
        if (!marker)
            return std::nullopt;
        QStringDecoder decoder(QStringDecoder::Utf8);
        // decode() converts only when its result is assigned to the string, so hasError() has to
        // be asked after this line.
        const QString fileID = decoder.decode(*marker);
        if (decoder.hasError() || fileID.isEmpty())
            return std::nullopt;
        return loadNow(origin, fileID);
    });
}

QCoro::Task<std::optional<WorkerOfflinePacket>> WorkerOfflineStore::load(QString origin, QString fileID)
{
    // Goes by the given id without reading the marker, so it also reaches a packet that is not the
    // active one for its origin.
    return m_executor.run([this, origin = std::move(origin), fileID = std::move(fileID)] {
        return loadNow(origin, fileID);
    });
}

// --- Fingerprints ------------------------------------------------------------------

QString jsonFingerprint(const Record &record)
{
    return sha256Hex(QString::fromUtf8(json::sortedChecked(record)));
}

// Reduces the record to a fixed list of fields before hashing, so a change to another field leaves
// the fingerprint the same. The action only chooses the list and is not hashed: two actions other
// than save_diary with equal fields give equal fingerprints.
QString fieldFingerprint(const QString &action, const Record &record)
{
    static const QStringList diaryFields{"project_id", "date",     "supervisor", "weather",   "conditions",
                                         "delays",     "safety",   "materials",  "equipment", "problems",
                                         "tomorrow",   "attendance", "activities", "_photos"};
    static const QStringList otherFields{"project_id", "date", "template_ref", "title", "work", "steps", "confirmed"};
    Record fields;
    for (const QString &key : action == QLatin1String("save_diary") ? diaryFields : otherFields) {
        // A missing field counts as null: a record without "title" and one whose title is null get
        // the same fingerprint. Without this, the undefined value would drop the key from the
        // object.
        const JSONValue value = record.value(key);
        fields.insert(key, value.isUndefined() ? JSONValue(QJsonValue::Null) : value);
    }
    return jsonFingerprint(fields);
}

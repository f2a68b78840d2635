#include "worker_offline_store.h"

#include "foundation/model/tarvel_error.h"
#include "keychain.h"
#include "private_files.h"
#include "sealed_box.h"
#include "stored_json.h"

#include <QFileInfo>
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

std::optional<QMap<QString, QByteArray>> downloadsFrom(const Record &object)
{
    const std::optional<Record> downloads = stored::optionalObject(object, QStringLiteral("fieldDownloads"));
    if (!downloads)
        return std::nullopt;
    QMap<QString, QByteArray> map;
    for (auto it = downloads->begin(); it != downloads->end(); ++it) {
        if (!it.value().isString())
            throw stored::wrongValue(QStringLiteral("fieldDownloads"));
        const auto decoded
            = QByteArray::fromBase64Encoding(it.value().toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw stored::wrongValue(QStringLiteral("fieldDownloads"));
        map.insert(it.key(), *decoded);
    }
    return map;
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

Record WorkerOfflinePacket::toJSON() const
{
    QJsonArray commands;
    for (const WorkerPendingCommand &command : pending)
        commands.append(command.toJSON());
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

QString WorkerOfflineStore::fileID(const QString &origin, const QString &worker, const QString &company)
{
    return sha256Hex(origin + u'|' + worker + u'|' + company);
}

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
    return m_executor.run([account = keyAccount(fileID), create] {
        return storageKey(account, create ? KeyCreation::WhenMissing : KeyCreation::Never, keyMissingText);
    });
}

QCoro::Task<> WorkerOfflineStore::save(WorkerOfflinePacket packet)
{
    return m_executor.run([this, packet = std::move(packet)] {
        ensurePrivateFolder(m_root);
        const QString id = packet.fileID();
        const QByteArray plaintext = stored::write(packet.toJSON());
        const std::optional<QByteArray> box
            = sealBox(plaintext, storageKey(keyAccount(id), KeyCreation::WhenMissing));
        if (!box)
            throw TarvelError::message(QStringLiteral("Could not protect offline work."));
        writePrivateFile(filePath(id), *box);
        saveKeychainItem(id.toUtf8(), activeAccount(packet.origin));
    });
}

std::optional<WorkerOfflinePacket> WorkerOfflineStore::loadNow(const QString &origin, const QString &fileID) const
{
    const QString path = filePath(fileID);
    if (!isFileID(fileID) || !QFileInfo::exists(path))
        return std::nullopt;
    const QByteArray box = readWholeFile(path);
    const QByteArray key = storageKey(keyAccount(fileID), KeyCreation::Never, keyMissingText);
    WorkerOfflinePacket packet = WorkerOfflinePacket::fromJSON(json::parseObject(openBox(box, key)));
    if (packet.origin != origin || WorkerOfflineStore::fileID(origin, packet.worker, packet.company) != fileID)
        throw TarvelError::message(otherAccountText);
    return packet;
}

QCoro::Task<std::optional<WorkerOfflinePacket>> WorkerOfflineStore::loadActive(QString origin)
{
    return m_executor.run([this, origin = std::move(origin)]() -> std::optional<WorkerOfflinePacket> {
        const std::optional<QByteArray> marker = readKeychainItem(activeAccount(origin));
        if (!marker)
            return std::nullopt;
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString fileID = decoder.decode(*marker);
        if (decoder.hasError() || fileID.isEmpty())
            return std::nullopt;
        return loadNow(origin, fileID);
    });
}

QCoro::Task<std::optional<WorkerOfflinePacket>> WorkerOfflineStore::load(QString origin, QString fileID)
{
    return m_executor.run([this, origin = std::move(origin), fileID = std::move(fileID)] {
        return loadNow(origin, fileID);
    });
}

// --- Fingerprints ------------------------------------------------------------------

QString jsonFingerprint(const Record &record)
{
    return sha256Hex(QString::fromUtf8(json::sortedChecked(record)));
}

QString fieldFingerprint(const QString &action, const Record &record)
{
    static const QStringList diaryFields{"project_id", "date",     "supervisor", "weather",   "conditions",
                                         "delays",     "safety",   "materials",  "equipment", "problems",
                                         "tomorrow",   "attendance", "activities", "_photos"};
    static const QStringList otherFields{"project_id", "date", "template_ref", "title", "work", "steps", "confirmed"};
    Record fields;
    for (const QString &key : action == QLatin1String("save_diary") ? diaryFields : otherFields) {
        const JSONValue value = record.value(key);
        fields.insert(key, value.isUndefined() ? JSONValue(QJsonValue::Null) : value);
    }
    return jsonFingerprint(fields);
}

// Changes of company records: direct saves ("/api/data"), queued site work
// ("/api/offline/commands") and site photographs ("/api/photo").
//
// Every change carries an "Idempotency-Key": the first successful answer for a
// key is kept and a repeat gets that answer again (marked
// "Idempotent-Replayed"), whatever its body, so work sent twice is applied
// once. A queued command names the local submissions it refers to in
// "dependencies"; its "local:" links (under "id" and keys ending "_id") resolve
// to the records those commands created, and a link to a command the service
// has not confirmed is refused with 424. A command must carry a lease this
// service issued for its site, and changes only records of that site. A
// change of an existing record that names "expected_updated_at" is refused
// with 409 unless that is the stored record's "updated_at". A diary keeps its
// linked SWMS versions under its review's "swms".

#include "area.h"
#include "store.h"
#include "swms_items.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUuid>
#include <memory>

namespace standin {

namespace {

const QString localPrefix = QStringLiteral("local:");
const QString linkWaitingText = QStringLiteral("Waiting for a linked record.");
const QSet<QString> queuedEntities = {
    QStringLiteral("tasks"), QStringLiteral("diaries"), QStringLiteral("inspections"),
    QStringLiteral("defects"), QStringLiteral("map_areas"), QStringLiteral("photos"),
};

// The modules a company member changes through "/api/data": those the record
// schema names, and the work areas of site plans. Administration data, plant
// imports and record actions have their own desks in front of this one.
const QSet<QString> &writableModules()
{
    static const QSet<QString> modules = [] {
        QSet<QString> names{QStringLiteral("map_areas")};
        QFile file(QStringLiteral(TARVEL_STANDIN_RECORD_SCHEMA));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("stand-in: cannot read the record schema");
        for (const QJsonValue &module : QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("modules")).toArray())
            names.insert(module.toObject().value(QLatin1String("id")).toString());
        return names;
    }();
    return modules;
}

QString text(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toDouble(), 'g', 17) : value.toString();
}

bool isLinkKey(const QString &key)
{
    return key == QLatin1String("id") || key.endsWith(QLatin1String("_id"));
}

[[noreturn]] void refuse(int status, const QString &message)
{
    throw Refusal{Reply::error(status, message)};
}

QString newID()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// --- Member kinds -------------------------------------------------------------
// A member keeps the kind it first held, across saves: text stays text, a list
// a list. Null is a value like any other but clears nothing, so a member set to
// null takes only its first kind again. The kinds are kept per record beside
// the company's data (member -> QJsonValue::Type).

const QString kindsState = QStringLiteral("member-kinds");

QString kindsSlot(const QString &companyID, const QString &module, const QString &id)
{
    return companyID + QLatin1Char('|') + module + QLatin1Char('|') + id;
}

// Adds the kind of every member not null and not yet known.
void learnKinds(QJsonObject &kinds, const QJsonObject &record)
{
    for (auto it = record.begin(); it != record.end(); ++it)
        if (!it.value().isNull() && !kinds.contains(it.key()))
            kinds.insert(it.key(), int(it.value().type()));
}

// The kinds of the record `id` (none for a new record): those kept, then
// those of its stored members.
QJsonObject memberKinds(Store &store, const QString &companyID, const QString &module, const QString &id,
                        const QJsonObject &stored)
{
    QJsonObject kinds;
    if (!id.isEmpty())
        kinds = store.areaState(kindsState).value(kindsSlot(companyID, module, id)).toObject();
    learnKinds(kinds, stored);
    return kinds;
}

void requireKinds(const QJsonObject &kinds, const QJsonObject &record)
{
    for (auto it = record.begin(); it != record.end(); ++it)
        if (!it.value().isNull() && kinds.contains(it.key()) && kinds.value(it.key()).toInt() != int(it.value().type()))
            refuse(422, QStringLiteral("This change does not match the record's fields."));
}

void keepKinds(Store &store, const QString &companyID, const QString &module, const QJsonObject &saved,
               QJsonObject kinds)
{
    learnKinds(kinds, saved);
    store.areaState(kindsState).insert(kindsSlot(companyID, module, text(saved.value(QLatin1String("id")))), kinds);
}

class RecordDesk {
public:
    Reply data(Store &store, const Call &call);
    Reply command(Store &store, const Call &call);
    Reply photo(Store &store, const Call &call);

    QJsonObject save() const
    {
        return {{QStringLiteral("kept"), savedHash(m_kept, savedReply)},
                {QStringLiteral("confirmed"), savedHash(m_confirmed, [](const QString &id) { return QJsonValue(id); })}};
    }
    void restore(const QJsonObject &saved)
    {
        m_kept = restoredHash<Reply>(saved.value(QLatin1String("kept")), restoredReply);
        m_confirmed = restoredHash<QString>(saved.value(QLatin1String("confirmed")),
                                            [](const QJsonValue &id) { return id.toString(); });
    }

private:
    // Runs the change once per (company, key) and replays its first success.
    Reply idempotent(const Session &session, const Call &call, const std::function<Reply()> &change);
    // The value with every "local:" link under a link key replaced by the
    // record its confirmed command created; refuses with 424 otherwise.
    QJsonValue resolve(const QString &companyID, const QJsonValue &value, const QString &key,
                       const QSet<QString> *allowed) const;
    QString resolveLink(const QString &companyID, const QString &link, const QSet<QString> *allowed) const;
    static void requireProject(Store &store, const Session &session, const QString &projectID);
    // Queued work is for the site of its lease, a lease this service issued
    // to the company, and changes only records of that site.
    static void requireLease(Store &store, const Session &session, const QString &leaseID, const QString &projectID);
    static void requireSiteRecord(Store &store, const QString &companyID, const QString &module, const QString &id,
                                  const QString &projectID);
    static void requireWriter(const Session &session, const QString &module = QString());
    // Stores the record (new id unless it names an existing one) and returns it.
    static QJsonObject save(Store &store, const QString &companyID, const QString &module, QJsonObject record);

    QHash<QString, Reply> m_kept; // company id + "|" + key -> first successful reply
    QHash<QString, QString> m_confirmed; // company id + "|" + submission id -> record id
};

Reply RecordDesk::idempotent(const Session &session, const Call &call, const std::function<Reply()> &change)
{
    const QByteArray key = call.header("Idempotency-Key");
    if (key.isEmpty())
        refuse(400, QStringLiteral("Changes must carry an idempotency key."));
    const QString slot = session.companyID + QLatin1Char('|') + QString::fromUtf8(key);
    if (const auto kept = m_kept.constFind(slot); kept != m_kept.constEnd()) {
        Reply replayed = *kept;
        replayed.headers.append({QByteArray("Idempotent-Replayed"), QByteArray("true")});
        return replayed;
    }
    Reply reply = change();
    if (reply.status >= 200 && reply.status < 300)
        m_kept.insert(slot, reply);
    return reply;
}

QString RecordDesk::resolveLink(const QString &companyID, const QString &link, const QSet<QString> *allowed) const
{
    const QString submission = link.mid(localPrefix.size());
    if (allowed && !allowed->contains(submission))
        refuse(422, QStringLiteral("A linked record is missing from the dependencies."));
    const auto confirmed = m_confirmed.constFind(companyID + QLatin1Char('|') + submission);
    if (confirmed == m_confirmed.constEnd())
        refuse(424, linkWaitingText);
    return *confirmed;
}

QJsonValue RecordDesk::resolve(const QString &companyID, const QJsonValue &value, const QString &key,
                               const QSet<QString> *allowed) const
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = resolve(companyID, it.value(), it.key(), allowed);
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            array.replace(i, resolve(companyID, array.at(i), key, allowed));
        return array;
    }
    if (value.isString() && isLinkKey(key) && value.toString().startsWith(localPrefix))
        return resolveLink(companyID, value.toString(), allowed);
    return value;
}

void RecordDesk::requireProject(Store &store, const Session &session, const QString &projectID)
{
    for (const QJsonValue &project : store.companyData(session.companyID).value(QLatin1String("projects")).toArray())
        if (text(project.toObject().value(QLatin1String("id"))) == projectID)
            return;
    refuse(422, QStringLiteral("This site is not part of your company."));
}

void RecordDesk::requireLease(Store &store, const Session &session, const QString &leaseID, const QString &projectID)
{
    const std::optional<QString> site = leaseSite(store, session.companyID, leaseID);
    if (!site)
        refuse(403, QStringLiteral("This site lease is not valid. Download the site again."));
    if (*site != projectID)
        refuse(403, QStringLiteral("This work is not for the site of its lease."));
}

void RecordDesk::requireSiteRecord(Store &store, const QString &companyID, const QString &module, const QString &id,
                                   const QString &projectID)
{
    if (id.isEmpty())
        return;
    for (const QJsonValue &existing : store.companyData(companyID).value(module).toArray())
        if (text(existing.toObject().value(QLatin1String("id"))) == id
            && text(existing.toObject().value(QLatin1String("project_id"))) != projectID)
            refuse(403, QStringLiteral("This record belongs to another site."));
}

void RecordDesk::requireWriter(const Session &session, const QString &module)
{
    // Sites, employees, materials and expenses belong to administrators and
    // managers; a viewer writes nothing.
    static const QStringList managedModules{QStringLiteral("projects"), QStringLiteral("employees"),
                                            QStringLiteral("materials"), QStringLiteral("expenses")};
    const bool managed = managedModules.contains(module);
    if (session.role == QLatin1String("viewer")
        || (managed && session.role != QLatin1String("admin") && session.role != QLatin1String("manager")))
        refuse(403, QStringLiteral("Your role cannot change records."));
}

QJsonObject RecordDesk::save(Store &store, const QString &companyID, const QString &module, QJsonObject record)
{
    const QString id = text(record.value(QLatin1String("id")));
    QJsonObject stored;
    QJsonValue version; // the stored record's "updated_at"
    if (!id.isEmpty()) {
        bool found = false;
        for (const QJsonValue &existing : store.companyData(companyID).value(module).toArray()) {
            if (text(existing.toObject().value(QLatin1String("id"))) == id) {
                stored = existing.toObject();
                found = true;
                break;
            }
        }
        if (!found)
            refuse(404, QStringLiteral("This record no longer exists."));
        // A change that names the version it was made on is refused once the
        // stored record has moved on (null: a record stored without a version).
        version = stored.value(QLatin1String("updated_at"));
        if (version.isUndefined())
            version = QJsonValue();
        if (record.contains(QLatin1String("expected_updated_at"))
            && version != record.value(QLatin1String("expected_updated_at")))
            refuse(409, QStringLiteral("This record changed on the server. Refresh and try again."));
    }
    QJsonObject kinds = memberKinds(store, companyID, module, id, stored);
    requireKinds(kinds, record);
    if (module == QLatin1String("diaries"))
        record = withLinkedSWMS(
            record, store.companyData(companyID).value(QLatin1String("diary_safety_options")).toArray(), stored);
    for (auto it = record.begin(); it != record.end(); ++it)
        stored.insert(it.key(), it.value());
    stored.remove(QStringLiteral("expected_updated_at"));
    if (id.isEmpty())
        stored.insert(QStringLiteral("id"), newID());
    keepKinds(store, companyID, module, stored, kinds);
    // Every change makes a new version, also within one millisecond.
    QDateTime stamp = QDateTime::currentDateTimeUtc();
    if (const QDateTime previous = QDateTime::fromString(text(version), Qt::ISODateWithMs);
        previous.isValid() && previous >= stamp)
        stamp = previous.addMSecs(1);
    stored.insert(QStringLiteral("updated_at"), stamp.toString(Qt::ISODateWithMs));
    store.upsertRecord(companyID, module, stored);
    return stored;
}

// POST /api/data {"action", "entity", "record"}: "save" creates or updates,
// "delete" removes.
Reply RecordDesk::data(Store &store, const Call &call)
{
    const Session &session = store.requireCompany(call);
    const QJsonObject body = call.jsonBody();
    const QString action = body.value(QLatin1String("action")).toString();
    const QString entity = body.value(QLatin1String("entity")).toString();
    const QJsonObject record = body.value(QLatin1String("record")).toObject();
    if (entity.isEmpty())
        refuse(400, QStringLiteral("Choose what kind of record to change."));
    return idempotent(session, call, [&] {
        // Administration data refuses with its own sentences.
        if (std::optional<Reply> administered = administrationDataChange(store, session, entity, action, record))
            return *administered;
        requireWriter(session, entity);
        // Any other module the schema does not name is no one's to write.
        if (!writableModules().contains(entity))
            refuse(403, QStringLiteral("This kind of record cannot be changed."));
        if (action == QLatin1String("save"))
            return Reply::json({{QStringLiteral("ok"), true},
                                {QStringLiteral("result"), save(store, session.companyID, entity, record)}});
        if (action == QLatin1String("delete")) {
            if (!store.removeRecord(session.companyID, entity, text(record.value(QLatin1String("id")))))
                refuse(404, QStringLiteral("This record no longer exists."));
            return Reply::json({{QStringLiteral("ok"), true}});
        }
        refuse(400, QStringLiteral("This action is not available."));
    });
}

// POST /api/offline/commands {"dependencies", "entity", "id", "lease_id",
// "project_id", "record", "version": 1}.
Reply RecordDesk::command(Store &store, const Call &call)
{
    const Session &session = store.requireCompany(call);
    requireWriter(session);
    const QJsonObject body = call.jsonBody();
    if (body.value(QLatin1String("version")).toDouble() != 1)
        refuse(400, QStringLiteral("Update Pellard Tarvel to send this work."));
    const QString entity = body.value(QLatin1String("entity")).toString();
    if (!queuedEntities.contains(entity))
        refuse(400, QStringLiteral("This kind of record cannot be saved offline."));
    const QString submission = body.value(QLatin1String("id")).toString();
    if (submission.isEmpty() || body.value(QLatin1String("lease_id")).toString().isEmpty())
        refuse(400, QStringLiteral("Saved work must name its submission and site lease."));
    const QString projectID = body.value(QLatin1String("project_id")).toString();
    requireProject(store, session, projectID);
    requireLease(store, session, body.value(QLatin1String("lease_id")).toString(), projectID);
    QSet<QString> dependencies;
    for (const QJsonValue &dependency : body.value(QLatin1String("dependencies")).toArray())
        dependencies.insert(dependency.toString());

    return idempotent(session, call, [&] {
        QJsonObject record = resolve(session.companyID, body.value(QLatin1String("record")), QString(),
                                     &dependencies).toObject();
        requireSiteRecord(store, session.companyID, entity, text(record.value(QLatin1String("id"))), projectID);
        record.insert(QStringLiteral("project_id"), projectID);
        const QJsonObject stored = save(store, session.companyID, entity, record);
        m_confirmed.insert(session.companyID + QLatin1Char('|') + submission, text(stored.value(QLatin1String("id"))));
        return Reply::json({{QStringLiteral("ok"), true}, {QStringLiteral("result"), stored}});
    });
}

// POST /api/photo, multipart: the record's fields as text parts and the image
// as the part "photo".
Reply RecordDesk::photo(Store &store, const Call &call)
{
    const Session &session = store.requireCompany(call);
    requireWriter(session);
    const FormPart *image = call.part(QStringLiteral("photo"));
    if (!image || image->content.isEmpty())
        refuse(400, QStringLiteral("Attach the photograph."));
    return idempotent(session, call, [&] {
        QJsonObject record;
        for (const FormPart &part : call.parts) {
            if (part.name == QLatin1String("photo"))
                continue;
            const QString value = QString::fromUtf8(part.content);
            record.insert(part.name, resolve(session.companyID, value, part.name, nullptr));
        }
        if (const QString project = text(record.value(QLatin1String("project_id"))); !project.isEmpty())
            requireProject(store, session, project);
        record.remove(QStringLiteral("id"));
        record.insert(QStringLiteral("file_name"), image->filename);
        record.insert(QStringLiteral("file_size"), double(image->content.size()));
        record.insert(QStringLiteral("file_sha256"),
                      QString::fromLatin1(QCryptographicHash::hash(image->content, QCryptographicHash::Sha256).toHex()));
        const QJsonObject stored = save(store, session.companyID, QStringLiteral("photos"), record);
        const QString key = QString::fromUtf8(call.header("Idempotency-Key"));
        m_confirmed.insert(session.companyID + QLatin1Char('|') + key, text(stored.value(QLatin1String("id"))));
        return Reply::json(stored);
    });
}

} // namespace

void registerRecordsArea(Routes &routes)
{
    const auto desk = std::make_shared<RecordDesk>();
    routes.keep(QStringLiteral("records"), desk);
    routes.add("POST", QStringLiteral("/api/data"),
               [desk](Store &store, const Call &call) { return desk->data(store, call); });
    routes.add("POST", QStringLiteral("/api/offline/commands"),
               [desk](Store &store, const Call &call) { return desk->command(store, call); });
    routes.add("POST", QStringLiteral("/api/photo"),
               [desk](Store &store, const Call &call) { return desk->photo(store, call); });
}

} // namespace standin

// Company-side field work ("/api/field-work"): the SWMS of the company's sites,
// the technician document library with every published version, and the PDFs
// behind them.
//
// GET answers the company's field-work data; GET "?file=<key>" answers a
// document's PDF ("library:<version id>", "swms:<version id>",
// "source:<version id>" or a document's "ref"). POST {"action": "save_swms"}
// saves a SWMS (any role but "viewer"); POST {"action": "withdraw_document"} and
// the multipart publish ("record" + "pdf") change the library, for
// administrators and managers only. Every POST needs an "Idempotency-Key"
// whose first answer is replayed for the same request and refused for another.
// Changes naming "expected_updated_at" are refused when the document has moved
// on. The sample company's data is seeded from field-work-data.json.

#include "area.h"
#include "sample_dates.h"
#include "store.h"
#include "swms_items.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <memory>

namespace standin {

namespace {

// Throwing ends the request from any depth: publish, withdraw or a helper can refuse without
// handing an error back through its callers. Since the function is marked noreturn, the code after
// a call may rely on the checked condition, as publish does when it dereferences its two parts.
[[noreturn]] void refuseWith(int status, const QString &text)
{
    throw Refusal{Reply::error(status, text)};
}

// Puts ids and stamps into one form so that they compare as text whether the JSON holds a string
// or a number: 12 and "12" both give "12". A missing value, null, boolean, array or object gives
// an empty string, which callers treat as "no id".
QString textOf(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return {};
}

// UTC with milliseconds. The text doubles as the concurrency stamp that clients send back in
// "expected_updated_at", so its precision decides which quick successive changes can be told
// apart.
QString stampNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Holds the field-work state of all companies in memory and serves both routes from it. Entries
// are separated by company id, either as the hash key itself or as a prefix of it, so each lookup
// has to start from the session's company.
class FieldWorkDesk {
public:
    Reply get(Store &store, const Call &call);
    Reply post(Store &store, const Call &call);

    // Writes out the seeding flag along with the data. The names used here must match those read
    // by restore, and a new state member has to be added to both.
    QJsonObject save() const
    {
        return {{QStringLiteral("seeded"), m_seeded},
                {QStringLiteral("companies"), savedHash(m_companies, [](const QJsonObject &company) { return company; })},
                {QStringLiteral("files"), savedHash(m_files, savedBytes)},
                {QStringLiteral("kept"), savedHash(m_kept, savedKeptReply)}};
    }
    // Replaces the state with the saved one. A restored true in the seeding flag keeps company()
    // from loading the fixture over changes that were saved; without that flag the next access
    // seeds again and overwrites companies with the same ids.
    void restore(const QJsonObject &saved)
    {
        m_seeded = saved.value(QLatin1String("seeded")).toBool();
        m_companies = restoredHash<QJsonObject>(saved.value(QLatin1String("companies")),
                                                [](const QJsonValue &company) { return company.toObject(); });
        m_files = restoredHash<QByteArray>(saved.value(QLatin1String("files")), restoredBytes);
        m_kept = restoredHash<KeptReply>(saved.value(QLatin1String("kept")), restoredKeptReply);
    }

private:
    QJsonObject &company(const QString &companyID);
    QJsonObject publish(const Session &session, const Call &call);
    QJsonObject withdraw(const Session &session, const QJsonObject &record);
    QJsonObject saveSWMS(const Session &session, const QString &author, const QJsonObject &record);

    bool m_seeded = false;
    QHash<QString, QJsonObject> m_companies; // company id -> {"swms", "documents", "document_history"}
    QHash<QString, QByteArray> m_files; // company id + "|" + file key -> PDF bytes
    QHash<QString, KeptReply> m_kept; // company id + "|" + key -> the fingerprint and first answer
};

// Gives access to a company's data, seeding on the first call. An unknown company gets an empty
// object, which reads as empty lists. The reference points into the hash, so it must not be held
// across an insertion into m_companies.
QJsonObject &FieldWorkDesk::company(const QString &companyID)
{
    // The flag is set before the file is opened, so the fixture is tried once only; if it cannot
    // be opened, companies simply start empty. Sample dates are resolved at this moment and then
    // stay fixed in the stored data.
    if (!m_seeded) {
        m_seeded = true;
        QFile file(QStringLiteral(TARVEL_STANDIN_FIELD_WORK_DATA));
        if (file.open(QIODevice::ReadOnly)) {
            const QJsonObject fixture = QJsonDocument::fromJson(file.readAll()).object();
            for (auto it = fixture.begin(); it != fixture.end(); ++it)
                m_companies.insert(it.key(), resolveSampleDates(it.value().toObject(), sampleToday()));
        }
    }
    return m_companies[companyID];
}

// Administrators and managers, as the app offers publishing only to them.
bool managesLibrary(const Session &session)
{
    return session.role == QLatin1String("admin") || session.role == QLatin1String("manager");
}

Reply FieldWorkDesk::get(Store &store, const Call &call)
{
    const Session &session = store.requireCompany(call);
    const QJsonObject &data = company(session.companyID);
    // The file branch first proves that the key belongs to this company's own data and only then
    // looks for bytes. A version id of another company therefore ends in the same 404 as one that
    // does not exist.
    if (call.query.hasQueryItem(QStringLiteral("file"))) {
        const QString key = call.query.queryItemValue(QStringLiteral("file"), QUrl::FullyDecoded);
        bool known = false;
        // Searches the history rather than the current documents, so that superseded versions and
        // those of withdrawn documents can still be downloaded.
        for (const QJsonValue &entry : data.value(QLatin1String("document_history")).toArray())
            known = known || key == QLatin1String("library:") + textOf(entry.toObject().value(QLatin1String("id")));
        for (const QJsonValue &item : data.value(QLatin1String("swms")).toArray())
            for (const QJsonValue &version : item.toObject().value(QLatin1String("versions")).toArray()) {
                const QString id = textOf(version.toObject().value(QLatin1String("id")));
                known = known || key == QLatin1String("swms:") + id || key == QLatin1String("source:") + id;
            }
        if (!known)
            refuseWith(404, QStringLiteral("This document is not available."));
        Reply reply;
        reply.contentType = "application/pdf";
        // Bytes exist here for PDFs that were published; a known key without stored bytes, such as
        // a seeded one, falls back to documentPDF. An empty upload takes the same fallback.
        reply.body = m_files.value(session.companyID + QLatin1Char('|') + key);
        if (reply.body.isEmpty())
            reply.body = documentPDF(key);
        // Must come after the content type and body are set, because the compression decides by
        // both of them.
        compressFileReply(call.headers, reply);
        return reply;
    }
    // Withdrawn documents stay in the stored list with a flag and are filtered out only in this
    // answer, while their versions remain in "document_history".
    QJsonArray documents;
    for (const QJsonValue &value : data.value(QLatin1String("documents")).toArray())
        if (!value.toObject().value(QLatin1String("withdrawn")).toBool())
            documents.append(value);
    return Reply::json({
        {QStringLiteral("swms"), data.value(QLatin1String("swms")).toArray()},
        {QStringLiteral("documents"), documents},
        {QStringLiteral("document_history"), data.value(QLatin1String("document_history")).toArray()},
        {QStringLiteral("writable"), session.role != QLatin1String("viewer")},
        {QStringLiteral("sites"), store.companyData(session.companyID).value(QLatin1String("projects")).toArray()},
    });
}

// Identifies a request's content for the replay check. A request without parts is compared by its
// raw body, so the same JSON with reordered keys counts as a different change.
QByteArray fingerprintOf(const Call &call)
{
    if (call.parts.isEmpty())
        return call.body;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const FormPart &part : call.parts)
        for (const QByteArray &piece : {part.name.toUtf8(), part.filename.toUtf8(), part.contentType.toUtf8(),
                                        part.content}) {
            // The length prefix keeps the borders between pieces in the hash: "ab" and "c" feed in
            // "2:ab1:c", whereas "a" and "bc" feed in "1:a2:bc". Without it both would hash alike.
            hash.addData(QByteArray::number(piece.size()) + ':');
            hash.addData(piece);
        }
    return hash.result();
}

// Checks run in a fixed order: company access, key, role, replay, then the change itself. As the
// role is checked before the replay, a member who has lost the role gets a refusal and not the
// kept answer.
Reply FieldWorkDesk::post(Store &store, const Call &call)
{
    const Session &session = store.requireCompany(call);
    const QByteArray key = call.header("Idempotency-Key");
    if (key.isEmpty())
        refuseWith(400, QStringLiteral("Changes must carry an idempotency key."));
    // A request with form parts is taken as a publish and carries no action of its own; the JSON
    // body names the action otherwise.
    QString action = QStringLiteral("publish_document");
    QJsonObject record;
    if (call.parts.isEmpty()) {
        const QJsonObject body = call.jsonBody();
        action = body.value(QLatin1String("action")).toString();
        record = body.value(QLatin1String("record")).toObject();
    }
    // Everything except "save_swms" counts as a library change, including unknown actions. A
    // viewer sending an unknown action thus gets 403, and a manager gets 400 further down.
    const bool library = action != QLatin1String("save_swms");
    if (library && !managesLibrary(session))
        refuseWith(403, QStringLiteral("Only administrators and managers can change the document library."));
    if (!library && session.role == QLatin1String("viewer"))
        refuseWith(403, QStringLiteral("Your role cannot change field work."));
    // Keys are kept per company, not per member: two members of one company using the same key
    // share a slot, while the same key in two companies does not collide.
    const QString slot = session.companyID + QLatin1Char('|') + QString::fromUtf8(key);
    const QByteArray print = fingerprintOf(call);
    if (const auto kept = m_kept.constFind(slot); kept != m_kept.constEnd()) {
        if (kept->request != print)
            refuseWith(422, QStringLiteral("This idempotency key was already used for a different change."));
        // The header goes onto a copy, so the kept reply stays as it was first given.
        Reply replayed = kept->reply;
        replayed.headers.append({QByteArray("Idempotent-Replayed"), QByteArray("true")});
        return replayed;
    }
    QJsonObject answer;
    if (action == QLatin1String("publish_document"))
        answer = publish(session, call);
    else if (action == QLatin1String("withdraw_document"))
        answer = withdraw(session, record);
    else if (action == QLatin1String("save_swms"))
        answer = saveSWMS(session, store.member(session.memberID) ? store.member(session.memberID)->name : QString(),
                          record);
    else
        refuseWith(400, QStringLiteral("Unknown field-work action."));
    answer.insert(QStringLiteral("ok"), true);
    const Reply reply = Reply::json(answer);
    // Reached only when the change succeeded, since refusals leave by exception. A refused request
    // therefore keeps nothing, and its key can be used again with a corrected body.
    m_kept.insert(slot, {print, reply});
    return reply;
}

// The index of the library document `id` in the list, or -1.
qsizetype libraryIndex(const QJsonArray &documents, const QString &id)
{
    // Matches "document_id", which stays the same over all versions, and not "id", which changes
    // with each one. Withdrawn documents are skipped, so they can be neither published to nor
    // withdrawn a second time.
    for (qsizetype i = 0; i < documents.size(); ++i) {
        const QJsonObject document = documents.at(i).toObject();
        if (document.value(QLatin1String("kind")).toString() == QLatin1String("library")
            && textOf(document.value(QLatin1String("document_id"))) == id
            && !document.value(QLatin1String("withdrawn")).toBool())
            return i;
    }
    return -1;
}

// Without the field the check is skipped and the last writer wins. If it is present but null, it
// compares as empty text and is refused unless the document has no stamp either.
void checkExpected(const QJsonObject &record, const QJsonObject &current)
{
    if (record.contains(QLatin1String("expected_updated_at"))
        && textOf(record.value(QLatin1String("expected_updated_at")))
               != textOf(current.value(QLatin1String("updated_at"))))
        refuseWith(409, QStringLiteral("This document was changed by someone else. Refresh and try again."));
}

// Adds a new document, or a new version when the record's "id" names an existing one. The work is
// done on copies of the lists and written back at the end, after the last possible refusal, so a
// refused publish changes nothing.
QJsonObject FieldWorkDesk::publish(const Session &session, const Call &call)
{
    const FormPart *recordPart = call.part(QStringLiteral("record"));
    const FormPart *pdf = call.part(QStringLiteral("pdf"));
    if (!recordPart || !pdf)
        refuseWith(400, QStringLiteral("A publish needs the document record and its PDF."));
    const QJsonObject record = QJsonDocument::fromJson(recordPart->content).object();
    if (record.value(QLatin1String("title")).toString().isEmpty())
        refuseWith(400, QStringLiteral("A document needs a title."));
    QJsonObject &data = company(session.companyID);
    QJsonArray documents = data.value(QLatin1String("documents")).toArray();
    QJsonArray history = data.value(QLatin1String("document_history")).toArray();
    const QString requested = textOf(record.value(QLatin1String("id")));
    const qsizetype index = requested.isEmpty() ? -1 : libraryIndex(documents, requested);
    if (!requested.isEmpty() && index < 0)
        refuseWith(404, QStringLiteral("This library document is not available."));
    QJsonObject document = index >= 0 ? documents.at(index).toObject() : QJsonObject();
    if (index >= 0)
        checkExpected(record, document);
    // The document id is created once and reused by later versions; the version id below is new on
    // every publish.
    const QString documentID = index >= 0 ? requested : QStringLiteral("doc-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // A new document starts from an empty object, where the missing version reads as 0 and gives
    // 1; a document at version 3 becomes 4.
    const int version = document.value(QLatin1String("version")).toInt() + 1;
    const QString versionID = QStringLiteral("ver-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The site is set at the first publish only. A later version keeps it whatever the record
    // says, and with it the "scope" derived below.
    if (index < 0)
        document.insert(QStringLiteral("project_id"), record.value(QLatin1String("project_id")).toString());
    // These fields are replaced as a whole: one that is absent from the record becomes an empty
    // string and does not keep its earlier value.
    for (const char *key : {"title", "category", "review_date", "details"})
        document.insert(QLatin1String(key), record.value(QLatin1String(key)).toString());
    document.insert(QStringLiteral("id"), versionID);
    document.insert(QStringLiteral("document_id"), documentID);
    document.insert(QStringLiteral("kind"), QStringLiteral("library"));
    document.insert(QStringLiteral("scope"), document.value(QLatin1String("project_id")).toString().isEmpty()
                                                 ? QStringLiteral("Company")
                                                 : QStringLiteral("Site"));
    document.insert(QStringLiteral("version"), version);
    document.insert(QStringLiteral("filename"), pdf->filename);
    document.insert(QStringLiteral("ref"), QStringLiteral("library:") + versionID);
    document.insert(QStringLiteral("updated_at"), stampNow());
    if (index >= 0)
        documents.replace(index, document);
    else
        documents.append(document);
    // Newest first. The entry copies the title and filename, so older versions keep the ones they
    // were published with.
    history.prepend(QJsonObject{{QStringLiteral("document_id"), documentID},
                                {QStringLiteral("id"), versionID},
                                {QStringLiteral("version"), version},
                                {QStringLiteral("filename"), pdf->filename},
                                {QStringLiteral("title"), document.value(QLatin1String("title"))}});
    data.insert(QStringLiteral("documents"), documents);
    data.insert(QStringLiteral("document_history"), history);
    // The key has to be built exactly as get() reads it: company id, "|", then the document's
    // "ref". Earlier versions keep their own entries.
    m_files.insert(session.companyID + QStringLiteral("|library:") + versionID, pdf->content);
    return {{QStringLiteral("document"), document}};
}

// Only marks the document. Its history entries and PDF bytes stay, which is what keeps old
// versions downloadable through get().
QJsonObject FieldWorkDesk::withdraw(const Session &session, const QJsonObject &record)
{
    QJsonObject &data = company(session.companyID);
    QJsonArray documents = data.value(QLatin1String("documents")).toArray();
    const qsizetype index = libraryIndex(documents, textOf(record.value(QLatin1String("id"))));
    if (index < 0)
        refuseWith(404, QStringLiteral("This library document is not available."));
    QJsonObject document = documents.at(index).toObject();
    checkExpected(record, document);
    document.insert(QStringLiteral("withdrawn"), true);
    // The new stamp is stored with the flag, so the record shows when it was withdrawn.
    document.insert(QStringLiteral("updated_at"), stampNow());
    documents.replace(index, document);
    data.insert(QStringLiteral("documents"), documents);
    return {{QStringLiteral("withdrawn"), document.value(QLatin1String("document_id"))}};
}

// Replaces the SWMS with the record's id or appends a new one. The author is the member's name, or
// empty if the store has no such member. As in publish, nothing is written back until the checks
// have passed.
QJsonObject FieldWorkDesk::saveSWMS(const Session &session, const QString &author, const QJsonObject &record)
{
    if (record.value(QLatin1String("title")).toString().trimmed().isEmpty())
        refuseWith(400, QStringLiteral("A SWMS needs a title."));
    QJsonObject &data = company(session.companyID);
    QJsonArray swms = data.value(QLatin1String("swms")).toArray();
    const QString id = textOf(record.value(QLatin1String("id")));
    qsizetype index = -1;
    // An empty id skips the search, so a record without one never matches a stored item that also
    // lacks an id.
    for (qsizetype i = 0; i < swms.size() && !id.isEmpty(); ++i)
        if (textOf(swms.at(i).toObject().value(QLatin1String("id"))) == id)
            index = i;
    // Stays empty for a new SWMS, which is how savedSWMSItem receives a record with no
    // predecessor. An id that matches nothing is handled the same way, and its expected stamp is
    // not compared.
    const QJsonObject current = index >= 0 ? swms.at(index).toObject() : QJsonObject();
    if (index >= 0 && record.contains(QLatin1String("expected_updated_at"))
        && textOf(record.value(QLatin1String("expected_updated_at"))) != textOf(current.value(QLatin1String("updated_at"))))
        refuseWith(409, QStringLiteral("This SWMS was changed by someone else. Refresh and try again."));
    const QJsonObject item = savedSWMSItem(current, record, author, stampNow());
    if (index >= 0)
        swms.replace(index, item);
    else
        swms.append(item);
    data.insert(QStringLiteral("swms"), swms);
    return {{QStringLiteral("swms"), item}};
}

} // namespace

// Both handlers and the keep registration share one desk, so a change made by POST is seen by the
// next GET. The captured pointers keep it alive as long as the routes hold the handlers.
void registerFieldWorkArea(Routes &routes)
{
    const auto desk = std::make_shared<FieldWorkDesk>();
    routes.keep(QStringLiteral("field-work"), desk);
    routes.add("GET", QStringLiteral("/api/field-work"),
               [desk](Store &store, const Call &call) { return desk->get(store, call); });
    routes.add("POST", QStringLiteral("/api/field-work"),
               [desk](Store &store, const Call &call) { return desk->post(store, call); });
}

} // namespace standin

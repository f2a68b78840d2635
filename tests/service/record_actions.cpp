// Actions on one existing record through "/api/data": "approve" (a pending
// time entry), "reverse" (a material entry, with a reason) and "delete" (any
// record; the plain removal stays with the records area). Each checks the
// caller's role and that "expected_updated_at" still matches the stored
// record, writes an entry of the company's "audit" data, and keeps its first
// successful answer per idempotency key, which a repeat gets again whatever
// its body. Also serves the documents of diary safety reviews
// ("/api/diary-safety").

#include "area.h"
#include "store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <memory>

namespace standin {

// A one-page PDF whose page says `line`.
QByteArray documentPDF(const QString &line)
{
    // Parentheses and backslashes have a meaning inside a PDF string and would break the page, so
    // each becomes a space: "Roof (north)" turns into "Roof  north ". The font's text is written
    // one byte per character, hence Latin-1.
    QByteArray safe = line.toLatin1();
    safe.replace('\\', ' ').replace('(', ' ').replace(')', ' ');
    const QByteArray content = "BT /F1 18 Tf 56 760 Td (" + safe + ") Tj ET";
    // An object's number is its place in this list, counted from 1, and references such as "4 0 R"
    // rely on it; reordering the list breaks them. The stream's length counts the content alone,
    // without the line breaks around it.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the byte where the object starts. The
        // header is 9 bytes long, which makes the first offset 9.
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table has one entry more than there are objects, six here, because entry 0 is the fixed
    // head of the free list.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, including the space before the line break, since
    // readers find entries by multiplying. Offset 9 is written "0000000009 00000 n ".
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // Readers start from the end of the file: the number after startxref takes them to the table,
    // and /Root to the catalog.
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

namespace {

// Lets ids stored as numbers be compared with ids sent as text: 7 and "7" both give "7". Seventeen
// digits keep large numbers from being rounded together. Null or a missing value gives an empty
// string.
QString text(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toDouble(), 'g', 17) : value.toString();
}

// Leaves the handler by throwing, so code after a call can rely on the tested condition and needs
// no return of its own.
[[noreturn]] void refuse(int status, const QString &message)
{
    throw Refusal{Reply::error(status, message)};
}

bool adminOrManager(const Session &session)
{
    return session.role == QLatin1String("admin") || session.role == QLatin1String("manager");
}

// Gives a copy of the first match. Changes to it reach the store only through upsertRecord. An
// unknown module reads as an empty array and so gives none.
std::optional<QJsonObject> stored(const Store &store, const QString &companyID, const QString &module, const QString &id)
{
    for (const QJsonValue &record : store.companyData(companyID).value(module).toArray())
        if (text(record.toObject().value(QLatin1String("id"))) == id)
            return record.toObject();
    return std::nullopt;
}

// Sits in front of the handler that served "/api/data" before it: data decides whether a call
// belongs here and handles repeats, and act does the work. Only the kept replies are saved between
// runs, so a repeat is still recognised after a restart that restores them.
class ActionDesk {
public:
    explicit ActionDesk(Handler records) : m_records(std::move(records)) {}

    Reply data(Store &store, const Call &call);

    QJsonObject save() const { return {{QStringLiteral("kept"), savedHash(m_kept, savedReply)}}; }
    void restore(const QJsonObject &saved) { m_kept = restoredHash<Reply>(saved.value(QLatin1String("kept")), restoredReply); }

private:
    Reply act(Store &store, const Call &call, const Session &session, const QString &action, const QString &entity,
              const QJsonObject &payload);
    static void audit(Store &store, const Session &session, const QString &entity, const QString &id,
                      const QString &action);

    // The earlier handler for the same route. It gets the calls with other actions and also
    // carries out the removal itself for "delete".
    Handler m_records;
    QHash<QString, Reply> m_kept; // company id + "|" + key -> first successful reply
};

Reply ActionDesk::data(Store &store, const Call &call)
{
    const QJsonObject body = call.jsonBody();
    const QString action = body.value(QLatin1String("action")).toString();
    // Other actions go on untouched, before any check here, so the earlier handler applies its own
    // rules to them.
    if (action != QLatin1String("approve") && action != QLatin1String("reverse") && action != QLatin1String("delete"))
        return m_records(store, call);

    const Session &session = store.requireCompany(call);
    if (session.role == QLatin1String("viewer"))
        refuse(403, QStringLiteral("Your role cannot change records."));
    const QByteArray key = call.header("Idempotency-Key");
    if (key.isEmpty())
        refuse(400, QStringLiteral("Changes must carry an idempotency key."));
    // Keys are separate per company but shared by its users and by all three actions: a key used
    // for an approval answers a later delete with that approval's reply.
    const QString slot = session.companyID + QLatin1Char('|') + QString::fromUtf8(key);
    // Looked up before act runs, because a repeated approval would otherwise meet a record that is
    // no longer pending and get 409 instead of its first answer.
    if (const auto kept = m_kept.constFind(slot); kept != m_kept.constEnd()) {
        // A copy, so the added header does not end up in the kept reply and pile up with each
        // repeat.
        Reply replayed = *kept;
        replayed.headers.append({QByteArray("Idempotent-Replayed"), QByteArray("true")});
        return replayed;
    }
    const Reply reply = act(store, call, session, action, body.value(QLatin1String("entity")).toString(),
                            body.value(QLatin1String("record")).toObject());
    // A refusal thrown in act never gets here, and other failures are not kept, so the same key
    // can be tried again after the cause is gone.
    if (reply.status >= 200 && reply.status < 300)
        m_kept.insert(slot, reply);
    return reply;
}

// For "approve" and "reverse" every refusal comes before the first write, so a refused call leaves
// the record and the audit data as they were. New checks belong above upsertRecord for the same
// reason.
Reply ActionDesk::act(Store &store, const Call &call, const Session &session, const QString &action,
                      const QString &entity, const QJsonObject &payload)
{
    const QString id = text(payload.value(QLatin1String("id")));
    std::optional<QJsonObject> record = stored(store, session.companyID, entity, id);
    if (!record)
        refuse(404, QStringLiteral("This record no longer exists."));
    // A change that names the version it was made on is refused once the
    // stored record has moved on (null: a record stored without a version).
    if (payload.contains(QLatin1String("expected_updated_at"))) {
        // A missing field reads as undefined, which is not equal to null, so it is turned into
        // null first. A payload with null then passes for a record without a version and gets 409
        // once the record has one. A payload without the field skips the check.
        const QJsonValue current = record->value(QLatin1String("updated_at"));
        if ((current.isUndefined() ? QJsonValue() : current) != payload.value(QLatin1String("expected_updated_at")))
            refuse(409, QStringLiteral("This record changed on the server. Refresh and try again."));
    }
    // Becomes the record's new version, so a later call that still names the old one is refused
    // above.
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);

    if (action == QLatin1String("approve")) {
        if (entity != QLatin1String("timesheets"))
            refuse(400, QStringLiteral("Only time entries are approved."));
        // Also stops a second approval sent under a new key, since the status is "Approved" by
        // then.
        if (record->value(QLatin1String("status")).toString() != QLatin1String("Pending"))
            refuse(409, QStringLiteral("This time entry is not awaiting approval."));
        record->insert(QStringLiteral("status"), QStringLiteral("Approved"));
        record->insert(QStringLiteral("approved_by"), store.workspaceUser(session).value(QLatin1String("name")));
        record->insert(QStringLiteral("updated_at"), now);
        store.upsertRecord(session.companyID, entity, *record);
        audit(store, session, entity, id, QStringLiteral("Approved"));
        return Reply::json({{QStringLiteral("ok"), true}, {QStringLiteral("result"), *record}});
    }
    if (action == QLatin1String("reverse")) {
        if (!adminOrManager(session))
            refuse(403, QStringLiteral("Only administrators and managers can reverse material entries."));
        if (entity != QLatin1String("material_transactions"))
            refuse(400, QStringLiteral("Only material entries are reversed."));
        // Spaces at the ends do not count: "  late  " has four characters left and is refused. The
        // reason is stored as sent, spaces included.
        if (payload.value(QLatin1String("reason")).toString().trimmed().size() < 5)
            refuse(422, QStringLiteral("Give a reason of at least five characters."));
        // The mark may be stored as true, 1 or "1". Each reading gives false, 0 or an empty string
        // for another type, so the three tests do not disturb each other, and a missing mark
        // counts as not reversed.
        const QJsonValue reversed = record->value(QLatin1String("reversed"));
        if (reversed.toBool() || reversed.toDouble() == 1 || reversed.toString() == QLatin1String("1"))
            refuse(409, QStringLiteral("This material entry has already been reversed."));
        record->insert(QStringLiteral("reversed"), 1);
        record->insert(QStringLiteral("reversal_reason"), payload.value(QLatin1String("reason")));
        record->insert(QStringLiteral("updated_at"), now);
        store.upsertRecord(session.companyID, entity, *record);
        audit(store, session, entity, id, QStringLiteral("Reversed"));
        return Reply::json({{QStringLiteral("ok"), true}, {QStringLiteral("result"), *record}});
    }

    // Only "delete" gets this far, because data lets three actions in and the two above have
    // returned or thrown.
    if (entity == QLatin1String("projects") && !adminOrManager(session))
        refuse(403, QStringLiteral("Only administrators and managers can delete a site."));
    if (entity == QLatin1String("material_transactions"))
        refuse(400, QStringLiteral("Material entries are reversed, not deleted."));
    // The call is passed on whole, so the earlier handler reads the same body and key again. The
    // audit entry waits for its answer, so a removal that fails leaves none.
    const Reply reply = m_records(store, call);
    if (reply.status >= 200 && reply.status < 300)
        audit(store, session, entity, id, QStringLiteral("Deleted"));
    return reply;
}

// Each entry gets a fresh id, so upsertRecord adds it instead of replacing an earlier one. The
// name is copied in as it is now, and a later change of the user's name does not alter old
// entries.
void ActionDesk::audit(Store &store, const Session &session, const QString &entity, const QString &id,
                       const QString &action)
{
    store.upsertRecord(session.companyID, QStringLiteral("audit"),
                       {{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                        {QStringLiteral("entity"), entity},
                        {QStringLiteral("record_id"), id},
                        {QStringLiteral("action"), action},
                        {QStringLiteral("user_name"), store.workspaceUser(session).value(QLatin1String("name"))},
                        {QStringLiteral("created_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
}

// GET /api/diary-safety with exactly one of "ref" (a SWMS version offered to
// the company's diaries or linked to one of them) or "attachment" (the id of a diary's JSA PDF).
Reply diarySafety(Store &store, const Call &call)
{
    const Session &session = store.requireCompany(call);
    const bool byRef = call.query.hasQueryItem(QStringLiteral("ref"));
    const bool byAttachment = call.query.hasQueryItem(QStringLiteral("attachment"));
    // The two flags are equal when both names are present or neither is. The count then rejects
    // any further parameter, including a second "ref".
    if (byRef == byAttachment || call.query.queryItems().size() != 1)
        refuse(400, QStringLiteral("Name one safety document."));
    const QString wanted = call.query.queryItemValue(byRef ? QStringLiteral("ref") : QStringLiteral("attachment"),
                                                     QUrl::FullyDecoded);
    // The offered versions are searched first. A version no longer offered is still found below as
    // long as a diary links to it.
    if (byRef)
        for (const QJsonValue &option :
             store.companyData(session.companyID).value(QLatin1String("diary_safety_options")).toArray())
            if (!wanted.isEmpty() && text(option.toObject().value(QLatin1String("ref"))) == wanted)
                return {200, documentPDF(option.toObject().value(QLatin1String("title")).toString()),
                        "application/pdf", {}};
    for (const QJsonValue &diary : store.companyData(session.companyID).value(QLatin1String("diaries")).toArray()) {
        // A diary without a review gives an empty object here, so the searches below find nothing
        // in it and need no test of their own.
        const QJsonObject review = diary.toObject().value(QLatin1String("safety_review")).toObject();
        if (byRef) {
            for (const QJsonValue &version : review.value(QLatin1String("swms")).toArray())
                if (!wanted.isEmpty() && text(version.toObject().value(QLatin1String("ref"))) == wanted)
                    return {200, documentPDF(version.toObject().value(QLatin1String("title")).toString()),
                            "application/pdf", {}};
        } else {
            const QJsonObject attachment = review.value(QLatin1String("attachment")).toObject();
            // A missing attachment has an empty id, which an empty "attachment=" would match; the
            // test of wanted prevents that.
            if (!wanted.isEmpty() && text(attachment.value(QLatin1String("id"))) == wanted)
                return {200, documentPDF(attachment.value(QLatin1String("filename")).toString()), "application/pdf", {}};
        }
    }
    // refuse does not return, so the function needs no reply at its end.
    refuse(404, QStringLiteral("This safety document is not available."));
}

} // namespace

void registerRecordActionsArea(Routes &routes)
{
    // The current handler is fetched before the route is added again below, and only once. The
    // area that serves "/api/data" must therefore be registered earlier, or the desk has nothing
    // to pass calls on to.
    const auto desk = std::make_shared<ActionDesk>(routes.handler("POST", QStringLiteral("/api/data")));
    routes.keep(QStringLiteral("record-actions"), desk);
    routes.add("POST", QStringLiteral("/api/data"),
               [desk](Store &store, const Call &call) { return desk->data(store, call); });
    routes.add("GET", QStringLiteral("/api/diary-safety"), diarySafety);
}

} // namespace standin

/*
 * Builds the HTTP requests of the worker endpoints and interprets what comes back. Reads go
 * through one GET helper that encodes the query value, while commands wrap an action and its
 * record in a sorted JSON envelope and differ mainly in the identity headers set on them. A photo
 * takes its own path: its record becomes text fields, the fields and the JPEG become a multipart
 * form, and the form becomes either a direct or a replayed upload. The functions share only
 * constant strings, so they need no set-up.
 */
#include "worker_protocol.h"

#include "foundation/model/tarvel_error.h"
#include "foundation/storage/worker_offline_store.h"
#include "foundation/transport/multipart.h"
#include "foundation/transport/query.h"

#include <QUuid>

namespace worker {

namespace {

const QString workerPath = QStringLiteral("/api/worker");
const QString photoPath = QStringLiteral("/api/worker/photo");
const QString jsonType = QStringLiteral("application/json");

Request get(const QString &path)
{
    return Request{path, QStringLiteral("GET"), std::nullopt, {}};
}

// Only the value is encoded. The prefix goes out as written, so it must already end with the
// parameter name and its "=".
Request query(const QString &prefix, const QString &value)
{
    return get(prefix + encodeQueryValue(value));
}

Request post(const QString &path, const QByteArray &body, const QString &contentType)
{
    Request request{path, QStringLiteral("POST"), body, {}};
    request.headers.contentType = contentType;
    return request;
}

void setReplay(Request &request, const ReplayIdentity &identity)
{
    request.headers.idempotencyKey = identity.commandID;
    request.headers.workerID = identity.worker;
    request.headers.workerCompanyID = identity.company;
}

// The match is exact and case-sensitive, so "Start_Task" is not "start_task".
bool isOneOf(const QString &action, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (action == QLatin1String(name))
            return true;
    return false;
}

} // namespace

QString sessionAccount(const QUrl &origin)
{
    return QStringLiteral("worker-session:") + origin.toString();
}

QString activePacketAccount(const QString &originText)
{
    return WorkerOfflineStore::activeAccount(originText);
}

// The three action lists are nested: both draft actions are also pre-download actions, and all
// four of those can be queued. Starting a task, submitting a timesheet and reporting an issue can
// only be queued.
bool isQueueCapable(const QString &action)
{
    return isOneOf(action, {"start_task", "submit_timesheet", "report_issue", "save_diary", "save_swms",
                            "acknowledge_swms", "acknowledge"});
}

bool isPreDownload(const QString &action)
{
    return isOneOf(action, {"save_diary", "save_swms", "acknowledge_swms", "acknowledge"});
}

bool isDraftTracking(const QString &action)
{
    return isOneOf(action, {"save_diary", "save_swms"});
}

QString draftKey(const QString &kind, const Record &record)
{
    return kind + QLatin1Char(':') + json::text(record.value(QStringLiteral("id")));
}

// The branches must cover the same actions as isDraftTracking. For an action without a branch,
// reconcileDrafts gets an empty key and leaves the drafts untouched.
QString commandDraftKey(const QString &action, const Record &record)
{
    if (action == QLatin1String("save_diary"))
        return draftKey(QStringLiteral("diary"), record);
    if (action == QLatin1String("save_swms"))
        return draftKey(QStringLiteral("swms"), record);
    return QString();
}

Request profileFetch() { return get(workerPath); }
Request siteDetailFetch(const QString &siteID) { return query(workerPath + QStringLiteral("?site="), siteID); }
Request fieldFileFetch(const QString &fileKey) { return query(workerPath + QStringLiteral("?field_file="), fileKey); }
Request sitePlanFetch(const QString &planID) { return query(workerPath + QStringLiteral("?site_map="), planID); }
Request protectedFileFetch(const QString &fileReference)
{
    return query(workerPath + QStringLiteral("?file="), fileReference);
}
Request photoFetch(const QString &photoID) { return query(photoPath + QStringLiteral("?id="), photoID); }
Request diaryPhotoFetch(const QString &photoID)
{
    return query(photoPath + QStringLiteral("?diary=1&id="), photoID);
}

QByteArray envelope(const QString &action, const Record &record)
{
    // Sorting fixes the member order, so the same action and record serialize to the same bytes.
    return json::sorted(Record{{QStringLiteral("action"), action}, {QStringLiteral("record"), record}});
}

QByteArray logoutEnvelope()
{
    return json::sorted(Record{{QStringLiteral("action"), QStringLiteral("logout")}});
}

// The parameter hides the function of the same name: the bytes passed in are an envelope already
// built, unlike in replayCommand, which builds its own.
Request sessionCommand(const QByteArray &envelope)
{
    return post(workerPath, envelope, jsonType);
}

Request directCommand(const QByteArray &envelope, const QString &idempotencyKey)
{
    Request request = post(workerPath, envelope, jsonType);
    request.headers.idempotencyKey = idempotencyKey;
    return request;
}

Request replayCommand(const QString &action, const Record &record, const ReplayIdentity &identity)
{
    Request request = post(workerPath, envelope(action, record), jsonType);
    setReplay(request, identity);
    return request;
}

QString newBoundary()
{
    return QStringLiteral("Tarvel-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

PhotoForm photoForm(const QMap<QString, QString> &fields, const QByteArray &jpeg, const QString &boundary)
{
    static const QByteArray crlf("\r\n");
    const QByteArray dashBoundary = "--" + boundary.toUtf8();
    QByteArray body;
    // QMap iterates in key order, so equal fields, image and boundary give an identical body.
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const QString &name = it.key();
        if (name.contains(QLatin1Char('"')) || name.contains(QLatin1Char('\r')) || name.contains(QLatin1Char('\n')))
            throw TarvelError::message(QStringLiteral("Invalid workspace request."));
        body += dashBoundary + crlf;
        // The first CRLF ends the header and the second makes the blank line before the value. A
        // value may therefore hold quotes or line breaks, which a name may not.
        body += "Content-Disposition: form-data; name=\"" + name.toUtf8() + "\"" + crlf + crlf;
        body += it.value().toUtf8() + crlf;
    }
    body += dashBoundary + crlf;
    body += "Content-Disposition: form-data; name=\"photo\"; filename=\""
        + headerSafe(QStringLiteral("photo.jpg")).toUtf8() + "\"" + crlf;
    body += "Content-Type: image/jpeg" + crlf + crlf;
    body += jpeg;
    // The CRLF before the dashes belongs to the delimiter, not to the JPEG, and the trailing "--"
    // closes the form. With boundary "B" the last line is "--B--".
    body += crlf + dashBoundary + "--" + crlf;
    return PhotoForm{boundary, body};
}

QMap<QString, QString> photoFields(const Record &photoRecord)
{
    QMap<QString, QString> fields;
    fields.insert(QStringLiteral("project_id"), fieldText(photoRecord, QStringLiteral("project_id")));
    fields.insert(QStringLiteral("caption"), fieldText(photoRecord, QStringLiteral("caption")));
    for (const char *target : {"defect_id", "task_id", "diary_id"}) {
        const QString value = fieldText(photoRecord, QLatin1String(target));
        // A photo tied to a task gives caption, project_id and task_id, in that order once
        // photoForm walks the map.
        if (!value.isEmpty())
            fields.insert(QLatin1String(target), value);
    }
    return fields;
}

static Request photoUpload(const PhotoForm &form)
{
    // The content type comes from the same form as the body, so the boundary announced in the
    // header is the one that separates the parts.
    Request request = post(photoPath, form.body, form.contentType());
    // Present and empty. A null QString would read as no header at all.
    request.headers.companyID = QStringLiteral("");
    return request;
}

Request directPhotoUpload(const PhotoForm &form, const QString &idempotencyKey)
{
    Request request = photoUpload(form);
    request.headers.idempotencyKey = idempotencyKey;
    return request;
}

Request replayPhotoUpload(const PhotoForm &form, const ReplayIdentity &identity)
{
    Request request = photoUpload(form);
    setReplay(request, identity);
    return request;
}

JSONValue decodeReply(const QByteArray &body)
{
    // This test has to precede parsing, because the parser fails on an empty body. commandResult
    // then turns the empty object into an empty record.
    if (body.isEmpty())
        return Record();
    return json::parse(body);
}

void checkPhotoReply(const QByteArray &body)
{
    // The parsed value is dropped; only the exception thrown on malformed JSON matters to the
    // caller.
    json::parse(body);
}

Record commandResult(const JSONValue &reply)
{
    const JSONValue result = json::lookup(reply, QStringLiteral("result"));
    // A missing, null or array "result" also ends up as an empty record, so callers can look up
    // members without checking first.
    return result.isObject() ? result.toObject() : Record();
}

} // namespace worker

// Safety management: PDFs attached to safety records ("/api/safety-files"),
// published versions of inductions and briefings ("/api/safety-publications")
// and of safety data sheets and insurance ("/api/safety-documents"), site
// permits ("/api/site-permits"), site sign-ins ("/api/site-attendance"), and
// roll calls and site alerts ("/api/site-safety-ops").
//
// Every change needs a role other than "viewer" and an "Idempotency-Key": the
// first successful answer is kept and replayed for a repeat of the same
// request (marked "Idempotent-Replayed"; an upload counts as the same when its
// fields and file are, whatever its boundary); the same key with another
// request is refused. Changes that name "expected_updated_at" or
// "expected_revision" are refused when the record has moved on.
//
// The sample company's safety data is seeded from safety-data.json beside the
// sample data.

#include "area.h"
#include "sample_dates.h"
#include "store.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <memory>
#include <optional>

namespace standin {

namespace {

// Names the area state that holds both the uploaded PDFs, under "company id|file id", and the
// "seeded" flag. The "|" in each PDF slot keeps it from clashing with the flag.
const QString areaName = QStringLiteral("safety");

// Throws the finished error reply, so a check that fails ends the whole request from whatever
// depth it was called at. Because it does not return, callers need no else branch and
// siteOperation can end on it without a return value.
[[noreturn]] void refuse(int status, const QString &message)
{
    throw Refusal{Reply::error(status, message)};
}

// Turns a JSON value into text so that ids, versions and times compare equal whether they were
// stored as numbers or strings. A whole number loses its decimals (3.0 becomes "3"), others keep
// 17 significant digits, enough to restore the same double. Null, missing values, booleans, arrays
// and objects all become empty text, which the open/closed checks below rely on.
QString text(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        return number == double(qint64(number)) ? QString::number(qint64(number)) : QString::number(number, 'g', 17);
    }
    return value.toString();
}

QString field(const QJsonObject &object, const char *key)
{
    return text(object.value(QLatin1String(key)));
}

// The current UTC time with milliseconds. The result doubles as a version mark: checkUpdated
// compares these strings exactly, so the format must stay the same for stored and returned times.
QString stamp()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Takes the first eight characters of a random UUID, which are its first hex group, so "sfile-"
// yields a 14-character id.
QString newID(const char *prefix)
{
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
}

// Scans a module's rows in order and returns a copy of the first match. An empty id matches
// nothing; without that test it would match a row that has no id, since both read as empty text. A
// module the company lacks is an empty array and gives no match.
std::optional<QJsonObject> find(const Store &store, const QString &companyID, const QString &module, const QString &id)
{
    for (const QJsonValue &row : store.companyData(companyID).value(module).toArray())
        if (!id.isEmpty() && field(row.toObject(), "id") == id)
            return row.toObject();
    return std::nullopt;
}

// Looks only in the given company's data, so an id belonging to another company gets the same 404
// as one that does not exist.
QJsonObject require(const Store &store, const QString &companyID, const QString &module, const QString &id,
                    const QString &missing)
{
    const std::optional<QJsonObject> row = find(store, companyID, module, id);
    if (!row)
        refuse(404, missing);
    return *row;
}

// Optimistic locking: the caller must send back the updated_at it last saw, and the text must
// match exactly. Leaving the field out counts as empty text, so it is refused for a row that
// carries a time. Call it before changing the row, because the change replaces the stamp.
void checkUpdated(const QJsonObject &row, const QJsonObject &body)
{
    if (field(body, "expected_updated_at") != field(row, "updated_at"))
        refuse(409, QStringLiteral("This record changed on the server. Refresh and try again."));
}

// Refuses a missing or blank field with 422. Trimming is only for the test: the value is returned
// as sent, with its surrounding spaces.
QString filled(const QJsonObject &body, const char *key, const QString &message)
{
    const QString value = field(body, key);
    if (value.trimmed().isEmpty())
        refuse(422, message);
    return value;
}

// The bytes of a file uploaded during the run (Base64 in the area's state,
// by company and file id); empty for a seeded file.
QByteArray uploadedFile(Store &store, const QString &slot)
{
    return QByteArray::fromBase64(store.areaState(areaName).value(slot).toString().toLatin1());
}

// Runs the POST changes of this area through one gate. A Change does the work and returns just its
// own members of the answer; it signals failure by throwing through refuse. The kept replies are
// part of the saved state, so a repeated key is still recognised after save and restore.
class SafetyDesk {
public:
    using Change = std::function<QJsonObject(Store &, const Session &, const QJsonObject &, const Call &)>;

    // Wraps a change: role, key, replay, and the JSON answer {"ok": true, …}.
    Reply post(Store &store, const Call &call, const Change &change);

    QJsonObject save() const { return {{QStringLiteral("kept"), savedHash(m_kept, savedKeptReply)}}; }
    void restore(const QJsonObject &saved)
    {
        m_kept = restoredHash<KeptReply>(saved.value(QLatin1String("kept")), restoredKeptReply);
    }

private:
    QHash<QString, KeptReply> m_kept; // company id + "|" + path + "|" + key -> the fingerprint and reply
};

// Identifies a request's content for the replay check. A plain body stands for itself; a form is
// hashed from its parsed parts, because the raw body contains a boundary that may differ between
// two sends of the same upload. The order of the parts counts.
QByteArray fingerprint(const Call &call)
{
    if (call.parts.isEmpty())
        return call.body;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const FormPart &part : call.parts) {
        for (const QByteArray &piece : {part.name.toUtf8(), part.filename.toUtf8(), part.contentType.toUtf8(),
                                        part.content}) {
            // The length before each piece keeps neighbouring pieces apart. Without it "ab" + "c"
            // and "a" + "bc" would hash alike; with it they feed in as "2:ab1:c" and "1:a2:bc".
            hash.addData(QByteArray::number(piece.size()) + ':');
            hash.addData(piece);
        }
    }
    return hash.result();
}

// Checks run in a fixed order: company, role, key, replay, then the change itself. The role is
// tested before the replay, so a viewer cannot fetch a kept answer by repeating a key.
Reply SafetyDesk::post(Store &store, const Call &call, const Change &change)
{
    const Session &session = store.requireCompany(call);
    if (session.role == QLatin1String("viewer"))
        refuse(403, QStringLiteral("Your role cannot change safety records."));
    const QByteArray key = call.header("Idempotency-Key");
    if (key.isEmpty())
        refuse(400, QStringLiteral("Changes must carry an idempotency key."));
    // With company and path in the slot, the same key can be used by two companies, or on two
    // endpoints, without one blocking the other.
    const QString slot = session.companyID + QLatin1Char('|') + call.path + QLatin1Char('|') + QString::fromUtf8(key);
    const QByteArray print = fingerprint(call);
    // The lookup must come before the change runs; otherwise a repeated upload or sign-in would
    // create a second row.
    if (const auto kept = m_kept.constFind(slot); kept != m_kept.constEnd()) {
        if (kept->request != print)
            refuse(422, QStringLiteral("This idempotency key was already used for a different change."));
        // Marks a copy, so the kept reply stays without the header and further repeats do not pile
        // up duplicates of it.
        Reply replayed = kept->reply;
        replayed.headers.append({QByteArray("Idempotent-Replayed"), QByteArray("true")});
        return replayed;
    }
    // A form upload has no JSON body, so its change gets an empty object and reads the parts from
    // the call instead.
    const QJsonObject body = call.parts.isEmpty() ? call.jsonBody() : QJsonObject();
    // A refusal thrown here skips the insert below, so a failed change leaves its key free and the
    // client can correct the request and send it again under the same key.
    QJsonObject answer = change(store, session, body, call);
    answer.insert(QStringLiteral("ok"), true);
    const Reply reply = Reply::json(answer);
    m_kept.insert(slot, {print, reply});
    return reply;
}

// Finds the record named by "record_id" in the session's company. The publishing, permit and
// upload changes start from it, and a missing or unknown id ends them with 404.
QJsonObject safetyRecord(const Store &store, const Session &session, const QJsonObject &body)
{
    return require(store, session.companyID, QStringLiteral("safety_records"), field(body, "record_id"),
                   QStringLiteral("This safety record is not available."));
}

// Moves the safety record on, so the next change must name its new time.
void touch(Store &store, const Session &session, QJsonObject record)
{
    record.insert(QStringLiteral("updated_at"), stamp());
    store.upsertRecord(session.companyID, QStringLiteral("safety_records"), record);
}

// Both looks up the name and proves that the file belongs to this record: an unknown file gives
// 404, a file of another record 422. An empty id means no PDF was chosen and gives an empty name
// without a refusal.
QString fileName(const Store &store, const Session &session, const QJsonObject &record, const QString &fileID)
{
    if (fileID.isEmpty())
        return {};
    const QJsonObject file = require(store, session.companyID, QStringLiteral("safety_files"), fileID,
                                     QStringLiteral("This PDF is not attached to the safety record."));
    if (field(file, "safety_record_id") != field(record, "id"))
        refuse(422, QStringLiteral("This PDF is not attached to the safety record."));
    return field(file, "filename");
}

// Numbers versions per safety record and per module, so publications and document versions count
// separately. It builds on the highest number and not on the row count, so gaps are not filled:
// versions 1 and 4 lead to 5. With no rows the result is 1, and a fractional 2.5 is floored to 2
// and gives 3. Text that is not a number counts as 0.
double nextVersion(const Store &store, const Session &session, const QString &module, const QString &recordID)
{
    double highest = 0;
    for (const QJsonValue &row : store.companyData(session.companyID).value(module).toArray())
        if (field(row.toObject(), "safety_record_id") == recordID)
            highest = std::max(highest, text(row.toObject().value(QLatin1String("version"))).toDouble());
    return std::floor(highest) + 1;
}

// Stores an uploaded PDF in two places: a descriptive row among the safety files and the bytes in
// the area state. The safety record itself is not touched, so a client can upload and then publish
// with the updated_at it already holds.
QJsonObject uploadFile(Store &store, const Session &session, const QJsonObject &, const Call &call)
{
    const FormPart *recordPart = call.part(QStringLiteral("record_id"));
    const FormPart *file = call.part(QStringLiteral("file"));
    if (!recordPart || !file)
        refuse(400, QStringLiteral("Attach one PDF to a safety record."));
    // Wraps the form's record id in a small JSON object so that the same lookup serves forms and
    // JSON bodies.
    const QJsonObject record = safetyRecord(store, session, {{QStringLiteral("record_id"), QString::fromUtf8(recordPart->content)}});
    // The limit is 5 × 1024 × 1024 bytes, and a file of exactly that size is still accepted. The
    // type is judged by the leading "%PDF-" bytes, not by the file name or the declared content
    // type. Refusing empty files also matters to openFile, which takes empty bytes to mean that
    // nothing was uploaded.
    if (file->content.isEmpty() || file->content.size() > 5242880 || !file->content.startsWith("%PDF-"))
        refuse(422, QStringLiteral("Choose a PDF under 5 MB."));
    const QJsonObject row{{QStringLiteral("id"), newID("sfile-")},
                          {QStringLiteral("safety_record_id"), field(record, "id")},
                          {QStringLiteral("project_id"), record.value(QLatin1String("project_id"))},
                          {QStringLiteral("filename"), file->filename},
                          {QStringLiteral("size"), double(file->content.size())},
                          {QStringLiteral("created_at"), stamp()}};
    store.areaState(areaName).insert(session.companyID + QLatin1Char('|') + field(row, "id"),
                                     QString::fromLatin1(file->content.toBase64()));
    store.upsertRecord(session.companyID, QStringLiteral("safety_files"), row);
    return {{QStringLiteral("file"), row}};
}

// Reading goes around SafetyDesk::post, so it needs a company session but no idempotency key, and
// viewers are not turned away here.
Reply openFile(Store &store, const Call &call)
{
    const Session &session = store.requireCompany(call);
    const QString id = call.query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    const QJsonObject file = require(store, session.companyID, QStringLiteral("safety_files"), id,
                                     QStringLiteral("This PDF is not available."));
    const QByteArray bytes = uploadedFile(store, session.companyID + QLatin1Char('|') + id);
    // A file row without uploaded bytes, such as a seeded one, is answered with a PDF generated
    // from its file name.
    return {200, bytes.isEmpty() ? documentPDF(field(file, "filename")) : bytes, "application/pdf", {}};
}

// Publishes a safety record as a numbered version. The row copies the name, due date and details
// as they are now, so later edits of the record leave published versions unchanged. The PDF is
// optional.
QJsonObject publish(Store &store, const Session &session, const QJsonObject &body, const Call &)
{
    QJsonObject record = safetyRecord(store, session, body);
    checkUpdated(record, body);
    const QString fileID = field(body, "file_id");
    // The row is complete before anything is stored, so a refusal from fileName while it is being
    // built leaves no half-made publication and does not move the record on.
    const QJsonObject row{
        {QStringLiteral("id"), newID("spub-")},
        {QStringLiteral("safety_record_id"), field(record, "id")},
        {QStringLiteral("project_id"), record.value(QLatin1String("project_id"))},
        {QStringLiteral("version"), nextVersion(store, session, QStringLiteral("safety_publications"), field(record, "id"))},
        {QStringLiteral("title"), field(record, "name")},
        {QStringLiteral("review_date"), field(record, "due_date")},
        {QStringLiteral("file_id"), fileID.isEmpty() ? QJsonValue() : QJsonValue(fileID)},
        {QStringLiteral("file_name"), fileName(store, session, record, fileID)},
        {QStringLiteral("details"), field(record, "details")},
        {QStringLiteral("published_at"), stamp()}};
    store.upsertRecord(session.companyID, QStringLiteral("safety_publications"), row);
    // Publishing moves the record on even though its own content is unchanged; two people who both
    // saw the same state cannot both publish from it.
    touch(store, session, record);
    return {{QStringLiteral("publication"), row}};
}

// Works like publish but requires a PDF and writes to a separate module with its own version
// count. It copies neither the title nor the details, as the file carries the content.
QJsonObject publishDocument(Store &store, const Session &session, const QJsonObject &body, const Call &)
{
    QJsonObject record = safetyRecord(store, session, body);
    checkUpdated(record, body);
    const QString fileID = filled(body, "file_id", QStringLiteral("Choose the PDF of this version."));
    const QJsonObject row{
        {QStringLiteral("id"), newID("sdoc-")},
        {QStringLiteral("safety_record_id"), field(record, "id")},
        {QStringLiteral("version"),
         nextVersion(store, session, QStringLiteral("safety_document_versions"), field(record, "id"))},
        {QStringLiteral("file_id"), fileID},
        {QStringLiteral("file_name"), fileName(store, session, record, fileID)},
        {QStringLiteral("review_date"), field(record, "due_date")},
        {QStringLiteral("published_at"), stamp()}};
    store.upsertRecord(session.companyID, QStringLiteral("safety_document_versions"), row);
    touch(store, session, record);
    return {{QStringLiteral("version"), row}};
}

// Issues a permit from a safety record or closes an issued one. The note is demanded before the
// action is looked at, so a request with neither is refused for its note (422) and not for its
// action (400).
QJsonObject permit(Store &store, const Session &session, const QJsonObject &body, const Call &)
{
    const QString action = field(body, "action");
    const QString note = filled(body, "note", QStringLiteral("Add a note to the permit."));
    if (action == QLatin1String("issue")) {
        QJsonObject record = safetyRecord(store, session, body);
        checkUpdated(record, body);
        // A safety record can have one open permit at a time. Open means that closed_at reads as
        // empty text, which covers both null and a missing member.
        for (const QJsonValue &row : store.companyData(session.companyID).value(QLatin1String("safety_permits")).toArray())
            if (field(row.toObject(), "safety_record_id") == field(record, "id") && field(row.toObject(), "closed_at").isEmpty())
                refuse(409, QStringLiteral("This permit is already issued. Close it before issuing another."));
        const QString fileID = field(body, "file_id");
        const QJsonObject row{{QStringLiteral("id"), newID("spermit-")},
                              {QStringLiteral("safety_record_id"), field(record, "id")},
                              {QStringLiteral("project_id"), body.value(QLatin1String("project_id"))},
                              {QStringLiteral("title"), field(record, "name")},
                              {QStringLiteral("review_date"), field(record, "due_date")},
                              {QStringLiteral("file_id"), fileID.isEmpty() ? QJsonValue() : QJsonValue(fileID)},
                              {QStringLiteral("issue_note"), note},
                              {QStringLiteral("issued_at"), stamp()},
                              {QStringLiteral("closed_at"), QJsonValue()},
                              {QStringLiteral("updated_at"), stamp()}};
        // Called for its refusals alone: the name is dropped, but a PDF that is unknown or belongs
        // to another record must stop the permit before it is stored.
        fileName(store, session, record, fileID);
        store.upsertRecord(session.companyID, QStringLiteral("safety_permits"), row);
        touch(store, session, record);
        return {{QStringLiteral("permit"), row}};
    }
    if (action != QLatin1String("close"))
        refuse(400, QStringLiteral("Choose issue or close."));
    QJsonObject row = require(store, session.companyID, QStringLiteral("safety_permits"), field(body, "permit_id"),
                              QStringLiteral("This permit is not available."));
    // Tested before the time check, so a second attempt to close is told that the permit is
    // closed, although its expected_updated_at would be out of date as well.
    if (!field(row, "closed_at").isEmpty())
        refuse(409, QStringLiteral("This permit is already closed."));
    // Closing is guarded by the permit's own updated_at, while issuing is guarded by the safety
    // record's. The safety record is not moved on by a close.
    checkUpdated(row, body);
    row.insert(QStringLiteral("closed_at"), stamp());
    row.insert(QStringLiteral("close_note"), note);
    row.insert(QStringLiteral("updated_at"), stamp());
    store.upsertRecord(session.companyID, QStringLiteral("safety_permits"), row);
    return {{QStringLiteral("permit"), row}};
}

// Returns the project id once the project is known to exist in the company. Attendance and site
// operations call it first, so each of their actions needs a valid site.
QString site(const Store &store, const Session &session, const QJsonObject &body)
{
    const QString projectID = field(body, "project_id");
    require(store, session.companyID, QStringLiteral("projects"), projectID, QStringLiteral("Choose a site."));
    return projectID;
}

// Signs a person in by adding a row, or out by completing that row. A null signed_out_at marks
// someone as still on site, and starting a roll call uses the same test to pick its people.
QJsonObject attendance(Store &store, const Session &session, const QJsonObject &body, const Call &)
{
    const QString projectID = site(store, session, body);
    const QString action = field(body, "action");
    if (action == QLatin1String("in")) {
        const QJsonObject row{
            {QStringLiteral("id"), newID("sign-")},
            {QStringLiteral("project_id"), projectID},
            {QStringLiteral("person_name"), filled(body, "person_name", QStringLiteral("Enter the person's name."))},
            {QStringLiteral("organisation"),
             filled(body, "organisation", QStringLiteral("Enter the person's business or organisation."))},
            {QStringLiteral("signed_in_at"), stamp()},
            {QStringLiteral("signed_out_at"), QJsonValue()},
            {QStringLiteral("source"), QStringLiteral("manual")}};
        store.upsertRecord(session.companyID, QStringLiteral("site_sign_ins"), row);
        return {{QStringLiteral("sign_in"), row}};
    }
    if (action != QLatin1String("out"))
        refuse(400, QStringLiteral("Choose sign-in or sign-out."));
    QJsonObject row = require(store, session.companyID, QStringLiteral("site_sign_ins"), field(body, "id"),
                              QStringLiteral("This sign-in is not available."));
    if (field(row, "project_id") != projectID)
        refuse(422, QStringLiteral("This sign-in belongs to another site."));
    if (!field(row, "signed_out_at").isEmpty())
        refuse(409, QStringLiteral("This person has already signed out."));
    // Rows signed in here carry no updated_at, so the sign-in time serves as the mark that the
    // caller is looking at the same record.
    if (field(body, "signed_in_at") != field(row, "signed_in_at"))
        refuse(409, QStringLiteral("This sign-in changed on the server. Refresh and try again."));
    row.insert(QStringLiteral("signed_out_at"), stamp());
    row.insert(QStringLiteral("signed_out_source"), field(body, "source"));
    store.upsertRecord(session.companyID, QStringLiteral("site_sign_ins"), row);
    return {{QStringLiteral("sign_in"), row}};
}

// Fetches the roll call for adding, marking and closing. An unknown id gives 404; a roll call that
// is closed, or that belongs to another site, gives 409, so its people and outcome cannot be
// changed through these actions after closing.
QJsonObject openRollCall(const Store &store, const Session &session, const QJsonObject &body,
                         const QString &projectID)
{
    const QJsonObject rollCall = require(store, session.companyID, QStringLiteral("evacuations"),
                                         field(body, "evacuation_id"), QStringLiteral("This roll call is not available."));
    if (field(rollCall, "project_id") != projectID || !field(rollCall, "closed_at").isEmpty())
        refuse(409, QStringLiteral("This roll call is closed."));
    return rollCall;
}

// Counts each change to a roll call or its people. For example, a start gives revision 1, adding a
// person 2 and marking someone 3, so a close must then name 3, and storing it makes 4.
void bump(Store &store, const Session &session, QJsonObject rollCall)
{
    rollCall.insert(QStringLiteral("revision"), rollCall.value(QLatin1String("revision")).toDouble() + 1);
    rollCall.insert(QStringLiteral("updated_at"), stamp());
    store.upsertRecord(session.companyID, QStringLiteral("evacuations"), rollCall);
}

// Handles roll calls (start, add, mark, close) and alerts (alert, close_alert) for one site. The
// people of a roll call are separate rows linked by evacuation_id, so changing one of them must
// also bump the roll call, or a close could not tell that the list had changed.
QJsonObject siteOperation(Store &store, const Session &session, const QJsonObject &body, const Call &)
{
    const QString projectID = site(store, session, body);
    const QString action = field(body, "action");
    if (action == QLatin1String("start")) {
        // One open roll call per site; the same site can start another once this one has closed_at
        // set.
        for (const QJsonValue &row : store.companyData(session.companyID).value(QLatin1String("evacuations")).toArray())
            if (field(row.toObject(), "project_id") == projectID && field(row.toObject(), "closed_at").isEmpty())
                refuse(409, QStringLiteral("A roll call is already open for this site."));
        const QJsonObject rollCall{{QStringLiteral("id"), newID("evac-")},
                                   {QStringLiteral("project_id"), projectID},
                                   {QStringLiteral("reason"), filled(body, "reason", QStringLiteral("Enter a reason or drill."))},
                                   {QStringLiteral("started_at"), stamp()},
                                   {QStringLiteral("closed_at"), QJsonValue()},
                                   {QStringLiteral("revision"), 1},
                                   {QStringLiteral("updated_at"), stamp()}};
        store.upsertRecord(session.companyID, QStringLiteral("evacuations"), rollCall);
        // Everyone signed in on the site is on the roll call, unconfirmed.
        for (const QJsonValue &value : store.companyData(session.companyID).value(QLatin1String("site_sign_ins")).toArray()) {
            const QJsonObject signIn = value.toObject();
            if (field(signIn, "project_id") != projectID || !field(signIn, "signed_out_at").isEmpty())
                continue;
            // Name and organisation are copied, so the list is a snapshot of the start: signing
            // out later does not remove a person, and someone who signs in later has to be put on
            // it with "add".
            store.upsertRecord(session.companyID, QStringLiteral("evacuation_people"),
                               {{QStringLiteral("id"), newID("evp-")},
                                {QStringLiteral("evacuation_id"), field(rollCall, "id")},
                                {QStringLiteral("person_name"), field(signIn, "person_name")},
                                {QStringLiteral("organisation"), field(signIn, "organisation")},
                                {QStringLiteral("state"), QStringLiteral("Unconfirmed")},
                                {QStringLiteral("updated_at"), stamp()}});
        }
        return {{QStringLiteral("evacuation"), rollCall}};
    }
    if (action == QLatin1String("add") || action == QLatin1String("mark") || action == QLatin1String("close")) {
        QJsonObject rollCall = openRollCall(store, session, body, projectID);
        if (action == QLatin1String("add")) {
            const QJsonObject person{
                {QStringLiteral("id"), newID("evp-")},
                {QStringLiteral("evacuation_id"), field(rollCall, "id")},
                {QStringLiteral("person_name"), filled(body, "person_name", QStringLiteral("Enter the person's name."))},
                {QStringLiteral("organisation"),
                 filled(body, "organisation", QStringLiteral("Enter the person's business or organisation."))},
                {QStringLiteral("state"), QStringLiteral("Unconfirmed")},
                {QStringLiteral("updated_at"), stamp()}};
            store.upsertRecord(session.companyID, QStringLiteral("evacuation_people"), person);
            bump(store, session, rollCall);
            return {{QStringLiteral("person"), person}};
        }
        if (action == QLatin1String("mark")) {
            QJsonObject person = require(store, session.companyID, QStringLiteral("evacuation_people"),
                                         field(body, "person_id"), QStringLiteral("This person is not on the roll call."));
            // The person exists in the company but may be on a different roll call, for instance
            // an earlier one, which must not be altered through this one.
            if (field(person, "evacuation_id") != field(rollCall, "id"))
                refuse(422, QStringLiteral("This person is not on the roll call."));
            // Marking compares the person's own time and not the roll call's revision. Several
            // people can thus be marked at once by different users without refusing each other; a
            // clash arises just when two mark the same person.
            checkUpdated(person, body);
            const QString state = field(body, "state");
            // The spelling must match exactly, including capitals. "Unconfirmed" is accepted so
            // that a wrong mark can be taken back.
            if (state != QLatin1String("Accounted for") && state != QLatin1String("Needs assistance")
                && state != QLatin1String("Unconfirmed"))
                refuse(422, QStringLiteral("Choose accounted for, needs assistance or unconfirmed."));
            person.insert(QStringLiteral("state"), state);
            person.insert(QStringLiteral("updated_at"), stamp());
            store.upsertRecord(session.companyID, QStringLiteral("evacuation_people"), person);
            bump(store, session, rollCall);
            return {{QStringLiteral("person"), person}};
        }
        // Closing is held to the whole list's revision, so nobody closes a roll call without
        // having seen the latest marks. A missing expected_revision, or one sent as a string,
        // reads as 0 and does not match a roll call started here, which begins at 1.
        if (body.value(QLatin1String("expected_revision")).toDouble() != rollCall.value(QLatin1String("revision")).toDouble())
            refuse(409, QStringLiteral("This roll call changed on the server. Refresh and try again."));
        // The request's "note" is stored as "outcome" and is required; a blank one refuses the
        // close before anything is written.
        rollCall.insert(QStringLiteral("outcome"), filled(body, "note", QStringLiteral("Record the outcome.")));
        rollCall.insert(QStringLiteral("closed_at"), stamp());
        bump(store, session, rollCall);
        return {{QStringLiteral("evacuation"), rollCall}};
    }
    if (action == QLatin1String("alert")) {
        const QJsonObject alert{{QStringLiteral("id"), newID("alert-")},
                                {QStringLiteral("project_id"), projectID},
                                {QStringLiteral("title"), filled(body, "title", QStringLiteral("Enter the alert's title."))},
                                {QStringLiteral("message"), filled(body, "message", QStringLiteral("Enter the alert's message."))},
                                {QStringLiteral("created_at"), stamp()},
                                {QStringLiteral("closed_at"), QJsonValue()},
                                {QStringLiteral("updated_at"), stamp()}};
        store.upsertRecord(session.companyID, QStringLiteral("site_alerts"), alert);
        return {{QStringLiteral("alert"), alert}};
    }
    // An alert can be closed only from its own site and with its current updated_at. It stays in
    // the module with closed_at set instead of being removed.
    if (action == QLatin1String("close_alert")) {
        QJsonObject alert = require(store, session.companyID, QStringLiteral("site_alerts"), field(body, "alert_id"),
                                    QStringLiteral("This alert is not available."));
        if (field(alert, "project_id") != projectID)
            refuse(422, QStringLiteral("This alert belongs to another site."));
        checkUpdated(alert, body);
        alert.insert(QStringLiteral("closed_at"), stamp());
        alert.insert(QStringLiteral("updated_at"), stamp());
        store.upsertRecord(session.companyID, QStringLiteral("site_alerts"), alert);
        return {{QStringLiteral("alert"), alert}};
    }
    refuse(400, QStringLiteral("This site safety action is not available."));
}

} // namespace

// Loads rows from a JSON file shaped as company id, then module name, then an array of rows. A
// file that cannot be opened is passed over quietly, leaving the store without this data and
// without the "seeded" flag.
void seedSafety(Store &store, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject companies = QJsonDocument::fromJson(file.readAll()).object();
    store.areaState(areaName).insert(QStringLiteral("seeded"), true);
    for (auto company = companies.begin(); company != companies.end(); ++company) {
        // Companies in the file that the store does not know are skipped, so no rows are written
        // for them.
        if (!store.company(company.key()))
            continue;
        // Dates in the sample rows are resolved against sampleToday() before storing, so the rows
        // go in with their final values.
        const QJsonObject modules = resolveSampleDates(company.value().toObject(), sampleToday());
        for (auto module = modules.begin(); module != modules.end(); ++module)
            for (const QJsonValue &row : module.value().toArray())
                store.upsertRecord(company.key(), module.key(), row.toObject());
    }
}

// Creates the one desk that the POST routes share, which is what lets a key be recognised on its
// second arrival. The same desk is given to routes.keep under the area's name.
void registerSafetyArea(Routes &routes)
{
    const auto desk = std::make_shared<SafetyDesk>();
    routes.keep(QStringLiteral("safety"), desk);
    // Turns a Change into a route handler. Each handler holds its own shared pointer to the desk,
    // so the desk lives as long as the routes do. A new change should be registered through this
    // wrapper, or it would run without the role, key and replay checks.
    const auto post = [desk](SafetyDesk::Change change) {
        return [desk, change = std::move(change)](Store &store, const Call &call) { return desk->post(store, call, change); };
    };
    routes.add("POST", QStringLiteral("/api/safety-files"), post(uploadFile));
    routes.add("GET", QStringLiteral("/api/safety-files"), openFile);
    routes.add("POST", QStringLiteral("/api/safety-publications"), post(publish));
    routes.add("POST", QStringLiteral("/api/safety-documents"), post(publishDocument));
    routes.add("POST", QStringLiteral("/api/site-permits"), post(permit));
    routes.add("POST", QStringLiteral("/api/site-attendance"), post(attendance));
    routes.add("POST", QStringLiteral("/api/site-safety-ops"), post(siteOperation));
}

} // namespace standin

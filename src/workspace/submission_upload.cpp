/*
 * Turns a queued submission into the bytes to upload, reads the server's answer, and works out
 * what a failure means for the next try. newSubmission makes the queue entry and sorts its local
 * links; commandBody, or photoFields followed by multipartBody, gives it its wire form. After a
 * success the reply readers pull out the server id and version, and rebasedChange can move a later
 * change of the same record onto that version. After a failure classifyFailure makes a
 * FailureOutcome, which applyFailure writes into the submission. The functions share no mutable
 * state, so the order of calls is set by the data passed between them.
 */
#include "submission_upload.h"

#include "foundation/model/tarvel_error.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace upload {

namespace {

// photoFields cuts this prefix off by its length, so what follows it must be exactly a submission
// id.
const QString localPrefix = QStringLiteral("local:");
const QString cancelledText = QStringLiteral("The upload was stopped before it finished.");

bool isLinkKey(const QString &key)
{
    // "project_id" and "id" match, "ids" and "grid" do not. The test keeps a caption that happens
    // to begin with "local:" from being taken for a link.
    return key == QLatin1String("id") || key.endsWith(QLatin1String("_id"));
}

} // namespace

bool isPhotoUpload(const LocalSubmission &submission)
{
    return submission.entity == QLatin1String("photos") && submission.attachment.has_value();
}

QByteArray commandBody(const LocalSubmission &submission)
{
    return json::sorted(Record{
        {QStringLiteral("dependencies"), QJsonArray::fromStringList(submission.dependencies)},
        {QStringLiteral("entity"), submission.entity},
        {QStringLiteral("id"), submission.id},
        {QStringLiteral("lease_id"), submission.lease},
        {QStringLiteral("project_id"), submission.project},
        {QStringLiteral("record"), submission.record},
        {QStringLiteral("version"), 1},
    });
}

QString commandServerID(const QByteArray &body)
{
    const JSONValue reply = body.isEmpty() ? JSONValue(Record()) : json::parse(body);
    return json::text(json::lookup(json::lookup(reply, QStringLiteral("result")), QStringLiteral("id")));
}

std::optional<JSONValue> commandVersion(const QByteArray &body)
{
    const JSONValue reply = body.isEmpty() ? JSONValue(Record()) : json::parse(body);
    const JSONValue result = json::lookup(reply, QStringLiteral("result"));
    // contains() separates a missing "updated_at" from one that is null: the first gives none, the
    // second is returned as a null value.
    if (!result.isObject() || !result.toObject().contains(QLatin1String("updated_at")))
        return std::nullopt;
    return result.toObject().value(QLatin1String("updated_at"));
}

QString photoServerID(const QByteArray &body)
{
    // Unlike the command readers, this one hands an empty body straight to the parser.
    return json::text(json::lookup(json::parse(body), QStringLiteral("id")));
}

QList<QPair<QString, QString>> photoFields(const Record &record, const ConfirmedLookup &confirmed)
{
    QList<QPair<QString, QString>> fields;
    for (auto it = record.begin(); it != record.end(); ++it) // a QJsonObject iterates its keys in order
        fields.append({it.key(), json::text(it.value())});
    // The binding is by reference, so assigning to value below changes the entry in fields itself.
    for (auto &[name, value] : fields) {
        if (!isLinkKey(name) || !value.startsWith(localPrefix))
            continue;
        // "local:" is six characters, so "local:ab12" looks up submission "ab12".
        const std::optional<QString> serverID = confirmed(value.mid(localPrefix.size()));
        // One unresolved link gives up the whole list, so a photograph is not sent with some links
        // still local.
        if (!serverID)
            throw TarvelError::message(linkWaitingText);
        value = *serverID;
    }
    return fields;
}

QString newBoundary()
{
    return QStringLiteral("Tarvel-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QByteArray multipartBody(const QString &boundary, const QList<QPair<QString, QString>> &fields,
                         const QByteArray &photo)
{
    const QByteArray dashes = "--" + boundary.toUtf8();
    QByteArray body;
    // Only an estimate to save reallocations: 512 bytes for each field and for the photo's
    // headers. Three fields reserve the photo plus 2048 bytes, and longer values simply make the
    // array grow.
    body.reserve(photo.size() + 512 * (fields.size() + 1));
    for (const auto &[name, value] : fields) {
        // The blank line ends the part's headers. The name stands inside quotes and so goes
        // through headerSafe, while the value is body content and is written as it is.
        body += dashes + "\r\nContent-Disposition: form-data; name=\"" + headerSafe(name).toUtf8() + "\"\r\n\r\n";
        body += value.toUtf8() + "\r\n";
    }
    body += dashes + "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\""
        + headerSafe(QStringLiteral("site-photo.jpg")).toUtf8() + "\"\r\nContent-Type: image/jpeg\r\n\r\n";
    body += photo + "\r\n";
    // The two dashes after the delimiter mark the end of the form; without them a reader would
    // expect another part.
    body += dashes + "--\r\n";
    return body;
}

bool changesSameRecord(const LocalSubmission &a, const LocalSubmission &b)
{
    // Records without an id match nothing, so two new records of one entity are not taken for the
    // same one. A non-empty id here that equals the other's makes both non-empty.
    const QString id = json::text(a.record.value(QLatin1String("id")));
    return !id.isEmpty() && a.entity == b.entity && json::text(b.record.value(QLatin1String("id"))) == id;
}

std::optional<Record> rebasedChange(const LocalSubmission &later, const LocalSubmission &confirmed,
                                    const JSONValue &version)
{
    static const QString versionKey = QStringLiteral("expected_updated_at");
    // With both changes made from T1 and a reply of T2, the later one is moved to T2. If it names
    // T0 it stays as it is, and if the reply is still T1 there is nothing to move.
    if (!changesSameRecord(later, confirmed) || !later.record.contains(versionKey)
        || !confirmed.record.contains(versionKey)
        || !json::equal(later.record.value(versionKey), confirmed.record.value(versionKey))
        || json::equal(later.record.value(versionKey), version))
        return std::nullopt;
    Record record = later.record;
    record.insert(versionKey, version);
    return record;
}

qint64 backoffSeconds(qint64 attempts)
{
    // The clamp keeps the shift within 0 to 8: three attempts give 8 s, eight or more give 256 s,
    // and a negative count gives 1 s.
    return qint64(1) << std::clamp<qint64>(attempts, 0, 8);
}

QDateTime nextAttemptAfter(const QDateTime &now, qint64 attempts, std::optional<double> jitterSeconds)
{
    // bounded(2.0) is [0, 2); the closed end is a single point of no weight.
    const double jitter = jitterSeconds ? *jitterSeconds : QRandomGenerator::global()->bounded(2.0);
    // Added in milliseconds so that the fraction of the jitter survives: two attempts with 0.5 s
    // of jitter give 4000 + 500 ms.
    return now.addMSecs(backoffSeconds(attempts) * 1000 + qint64(std::llround(jitter * 1000)));
}

FailureOutcome classifyFailure(std::exception_ptr failure)
{
    FailureOutcome outcome;
    outcome.state = SubmissionState::waiting;
    try {
        // Rethrowing is how the stored exception's type is found; the pointer must not be null.
        // The handlers are tried in order, so the particular types have to stand before
        // std::exception.
        std::rethrow_exception(failure);
    } catch (const TarvelError &error) {
        outcome.error = error.errorDescription();
        if (error.isHttp()) {
            const int status = error.status();
            outcome.status = status;
            // After these statuses the server may or may not have carried out the submission.
            // Other statuses leave the flag alone.
            outcome.setsOutcomeUnknown = status >= 500 || status == 408;
            // 404 or 422 goes to review, since sending the same thing again would not help; 408,
            // 424, 429 and 5xx keep waiting for another try.
            if (status < 500 && status != 408 && status != 424 && status != 429)
                outcome.state = SubmissionState::needsReview;
            outcome.removesSite = status == 401 || status == 403;
            // Only 401 stops the run, as it concerns the session; a 403 removes the site and lets
            // the run go on.
            outcome.endsRun = outcome.marksOffline = status == 401;
            return outcome;
        }
    } catch (const CancelledError &) {
        outcome.error = cancelledText;
    } catch (const std::exception &error) {
        outcome.error = errorText(error);
    } catch (...) {
        outcome.error = cancelledText;
    }
    // Reached by whatever was not an HTTP failure, including a TarvelError that falls out of its
    // handler above. No status tells what the server did, so the outcome is uncertain and the run
    // stops.
    outcome.setsOutcomeUnknown = outcome.endsRun = outcome.marksOffline = true;
    return outcome;
}

void applyFailure(LocalSubmission &submission, const FailureOutcome &outcome, const QDateTime &now,
                  std::optional<double> jitterSeconds)
{
    // Counted before the delay is worked out, so the first failure of a new submission waits 2 s
    // plus jitter, not 1 s.
    submission.attempts += 1;
    // Only ever raised here: a later failure with a clear status does not undo an earlier
    // uncertain one.
    if (outcome.setsOutcomeUnknown)
        submission.outcomeUnknown = true;
    submission.error = outcome.error;
    submission.state = outcome.state;
    submission.nextAttempt = nextAttemptAfter(now, submission.attempts, jitterSeconds);
}

LocalSubmission newSubmission(const QString &id, const QString &userID, const QString &companyID,
                              const QString &role, const QString &entity, const Record &record,
                              const QString &lease, const QDateTime &now)
{
    LocalSubmission submission;
    submission.id = id;
    submission.user = userID;
    submission.company = companyID;
    submission.role = role;
    submission.project = json::text(record.value(QLatin1String("project_id")));
    submission.entity = entity;
    submission.record = record;
    submission.lease = lease;
    QStringList dependencies = collectLocalIDs(record).values();
    // A fixed order makes the same set of links give the same list in the command body.
    dependencies.sort();
    submission.dependencies = dependencies;
    submission.createdAt = now;
    return submission;
}

} // namespace upload

#pragma once

#include "foundation/storage/offline_records.h"
#include "foundation/transport/multipart.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

// The wire forms of queued submissions and the rules that turn an upload's
// outcome into the submission's next state. Pure: no state, no I/O.
namespace upload {

inline const QString commandsPath = QStringLiteral("/api/offline/commands");
inline const QString photoPath = QStringLiteral("/api/photo");
inline const QString linkWaitingText = QStringLiteral("Waiting for a linked record.");
inline const QString noConfirmationText
    = QStringLiteral("The server did not return a confirmation. The same submission will be retried.");

// Whether the submission goes as a multipart photograph (entity "photos" with
// an attachment) rather than as a JSON command.
bool isPhotoUpload(const LocalSubmission &submission);

// The JSON command, keys sorted: dependencies, entity, id, lease_id,
// project_id, record (unchanged, "local:" values included), version 1.
QByteArray commandBody(const LocalSubmission &submission);

// The server's id in a command reply: the text of "result" → "id". An empty
// body reads as an empty object. Throws TarvelError when the body is not JSON.
QString commandServerID(const QByteArray &body);
// The version of the record a command reply returns: "result" →
// "updated_at" as the server gave it; none when the reply has none.
std::optional<JSONValue> commandVersion(const QByteArray &body);
// The server's id in a photo reply: the text of "id". Throws TarvelError when
// the body (an empty one included) is not JSON.
QString photoServerID(const QByteArray &body);

// The server id of a confirmed submission, by submission id; none when the
// submission is not confirmed (or not known).
using ConfirmedLookup = std::function<std::optional<QString>(const QString &submissionID)>;

// The text fields of a photograph, in ascending order of name: each member's
// text (JSON text rules), with every "local:" link under "id" or a key ending
// in "_id" replaced by the server id of the confirmed submission it names.
// Other texts, captions among them, are sent as they are. Throws TarvelError
// "Waiting for a linked record." when a link names no confirmed submission.
QList<QPair<QString, QString>> photoFields(const Record &record, const ConfirmedLookup &confirmed);

// "Tarvel-" followed by a new upper-case UUID.
QString newBoundary();
// Text fit for a quoted header parameter (foundation/transport/multipart.h).
using ::headerSafe;
// The multipart form body: one text part per field, then the part "photo"
// with the file name "site-photo.jpg" and type "image/jpeg", then the close.
QByteArray multipartBody(const QString &boundary, const QList<QPair<QString, QString>> &fields,
                         const QByteArray &photo);

// Whether two submissions change the same existing record: the same entity
// and the same non-empty "id" in their records.
bool changesSameRecord(const LocalSubmission &a, const LocalSubmission &b);
// The record of a later change of the same record as a confirmed one, moved
// onto the version the confirmation returned: when the later change names the
// same "expected_updated_at" as the confirmed one did (both were made from the
// same copy), it names that version instead, since the confirmed change is
// what moved the record on. None when the later change is of another record
// or was made from another version.
std::optional<Record> rebasedChange(const LocalSubmission &later, const LocalSubmission &confirmed,
                                    const JSONValue &version);

// Seconds to wait after a failure, before jitter: 2^min(attempts, 8).
qint64 backoffSeconds(qint64 attempts);
// now + backoff + jitter, jitter being 0 to 2 s (a uniform random draw
// when none is given).
QDateTime nextAttemptAfter(const QDateTime &now, qint64 attempts, std::optional<double> jitterSeconds = std::nullopt);

// What a failed upload does to its submission and to the run.
struct FailureOutcome {
    QString state; // "Needs review" or "Waiting for connection"
    bool setsOutcomeUnknown = false; // otherwise outcomeUnknown is left as it was
    bool endsRun = false;
    bool marksOffline = false;
    bool removesSite = false;
    int status = 0; // the HTTP status, 0 for other failures
    QString error; // the text stored on the submission
};
FailureOutcome classifyFailure(std::exception_ptr failure);

// Records the failure on the submission: one more attempt, the next attempt
// time, the state, the text and the uncertain outcome.
void applyFailure(LocalSubmission &submission, const FailureOutcome &outcome, const QDateTime &now,
                  std::optional<double> jitterSeconds = std::nullopt);

// The queued submission of a save or a photograph: the record's "local:"
// links (sorted, once each) as dependencies, the site lease, created now.
LocalSubmission newSubmission(const QString &id, const QString &userID, const QString &companyID,
                              const QString &role, const QString &entity, const Record &record,
                              const QString &lease, const QDateTime &now);

} // namespace upload

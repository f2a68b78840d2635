#pragma once

#include "foundation/model/json.h"
#include "foundation/transport/api_client.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

// The wire forms of the worker endpoint ("/api/worker") and of the worker photo
// endpoint ("/api/worker/photo"): what each request carries and how its reply
// is read. Pure functions: nothing here sends or stores anything.
namespace worker {

inline const QString sessionCookieName = QStringLiteral("pellard_worker_session");

// Keychain account of the worker session cookie of an origin.
QString sessionAccount(const QUrl &origin);
// Keychain account that names the active packet file of an origin.
QString activePacketAccount(const QString &originText);

// The states of a queued command.
inline const QString stateWaiting = QStringLiteral("Waiting to sync");
inline const QString stateConfirmed = QStringLiteral("Confirmed");
inline const QString stateNeedsReview = QStringLiteral("Needs review");

// Commands that may wait in the pending queue.
bool isQueueCapable(const QString &action);
// Commands that first download the packet when online and the packet is not ready.
bool isPreDownload(const QString &action);
// Commands tied to a device draft ("save_diary", "save_swms").
bool isDraftTracking(const QString &action);

// The key of a device draft: the kind, ":" and the text of the record's "id".
QString draftKey(const QString &kind, const Record &record);
// The device draft key of a draft-tracking command ("diary:…" or "swms:…"),
// empty for any other action.
QString commandDraftKey(const QString &action, const Record &record);

// One request as APIClient::send takes it.
struct Request {
    QString path;
    QString method;
    std::optional<QByteArray> body;
    RequestHeaders headers;
};

// Who replays a queued command: its id (the idempotency key) and the packet's account.
struct ReplayIdentity {
    QString commandID;
    QString worker;
    QString company;
};

// GET forms. Every query value is percent-encoded.
Request profileFetch();
Request siteDetailFetch(const QString &siteID);
Request fieldFileFetch(const QString &fileKey);
Request sitePlanFetch(const QString &planID);
Request protectedFileFetch(const QString &fileReference);
Request photoFetch(const QString &photoID);
Request diaryPhotoFetch(const QString &photoID);

// {"action": …, "record": {…}} with sorted keys at every level.
QByteArray envelope(const QString &action, const Record &record);
// {"action":"logout"}.
QByteArray logoutEnvelope();

// Command posts: a session action ("activate", "login", "logout") carries no
// extra header; a direct submission carries the ticket's key; a replay carries
// the command id and the packet's worker and company.
Request sessionCommand(const QByteArray &envelope);
Request directCommand(const QByteArray &envelope, const QString &idempotencyKey);
Request replayCommand(const QString &action, const Record &record, const ReplayIdentity &identity);

// The multipart body of a photo upload.
struct PhotoForm {
    QString boundary;
    QByteArray body;
    QString contentType() const { return QStringLiteral("multipart/form-data; boundary=") + boundary; }
};

// "Tarvel-" and a new random UUID.
QString newBoundary();
// Text fields in ascending name order, then the JPEG as the part "photo"
// ("photo.jpg", "image/jpeg"). Field names carrying a quotation mark, CR or LF
// are refused ("Invalid workspace request."), so no name can break its header.
PhotoForm photoForm(const QMap<QString, QString> &fields, const QByteArray &jpeg,
                    const QString &boundary = newBoundary());
// The text fields of a photo record: "project_id" and "caption" always, and
// "defect_id", "task_id", "diary_id" when their text is not empty.
QMap<QString, QString> photoFields(const Record &photoRecord);

Request directPhotoUpload(const PhotoForm &form, const QString &idempotencyKey);
Request replayPhotoUpload(const PhotoForm &form, const ReplayIdentity &identity);

// Profile, site detail and command replies: an empty body reads as an empty
// object; any other body must be JSON (TarvelError with the decoding failure).
JSONValue decodeReply(const QByteArray &body);
// Photo upload replies: the body must be JSON; an empty body fails.
void checkPhotoReply(const QByteArray &body);
// The "result" object of a command reply, or an empty object.
Record commandResult(const JSONValue &reply);

} // namespace worker

#pragma once

#include "foundation/model/json.h"
#include "foundation/storage/worker_offline_store.h"
#include "technician/store/worker_protocol.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <exception>
#include <optional>

// The rules of the technician workspace that read only their arguments: the
// online grant of a profile, worker links, how a failed request is treated,
// photograph checks and the lists of field files and site plans. Nothing here
// sends, stores or keeps anything.
namespace worker {

// ---- Online grant ----------------------------------------------------------

// The longest offline window: 12 hours.
inline constexpr qint64 maximumGrantSeconds = 43200;

// The length of the profile's online grant in milliseconds: "expires_at" −
// "issued_at" of "offline_grant", limited to 0 … 12 hours. Only the difference
// of the server's instants counts, so the grant is anchored at the device's
// time. Each instant is read as fieldNumber reads it, so an instant that is no
// number counts as 0: a grant whose instants are both no number gives 0, as
// no grant does, and one whose start alone is no number runs from 0 (which
// the limit brings to at most 12 hours).
qint64 grantMilliseconds(const JSONValue &profile);
// The end of the grant when it is received at `now`.
QDateTime grantEnd(const JSONValue &profile, const QDateTime &now);

// The account of the grant: "worker_id" and "company_id" as text, and whether
// offline writing is granted ("writable" reads "Yes").
struct GrantIdentity {
    QString worker;
    QString company;
    bool writable = false;
    bool complete() const { return !worker.isEmpty() && !company.isEmpty(); }
};
GrantIdentity grantIdentity(const JSONValue &profile);

// The elements of a JSON list with every element that is not an object read as
// an empty object; anything but a list gives no elements.
QList<Record> objectsOf(const JSONValue &list);
// Whether one object of the list has an "id" whose text equals id.
bool listsID(const JSONValue &list, const QString &id);
// The worker's sites: the profile's top-level "sites".
inline bool listsSite(const JSONValue &profile, const QString &siteID)
{
    return listsID(json::lookup(profile, QStringLiteral("sites")), siteID);
}
// The sites that may be the working site, in the order of the profile's
// "sites": each must also be listed by the field data's "sites" when the
// profile carries that list, so that every picker of the working site agrees.
QStringList workingSites(const JSONValue &profile);
// Whether the site is one of workingSites(); never for the empty id.
bool inWorkingAccess(const JSONValue &profile, const QString &siteID);

// ---- Worker links ----------------------------------------------------------

inline const QString linkRefusedText = QStringLiteral("Use a worker invitation or site link from your company.");
inline const QString invitationIncompleteText = QStringLiteral("This worker invitation link is incomplete.");
inline const QString siteLinkMissingText = QStringLiteral("Use the site sign-in link supplied by your supervisor.");

// A worker link of the origin: the same scheme (exactly), host (without
// letter case) and port (an explicit default port is not an absent one), no
// user or password, and the path "/worker". White space around the text is
// ignored. Throws TarvelError linkRefusedText otherwise.
QUrl validateLink(const QString &text, const QUrl &origin);
// The value of the link's first query item "site"; empty when there is none.
QString siteParameter(const QUrl &link);
// The invitation token of a link, read as the link router and the account
// sheet read it, so an invitation that is routed can also be activated.
QString invitationToken(const QString &linkText);

// {"token", "password"} of an activation.
Record activationRecord(const QString &token, const QString &password);
// {"site", "email", "password"} of a site sign-in: the e-mail address trimmed
// and in lower case, the password as typed.
Record loginRecord(const QString &siteID, const QString &email, const QString &password);

// ---- Failed requests -------------------------------------------------------

// What a failed replay of a queued command does to its entry.
enum class ReplayFailure {
    Review,     // refused (400–499 other than the statuses below): "Needs review"
    EndSession, // 401: the session has ended; the entry keeps waiting
    Wait,       // anything else, 408, 425 and 429 included: it keeps waiting, the workspace goes offline
};
ReplayFailure replayFailure(std::exception_ptr error);

// What a failed profile fetch says about the worker.
enum class RefreshFailure {
    AccessRefused, // 401 or 403: the worker's access was refused
    Unreachable,   // no connection, a time-out or a server error (500 and up)
    Failed,        // anything else (another status, a reply that is not JSON)
};
RefreshFailure refreshFailure(std::exception_ptr error);

// ---- Photographs -----------------------------------------------------------

inline constexpr qsizetype maximumPhotoBytes = 5242880;
inline constexpr int maximumDiaryPhotos = 6;
inline constexpr int maximumQueuedPhotos = 6;
inline constexpr int maximumCaptionLength = 500;

// The record member that names a photograph's target: "issue" → "defect_id",
// "task" → "task_id", "diary" → "diary_id"; empty for any other kind.
QString photoTargetMember(const QString &kind);
// An issue, task or diary photograph: a known kind, 1 … 5 MiB of image and a
// caption that is not blank.
bool photoAcceptable(const QString &kind, const QByteArray &image, const QString &caption);
// {"project_id", <target member>, "caption" (trimmed), "image" (Base64)}.
Record photoRecord(const QString &projectID, const QString &kind, const QString &targetID, const QString &caption,
                   const QByteArray &image);

// Standard Base64 without tolerance for other characters; none when it does not decode.
std::optional<QByteArray> strictBase64(const QString &text);
// Characters as a reader counts them (grapheme clusters).
int perceivedLength(const QString &text);
// A new photograph of a diary ({"image", "caption"}): its image decodes to
// 1 … 5 MiB and its caption is not blank and has at most 500 characters.
bool diaryPhotoAcceptable(const Record &photo);
// {"project_id", "diary_id", "caption", "image"} of a diary photograph; the
// caption and image as given (null when absent).
Record diaryPhotoRecord(const Record &diary, const Record &photo);

// ---- Field documents and site plans ---------------------------------------

// Everything downloaded together, and the files of one document download.
inline constexpr qint64 downloadLimitBytes = 33554432;
inline const QString documentRunTooLargeText =
    QStringLiteral("Choose a smaller selection of site documents (32 MB per download).");
inline const QString downloadsTooLargeText =
    QStringLiteral("Saved plans and documents exceed 32 MB. Download a smaller selection.");

// The files a document download fetches for the selected site (empty: every
// site): the "ref" of each listed document with a file name whose site is the
// selected one or none, then "swms:" and "source:" with the id of the current
// (first) version of each SWMS of the selected site. Each key once, in order.
QStringList fieldDocumentKeys(const JSONValue &profile, const QString &selectedSite);
// Whether the profile lists the key: a document's "ref", or "swms:"/"source:"
// and the id of any version of an SWMS.
bool fieldFileListed(const JSONValue &profile, const QString &key);
// The bytes of all downloaded files together.
qint64 downloadsSize(const QMap<QString, QByteArray> &downloads);

// The key of a stored site plan.
inline QString planKey(const QString &planID) { return QStringLiteral("map:") + planID; }
// Whether the site is one of "field" → "sites".
bool siteAssigned(const JSONValue &profile, const QString &siteID);
// The plans of "field" → "site_maps" whose "project_id" is the site, in list
// order; none when the site is not assigned.
QList<Record> sitePlanRecords(const JSONValue &profile, const QString &siteID);
// Whether "field" → "site_maps" lists the plan.
bool planListed(const JSONValue &profile, const QString &planID);

// ---- Pending queue ---------------------------------------------------------
// The queue helpers take any list of commands with the members id, action,
// record and state (the packet's pending commands).

inline const QString conflictNoteText =
    QStringLiteral("The server accepted an earlier submission. Later device changes are retained for review.");

// What a field command's "Idempotency-Key" stands for: {"action", "record"}.
inline JSONValue commandPayload(const QString &action, const Record &record)
{
    return JSONValue(Record{{QStringLiteral("action"), action}, {QStringLiteral("record"), record}});
}

// The fingerprints of queued commands, kept with the packet store.
using ::fieldFingerprint;
using ::jsonFingerprint;

// The device drafts once the server has accepted a draft-tracking command
// (other actions leave them as they are). A draft changed since the command
// was queued keeps its content and gains "_conflict"; otherwise the draft of a
// record whose "status" is not "Draft" is removed, and one still in "Draft"
// becomes the submitted record with the result's "updated_at" as
// "expected_updated_at" (null without one).
QMap<QString, Record> reconcileDrafts(QMap<QString, Record> drafts, const QString &action, const Record &record,
                                      const std::optional<QString> &submittedFingerprint, const Record &result);

// The version a device record stands on ("expected_updated_at") after one of
// this device's changes of it was confirmed: when the change (`sent`) named
// the version the record names (none and null alike), the record names the
// version the confirmation's `result` made ("updated_at"); any other record,
// or a result without a version, is returned as it is.
Record onConfirmedVersion(Record record, const Record &sent, const Record &result);

// Calls visit(sent, result) with the record and the result of each confirmed
// command of the draft key `key`, in queue order: the worker's own changes of
// that record the server accepted.
void visitConfirmedChanges(const auto &queue, const QString &key, const auto &visit)
{
    for (const auto &command : queue) {
        if (command.state == stateConfirmed && command.result && commandDraftKey(command.action, command.record) == key)
            visit(command.record, *command.result);
    }
}

// The device record with the draft key `key` moved along every confirmed
// change of it in the queue, in order (onConfirmedVersion): a form or draft
// that stood on the version one of the worker's own changes replaced names the
// version that change made, so its next save lands; one that stood on any
// other version keeps it, and a change someone else made meanwhile is still
// refused.
Record onConfirmedVersions(const auto &queue, const QString &key, Record record)
{
    visitConfirmedChanges(queue, key, [&](const Record &sent, const Record &result) {
        record = onConfirmedVersion(std::move(record), sent, result);
    });
    return record;
}

// The server's copy of a record read before some of the worker's own changes
// of it were confirmed, brought up to them: while a confirmed change of the
// draft key `key` named the version the copy is at (its "updated_at"), the
// copy is the one that change's confirmation returned (its result, when that
// holds a version). A form compares its record with this copy, so the
// worker's own confirmed change never shows as the server's copy changing
// under it while the profile read before it is still held.
Record withConfirmedChanges(const auto &queue, const QString &key, Record copy)
{
    visitConfirmedChanges(queue, key, [&](const Record &sent, const Record &result) {
        if (result.contains(QStringLiteral("updated_at"))
            && json::equal(sent.value(QStringLiteral("expected_updated_at")), copy.value(QStringLiteral("updated_at"))))
            copy = result;
    });
    return copy;
}

// The position of the command with this id, or -1.
qsizetype commandIndex(const auto &queue, const QString &id)
{
    for (qsizetype i = 0; i < queue.size(); ++i) {
        if (queue[i].id == id)
            return i;
    }
    return -1;
}

// The same action and record wait (or are in review) under another key.
bool queuedUnderAnotherKey(const auto &queue, const QString &action, const Record &record, const QString &key)
{
    for (const auto &command : queue) {
        if (command.action == action && command.state != stateConfirmed && command.id != key
            && json::equal(JSONValue(command.record), JSONValue(record)))
            return true;
    }
    return false;
}

// A "save_diary" of the diary is not confirmed yet: its photographs wait, and
// the diary cannot be submitted again.
bool diaryUnconfirmed(const auto &queue, const QString &diaryID)
{
    for (const auto &command : queue) {
        if (command.action == QLatin1String("save_diary") && command.state != stateConfirmed
            && json::text(command.record.value(QStringLiteral("id"))) == diaryID)
            return true;
    }
    return false;
}

// The photographs that are not confirmed yet.
int unconfirmedPhotoCount(const auto &queue)
{
    int count = 0;
    for (const auto &command : queue)
        count += command.action == QLatin1String("upload_photo") && command.state != stateConfirmed;
    return count;
}

// Whether the target of a photograph is one of the worker's downloaded issues,
// tasks or diaries (a diary may also exist only as a queued "save_diary") on a
// site of the profile.
bool photoTargetKnown(const JSONValue &profile, const auto &queue, const QString &kind, const QString &targetID,
                      const QString &projectID)
{
    QList<Record> candidates;
    if (kind == QLatin1String("issue"))
        candidates = objectsOf(json::lookup(profile, QStringLiteral("issues")));
    else if (kind == QLatin1String("task"))
        candidates = objectsOf(json::lookup(profile, QStringLiteral("tasks")));
    else if (kind == QLatin1String("diary")) {
        candidates = objectsOf(json::lookup(json::lookup(profile, QStringLiteral("field")), QStringLiteral("diaries")));
        for (const auto &command : queue) {
            if (command.action == QLatin1String("save_diary"))
                candidates.append(command.record);
        }
    }
    bool found = false;
    for (const Record &candidate : candidates) {
        found = found || (json::text(candidate.value(QStringLiteral("id"))) == targetID
                          && json::text(candidate.value(QStringLiteral("project_id"))) == projectID);
    }
    return found && listsSite(profile, projectID);
}

} // namespace worker

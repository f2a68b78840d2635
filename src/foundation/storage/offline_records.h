#pragma once

#include "foundation/model/json.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QStringList>
#include <optional>

// A site downloaded for offline work: the packet of the offline bootstrap as
// the server sent it, when it arrived, and the ids of the plans stored with it
// (assets "map:" + id).
struct OfflineSite {
    JSONValue packet;
    QDateTime receivedAt;
    QStringList mapIDs;

    // The text of packet "lease" → "project_id"; empty when either is missing.
    QString id() const;
    // receivedAt plus the lease length (expires_at − issued_at, epoch
    // milliseconds, as seconds), at least 0 and at most one day.
    QDateTime expiry() const;
    // Usable from 60 s before receipt until, not including, the expiry.
    bool isUsable(const QDateTime &now) const;

    Record toJSON() const;
    // Throws TarvelError when a key is missing or of the wrong kind.
    static OfflineSite fromJSON(const Record &object);
    bool operator==(const OfflineSite &) const = default;
};

namespace SubmissionState {
inline const QString saved = QStringLiteral("Saved on this device");
inline const QString uploading = QStringLiteral("Uploading");
inline const QString waiting = QStringLiteral("Waiting for connection");
inline const QString needsReview = QStringLiteral("Needs review");
inline const QString confirmed = QStringLiteral("Confirmed");
} // namespace SubmissionState

// What holds a submission that corrections replace: the state and message it
// had before it was held, given back when the hold ends, and the ids of the
// corrections of it saved on this device.
struct CorrectionHold {
    QString state;
    QString error;
    QStringList corrections;

    Record toJSON() const;
    static CorrectionHold fromJSON(const Record &object);
    bool operator==(const CorrectionHold &) const = default;
};

// One queued change of the company workspace. A default-made submission holds
// the values of a new one: saved on this device, due at once, no attempts.
struct LocalSubmission {
    QString id;
    QString user;
    QString company;
    QString role;
    QString project;
    QString entity;
    Record record;
    QString lease;
    QStringList dependencies;
    std::optional<QString> attachment;
    QDateTime createdAt;
    QString state = SubmissionState::saved;
    QString error;
    qint64 attempts = 0;
    QDateTime nextAttempt = distantPast();
    QString serverID;
    std::optional<bool> outcomeUnknown = false;
    // Set while it is held for a correction.
    std::optional<CorrectionHold> correctionHold;

    static QDateTime distantPast();

    Record toJSON() const;
    // Every key but "attachment", "outcomeUnknown" and "correctionHold" is
    // required.
    static LocalSubmission fromJSON(const Record &object);
    bool operator==(const LocalSubmission &) const = default;
};

// The ids of the local submissions a value refers to: texts beginning "local:"
// under the key "id" or a key ending in "_id", in objects and arrays nested up
// to json::maximumNesting (an array's elements sit under the array's own key).
// Deeper nesting throws TarvelError "The data couldn’t be written because it
// isn’t in the correct format.".
QSet<QString> collectLocalIDs(const JSONValue &value, const QString &key = QString());

// Stable sort by creation time, earliest first.
void sortSubmissions(QList<LocalSubmission> &submissions);

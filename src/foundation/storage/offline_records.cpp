/*
 * Converts downloaded sites, correction holds and queued submissions to JSON objects and back,
 * works out how long a site may be used, and finds and orders local submissions. Each toJSON is
 * paired with a fromJSON that reads the same keys, so a key changed on one side must change on the
 * other. The store seals the written objects into its database rows and rebuilds the records from
 * them. No state is shared between calls.
 */
#include "offline_records.h"

#include "foundation/model/tarvel_error.h"
#include "stored_json.h"

#include <algorithm>
#include <cmath>

QString OfflineSite::id() const
{
    return json::text(json::lookup(json::lookup(packet, QStringLiteral("lease")), QStringLiteral("project_id")));
}

QDateTime OfflineSite::expiry() const
{
    const Record lease = json::lookup(packet, QStringLiteral("lease")).toObject();
    const double length
        = (fieldNumber(lease, QStringLiteral("expires_at")) - fieldNumber(lease, QStringLiteral("issued_at"))) / 1000.0;
    // NaN is tested first because it fails the comparison with 0 and would pass through std::min
    // into llround, whose result for NaN is unspecified. Lengths of 90, -5 and 172800 s become 90,
    // 0 and 86400.
    const double seconds = std::isnan(length) || length < 0 ? 0 : std::min(length, 86400.0);
    // The lease times give only the length and receivedAt the start, so an offset common to both
    // lease times cancels out.
    return receivedAt.addMSecs(qint64(std::llround(seconds * 1000.0)));
}

bool OfflineSite::isUsable(const QDateTime &now) const
{
    // A clock set back more than 60 s before receivedAt makes the site unusable. With a lease
    // length of 0, the expiry equals receivedAt.
    return now >= receivedAt.addSecs(-60) && now < expiry();
}

Record OfflineSite::toJSON() const
{
    // The id and the expiry are not stored, since both are worked out again from the packet and
    // receivedAt.
    return Record{
        {QStringLiteral("packet"), packet},
        {QStringLiteral("receivedAt"), stored::timeValue(receivedAt)},
        {QStringLiteral("mapIDs"), stored::textArray(mapIDs)},
    };
}

OfflineSite OfflineSite::fromJSON(const Record &object)
{
    OfflineSite site;
    site.packet = stored::value(object, QStringLiteral("packet"));
    site.receivedAt = stored::time(object, QStringLiteral("receivedAt"));
    site.mapIDs = stored::textList(object, QStringLiteral("mapIDs"));
    return site;
}

Record CorrectionHold::toJSON() const
{
    return Record{
        {QStringLiteral("state"), state},
        {QStringLiteral("error"), error},
        {QStringLiteral("corrections"), stored::textArray(corrections)},
    };
}

CorrectionHold CorrectionHold::fromJSON(const Record &object)
{
    // The values are matched by position to state, error and corrections. Swapping the first two
    // would still compile, as both are texts.
    return CorrectionHold{stored::text(object, QStringLiteral("state")), stored::text(object, QStringLiteral("error")),
                          stored::textList(object, QStringLiteral("corrections"))};
}

QDateTime LocalSubmission::distantPast()
{
    return stored::distantPast();
}

Record LocalSubmission::toJSON() const
{
    // These keys are written even when their values are empty, because fromJSON requires them.
    Record object{
        {QStringLiteral("id"), id},
        {QStringLiteral("user"), user},
        {QStringLiteral("company"), company},
        {QStringLiteral("role"), role},
        {QStringLiteral("project"), project},
        {QStringLiteral("entity"), entity},
        {QStringLiteral("record"), record},
        {QStringLiteral("lease"), lease},
        {QStringLiteral("dependencies"), stored::textArray(dependencies)},
        {QStringLiteral("createdAt"), stored::timeValue(createdAt)},
        {QStringLiteral("state"), state},
        {QStringLiteral("error"), error},
        {QStringLiteral("attempts"), attempts},
        {QStringLiteral("nextAttempt"), stored::timeValue(nextAttempt)},
        {QStringLiteral("serverID"), serverID},
    };
    if (attachment)
        object.insert(QStringLiteral("attachment"), *attachment);
    // This tests whether a value is set, not whether it is true: the default false is written too,
    // and only an unset value leaves the key out.
    if (outcomeUnknown)
        object.insert(QStringLiteral("outcomeUnknown"), *outcomeUnknown);
    if (correctionHold)
        object.insert(QStringLiteral("correctionHold"), correctionHold->toJSON());
    return object;
}

LocalSubmission LocalSubmission::fromJSON(const Record &object)
{
    LocalSubmission submission;
    submission.id = stored::text(object, QStringLiteral("id"));
    submission.user = stored::text(object, QStringLiteral("user"));
    submission.company = stored::text(object, QStringLiteral("company"));
    submission.role = stored::text(object, QStringLiteral("role"));
    submission.project = stored::text(object, QStringLiteral("project"));
    submission.entity = stored::text(object, QStringLiteral("entity"));
    submission.record = stored::object(object, QStringLiteral("record"));
    submission.lease = stored::text(object, QStringLiteral("lease"));
    submission.dependencies = stored::textList(object, QStringLiteral("dependencies"));
    submission.attachment = stored::optionalText(object, QStringLiteral("attachment"));
    submission.createdAt = stored::time(object, QStringLiteral("createdAt"));
    submission.state = stored::text(object, QStringLiteral("state"));
    submission.error = stored::text(object, QStringLiteral("error"));
    submission.attempts = stored::integer(object, QStringLiteral("attempts"));
    submission.nextAttempt = stored::time(object, QStringLiteral("nextAttempt"));
    submission.serverID = stored::text(object, QStringLiteral("serverID"));
    submission.outcomeUnknown = stored::optionalBoolean(object, QStringLiteral("outcomeUnknown"));
    // Without a stored hold, the member stays unset, which marks the submission as not held.
    if (const std::optional<Record> hold = stored::optionalObject(object, QStringLiteral("correctionHold")))
        submission.correctionHold = CorrectionHold::fromJSON(*hold);
    return submission;
}

namespace {

// Walks the value depth first, adding to the caller's set. The key is the one the value sits
// under, and depth counts the containers around it.
void collectLocalIDsAt(const JSONValue &value, const QString &key, int depth, QSet<QString> &ids)
{
    // Only containers are refused at the limit, even empty ones; a text at that depth is still
    // examined.
    if ((value.isObject() || value.isArray()) && depth >= json::maximumNesting)
        throw TarvelError::message(QStringLiteral("The data couldn’t be written because it isn’t in the correct format."));
    if (value.isObject()) {
        const Record object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            collectLocalIDsAt(it.value(), it.key(), depth + 1, ids);
    } else if (value.isArray()) {
        // Elements keep the array's key, so both texts in "photo_id": ["local:a", "local:b"]
        // count, while under "photo_ids" neither does.
        for (const JSONValue &element : value.toArray())
            collectLocalIDsAt(element, key, depth + 1, ids);
    } else if (value.isString()) {
        const QString text = value.toString();
        const bool referenceKey = key == QLatin1String("id") || key.endsWith(QLatin1String("_id"));
        // Drops the six characters of "local:", so "local:42" gives "42". The match is
        // case-sensitive, and repeated ids merge in the set.
        if (referenceKey && text.startsWith(QLatin1String("local:")))
            ids.insert(text.mid(6));
    }
}

} // namespace

QSet<QString> collectLocalIDs(const JSONValue &value, const QString &key)
{
    QSet<QString> ids;
    // With the default empty key, a bare text is no reference; a caller passing a single field's
    // value must pass its key too.
    collectLocalIDsAt(value, key, 0, ids);
    return ids;
}

void sortSubmissions(QList<LocalSubmission> &submissions)
{
    // Submissions with equal times keep their incoming order, which is ascending id when the rows
    // come from loadRows.
    std::stable_sort(submissions.begin(), submissions.end(),
                     [](const LocalSubmission &a, const LocalSubmission &b) { return a.createdAt < b.createdAt; });
}

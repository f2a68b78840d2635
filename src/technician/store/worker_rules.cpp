/*
 * Holds the decisions taken on a worker's profile, photos, links, failures and drafts, computed
 * from the arguments alone. Profile readers turn JSON lists into records and match them by the
 * text of their members, so a list that is absent simply matches nothing. Photo checks are meant
 * to run before the matching record is built. Two classifiers rethrow a captured exception to sort
 * it by type and status. After a command is confirmed, reconcileDrafts takes the draft map by
 * value and returns it with the draft removed, replaced or marked as conflicting.
 */
#include "technician/store/worker_rules.h"

#include "foundation/model/link_routing.h"
#include "foundation/model/tarvel_error.h"

#include <QSet>
#include <QTextBoundaryFinder>
#include <QUrlQuery>
#include <cmath>

namespace worker {

namespace {

// What APIClient reports for a GET that reached no server.
const QString getUnreachableText = QStringLiteral("Cannot reach your workspace. Check your connection and retry.");

JSONValue field(const JSONValue &profile, const char *key)
{
    return json::lookup(json::lookup(profile, QStringLiteral("field")), QString::fromLatin1(key));
}

QString textOf(const Record &record, const char *key)
{
    return json::text(record.value(QString::fromLatin1(key)));
}

// The scheme as written in the text: what precedes the first ":".
QString writtenScheme(const QString &text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : text.left(colon);
}

} // namespace

// The length is the difference of the two stamps, kept between 0 and the maximum. Stamps of 1000
// and 61000 give 60000 milliseconds.
qint64 grantMilliseconds(const JSONValue &profile)
{
    constexpr qint64 maximum = maximumGrantSeconds * 1000;
    const Record grant = json::lookup(profile, QStringLiteral("offline_grant")).toObject();
    const double length = fieldNumber(grant, QStringLiteral("expires_at")) - fieldNumber(grant, QStringLiteral("issued_at"));
    // NaN compares false with everything, so it needs its own test. Together with the upper bound,
    // this keeps values that qint64 cannot hold away from the cast below.
    if (std::isnan(length) || length >= double(maximum))
        return maximum;
    return length <= 0 ? 0 : qint64(length);
}

QDateTime grantEnd(const JSONValue &profile, const QDateTime &now)
{
    // The grant runs from the given time, not from the issue stamp, so a difference between the
    // device clock and the issuer's clock does not lengthen or shorten it.
    return now.addMSecs(grantMilliseconds(profile));
}

GrantIdentity grantIdentity(const JSONValue &profile)
{
    const Record grant = json::lookup(profile, QStringLiteral("offline_grant")).toObject();
    // Only the exact text "Yes" makes the grant writable; any other text reads as read-only.
    return {textOf(grant, "worker_id"), textOf(grant, "company_id"), textOf(grant, "writable") == QLatin1String("Yes")};
}

QList<Record> objectsOf(const JSONValue &list)
{
    QList<Record> objects;
    // An element that is not an object becomes an empty record rather than being skipped, so
    // positions match the source list.
    for (const JSONValue &element : list.toArray())
        objects.append(element.toObject());
    return objects;
}

bool listsID(const JSONValue &list, const QString &id)
{
    for (const Record &object : objectsOf(list)) {
        if (textOf(object, "id") == id)
            return true;
    }
    return false;
}

QStringList workingSites(const JSONValue &profile)
{
    const JSONValue fieldSites = json::lookup(json::lookup(profile, QStringLiteral("field")), QStringLiteral("sites"));
    QStringList sites;
    for (const Record &site : objectsOf(json::lookup(profile, QStringLiteral("sites")))) {
        const QString id = textOf(site, "id");
        // The field list narrows the result only when it is an array. With sites A, B, A and a
        // field list of B, the result is B; with no field list it is A, B; with an empty field
        // list it is empty.
        if (!id.isEmpty() && !sites.contains(id) && (!fieldSites.isArray() || listsID(fieldSites, id)))
            sites.append(id);
    }
    return sites;
}

bool inWorkingAccess(const JSONValue &profile, const QString &siteID)
{
    return !siteID.isEmpty() && workingSites(profile).contains(siteID);
}

QUrl validateLink(const QString &text, const QUrl &origin)
{
    const QString trimmed = text.trimmed();
    const QUrl link(trimmed, QUrl::StrictMode);
    const bool matches = link.isValid() && link.host().toLower() == origin.host().toLower()
                         && writtenScheme(trimmed) == origin.scheme() && link.port() == origin.port()
                         && link.userName().isEmpty() && link.password().isEmpty()
                         && link.path(QUrl::FullyDecoded) == QLatin1String("/worker");
    if (!matches)
        throw TarvelError::message(linkRefusedText);
    return link;
}

QString siteParameter(const QUrl &link)
{
    // The first "site" wins, so "?site=a%20b&site=c" gives "a b".
    for (const auto &[name, value] : QUrlQuery(link).queryItems(QUrl::FullyDecoded)) {
        if (name == QLatin1String("site"))
            return value;
    }
    return {};
}

QString invitationToken(const QString &linkText)
{
    return linkParameter(linkText);
}

Record activationRecord(const QString &token, const QString &password)
{
    return {{QStringLiteral("token"), token}, {QStringLiteral("password"), password}};
}

Record loginRecord(const QString &siteID, const QString &email, const QString &password)
{
    // The address is normalized, but the password is passed on exactly as typed, since spaces and
    // case count in it.
    return {{QStringLiteral("site"), siteID},
            {QStringLiteral("email"), email.trimmed().toLower()},
            {QStringLiteral("password"), password}};
}

// Expects a non-null exception pointer, as rethrowing a null one is undefined. For example, 401
// ends the session, 409 goes to review, and 429, 500 or a failure without a status waits.
ReplayFailure replayFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TarvelError &failure) {
        if (!failure.isHttp())
            return ReplayFailure::Wait;
        const int status = failure.status();
        if (status == 401)
            return ReplayFailure::EndSession;
        // These statuses must be tested before the general 4xx range, which would otherwise send a
        // temporary refusal to review.
        if (status == 408 || status == 425 || status == 429)
            return ReplayFailure::Wait;
        if (status >= 400 && status <= 499)
            return ReplayFailure::Review;
    } catch (...) {
    }
    return ReplayFailure::Wait;
}

// Differs from replayFailure on 403: here it means access was refused, while a replayed command
// with 403 goes to review.
RefreshFailure refreshFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const TarvelError &failure) {
        if (failure.isHttp() && (failure.status() == 401 || failure.status() == 403))
            return RefreshFailure::AccessRefused;
        // A failure without a status is recognised by its wording alone, so the constant must stay
        // identical to the text the transport throws. Otherwise the result becomes Failed.
        if ((failure.isHttp() && failure.status() >= 500)
            || (!failure.isHttp() && failure.errorDescription() == getUnreachableText))
            return RefreshFailure::Unreachable;
    } catch (...) {
    }
    return RefreshFailure::Failed;
}

QString photoTargetMember(const QString &kind)
{
    if (kind == QLatin1String("issue"))
        return QStringLiteral("defect_id");
    if (kind == QLatin1String("task"))
        return QStringLiteral("task_id");
    if (kind == QLatin1String("diary"))
        return QStringLiteral("diary_id");
    return {};
}

bool photoAcceptable(const QString &kind, const QByteArray &image, const QString &caption)
{
    // The limit applies to the raw bytes, before base64 makes them about a third longer.
    return !photoTargetMember(kind).isEmpty() && !image.isEmpty() && image.size() <= maximumPhotoBytes
           && !caption.trimmed().isEmpty();
}

// The kind must be one that photoTargetMember knows, or the target id lands under an empty member
// name; photoAcceptable checks this. Kind "issue" with target "9" gives "defect_id": "9".
Record photoRecord(const QString &projectID, const QString &kind, const QString &targetID, const QString &caption,
                   const QByteArray &image)
{
    return {{QStringLiteral("project_id"), projectID},
            {photoTargetMember(kind), targetID},
            {QStringLiteral("caption"), caption.trimmed()},
            {QStringLiteral("image"), QString::fromLatin1(image.toBase64())}};
}

std::optional<QByteArray> strictBase64(const QString &text)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1 turns characters outside Latin-1 into "?", which the decoder refuses.
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

int perceivedLength(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // The finder starts at 0 and returns -1 past the end, so empty text counts 0. A letter
    // followed by a combining accent counts as 1.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

bool diaryPhotoAcceptable(const Record &photo)
{
    const JSONValue image = photo.value(QStringLiteral("image"));
    const std::optional<QByteArray> bytes = image.isString() ? strictBase64(image.toString()) : std::nullopt;
    if (!bytes || bytes->isEmpty() || bytes->size() > maximumPhotoBytes)
        return false;
    const QString caption = textOf(photo, "caption");
    // The length is taken from the untrimmed caption, so surrounding spaces use up part of the
    // allowance.
    return !caption.trimmed().isEmpty() && perceivedLength(caption) <= maximumCaptionLength;
}

Record diaryPhotoRecord(const Record &diary, const Record &photo)
{
    // Inserting an undefined value into a Qt JSON object removes the key. Null keeps the member
    // present in the record.
    const auto valueOr = [](const Record &record, const QString &key) {
        const JSONValue value = record.value(key);
        return value.isUndefined() ? JSONValue(QJsonValue::Null) : value;
    };
    return {{QStringLiteral("project_id"), valueOr(diary, QStringLiteral("project_id"))},
            {QStringLiteral("diary_id"), textOf(diary, "id")},
            {QStringLiteral("caption"), valueOr(photo, QStringLiteral("caption"))},
            {QStringLiteral("image"), valueOr(photo, QStringLiteral("image"))}};
}

QStringList fieldDocumentKeys(const JSONValue &profile, const QString &selectedSite)
{
    QStringList keys;
    QSet<QString> seen;
    const auto add = [&](const QString &key) {
        if (!seen.contains(key)) {
            seen.insert(key);
            keys.append(key);
        }
    };
    for (const Record &document : objectsOf(field(profile, "documents"))) {
        const QString site = textOf(document, "project_id");
        // A document without a site belongs to every selection, whereas a SWMS without one is
        // listed only when no site is selected.
        if ((selectedSite.isEmpty() || site.isEmpty() || site == selectedSite) && !textOf(document, "filename").isEmpty())
            add(textOf(document, "ref"));
    }
    for (const Record &swms : objectsOf(field(profile, "swms"))) {
        if (!selectedSite.isEmpty() && textOf(swms, "project_id") != selectedSite)
            continue;
        const QList<Record> versions = objectsOf(swms.value(QStringLiteral("versions")));
        if (versions.isEmpty())
            continue;
        // Only the first version is used, in the order the profile gives: versions v3 and v2 yield
        // "swms:v3" and "source:v3".
        const QString id = textOf(versions.first(), "id");
        add(QStringLiteral("swms:") + id);
        add(QStringLiteral("source:") + id);
    }
    return keys;
}

// Accepts more than fieldDocumentKeys returns: it applies no site or filename filter and looks at
// every SWMS version, so the key of a later entry in the list still counts as listed.
bool fieldFileListed(const JSONValue &profile, const QString &key)
{
    for (const Record &document : objectsOf(field(profile, "documents"))) {
        if (textOf(document, "ref") == key)
            return true;
    }
    for (const Record &swms : objectsOf(field(profile, "swms"))) {
        for (const Record &version : objectsOf(swms.value(QStringLiteral("versions")))) {
            const QString id = textOf(version, "id");
            if (key == QStringLiteral("swms:") + id || key == QStringLiteral("source:") + id)
                return true;
        }
    }
    return false;
}

qint64 downloadsSize(const QMap<QString, QByteArray> &downloads)
{
    qint64 total = 0;
    for (const QByteArray &bytes : downloads)
        total += bytes.size();
    return total;
}

// Consults only the field list, unlike workingSites, which starts from the profile's own sites and
// treats a missing field list as no restriction.
bool siteAssigned(const JSONValue &profile, const QString &siteID)
{
    return listsID(field(profile, "sites"), siteID);
}

QList<Record> sitePlanRecords(const JSONValue &profile, const QString &siteID)
{
    QList<Record> plans;
    // Plans of an unassigned site are withheld even if the profile contains them. planListed makes
    // no such check.
    if (!siteAssigned(profile, siteID))
        return plans;
    for (const Record &plan : objectsOf(field(profile, "site_maps"))) {
        if (textOf(plan, "project_id") == siteID)
            plans.append(plan);
    }
    return plans;
}

bool planListed(const JSONValue &profile, const QString &planID)
{
    return listsID(field(profile, "site_maps"), planID);
}

QMap<QString, Record> reconcileDrafts(QMap<QString, Record> drafts, const QString &action, const Record &record,
                                      const std::optional<QString> &submittedFingerprint, const Record &result)
{
    const QString key = commandDraftKey(action, record);
    if (key.isEmpty())
        return drafts;
    const auto draft = drafts.find(key);
    // A differing fingerprint means the draft was edited after this command was submitted. Without
    // a submitted fingerprint no comparison is possible, and the draft is treated as unchanged.
    if (submittedFingerprint && draft != drafts.end() && fieldFingerprint(action, *draft) != *submittedFingerprint) {
        // The later changes are the worker's own, made on the version this
        // change replaced: they are kept for review on the version it made.
        *draft = onConfirmedVersion(*draft, record, result);
        draft->insert(QStringLiteral("_conflict"), conflictNoteText);
        return drafts;
    }
    // Anything but a "Draft" status means the work was handed in, so the device copy is no longer
    // needed.
    if (json::text(record.value(QStringLiteral("status"))) != QLatin1String("Draft")) {
        drafts.remove(key);
        return drafts;
    }
    Record saved = record;
    const JSONValue updatedAt = result.value(QStringLiteral("updated_at"));
    // The next save must name the version this one produced: an "updated_at" of "t2" becomes the
    // draft's "expected_updated_at". The record is stored even if the map held no draft under this
    // key.
    saved.insert(QStringLiteral("expected_updated_at"), updatedAt.isUndefined() ? JSONValue(QJsonValue::Null) : updatedAt);
    drafts.insert(key, saved);
    return drafts;
}

Record onConfirmedVersion(Record record, const Record &sent, const Record &result)
{
    static const QString versionKey = QStringLiteral("expected_updated_at");
    const JSONValue made = result.value(QStringLiteral("updated_at"));
    // The version moves forward only if the draft was based on the same one as the sent record. If
    // both expect "t1" and the result is "t2", the draft now expects "t2"; a draft expecting "t0"
    // keeps it, so its mismatch is not hidden.
    if (!made.isUndefined() && json::equal(record.value(versionKey), sent.value(versionKey)))
        record.insert(versionKey, made);
    return record;
}

} // namespace worker

/*
 * Builds the JSON stored for a saved SWMS item and for a diary that links SWMS versions. Both
 * functions take the object to change by value, edit that copy and return it, so no state is
 * shared and the caller has to store the result. Saving puts a new version at the front of the
 * list when the record is published, and linking turns a diary's refs into full version objects.
 */
#include "swms_items.h"

#include <QJsonArray>
#include <QUuid>
#include <algorithm>
#include <optional>

namespace standin {

namespace {

// Brings ids to one textual form, so the number 12 and the string "12" compare equal. Anything
// other than a number or string becomes empty text.
QString textOf(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toDouble(), 'g', 17) : value.toString();
}

// The version of that ref in the list whose site is `site` (any site when empty).
std::optional<QJsonObject> versionOf(const QJsonArray &versions, const QString &ref, const QString &site)
{
    for (const QJsonValue &value : versions) {
        const QJsonObject version = value.toObject();
        if (textOf(version.value(QLatin1String("ref"))) == ref
            && (site.isEmpty() || textOf(version.value(QLatin1String("project_id"))) == site))
            return version;
    }
    return std::nullopt;
}

} // namespace

QJsonObject withLinkedSWMS(QJsonObject diary, const QJsonArray &options, const QJsonObject &stored)
{
    const QJsonValue sent = diary.value(QLatin1String("safety_review"));
    if (!sent.isObject())
        return diary;
    QJsonObject review = sent.toObject();
    const QString site = textOf(diary.value(QLatin1String("project_id")));
    const QJsonArray kept =
        stored.value(QLatin1String("safety_review")).toObject().value(QLatin1String("swms")).toArray();
    QJsonArray linked;
    for (const QJsonValue &ref : review.value(QLatin1String("swms_refs")).toArray()) {
        std::optional<QJsonObject> version = versionOf(options, textOf(ref), site);
        // The fallback searches with an empty site, so a version the diary already linked survives
        // even when it is no longer offered to that site.
        if (!version)
            version = versionOf(kept, textOf(ref), QString());
        if (version)
            linked.append(*version);
    }
    review.insert(QStringLiteral("swms"), linked);
    diary.insert(QStringLiteral("safety_review"), review);
    return diary;
}

QJsonObject savedSWMSItem(QJsonObject item, const QJsonObject &record, const QString &author, const QString &stamp)
{
    QJsonObject body = record;
    body.remove(QStringLiteral("expected_updated_at"));
    // Going through QVariant accepts a numeric id as well as a textual one; a missing id gives
    // empty text and gets a generated one below.
    QString id = record.value(QLatin1String("id")).toVariant().toString();
    if (id.isEmpty())
        id = QStringLiteral("swms-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    body.insert(QStringLiteral("id"), id);
    const QString status = record.value(QLatin1String("status")).toString();
    const bool published = status == QLatin1String("Published") || status == QLatin1String("Completed");
    item.insert(QStringLiteral("id"), id);
    item.insert(QStringLiteral("project_id"), record.value(QLatin1String("project_id")).toVariant().toString());
    item.insert(QStringLiteral("body"), body);
    item.insert(QStringLiteral("status"), published ? QStringLiteral("Published") : QStringLiteral("Draft"));
    item.insert(QStringLiteral("editable"), true);
    item.insert(QStringLiteral("updated_at"), stamp);
    QJsonArray versions = item.value(QLatin1String("versions")).toArray();
    if (published) {
        // Counts on from the highest number rather than the list length: versions 5 and 2 give 6,
        // and an empty list gives 1.
        int latest = 0;
        for (const QJsonValue &version : versions)
            latest = std::max(latest, version.toObject().value(QLatin1String("version")).toInt());
        versions.prepend(QJsonObject{{QStringLiteral("id"), QStringLiteral("swv-") + QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                     {QStringLiteral("version"), latest + 1},
                                     {QStringLiteral("author_name"), author}});
    }
    item.insert(QStringLiteral("versions"), versions);
    // Confirmations already on the item stay through a save; a new item starts with an empty list.
    if (!item.contains(QLatin1String("acknowledgements")))
        item.insert(QStringLiteral("acknowledgements"), QJsonArray());
    return item;
}

} // namespace standin

// Site plans: the file of one plan of the caller's company.

#include "area.h"
#include "store.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace standin {

namespace {

QString text(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toDouble(), 'g', 17) : value.toString();
}

// The plan file: a GeoJSON feature collection of the plan's "features" (none
// when the record has none), named after the plan.
QByteArray planFile(const QJsonObject &plan)
{
    const QJsonObject collection{
        {QStringLiteral("type"), QStringLiteral("FeatureCollection")},
        {QStringLiteral("name"), plan.value(QLatin1String("name"))},
        {QStringLiteral("features"), plan.value(QLatin1String("features")).toArray()},
    };
    return QJsonDocument(collection).toJson(QJsonDocument::Compact);
}

// GET /api/site-maps?id=<plan id>
Reply download(Store &store, const Call &call)
{
    const Session &session = store.requireCompany(call);
    const QString planID = call.query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    const QJsonArray plans = store.companyData(session.companyID).value(QLatin1String("site_maps")).toArray();
    for (const QJsonValue &plan : plans) {
        if (text(plan.toObject().value(QLatin1String("id"))) == planID)
            return {200, planFile(plan.toObject()), "application/geo+json", {}};
    }
    return Reply::error(404, QStringLiteral("This site plan no longer exists."));
}

} // namespace

void registerSiteMapsArea(Routes &routes)
{
    routes.add("GET", QStringLiteral("/api/site-maps"), download);
}

} // namespace standin

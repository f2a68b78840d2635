// Downloads of a site for offline work: the site packet with its lease. The
// service remembers each lease it issued and the site it is for: queued work
// (records.cpp) changes only records of its lease's site.

#include "area.h"
#include "store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUuid>

namespace standin {

namespace {

// How long a site lease lasts: eight hours.
constexpr qint64 leaseMilliseconds = 8 * 60 * 60 * 1000;

// Modules that hold no site's records but that offline work needs.
const QStringList companyWideModules = {
    QStringLiteral("employees"), QStringLiteral("materials"), QStringLiteral("equipment"),
    QStringLiteral("diary_safety_options"),
};

// Every lease issued: lease id -> {"company_id", "project_id"}.
const QString leasesState = QStringLiteral("offline-leases");

// Roles that may record work on a downloaded site.
bool writesOffline(const QString &role)
{
    return role != QLatin1String("viewer");
}

QString text(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toDouble(), 'g', 17) : value.toString();
}

// GET /api/offline/bootstrap?project=<id>: the site's records, its plans and a
// lease granting write access to the roles that may record site work.
Reply bootstrap(Store &store, const Call &call)
{
    const Session &session = store.requireCompany(call);
    const QString projectID = call.query.queryItemValue(QStringLiteral("project"), QUrl::FullyDecoded);
    const QJsonObject companyData = store.companyData(session.companyID);

    QJsonObject site;
    for (const QJsonValue &project : companyData.value(QLatin1String("projects")).toArray()) {
        if (text(project.toObject().value(QLatin1String("id"))) == projectID) {
            site = project.toObject();
            break;
        }
    }
    if (site.isEmpty())
        return Reply::error(404, QStringLiteral("This site is not part of your company."));

    QJsonObject data;
    for (auto module = companyData.begin(); module != companyData.end(); ++module) {
        if (module.key() == QLatin1String("projects") || !module.value().isArray())
            continue;
        const bool companyWide = companyWideModules.contains(module.key());
        QJsonArray records;
        for (const QJsonValue &record : module.value().toArray()) {
            const QString project = text(record.toObject().value(QLatin1String("project_id")));
            if (project == projectID || (companyWide && project.isEmpty()))
                records.append(record);
        }
        if (!records.isEmpty() || module.key() == QLatin1String("site_maps"))
            data.insert(module.key(), records);
    }
    data.insert(QStringLiteral("projects"), QJsonArray{site});

    const qint64 issued = QDateTime::currentMSecsSinceEpoch();
    const QJsonObject lease{
        {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
        {QStringLiteral("project_id"), site.value(QLatin1String("id"))},
        {QStringLiteral("issued_at"), double(issued)},
        {QStringLiteral("expires_at"), double(issued + leaseMilliseconds)},
        {QStringLiteral("access"), writesOffline(session.role) ? QStringLiteral("write") : QStringLiteral("read")},
    };
    store.areaState(leasesState).insert(lease.value(QLatin1String("id")).toString(),
                                        QJsonObject{{QStringLiteral("company_id"), session.companyID},
                                                    {QStringLiteral("project_id"), projectID}});
    return Reply::json({
        {QStringLiteral("lease"), lease},
        {QStringLiteral("user"), store.workspaceUser(session)},
        {QStringLiteral("data"), data},
    });
}

} // namespace

std::optional<QString> leaseSite(Store &store, const QString &companyID, const QString &leaseID)
{
    const QJsonObject lease = store.areaState(leasesState).value(leaseID).toObject();
    if (lease.isEmpty() || lease.value(QLatin1String("company_id")).toString() != companyID)
        return std::nullopt;
    return lease.value(QLatin1String("project_id")).toString();
}

void registerOfflineArea(Routes &routes)
{
    routes.add("GET", QStringLiteral("/api/offline/bootstrap"), bootstrap);
}

} // namespace standin

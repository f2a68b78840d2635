// The company data sync: the whole data whenever the caller's revision is
// missing or old, nothing but the revision when it is current.

#include "area.h"
#include "store.h"

namespace standin {

namespace {

Reply sync(Store &store, const Call &call)
{
    const Session &session = store.requireCompany(call);
    const QString revision = store.revision(session.companyID);
    const bool current = call.query.queryItemValue(QStringLiteral("revision"), QUrl::FullyDecoded) == revision;
    QJsonObject reply{
        {QStringLiteral("changed"), !current},
        {QStringLiteral("revision"), revision},
        {QStringLiteral("user"), store.workspaceUser(session)},
    };
    if (!current)
        reply.insert(QStringLiteral("data"), store.companyData(session.companyID));
    return Reply::json(reply);
}

} // namespace

void registerSyncArea(Routes &routes)
{
    routes.add("GET", QStringLiteral("/api/sync"), sync);
}

} // namespace standin

// The companies of a member: the list and the switch of the session's company.

#include "area.h"
#include "store.h"

#include <QJsonArray>

namespace standin {

namespace {

// GET /api/companies: the companies the member may open, with the role there.
Reply list(Store &store, const Call &call)
{
    const Session &session = store.requireSession(call);
    QJsonArray companies;
    if (const Member *member = store.member(session.memberID)) {
        for (const Access &access : member->accesses) {
            const Company *company = store.company(access.companyID);
            companies.append(QJsonObject{{QStringLiteral("id"), access.companyID},
                                         {QStringLiteral("name"), company ? company->name : QString()},
                                         {QStringLiteral("role"), access.role},
                                         {QStringLiteral("current"), access.companyID == session.companyID}});
        }
    }
    return Reply::json({{QStringLiteral("companies"), companies}});
}

// POST /api/companies {"action": "switch", "company_id"}: moves the session to
// that company; the header "X-Company-ID" names the company being left.
Reply change(Store &store, const Call &call)
{
    store.requireCompany(call);
    const QJsonObject body = call.jsonBody();
    if (body.value(QLatin1String("action")).toString() != QLatin1String("switch"))
        return companyAdministration(store, call, body);
    const QString token = call.cookie(sessionCookieName).value_or(QString());
    if (!store.switchCompany(token, body.value(QLatin1String("company_id")).toString()))
        return Reply::error(403, QStringLiteral("You do not have access to this company."));
    return Reply::json({{QStringLiteral("ok"), true}});
}

} // namespace

void registerCompaniesArea(Routes &routes)
{
    routes.add("GET", QStringLiteral("/api/companies"), list);
    routes.add("POST", QStringLiteral("/api/companies"), change);
}

} // namespace standin

// Sessions of company members: the sign-in, the session probe and sign-out.

#include "area.h"
#include "store.h"

#include <QJsonArray>

namespace standin {

namespace {

const QString wrongPasswordText = QStringLiteral("The email address or password is incorrect.");

QJsonObject choice(const Store &store, const Access &access)
{
    const Company *company = store.company(access.companyID);
    return {
        {QStringLiteral("id"), access.id},
        {QStringLiteral("kind"), QStringLiteral("company")},
        {QStringLiteral("company"), company ? company->name : QString()},
        {QStringLiteral("role"), access.role},
    };
}

// POST {"email", "password", "preview": true} lists the accesses the pair
// opens; POST {"email", "password", "access_id"} opens one and sets the cookie.
Reply signIn(Store &store, const Call &call)
{
    const QJsonObject body = call.jsonBody();
    const Member *member = store.memberByEmail(body.value(QLatin1String("email")).toString());
    if (!member || member->password != body.value(QLatin1String("password")).toString())
        return Reply::error(401, wrongPasswordText);

    if (body.value(QLatin1String("preview")).toBool()) {
        QJsonArray choices;
        for (const Access &access : member->accesses)
            choices.append(choice(store, access));
        return Reply::json({{QStringLiteral("choices"), choices}});
    }

    const QString accessID = body.value(QLatin1String("access_id")).toString();
    for (const Access &access : member->accesses) {
        if (access.id != accessID)
            continue;
        const QString token = store.openSession(*member, access);
        Reply reply = Reply::json({{QStringLiteral("ok"), true}});
        reply.headers.append({"Set-Cookie", sessionCookie(sessionCookieName, token)});
        return reply;
    }
    return Reply::error(400, QStringLiteral("Choose one of your company accesses."));
}

Reply probe(Store &store, const Call &call)
{
    return Reply::json({{QStringLiteral("user"), store.workspaceUser(store.requireSession(call))}});
}

Reply signOut(Store &store, const Call &call)
{
    if (const std::optional<QString> token = call.cookie(sessionCookieName))
        store.closeSession(*token);
    Reply reply = Reply::empty();
    reply.headers.append({"Set-Cookie", deletedCookie(sessionCookieName)});
    return reply;
}

} // namespace

void registerAuthArea(Routes &routes)
{
    routes.add("POST", QStringLiteral("/api/sign-in"), signIn);
    routes.add("GET", QStringLiteral("/api/auth"), probe);
    routes.add("DELETE", QStringLiteral("/api/auth"), signOut);
}

} // namespace standin

// Sessions of company members: the session probe and sign-out.

#include "area.h"
#include "store.h"

namespace standin {

namespace {

Reply probe(Store &store, const Call &call)
{
    return Reply::json({{QStringLiteral("user"), store.workspaceUser(store.requireSession(call))}});
}

Reply signOut(Store &store, const Call &call)
{
    // A call without the session cookie is no error: it gets the same 204 and the same Set-Cookie
    // header, so signing out twice gives the same answer. closeSession runs only when there is a
    // token.
    if (const std::optional<QString> token = call.cookie(sessionCookieName))
        store.closeSession(*token);
    Reply reply = Reply::empty();
    reply.headers.append({"Set-Cookie", deletedCookie(sessionCookieName)});
    return reply;
}

} // namespace

void registerAuthArea(Routes &routes)
{
    routes.add("GET", QStringLiteral("/api/auth"), probe);
    routes.add("DELETE", QStringLiteral("/api/auth"), signOut);
}

} // namespace standin

/*
 * Gives account requests one way to build headers and read replies, so a caller can look up keys
 * without testing for an empty body first.
 */
#include "app/account/account_services.h"

JSONValue readAccountReply(const APIReply &reply)
{
    if (reply.body.isEmpty())
        return QJsonObject();
    return json::parse(reply.body);
}

RequestHeaders accountRequestHeaders(std::optional<QString> companyID)
{
    RequestHeaders headers;
    headers.contentType = QStringLiteral("application/json");
    headers.companyID = std::move(companyID);
    return headers;
}

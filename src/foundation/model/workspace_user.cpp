#include "workspace_user.h"

#include "tarvel_error.h"

#include <cmath>

namespace {

TarvelError missing(const QString &key)
{
    return TarvelError::message(
        QStringLiteral("The data couldn’t be read because it is missing or has the wrong kind of value for “%1”.").arg(key));
}

QString requiredText(const Record &object, const QString &key)
{
    const JSONValue value = object.value(key);
    if (!value.isString())
        throw missing(key);
    return value.toString();
}

} // namespace

WorkspaceUser WorkspaceUser::fromJSON(const Record &object)
{
    WorkspaceUser user;
    user.id = requiredText(object, QStringLiteral("id"));
    user.name = requiredText(object, QStringLiteral("name"));
    user.email = requiredText(object, QStringLiteral("email"));
    user.role = requiredText(object, QStringLiteral("role"));
    user.company_id = requiredText(object, QStringLiteral("company_id"));
    user.company_name = requiredText(object, QStringLiteral("company_name"));
    const JSONValue demo = object.value(QStringLiteral("company_demo"));
    const double number = demo.toDouble();
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (!demo.isDouble() || number != std::trunc(number) || !(number >= -limit && number < limit))
        throw missing(QStringLiteral("company_demo"));
    user.company_demo = demo.toInteger();
    return user;
}

Record WorkspaceUser::toJSON() const
{
    return Record{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("email"), email},
        {QStringLiteral("role"), role},
        {QStringLiteral("company_id"), company_id},
        {QStringLiteral("company_name"), company_name},
        {QStringLiteral("company_demo"), company_demo},
    };
}

SyncResponse SyncResponse::fromJSON(const Record &object)
{
    SyncResponse reply;
    const JSONValue changed = object.value(QStringLiteral("changed"));
    if (!changed.isBool())
        throw missing(QStringLiteral("changed"));
    reply.changed = changed.toBool();
    reply.revision = requiredText(object, QStringLiteral("revision"));
    const JSONValue user = object.value(QStringLiteral("user"));
    if (!user.isObject())
        throw missing(QStringLiteral("user"));
    reply.user = WorkspaceUser::fromJSON(user.toObject());
    const JSONValue data = object.value(QStringLiteral("data"));
    if (data.isObject()) {
        QMap<QString, JSONValue> modules;
        const Record members = data.toObject();
        for (auto it = members.begin(); it != members.end(); ++it)
            modules.insert(it.key(), it.value());
        reply.data = modules;
    } else if (!json::isNull(data)) {
        throw missing(QStringLiteral("data"));
    }
    return reply;
}

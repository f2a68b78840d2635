#include "area.h"

#include "store.h"

#include <QJsonDocument>

namespace standin {

QByteArray Call::header(const QByteArray &name) const
{
    return headerValue(headers, name).value_or(QByteArray());
}

std::optional<QString> Call::cookie(const QString &name) const
{
    const QByteArray wanted = name.toUtf8();
    for (const QByteArray &pair : header("Cookie").split(';')) {
        const QByteArray trimmed = pair.trimmed();
        const qsizetype equals = trimmed.indexOf('=');
        if (equals > 0 && trimmed.left(equals) == wanted)
            return QString::fromUtf8(trimmed.mid(equals + 1));
    }
    return std::nullopt;
}

QJsonObject Call::jsonBody() const
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        throw Refusal{Reply::error(400, QStringLiteral("The request body must be a JSON object."))};
    return document.object();
}

const FormPart *Call::part(const QString &name) const
{
    for (const FormPart &part : parts)
        if (part.name == name)
            return &part;
    return nullptr;
}

Reply Reply::json(const QJsonObject &object, int status)
{
    return {status, QJsonDocument(object).toJson(QJsonDocument::Compact), "application/json", {}};
}

Reply Reply::error(int status, const QString &text)
{
    return json({{QStringLiteral("error"), text}}, status);
}

Reply Reply::empty(int status)
{
    return {status, {}, {}, {}};
}

void Routes::add(const QByteArray &method, const QString &path, Handler handler)
{
    m_routes[path].insert(method, std::move(handler));
}

Handler Routes::handler(const QByteArray &method, const QString &path) const
{
    return m_routes.value(path).value(method);
}

Reply Routes::dispatch(Store &store, const Call &call) const
{
    const auto path = m_routes.constFind(call.path);
    if (path == m_routes.constEnd())
        return Reply::error(404, QStringLiteral("Not found."));
    const auto handler = path->constFind(call.method);
    if (handler == path->constEnd())
        return Reply::error(405, QStringLiteral("Method not allowed."));
    try {
        return (*handler)(store, call);
    } catch (const Refusal &refusal) {
        return refusal.reply;
    }
}

} // namespace standin

/*
 * Answers a call by looking up its path and then its method in the route table, running the
 * handler found there and turning a thrown Refusal into its reply. Handlers read the call through
 * the header, cookie, JSON and form-part helpers and build answers with the Reply factories. The
 * same table holds the areas' save and restore functions, so their state can leave and return as
 * one JSON object. The conversions at the end give that state its form: bytes as base64 text,
 * replies as objects.
 */
#include "area.h"

#include "store.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace standin {

QByteArray Call::header(const QByteArray &name) const
{
    // A missing header reads as an empty one, so callers test isEmpty() and cannot tell the two
    // apart.
    return headerValue(headers, name).value_or(QByteArray());
}

std::optional<QString> Call::cookie(const QString &name) const
{
    const QByteArray wanted = name.toUtf8();
    for (const QByteArray &pair : header("Cookie").split(';')) {
        const QByteArray trimmed = pair.trimmed();
        const qsizetype equals = trimmed.indexOf('=');
        // Splitting at the first '=' keeps later ones in the value: "a=b=c" gives the name a and
        // the value b=c. A pair with no '=' or no name is skipped.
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
    // A second add for the same path and method replaces the first handler. An area that wraps a
    // route therefore takes handler() first and then adds its own.
    m_routes[path].insert(method, std::move(handler));
}

Handler Routes::handler(const QByteArray &method, const QString &path) const
{
    // An unknown route gives an empty std::function, which throws std::bad_function_call if
    // called, so test it first.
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
        // Only Refusal is caught here; other exceptions pass on to the caller of dispatch.
        return refusal.reply;
    }
}

void Routes::keep(const QString &area, KeptArea kept)
{
    m_kept.insert(area, std::move(kept));
}

QJsonObject Routes::savedAreas() const
{
    QJsonObject saved;
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it)
        saved.insert(it.key(), it->save());
    return saved;
}

void Routes::restoreAreas(const QJsonObject &saved) const
{
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it)
        if (saved.value(it.key()).isObject())
            it->restore(saved.value(it.key()).toObject());
}

QJsonValue savedBytes(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray restoredBytes(const QJsonValue &value)
{
    return QByteArray::fromBase64(value.toString().toLatin1());
}

QJsonValue savedReply(const Reply &reply)
{
    // Header names and values, and the content type, are bytes that Latin-1 text holds unchanged.
    QJsonArray headers;
    for (const auto &[name, value] : reply.headers)
        headers.append(QJsonArray{QString::fromLatin1(name), QString::fromLatin1(value)});
    return QJsonObject{
        {QStringLiteral("status"), reply.status},
        {QStringLiteral("body"), savedBytes(reply.body)},
        {QStringLiteral("content_type"), QString::fromLatin1(reply.contentType)},
        {QStringLiteral("headers"), headers},
    };
}

Reply restoredReply(const QJsonValue &value)
{
    const QJsonObject saved = value.toObject();
    // A value that is not an object restores with status 0, not Reply's default of 200, because
    // toInt() yields 0 for a missing member.
    Reply reply{saved.value(QLatin1String("status")).toInt(), restoredBytes(saved.value(QLatin1String("body"))),
                saved.value(QLatin1String("content_type")).toString().toLatin1(), {}};
    for (const QJsonValue &header : saved.value(QLatin1String("headers")).toArray())
        reply.headers.append({header[0].toString().toLatin1(), header[1].toString().toLatin1()});
    return reply;
}

QJsonValue savedKeptReply(const KeptReply &kept)
{
    return QJsonObject{{QStringLiteral("request"), savedBytes(kept.request)}, {QStringLiteral("reply"), savedReply(kept.reply)}};
}

KeptReply restoredKeptReply(const QJsonValue &value)
{
    return {restoredBytes(value[QLatin1String("request")]), restoredReply(value[QLatin1String("reply")])};
}

} // namespace standin

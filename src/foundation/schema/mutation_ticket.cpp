#include "mutation_ticket.h"

#include "foundation/model/tarvel_error.h"

#include <QUuid>
#include <algorithm>
#include <cmath>

namespace {

bool encodable(const JSONValue &value)
{
    if (value.isDouble())
        return std::isfinite(value.toDouble());
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        return std::all_of(array.begin(), array.end(), [](const JSONValue &element) { return encodable(element); });
    }
    if (value.isObject()) {
        const Record object = value.toObject();
        return std::all_of(object.begin(), object.end(), [](const JSONValue &member) { return encodable(member); });
    }
    return true;
}

TarvelError unreadable(const QString &key)
{
    return TarvelError::message(
        QStringLiteral("The data couldn’t be read because it is missing or has the wrong kind of value for “%1”.").arg(key));
}

} // namespace

QString newUUIDText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

MutationTicket::MutationTicket()
    : key(newUUIDText())
{
}

QString MutationTicket::issueKey(const JSONValue &payload)
{
    if (!encodable(payload))
        throw TarvelError::message(QStringLiteral("The data couldn’t be written because it isn’t in the correct format."));
    const QByteArray fingerprint = json::sorted(payload);
    if (last && *last == fingerprint)
        return key;
    key = newUUIDText();
    last = fingerprint;
    return key;
}

Record MutationTicket::toJSON() const
{
    Record object{{QStringLiteral("key"), key}};
    if (last)
        object.insert(QStringLiteral("last"), QString::fromLatin1(last->toBase64()));
    return object;
}

MutationTicket MutationTicket::fromJSON(const Record &object)
{
    MutationTicket ticket;
    const JSONValue key = object.value(QStringLiteral("key"));
    if (!key.isString())
        throw unreadable(QStringLiteral("key"));
    ticket.key = key.toString();
    const JSONValue last = object.value(QStringLiteral("last"));
    if (json::isNull(last))
        return ticket;
    if (!last.isString())
        throw unreadable(QStringLiteral("last"));
    const auto decoded = QByteArray::fromBase64Encoding(last.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw unreadable(QStringLiteral("last"));
    ticket.last = *decoded;
    return ticket;
}

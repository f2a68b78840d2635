#include "mutation_ticket.h"

#include "json_object_reader.h"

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
    const JSONObjectReader reader(object, QString());
    MutationTicket ticket;
    ticket.key = reader.text("key");
    if (const auto last = reader.optionalText("last")) {
        const auto decoded = QByteArray::fromBase64Encoding(last->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw JSONObjectReader::failure(reader.pathOf("last"));
        ticket.last = *decoded;
    }
    return ticket;
}

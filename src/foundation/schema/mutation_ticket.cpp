/*
 * Keeps one idempotency key for as long as the payload's fingerprint stays the same, and saves and
 * restores that pair as JSON.
 */
#include "mutation_ticket.h"

#include "json_object_reader.h"

#include "foundation/model/tarvel_error.h"

#include <QUuid>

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
    // Computed before anything is assigned, so if it throws, key and last still belong together.
    const QByteArray fingerprint = json::sortedChecked(payload);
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
        // Base64 decoding skips invalid characters by default; aborting makes a damaged
        // fingerprint an error instead of different bytes.
        const auto decoded = QByteArray::fromBase64Encoding(last->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw JSONObjectReader::failure(reader.pathOf("last"));
        ticket.last = *decoded;
    }
    return ticket;
}

#pragma once

#include "foundation/model/json.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The idempotency ticket of one form or workspace: the same "Idempotency-Key"
// for as long as the payload stays the same, a new one as soon as it differs.
struct MutationTicket {
    // The sorted-key JSON of the payload the current key was issued for.
    std::optional<QByteArray> last;
    // A UUID in its 36-character upper-case text form.
    QString key;

    // A fresh ticket: a new random key and no payload yet, so the first key it
    // issues is always a new one.
    MutationTicket();

    // The key to send with this payload. Keeps the key when the payload's
    // sorted-key JSON equals `last` byte for byte, otherwise takes a new UUID and
    // remembers the payload. Throws TarvelError, leaving the ticket unchanged,
    // when the payload holds a number that JSON cannot carry (infinity, NaN).
    QString issueKey(const JSONValue &payload);

    // {"key": …, "last": Base64 text}; "last" only when present.
    Record toJSON() const;
    // Requires "key" as text; a missing or null "last" is none.
    static MutationTicket fromJSON(const Record &object);

    bool operator==(const MutationTicket &) const = default;
};

// A new random UUID in its upper-case text form, without braces.
QString newUUIDText();

/*
 * Reads the commercial state's JSON through free functions that keep nothing between calls. The
 * list readers go through rows, which turns a member into records, and then pick out records by
 * comparing ids and links as text. A list is walked anew on each call and its records come back as
 * copies, so a result doesn't follow a later change of the state.
 */
#include "commercial/commercial_record.h"

#include "commercial/commercial_money.h"

namespace commercial {

QList<Record> rows(const JSONValue &value, const QString &key)
{
    QList<Record> result;
    const JSONValue list = json::lookup(value, key);
    if (!list.isArray())
        return result;
    const QJsonArray array = list.toArray();
    result.reserve(array.size());
    // The placeholder keeps positions: a list of an object, the number 5 and another object gives
    // three rows, the middle one empty.
    for (const QJsonValue &element : array)
        result.append(element.isObject() ? element.toObject() : Record());
    return result;
}

bool canWrite(const JSONValue &state)
{
    const JSONValue value = json::lookup(state, QStringLiteral("can_write"));
    return value.isBool() && value.toBool();
}

std::optional<Record> document(const JSONValue &state, const QString &id)
{
    for (const Record &row : rows(state, QStringLiteral("documents")))
        if (idOf(row) == id)
            return row;
    return std::nullopt;
}

QList<Record> recordsOf(const JSONValue &state, const QString &listKey, const QString &documentID)
{
    QList<Record> result;
    for (const Record &row : rows(state, listKey))
        if (fieldText(row, QStringLiteral("document_id")) == documentID)
            result.append(row);
    return result;
}

QList<Record> relatedDocuments(const JSONValue &state, const QString &documentID)
{
    static const QString links[] = {QStringLiteral("quote_id"), QStringLiteral("invoice_id"),
                                    QStringLiteral("previous_id")};
    QList<Record> result;
    for (const Record &row : rows(state, QStringLiteral("documents"))) {
        for (const QString &link : links) {
            if (fieldText(row, link) == documentID) {
                result.append(row);
                // One match is enough: a document that names the same id in two of its links must
                // be listed once.
                break;
            }
        }
    }
    return result;
}

QList<Record> lines(const Record &document)
{
    return rows(document.value(QStringLiteral("body")), QStringLiteral("lines"));
}

QString bodyText(const Record &document, const QString &key)
{
    return json::text(json::lookup(document.value(QStringLiteral("body")), key));
}

// Each amount is rounded to whole cents before it is added: allocations of 1000 + 100 and 500 + 50
// for one line give 1650, and a line without allocations gives 0.
qint64 invoicedCents(const Record &quote, const QString &lineID)
{
    qint64 total = 0;
    for (const Record &allocation : rows(quote, QStringLiteral("allocations")))
        if (fieldText(allocation, QStringLiteral("line_id")) == lineID)
            total += centsOf(allocation, QStringLiteral("net_cents")) + centsOf(allocation, QStringLiteral("tax_cents"));
    return total;
}

// Expects a non-empty id: a payment without "parent_id" reads as empty text and would match an
// empty one.
bool isReversed(const JSONValue &state, const QString &paymentID)
{
    for (const Record &payment : rows(state, QStringLiteral("payments")))
        if (fieldText(payment, QStringLiteral("parent_id")) == paymentID)
            return true;
    return false;
}

QString numberOrDraft(const Record &document)
{
    const QString number = fieldText(document, QStringLiteral("number"));
    return number.isEmpty() ? QStringLiteral("Draft") : number;
}

} // namespace commercial

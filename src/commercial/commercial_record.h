#pragma once

#include "foundation/model/json.h"

#include <QList>
#include <QString>
#include <optional>

// The one set of reading rules for the commercial state (the reply of GET
// "/api/commercial") and the documents, lines, payments, deliveries and
// decisions in it. Every key is optional and nothing here fails: texts by
// json::text, numbers by fieldNumber, amounts by centsOf, lists by rows, and
// identities compared as texts (the number 12 and the text "12" are one id).
namespace commercial {

// The member under key as a list of objects: empty when the value is not an
// object or the member not an array; an element that is not an object reads
// as an empty object, so there are as many rows as elements.
QList<Record> rows(const JSONValue &value, const QString &key);

// The identity of a record: the text of its "id".
inline QString idOf(const Record &record) { return json::text(record.value(QStringLiteral("id"))); }

// Whether the state grants changes: only the JSON value true does.
bool canWrite(const JSONValue &state);

// The first document whose id text equals id; customers are not searched.
std::optional<Record> document(const JSONValue &state, const QString &id);

// The elements of the state's list whose "document_id" names the document,
// in list order ("acceptances", "deliveries", "payments").
QList<Record> recordsOf(const JSONValue &state, const QString &listKey, const QString &documentID);

// The documents made from this one: those whose "quote_id", "invoice_id" or
// "previous_id" names it, in list order.
QList<Record> relatedDocuments(const JSONValue &state, const QString &documentID);

// The lines of a document's body ("body"."lines" by the list rule).
QList<Record> lines(const Record &document);
// A member of the document's body as text ("title", "due_date", …).
QString bodyText(const Record &document, const QString &key);

// What has been invoiced so far from a quote line: "net_cents" + "tax_cents"
// over the quote's allocations whose "line_id" names the line.
qint64 invoicedCents(const Record &quote, const QString &lineID);

// Whether another payment of the state names this one in "parent_id".
bool isReversed(const JSONValue &state, const QString &paymentID);

// "Draft" for a document without a number, otherwise the number.
QString numberOrDraft(const Record &document);

} // namespace commercial

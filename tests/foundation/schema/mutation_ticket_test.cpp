/*
 * Checks the ticket that gives a change its key. Issuing a key encodes the payload as sorted JSON
 * and compares it with the last one: an equal payload gets the same key again, and a different one
 * gets a new key and replaces the remembered text. Key and last payload therefore belong together,
 * and both must survive a failed encoding and a trip through JSON.
 */
#include "foundation/schema/mutation_ticket.h"

#include "foundation/model/tarvel_error.h"

#include <QRegularExpression>
#include <cmath>
#include <gtest/gtest.h>

namespace {

JSONValue payload(const char *text)
{
    return json::parse(text);
}

} // namespace

TEST(MutationTicket, KeyFollowsThePayload)
{
    MutationTicket ticket;
    const QString initial = ticket.key;
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(initial)
                    .hasMatch())
        << initial.toStdString();
    EXPECT_FALSE(ticket.last);

    const QString first = ticket.issueKey(payload(R"({"entity": "tasks", "record": {"name": "Mow", "qty": 2}})"));
    EXPECT_NE(first, initial); // a fresh ticket never sends the key it was made with
    EXPECT_EQ(*ticket.last, QByteArray(R"({"entity":"tasks","record":{"name":"Mow","qty":2}})"));
    // The members are reordered at both levels, yet the key stays the same because the comparison
    // uses the sorted text.
    EXPECT_EQ(ticket.issueKey(payload(R"({"record": {"qty": 2, "name": "Mow"}, "entity": "tasks"})")), first);

    const QString changed = ticket.issueKey(payload(R"({"entity": "tasks", "record": {"name": "Mow", "qty": 3}})"));
    EXPECT_NE(changed, first);
    EXPECT_EQ(ticket.issueKey(payload(R"({"entity": "tasks", "record": {"name": "Mow", "qty": 3}})")), changed);

    // Only the last payload is remembered: going back is a new change.
    const QString back = ticket.issueKey(payload(R"({"entity": "tasks", "record": {"name": "Mow", "qty": 2}})"));
    EXPECT_NE(back, first);
    EXPECT_NE(back, changed);

    // A change of nesting alone is a change.
    EXPECT_NE(ticket.issueKey(payload(R"({"entity": "tasks", "record": [{"name": "Mow", "qty": 2}]})")), back);
}

// The payload has to be encoded before key or last is touched. Otherwise a failed call would leave
// a new key beside the old payload.
TEST(MutationTicket, UnencodablePayloadLeavesTheTicketUnchanged)
{
    MutationTicket ticket;
    ticket.issueKey(payload(R"({"a": 1})"));
    const MutationTicket before = ticket;
    for (const double bad : {std::nan(""), double(INFINITY)}) {
        // The bad number sits inside an object in an array in an object, so checking only the top
        // level would miss it. JSON has no way to write NaN or infinity.
        const JSONValue nested(Record{{QStringLiteral("items"), QJsonArray{Record{{QStringLiteral("q"), bad}}}}});
        EXPECT_THROW(ticket.issueKey(nested), TarvelError);
        EXPECT_EQ(ticket, before);
    }
}

TEST(MutationTicket, JSONFormKeepsKeyAndLastPayload)
{
    MutationTicket ticket;
    const QString key = ticket.issueKey(payload(R"({"b": [true, null], "a": "é"})"));
    const Record object = ticket.toJSON();
    // The remembered payload is stored as Base64 of its bytes, so the é in it has to come back
    // byte for byte for the repeat below to match.
    EXPECT_EQ(object.value(QStringLiteral("last")).toString(), QString::fromLatin1(ticket.last->toBase64()));

    MutationTicket restored = MutationTicket::fromJSON(json::parseObject(json::sorted(object)));
    EXPECT_EQ(restored, ticket);
    EXPECT_EQ(restored.issueKey(payload(R"({"a": "é", "b": [true, null]})")), key);

    // A fresh ticket writes no "last"; one restored with only "key" issues a new key first.
    const MutationTicket fresh;
    EXPECT_FALSE(fresh.toJSON().contains(QStringLiteral("last")));
    for (const char *stored : {R"({"key": "K"})", R"({"key": "K", "last": null})"}) {
        MutationTicket keyOnly = MutationTicket::fromJSON(json::parseObject(stored));
        EXPECT_EQ(keyOnly.key, QStringLiteral("K"));
        EXPECT_FALSE(keyOnly.last);
        EXPECT_NE(keyOnly.issueKey(payload(R"({})")), QStringLiteral("K"));
    }

    // In turn: no key, a key that is not text, a last that is not text, and a last that is not
    // valid Base64. None of them may fall back to a fresh ticket.
    for (const char *stored : {R"({})", R"({"key": 5})", R"({"key": "K", "last": 5})", R"({"key": "K", "last": "*not base64*"})"})
        EXPECT_THROW(MutationTicket::fromJSON(json::parseObject(stored)), TarvelError) << stored;
}

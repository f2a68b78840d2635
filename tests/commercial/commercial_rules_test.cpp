// The commercial reading rules, money, the action rules and the address and
// day-count checks, over fixed values.

#include "commercial/commercial_actions.h"
#include "commercial/commercial_form.h"
#include "commercial/commercial_model.h"
#include "commercial/commercial_money.h"
#include "commercial/commercial_record.h"
#include "commercial/commercial_settings.h"
#include "commercial/commercial_view.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Feeds literal text and JSON to the commercial module's free functions and compares the values
// they return, so no service, sign-in or model object is involved. Records are written as JSON and
// parsed here, which lets a test give an id, amount or flag an unexpected type and see how the
// reading rules take it. The wider rules are tables whose rows are named or printed when they
// fail, so a new case is a new row. One test changes the process-wide default locale and has to
// put it back.
Record object(const char *text)
{
    return json::parseObject(QByteArray(text));
}

TEST(CommercialMoney, PaymentAmountsAreReadFromTheWholeTextInExactCents)
{
    // Spaces around the number, a leading plus and a missing digit on one side of the point are
    // accepted. Signs of other notation, such as grouping commas, exponents, hex or a currency
    // sign, refuse the whole text; nothing is read up to the first bad character.
    const struct {
        const char *text;
        // Empty where the text must be refused. Zero is never an expected amount, since a payment
        // has to be at least one cent after rounding.
        std::optional<qint64> cents;
    } cases[] = {
        {"20", 2000},
        {"  20  ", 2000},
        {"12.345", 1235}, // half a cent rounds away from zero
        {"12.344", 1234},
        {"12.3449999", 1234},
        {"0.005", 1},
        {".5", 50},
        {"7.", 700},
        {"+3", 300},
        {"1500", 150000},
        {"0.1", 10}, // never 9.999… cents through floating point
        {"1234567.89", 123456789},
        {"0.004", std::nullopt}, // rounds to less than a cent
        {"0", std::nullopt},
        {"-5", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1,500", std::nullopt},
        {"1,5", std::nullopt},
        {"20 dollars", std::nullopt},
        {"$20", std::nullopt},
        {"2e3", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1.2.3", std::nullopt},
        {".", std::nullopt},
        {"999999999999999999", std::nullopt}, // beyond what JSON carries exactly
    };
    for (const auto &c : cases)
        EXPECT_EQ(parsePaymentAmount(QString::fromUtf8(c.text)), c.cents) << c.text;
}

TEST(CommercialMoney, PaymentParsingIgnoresTheUserLocale)
{
    // A default-constructed QLocale takes on the current default, which makes this the value to
    // restore.
    const QLocale previous;
    // German writes the decimal point as a comma and groups with a dot, so a parser that followed
    // the locale would get both amounts below wrong.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(parsePaymentAmount(QStringLiteral("12.50")), 1250);
    EXPECT_EQ(parsePaymentAmount(QStringLiteral("12,50")), std::nullopt);
    // The default locale belongs to the whole process, so leaving it German would affect tests
    // that run later.
    QLocale::setDefault(previous);
}

TEST(CommercialMoney, AmountsShowInAustralianDollarsWithExactDigits)
{
    const QLocale au(QLocale::English, QLocale::Australia);
    EXPECT_EQ(commercialMoney(950, au), "$9.50");
    EXPECT_EQ(commercialMoney(0, au), "$0.00");
    EXPECT_EQ(commercialMoney(250, au), "$2.50");
    EXPECT_EQ(commercialMoney(123456789, au), "$1,234,567.89");
    // Negative amounts take the locale's own pattern for them.
    EXPECT_EQ(commercialMoney(-123456, au), au.toCurrencyString(-1234.56, QStringLiteral("$"), 2));
    // 2^53 - 1 cents keeps every digit.
    EXPECT_EQ(commercialMoney(9007199254740991LL, au), "$90,071,992,547,409.91");
    // A bare $ would read as US dollars to someone using this locale, so the Australian amount has
    // to begin with something else while keeping its digits.
    const QString us = commercialMoney(950, QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_TRUE(us.contains(QStringLiteral("9.50"))) << us.toStdString();
    EXPECT_FALSE(us.startsWith(QStringLiteral("$"))) << us.toStdString();
}

TEST(CommercialRecord, AmountsAndIdentitiesFollowTheReadingRules)
{
    // One member for each kind of value: numbers and fully numeric text are read, true counts as
    // 1, and null, a missing member or text with a stray letter gives 0. A fraction is rounded,
    // 12.6 to 13.
    const Record doc = object(R"({"a": 250, "b": "250", "c": "2.5x", "d": true, "e": null, "f": 12.6})");
    EXPECT_EQ(centsOf(doc, "a"), 250);
    EXPECT_EQ(centsOf(doc, "b"), 250);
    EXPECT_EQ(centsOf(doc, "c"), 0);
    EXPECT_EQ(centsOf(doc, "d"), 1);
    EXPECT_EQ(centsOf(doc, "e"), 0);
    EXPECT_EQ(centsOf(doc, "missing"), 0);
    EXPECT_EQ(centsOf(doc, "f"), 13);

    // The ids are mixed on purpose: the document has the number 12, one payment refers to it as
    // text and the other as a number.
    const JSONValue state = object(R"({
        "documents": [{"id": 12, "kind": "invoice"}, 7, {"id": true}],
        "payments": [{"id": "p1", "document_id": "12", "kind": "manual"},
                     {"id": "p2", "document_id": 12, "parent_id": "p1"}],
        "can_write": "true"})");
    EXPECT_EQ(commercial::rows(state, "documents").size(), 3);
    // The stray 7 is not an object, yet it keeps its place as an empty record, so the rows after
    // it do not shift.
    EXPECT_TRUE(commercial::rows(state, "documents").at(1).isEmpty());
    ASSERT_TRUE(commercial::document(state, "12"));
    EXPECT_EQ(fieldText(*commercial::document(state, "12"), "kind"), "invoice");
    // An id of true reads as the text "Yes", and the third document is found by it.
    EXPECT_TRUE(commercial::document(state, "Yes"));
    EXPECT_FALSE(commercial::document(state, "13"));
    EXPECT_EQ(commercial::recordsOf(state, "payments", "12").size(), 2);
    // p2 names p1 as its parent, which is what marks p1 as reversed. Nothing names p2.
    EXPECT_TRUE(commercial::isReversed(state, "p1"));
    EXPECT_FALSE(commercial::isReversed(state, "p2"));
    // Write access needs a real JSON true. The text "true" and the number 1 are refused, stricter
    // than the reading of amounts above.
    EXPECT_FALSE(commercial::canWrite(state));
    EXPECT_FALSE(commercial::canWrite(object(R"({"can_write": 1})")));
    EXPECT_TRUE(commercial::canWrite(object(R"({"can_write": true})")));
    // A list of the wrong type or a missing one reads as no rows, so callers can loop without
    // checking the shape first.
    for (const char *odd : {R"({"documents": {}})", R"({"documents": "x"})", "{}"})
        EXPECT_TRUE(commercial::rows(object(odd), "documents").isEmpty()) << odd;
    EXPECT_TRUE(commercial::rows(JSONValue(QStringLiteral("text")), "documents").isEmpty());
}

TEST(CommercialRecord, LinesAllocationsAndRelatedDocuments)
{
    const Record quote = object(R"({"id": "q", "body": {"lines": [{"id": "l1"}, 3]},
        "allocations": [{"line_id": "l1", "net_cents": 1000, "tax_cents": 100},
                        {"line_id": "l1", "net_cents": "500"}, {"line_id": "l2", "net_cents": 9}]})");
    EXPECT_EQ(commercial::lines(quote).size(), 2);
    // Net and tax of both l1 entries: 1000 + 100 + 500 = 1600. The second entry has its net as
    // text and no tax, which counts as 0, and the entry for l2 stays out.
    EXPECT_EQ(commercial::invoicedCents(quote, "l1"), 1600);
    EXPECT_EQ(commercial::invoicedCents(quote, "l3"), 0);
    EXPECT_EQ(commercial::invoicedCents(object(R"({"id": "q"})"), "l1"), 0);
    EXPECT_TRUE(commercial::lines(object(R"({"body": "x"})")).isEmpty());
    EXPECT_TRUE(commercial::lines(object(R"({"body": {"lines": {}}})")).isEmpty());

    // Only direct links count: i1 points to q as its quote and q2 as its previous version, while
    // c1 points to i1 and is left out.
    const JSONValue state = object(R"({"documents": [
        {"id": "q"}, {"id": "i1", "quote_id": "q"}, {"id": "c1", "invoice_id": "i1"}, {"id": "q2", "previous_id": "q"}]})");
    QStringList related;
    for (const Record &r : commercial::relatedDocuments(state, "q"))
        related.append(commercial::idOf(r));
    EXPECT_EQ(related, QStringList({"i1", "q2"}));
    EXPECT_EQ(commercial::numberOrDraft(object(R"({"number": ""})")), "Draft");
    EXPECT_EQ(commercial::numberOrDraft(object(R"({"number": "Q-1"})")), "Q-1");
}

TEST(CommercialModelRules, ActionBodyKeepsTheRecordValuesExactly)
{
    // The id stays the number 7 and is not turned into text, and updated_at is sent on unchanged
    // under the name expected_updated_at.
    const Record body = commercialActionBody("issue", {}, object(R"({"id": 7, "updated_at": "2024-05-01T00:00:00Z"})"));
    EXPECT_EQ(json::sorted(body),
              QByteArray(R"({"action":"issue","data":{},"expected_updated_at":"2024-05-01T00:00:00Z","id":7})"));
    // A record with neither an id nor an updated_at leaves both members out; they are not sent as
    // null or empty.
    EXPECT_EQ(json::sorted(commercialActionBody("issue", {}, object(R"({"kind": "quote"})"))),
              QByteArray(R"({"action":"issue","data":{}})"));
    EXPECT_EQ(json::sorted(commercialActionBody("customer", object(R"({"name": "A"})"), std::nullopt)),
              QByteArray(R"({"action":"customer","data":{"name":"A"}})"));
}

TEST(CommercialModelRules, HistoryTextKeepsEmptyParts)
{
    EXPECT_EQ(commercialHistoryText(object(R"({"decision": "accepted", "name": "Priya", "method": "link"})")),
              QStringLiteral("accepted \u00B7 Priya \u00B7 link\n\n"));
    // The missing name and method leave their separators standing, so each part keeps its
    // position. The time and the note follow on lines of their own, empty in the case above.
    EXPECT_EQ(commercialHistoryText(object(R"({"decision": "declined", "created_at": "t", "note": "n"})")),
              QStringLiteral("declined \u00B7  \u00B7 \nt\nn"));
}

TEST(CommercialModelRules, OnlyAdminsAndManagersPass)
{
    for (const char *role : {"admin", "manager"})
        EXPECT_TRUE(isCommercialRole(role)) << role;
    // The match is exact, so "Admin" with a capital fails just as the empty role does.
    for (const char *role : {"owner", "supervisor", "viewer", "Admin", "", "technician"})
        EXPECT_FALSE(isCommercialRole(role)) << role;
}

// Keeps the labels in the order the actions come, so comparing lists also checks the order of the
// buttons.
QStringList labels(const char *document, bool writable, bool link = false)
{
    QStringList result;
    for (const CommercialAction &action : commercialActions(object(document), writable, link))
        result.append(action.label);
    return result;
}

TEST(CommercialActions, ButtonsFollowStateAndConnection)
{
    const char *issuedInvoice = R"({"kind": "invoice", "status": "issued", "issued_at": "t"})";
    // Rows differ by one fact where they can. A quote_id or invoice_id takes "Edit draft" away
    // from a draft, and display_status decides whether acceptance can be recorded, even while
    // status still says issued.
    const struct {
        const char *name;
        const char *document;
        // Without write access only sharing remains: the PDF once the document has issued_at, and
        // the customer link if there is one.
        bool writable;
        bool link;
        QStringList expected;
    } cases[] = {
        {"issued invoice", issuedInvoice, true, false,
         {"Share PDF", "Email document", "Create customer link", "Revoke customer links", "Record payment",
          "Create credit note", "Reconcile / close checkout", "Cancel document"}},
        {"issued invoice offline", issuedInvoice, false, false, {"Share PDF"}},
        {"issued invoice offline with a link", issuedInvoice, false, true, {"Share PDF", "Share customer link"}},
        {"draft quote", R"({"kind": "quote", "status": "draft"})", true, false,
         {"Edit draft", "Issue quote", "Cancel document"}},
        {"draft quote read-only", R"({"kind": "quote", "status": "draft"})", false, false, {}},
        {"staged draft invoice", R"({"kind": "invoice", "status": "draft", "quote_id": "q"})", true, false,
         {"Issue invoice", "Cancel document"}},
        {"draft credit", R"({"kind": "credit", "status": "draft", "invoice_id": 4})", true, false,
         {"Issue credit", "Cancel document"}},
        {"issued credit", R"({"kind": "credit", "status": "issued", "issued_at": "t"})", true, false,
         {"Share PDF", "Email document", "Create customer link", "Revoke customer links"}},
        {"issued quote", R"({"kind": "quote", "status": "issued", "display_status": "issued", "issued_at": "t"})", true,
         false,
         {"Share PDF", "Email document", "Create customer link", "Revoke customer links", "Record acceptance",
          "Record decline", "Create revision", "Cancel document"}},
        {"issued quote shown as expired",
         R"({"kind": "quote", "status": "issued", "display_status": "expired", "issued_at": "t"})", true, false,
         {"Share PDF", "Email document", "Create customer link", "Revoke customer links", "Create revision",
          "Cancel document"}},
        {"accepted quote",
         R"({"kind": "quote", "status": "accepted", "display_status": "accepted", "issued_at": "t"})", true, false,
         {"Share PDF", "Email document", "Create customer link", "Revoke customer links", "Create revision",
          "Create staged invoice", "Cancel document"}},
        {"cancelled invoice", R"({"kind": "invoice", "status": "cancelled", "issued_at": "t"})", true, true,
         {"Share PDF", "Share customer link"}},
        {"superseded quote", R"({"kind": "quote", "status": "superseded", "issued_at": "t"})", true, false,
         {"Share PDF"}},
        {"unknown status", R"({"kind": "invoice", "status": "disputed"})", true, false, {"Cancel document"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(labels(c.document, c.writable, c.link), c.expected) << c.name;

    const QList<CommercialAction> draft = commercialActions(object(R"({"kind": "quote", "status": "draft"})"), true, false);
    // Stops the test here if the count is wrong, since the at() calls below need all three
    // entries.
    ASSERT_EQ(draft.size(), 3);
    EXPECT_EQ(draft.at(1).name, "issue");
    EXPECT_EQ(draft.at(1).objectName, "issueCommercialDocument");
    EXPECT_EQ(draft.at(0).kind, CommercialAction::Kind::Form);
    // The label and the name sent to the service differ: "Edit draft" opens a form whose action is
    // "save".
    EXPECT_EQ(draft.at(0).name, "save");
}

TEST(CommercialActions, ReversePaymentNeedsAManualUnreversedPaymentAndWriteAccess)
{
    // r1 has p2 as its parent, so p2 is already reversed. p3 is not manual, which leaves p1 as the
    // only payment that can be reversed.
    const JSONValue state = object(R"({"can_write": true, "payments": [
        {"id": "p1", "kind": "manual"}, {"id": "p2", "kind": "manual"}, {"id": "p3", "kind": "online"},
        {"id": "r1", "kind": "reversal", "parent_id": "p2"}]})");
    const QList<Record> payments = commercial::rows(state, "payments");
    EXPECT_TRUE(canReversePayment(state, payments.at(0)));
    EXPECT_FALSE(canReversePayment(state, payments.at(1)));
    EXPECT_FALSE(canReversePayment(state, payments.at(2)));
    // The same payment that passed above is refused once can_write is text instead of true.
    EXPECT_FALSE(canReversePayment(object(R"({"can_write": "true"})"), payments.at(0)));
}

TEST(CommercialSettingsRules, OnlyProviderSubdomainsOverHTTPSOpen)
{
    // The test is on the parsed host, which must end in ".stripe.com" with something before it.
    // Text that merely contains the name in the path, the query, before an @ or in front of
    // another domain does not count.
    const struct {
        const char *address;
        bool opens;
    } cases[] = {
        {"https://connect.stripe.com/setup/s/abc", true},
        {"https://CONNECT.Stripe.COM/setup", true}, // hosts compare without case
        {"https://a.b.stripe.com:443/x", true},
        {"https://stripe.com/setup", false}, // the bare domain
        {"https://evilstripe.com/setup", false},
        {"https://connect.stripe.com.example.net/setup", false},
        {"https://stripe.com.evil/setup", false},
        {"https://connect.stripe.com./setup", false},
        {"https://connect.stripe.com@evil.example/setup", false},
        {"https://evil.example/connect.stripe.com", false},
        {"https://evil.example/?u=https://connect.stripe.com", false},
        {"HTTPS://connect.stripe.com/setup", false}, // the scheme as written must be lower case
        {"Https://connect.stripe.com/setup", false},
        {"http://connect.stripe.com/setup", false},
        {"javascript://connect.stripe.com/%0Aalert(1)", false},
        {"ftp://connect.stripe.com/", false},
        {"//connect.stripe.com/setup", false},
        {"connect.stripe.com", false},
        {"", false},
        {"https://", false},
        {"https://conn ect.stripe.com/", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isProviderSetupAddress(QString::fromUtf8(c.address)), c.opens) << c.address;
}

TEST(CommercialSettingsRules, DayCountsAreReadOrRefused)
{
    // Blank text gives the fallback of 14, while an empty optional means refused, so the two must
    // not be mixed up. Only plain digits pass, five at most: 99999 is read and 100000 is not.
    const struct {
        const char *text;
        std::optional<double> days;
    } cases[] = {
        {"30", 30.0}, {" 21 ", 21.0}, {"0", 0.0}, {"007", 7.0}, {"99999", 99999.0}, {"", 14.0}, {"  ", 14.0},
        {"7.5", std::nullopt}, {"7.0", std::nullopt}, {"-2", std::nullopt}, {"+2", std::nullopt},
        {"0x1A", std::nullopt}, {"0x10", std::nullopt}, {"1e30", std::nullopt}, {"1e1", std::nullopt},
        {"100000", std::nullopt}, {"1000000000000000000000000000000", std::nullopt},
        {"30 days", std::nullopt}, {"thirty", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
        {"1e400", std::nullopt}, {"3,5", std::nullopt}, {"3 0", std::nullopt}, {"\xd9\xa3", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readDayCount(QString::fromUtf8(c.text), 14), c.days) << c.text;
}

TEST(CommercialFormRules, DueDayCountsFromTheProfile)
{
    // Reading a stored value never refuses: whatever is not a usable number becomes 0 days.
    // Fractions are cut towards zero, 7.9 to 7 and -2.5 to -2, and text with a leading space gives
    // 0, unlike the typed day counts above.
    const Record profile = object(R"({"n": 30, "s": "30", "lead": " 30", "word": "30 days", "t": true, "f": false,
        "frac": 7.9, "neg": -2.5, "huge": 1e30, "text": "1e30", "inf": "inf", "obj": {}})");
    const struct {
        const char *key;
        qint64 days;
    } cases[] = {{"n", 30},    {"s", 30},   {"lead", 0}, {"word", 0}, {"t", 1},   {"f", 0},      {"frac", 7},
                 {"neg", -2},  {"huge", 0}, {"text", 0}, {"inf", 0},  {"obj", 0}, {"missing", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(dueDayCount(profile.value(c.key)), c.days) << c.key;
}

TEST(CommercialViewRules, RegisterRowsMatchKindSiteAndSearch)
{
    // The customer's name is there to show that the search skips it: "perth" finds nothing, while
    // parts of the number and title match in either case.
    const Record doc = object(R"({"kind": "quote", "project_id": "p1", "number": "Q-0042", "body": {"title": "Western Beds"},
        "customer": {"name": "City of Perth"}})");
    // Has no project_id, so it appears while no site is chosen and disappears as soon as one is.
    const Record noSite = object(R"({"kind": "quote", "number": "Q-7"})");
    const struct {
        const Record *document;
        const char *section;
        // Empty means no site filter, just as an empty search matches any text.
        const char *site;
        const char *search;
        bool shown;
    } cases[] = {
        {&doc, "quote", "", "", true},        {&doc, "invoice", "", "", false},   {&doc, "quote", "p1", "", true},
        {&doc, "quote", "p2", "", false},     {&noSite, "quote", "p1", "", false}, {&noSite, "quote", "", "", true},
        {&doc, "quote", "", "q-00", true},    {&doc, "quote", "", "BEDS", true},  {&doc, "quote", "", "perth", false},
        {&doc, "quote", "", "Q-9", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(commercialMatches(*c.document, c.section, c.site, c.search), c.shown)
            << c.section << " " << c.site << " " << c.search;
}

} // namespace

// Quotes, invoices, credit notes, payments and customers ("/api/commercial"),
// for administrators and managers only.
//
// The service prices every document: a line's net amount is quantity × unit
// price (both exact decimals) in whole cents, rounded half up; "gst" adds 10%
// of the net amount, rounded half up, while "gst_free" and "no_gst" add
// nothing. Invoices carry what was paid, credited and is still owed. Every
// change carries an "Idempotency-Key": the first successful answer is kept
// and replayed for a repeat of the same body (marked "Idempotent-Replayed");
// the same key with another body is refused.
//
// State is seeded per company from the fixture's "commercial" member or, when
// it has none, from commercial-data.json beside the sample data.

#include "area.h"
#include "store.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>
#include <memory>
#include <optional>

namespace standin {

namespace {

const QString commercialPath = QStringLiteral("/api/commercial");

// Throws instead of returning, so a check at any depth can end the request; Routes::dispatch turns
// the exception into the reply. [[noreturn]] is what lets find() end in this call without a return
// value, and callers may use a checked value straight after the test.
[[noreturn]] void refuse(int status, const QString &message)
{
    throw Refusal{Reply::error(status, message)};
}

// Gives ids and amounts one textual form whether JSON holds them as numbers or strings, so the id
// 7 and the id "7" compare equal. Values of other kinds, missing ones included, become an empty
// string.
QString text(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // A whole number prints without exponent or decimal point; other numbers get 17
        // significant digits, enough to tell two different doubles apart.
        return number == double(qint64(number)) ? QString::number(qint64(number)) : QString::number(number, 'g', 17);
    }
    return value.toString();
}

// UTC time with milliseconds. It serves as more than a date: written to "updated_at" and
// "profile_version", it is the version that a later change must quote back unaltered.
QString stamp()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// An exact decimal in millionths, or none when the text is not a plain decimal.
std::optional<__int128> millionths(const QJsonValue &value)
{
    // At most 12 digits before the point and 6 after it, so that no digit is dropped below and two
    // such values multiplied stay under 10^36, well within __int128. Each side of the point may be
    // missing, but the next test rejects text where both are, such as "-" or ".".
    static const QRegularExpression decimal(QStringLiteral("^(-?)([0-9]{0,12})(?:\\.([0-9]{0,6}))?$"));
    const QRegularExpressionMatch match = decimal.match(text(value).trimmed());
    if (!match.hasMatch() || (match.captured(2).isEmpty() && match.captured(3).isEmpty()))
        return std::nullopt;
    // The fraction is padded with zeros to six digits before it is read: "12.5" becomes 12 ×
    // 1000000 + 500000 = 12500000, and ".05" becomes 0 + 050000 = 50000. The sign is applied last,
    // so "-0.25" gives -250000 although its whole part is 0.
    __int128 result = __int128(match.captured(2).toLongLong()) * 1000000
                      + (match.captured(3) + QStringLiteral("000000")).left(6).toLongLong();
    return match.captured(1).isEmpty() ? result : -result;
}

// Divides rounding halves away from zero.
qint64 roundedDivision(__int128 value, __int128 divisor)
{
    // Integer division cuts towards zero, so half the divisor is added to the magnitude first.
    // With divisor 10, 14 gives 19 / 10 = 1 and 15 gives 20 / 10 = 2; -15 is negated, rounded to 2
    // and negated again, giving -2. The divisor must be positive.
    const __int128 half = divisor / 2;
    return qint64(value >= 0 ? (value + half) / divisor : -((-value + half) / divisor));
}

// Amounts are stored as JSON numbers, which are doubles and hold whole cents exactly up to 2^53. A
// missing or non-numeric member counts as 0.
qint64 cents(const QJsonObject &record, const char *key)
{
    return qint64(record.value(QLatin1String(key)).toDouble());
}

// Holds the companies' commercial records as JSON objects and answers both routes from them. A
// read goes through requireManager and state; a change goes on through apply, which edits a copy,
// and price, which recomputes the derived amounts, before post stores the copy. The amounts in a
// stored company are therefore results of price, never values taken on trust from a request.
class CommercialDesk {
public:
    Reply get(Store &store, const Call &call);
    Reply post(Store &store, const Call &call);

    // The companies' commercial data and the kept replies; the seed is read
    // from the fixture again, for a company that has none yet.
    QJsonObject save() const
    {
        return {{QStringLiteral("companies"), savedHash(m_companies, [](const QJsonObject &company) { return company; })},
                {QStringLiteral("kept"), savedHash(m_kept, savedKeptReply)}};
    }
    void restore(const QJsonObject &saved)
    {
        // A restored company is already in m_companies, so state() neither seeds nor prices it
        // again; its computed amounts come back as they were saved.
        m_companies = restoredHash<QJsonObject>(saved.value(QLatin1String("companies")),
                                                [](const QJsonValue &company) { return company.toObject(); });
        m_kept = restoredHash<KeptReply>(saved.value(QLatin1String("kept")), restoredKeptReply);
    }

private:
    QJsonObject &state(Store &store, const QString &companyID);
    static const Session &requireManager(Store &store, const Call &call);
    static QJsonObject &find(QJsonArray &list, QJsonObject &holder, const QString &id);
    Reply apply(QJsonObject &company, const QString &action, const QJsonObject &body);
    static void price(QJsonObject &company);
    static void checkVersion(const QJsonObject &record, const QJsonObject &body);
    static QString nextNumber(QJsonObject &company, const QString &kind);
    static QJsonArray pricedLines(const QJsonObject &company, const QJsonArray &lines);

    // Company id to its whole state. state() fills an entry at the first request of that company,
    // and post() replaces it whole after a successful change.
    QHash<QString, QJsonObject> m_companies;
    // Starting data by company id, read once by state() and not changed afterwards; a company
    // takes its own copy from it.
    QJsonObject m_seed;
    // Set before the seed is read, so a missing or unreadable data file is tried once and then
    // leaves the companies to start empty.
    bool m_seeded = false;
    QHash<QString, KeptReply> m_kept; // company id + "|" + key -> the body and reply
};

// Both routes call this first, before a company's data is looked up. The company that the rest of
// the request works on comes from the session returned here, not from anything in the query or
// body.
const Session &CommercialDesk::requireManager(Store &store, const Call &call)
{
    const Session &session = store.requireCompany(call);
    if (session.role != QLatin1String("admin") && session.role != QLatin1String("manager"))
        refuse(403, QStringLiteral("Quotes and invoices are available to administrators and managers."));
    return session;
}

// Returns the stored entry itself, created on first use. The reference points into a QHash, so do
// not hold it across another insertion into m_companies; post() copies the object for this reason
// as well as for its rollback.
QJsonObject &CommercialDesk::state(Store &store, const QString &companyID)
{
    if (!m_seeded) {
        m_seeded = true;
        if (store.fixture().value(QLatin1String("commercial")).isObject()) {
            m_seed = store.fixture().value(QLatin1String("commercial")).toObject();
        } else {
            QFile file(QStringLiteral(TARVEL_STANDIN_COMMERCIAL_DATA));
            if (file.open(QIODevice::ReadOnly))
                m_seed = QJsonDocument::fromJson(file.readAll()).object();
        }
    }
    auto it = m_companies.find(companyID);
    if (it == m_companies.end()) {
        QJsonObject company = m_seed.value(companyID).toObject();
        // Guarantees that these members are arrays, and the profile below an object, even for a
        // company the seed does not know. Clients then find every list in the JSON answer, empty
        // if need be.
        for (const char *list : {"documents", "customers", "payments", "deliveries", "acceptances", "fees"})
            if (!company.value(QLatin1String(list)).isArray())
                company.insert(QLatin1String(list), QJsonArray());
        if (!company.value(QLatin1String("profile")).isObject())
            company.insert(QStringLiteral("profile"), QJsonObject());
        // Seeded documents need no amounts of their own: they are computed here, before the first
        // read. A seed line that pricedLines would refuse makes this throw, and the company is
        // then not stored.
        price(company);
        it = m_companies.insert(companyID, company);
    }
    return *it;
}

// Returns the lines with their net, tax and total amounts in cents, overwriting any the client
// sent. The first unusable line refuses the whole list, so a document is never left partly priced.
QJsonArray CommercialDesk::pricedLines(const QJsonObject &company, const QJsonArray &lines)
{
    // A missing profile or flag counts as not registered, in which case a line with the tax "gst"
    // is refused.
    const bool registered = company.value(QLatin1String("profile")).toObject().value(QLatin1String("gst_registered")).toBool();
    QJsonArray priced;
    for (const QJsonValue &value : lines) {
        QJsonObject line = value.toObject();
        const auto quantity = millionths(line.value(QLatin1String("quantity")));
        const auto unitPrice = millionths(line.value(QLatin1String("unit_price")));
        if (!quantity || !unitPrice)
            refuse(422, QStringLiteral("Enter quantities and prices as numbers."));
        // quantity × price is in 10^-12 dollars; cents are 10^-2 dollars.
        const qint64 net = roundedDivision(*quantity * *unitPrice, __int128(10000000000LL));
        const QString tax = line.value(QLatin1String("tax")).toString();
        qint64 gst = 0;
        if (tax == QLatin1String("gst")) {
            if (!registered)
                refuse(422, QStringLiteral("Register for GST in the invoicing settings before charging GST."));
            // Tax is taken from the rounded net amount, line by line: 4998 cents give 499.8,
            // rounded to 500, and a line total of 5498. Document totals add these rounded figures,
            // so the printed lines always sum to the total.
            gst = roundedDivision(net, 10);
        } else if (tax != QLatin1String("gst_free") && tax != QLatin1String("no_gst")) {
            refuse(422, QStringLiteral("Choose a tax treatment for every line."));
        }
        line.insert(QStringLiteral("net_cents"), double(net));
        line.insert(QStringLiteral("tax_cents"), double(gst));
        line.insert(QStringLiteral("total_cents"), double(net + gst));
        priced.append(line);
    }
    return priced;
}

// Recomputes all derived members of the company's documents from their lines, customers and
// payments. It can run any number of times with the same result, since it reads only inputs and
// overwrites its own outputs. It throws on a line that cannot be priced, before anything is
// written back to the company.
void CommercialDesk::price(QJsonObject &company)
{
    QJsonArray documents = company.value(QLatin1String("documents")).toArray();
    const QJsonArray customers = company.value(QLatin1String("customers")).toArray();
    const QJsonArray payments = company.value(QLatin1String("payments")).toArray();
    // Lines and totals first, then what depends on other documents.
    for (qsizetype i = 0; i < documents.size(); ++i) {
        QJsonObject document = documents.at(i).toObject();
        QJsonObject body = document.value(QLatin1String("body")).toObject();
        const QJsonArray lines = pricedLines(company, body.value(QLatin1String("lines")).toArray());
        body.insert(QStringLiteral("lines"), lines);
        document.insert(QStringLiteral("body"), body);
        qint64 tax = 0;
        qint64 total = 0;
        for (const QJsonValue &line : lines) {
            tax += cents(line.toObject(), "tax_cents");
            total += cents(line.toObject(), "total_cents");
        }
        document.insert(QStringLiteral("tax_cents"), double(tax));
        document.insert(QStringLiteral("total_cents"), double(total));
        // The customer's record is copied into the document, so an edit to a customer reaches the
        // documents that name them at the next pricing. A document whose customer_id matches
        // nobody keeps the copy it had.
        for (const QJsonValue &customer : customers)
            if (text(customer.toObject().value(QLatin1String("id"))) == text(document.value(QLatin1String("customer_id"))))
                document.insert(QStringLiteral("customer"), customer.toObject());
        documents.replace(i, document);
    }
    // A second pass is needed because an invoice uses the totals of credit notes, and a quote the
    // line amounts of invoices, which may stand later in the list. By now the first pass has
    // priced them all.
    for (qsizetype i = 0; i < documents.size(); ++i) {
        QJsonObject document = documents.at(i).toObject();
        const QString id = text(document.value(QLatin1String("id")));
        const QString kind = document.value(QLatin1String("kind")).toString();
        if (kind == QLatin1String("invoice")) {
            qint64 paid = 0;
            qint64 credited = 0;
            // Reversals are payments with a negative amount, so they need no case of their own:
            // 5000 and its reversal of -5000 add up to 0 paid.
            for (const QJsonValue &payment : payments)
                if (text(payment.toObject().value(QLatin1String("document_id"))) == id)
                    paid += cents(payment.toObject(), "amount_cents");
            for (const QJsonValue &other : documents) {
                const QJsonObject credit = other.toObject();
                // A draft or cancelled credit note does not lower what is owed; it counts only
                // while its status is issued.
                if (credit.value(QLatin1String("kind")).toString() == QLatin1String("credit")
                    && text(credit.value(QLatin1String("invoice_id"))) == id
                    && credit.value(QLatin1String("status")).toString() == QLatin1String("issued"))
                    credited += cents(credit, "total_cents");
            }
            document.insert(QStringLiteral("paid_cents"), double(paid));
            document.insert(QStringLiteral("credited_cents"), double(credited));
            // A total of 11000 with 4000 paid and 1100 credited leaves 5900. Nothing stops at
            // zero, so overpayment shows as a negative balance.
            document.insert(QStringLiteral("balance_cents"), double(cents(document, "total_cents") - paid - credited));
        }
        if (kind == QLatin1String("quote")) {
            // Lists which parts of the quote have been invoiced, one entry for each line that
            // names its source line. Draft and cancelled invoices are left out, so cancelling an
            // invoice frees its share again at the next pricing.
            QJsonArray allocations;
            for (const QJsonValue &other : documents) {
                const QJsonObject invoice = other.toObject();
                const QString status = invoice.value(QLatin1String("status")).toString();
                if (text(invoice.value(QLatin1String("quote_id"))) != id
                    || (status != QLatin1String("issued") && status != QLatin1String("paid")))
                    continue;
                for (const QJsonValue &value : invoice.value(QLatin1String("body")).toObject().value(QLatin1String("lines")).toArray()) {
                    const QJsonObject line = value.toObject();
                    if (line.contains(QLatin1String("source_line_id")))
                        allocations.append(QJsonObject{{QStringLiteral("line_id"), line.value(QLatin1String("source_line_id"))},
                                                       {QStringLiteral("net_cents"), line.value(QLatin1String("net_cents"))},
                                                       {QStringLiteral("tax_cents"), line.value(QLatin1String("tax_cents"))}});
                }
            }
            document.insert(QStringLiteral("allocations"), allocations);
        }
        documents.replace(i, document);
    }
    company.insert(QStringLiteral("documents"), documents);
}

// Copies the matching record into the caller's holder and returns a reference to that copy,
// because a QJsonArray hands out values and not references to objects. Changing the result does
// not change the list; apply puts records back with replace. No match ends the request with 404,
// so callers need no test.
QJsonObject &CommercialDesk::find(QJsonArray &list, QJsonObject &holder, const QString &id)
{
    for (const QJsonValue &value : list) {
        if (text(value.toObject().value(QLatin1String("id"))) == id) {
            holder = value.toObject();
            return holder;
        }
    }
    refuse(404, QStringLiteral("This record no longer exists."));
}

// Optimistic locking: the client sends back the "updated_at" it last saw, and a different stored
// value means that somebody changed the record since. A body without the member skips the check.
void CommercialDesk::checkVersion(const QJsonObject &record, const QJsonObject &body)
{
    if (body.contains(QLatin1String("expected_updated_at"))
        && body.value(QLatin1String("expected_updated_at")) != record.value(QLatin1String("updated_at")))
        refuse(409, QStringLiteral("This record was changed by someone else. Reload it and try again."));
}

// Continues from the highest number in use for the kind, not from the count, so gaps are not
// filled: after INV-0007 and INV-0041 comes INV-0042. Drafts have an empty number and do not match
// the prefix, and cancelled documents keep theirs, so it is not given out again. Four digits are a
// minimum; 9999 is followed by 10000.
QString CommercialDesk::nextNumber(QJsonObject &company, const QString &kind)
{
    const QString prefix = kind == QLatin1String("quote") ? QStringLiteral("Q-")
                           : kind == QLatin1String("credit") ? QStringLiteral("CR-")
                                                             : QStringLiteral("INV-");
    int highest = 0;
    for (const QJsonValue &value : company.value(QLatin1String("documents")).toArray()) {
        const QString number = value.toObject().value(QLatin1String("number")).toString();
        // toInt() gives 0 for a suffix that is not a number, so such a document does not affect
        // the result.
        if (number.startsWith(prefix))
            highest = std::max(highest, number.mid(prefix.size()).toInt());
    }
    return prefix + QStringLiteral("%1").arg(highest + 1, 4, 10, QLatin1Char('0'));
}

// One route with three answers, chosen by the query: "pdf" with a document id, "fees=csv", or
// otherwise the company's whole state as JSON. None of them changes stored records, apart from the
// seeding that state() does on first use.
Reply CommercialDesk::get(Store &store, const Call &call)
{
    const Session &session = requireManager(store, call);
    QJsonObject &company = state(store, session.companyID);
    if (call.query.hasQueryItem(QStringLiteral("pdf"))) {
        const QString id = call.query.queryItemValue(QStringLiteral("pdf"), QUrl::FullyDecoded);
        QJsonArray documents = company.value(QLatin1String("documents")).toArray();
        QJsonObject holder;
        const QJsonObject &document = find(documents, holder, id);
        const QByteArray title = document.value(QLatin1String("number")).toString().toLatin1();
        // A one-page PDF naming the document.
        const QByteArray content = "BT /F1 18 Tf 72 760 Td (" + (title.isEmpty() ? QByteArray("Draft") : title) + ") Tj ET";
        // The file is assembled by hand because its cross-reference table needs the byte position
        // of each object. The header line is 9 bytes long, so object 1 starts at offset 9.
        QByteArray pdf = "%PDF-1.4\n";
        QList<qsizetype> offsets;
        const QList<QByteArray> objects = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
            "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        };
        for (qsizetype i = 0; i < objects.size(); ++i) {
            // Must be taken before the object is appended, as it marks where the object begins.
            // The list order fixes the object numbers, and the references in the texts above, such
            // as "4 0 R" for the content, rely on it.
            offsets.append(pdf.size());
            pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
        }
        const qsizetype xref = pdf.size();
        // The table has one entry more than there are objects, for the reserved entry 0: five
        // objects make "0 6" here and /Size 6 in the trailer.
        pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
        // Entries have a fixed length of 20 bytes, which is why the offset is padded to ten digits
        // and a space stands before the newline: offset 9 becomes "0000000009 00000 n ".
        for (qsizetype offset : offsets)
            pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
               + QByteArray::number(xref) + "\n%%EOF\n";
        return {200, pdf, "application/pdf", {}};
    }
    if (call.query.queryItemValue(QStringLiteral("fees")) == QLatin1String("csv")) {
        QByteArray csv = "date,document,payment_cents,fee_cents\n";
        for (const QJsonValue &value : company.value(QLatin1String("fees")).toArray()) {
            const QJsonObject fee = value.toObject();
            csv += fee.value(QLatin1String("date")).toString().toUtf8() + ',' + fee.value(QLatin1String("document")).toString().toUtf8()
                   + ',' + QByteArray::number(cents(fee, "payment_cents")) + ',' + QByteArray::number(cents(fee, "fee_cents"))
                   + '\n';
        }
        return {200, csv, "text/csv", {}};
    }
    // Works on a copy, so removing the fees affects the answer and not the stored company; they
    // are read through the CSV form above. "can_write" can be a plain true, since requireManager
    // has already turned away the roles that may not write.
    QJsonObject reply = company;
    reply.remove(QStringLiteral("fees"));
    reply.insert(QStringLiteral("can_write"), true);
    return Reply::json(reply);
}

// Applies a change once per idempotency key. The order carries the guarantees: a repeat is
// answered from m_kept before anything is applied, and the company and the kept reply are stored
// only after apply and price have both succeeded. A refused change stores neither, so its key can
// be used again with a corrected body.
Reply CommercialDesk::post(Store &store, const Call &call)
{
    const Session &session = requireManager(store, call);
    const QByteArray key = call.header("Idempotency-Key");
    if (key.isEmpty())
        refuse(400, QStringLiteral("Changes must carry an idempotency key."));
    const QJsonObject body = call.jsonBody();
    // The company id is part of the slot, so two companies may use the same key without meeting
    // each other's replies.
    const QString slot = session.companyID + QLatin1Char('|') + QString::fromUtf8(key);
    if (const auto kept = m_kept.constFind(slot); kept != m_kept.constEnd()) {
        // Compares raw bytes, not parsed JSON: the same change with its members in another order
        // or with other spacing counts as a different one.
        if (kept->request != call.body)
            refuse(422, QStringLiteral("This idempotency key was already used for a different change."));
        Reply replayed = kept->reply;
        // The mark goes on a copy, so the kept reply stays as it was first sent and further
        // repeats carry the header once.
        replayed.headers.append({QByteArray("Idempotent-Replayed"), QByteArray("true")});
        return replayed;
    }
    if (!body.value(QLatin1String("data")).isObject())
        refuse(400, QStringLiteral("The change must carry its data."));
    // Work on a copy, so that a refused change leaves nothing behind.
    QJsonObject company = state(store, session.companyID);
    Reply reply = apply(company, body.value(QLatin1String("action")).toString(), body);
    // Lines sent by create and save are checked here, not in apply, so a bad quantity refuses the
    // change at this point. Pricing covers all the company's documents: a settings change that
    // switches "gst_registered" off is refused while a document still has a "gst" line.
    price(company);
    m_companies.insert(session.companyID, company);
    m_kept.insert(slot, {call.body, reply});
    return reply;
}

// Carries out one action on the caller's copy of the company. It works on local copies of the
// three main lists, so a branch that changes them must call commit before it returns, while
// settings, deliveries and the like are inserted into the company directly. Company-wide actions
// return early; those on a document come last and share the ending at the bottom. The replies hold
// no computed amounts, as pricing happens after this returns.
Reply CommercialDesk::apply(QJsonObject &company, const QString &action, const QJsonObject &body)
{
    const QJsonObject data = body.value(QLatin1String("data")).toObject();
    const QString id = text(body.value(QLatin1String("id")));
    QJsonArray documents = company.value(QLatin1String("documents")).toArray();
    QJsonArray customers = company.value(QLatin1String("customers")).toArray();
    QJsonArray payments = company.value(QLatin1String("payments")).toArray();
    // Puts a record back in the place of the one with its id, or appends it when there is none.
    // The customer action uses this for both editing and adding.
    const auto replace = [](QJsonArray &list, const QJsonObject &record) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (text(list.at(i).toObject().value(QLatin1String("id"))) == text(record.value(QLatin1String("id")))) {
                list.replace(i, record);
                return;
            }
        }
        list.append(record);
    };
    const auto commit = [&] {
        company.insert(QStringLiteral("documents"), documents);
        company.insert(QStringLiteral("customers"), customers);
        company.insert(QStringLiteral("payments"), payments);
    };
    // A new document is always a draft without number or issue date, whatever it was made from.
    // Only project and customer are taken over; the body and links to other documents are added by
    // the caller.
    const auto newDocument = [&](const QString &kind, const QJsonObject &from) {
        QJsonObject document{{QStringLiteral("id"), QStringLiteral("doc-") + QUuid::createUuid().toString(QUuid::Id128).left(12)},
                             {QStringLiteral("kind"), kind},
                             {QStringLiteral("number"), QString()},
                             {QStringLiteral("status"), QStringLiteral("draft")},
                             {QStringLiteral("display_status"), QStringLiteral("draft")},
                             {QStringLiteral("revision"), 1},
                             {QStringLiteral("issued_at"), QString()},
                             {QStringLiteral("project_id"), from.value(QLatin1String("project_id"))},
                             {QStringLiteral("customer_id"), from.value(QLatin1String("customer_id"))},
                             {QStringLiteral("updated_at"), stamp()}};
        return document;
    };
    const auto ok = [] { return Reply::json({{QStringLiteral("ok"), true}}); };

    if (action == QLatin1String("create")) {
        const QString kind = data.value(QLatin1String("kind")).toString();
        if (kind != QLatin1String("quote") && kind != QLatin1String("invoice"))
            refuse(422, QStringLiteral("Choose a quote or an invoice."));
        QJsonObject document = newDocument(kind, data);
        document.insert(QStringLiteral("body"), data.value(QLatin1String("body")).toObject());
        documents.append(document);
        commit();
        return Reply::json({{QStringLiteral("ok"), true}, {QStringLiteral("id"), document.value(QLatin1String("id"))}});
    }
    if (action == QLatin1String("customer")) {
        QJsonObject customer = data;
        if (!id.isEmpty()) {
            QJsonObject holder;
            // An edit needs an existing customer and passes the version check before anything is
            // changed. The record is then built from the data alone, so members the client leaves
            // out are dropped, not merged from the old record.
            checkVersion(find(customers, holder, id), body);
            // Overrides an id inside the data, so an edit cannot land on another customer than the
            // one checked.
            customer.insert(QStringLiteral("id"), id);
        } else {
            customer.insert(QStringLiteral("id"), QStringLiteral("cu-") + QUuid::createUuid().toString(QUuid::Id128).left(8));
        }
        if (customer.value(QLatin1String("name")).toString().trimmed().isEmpty())
            refuse(422, QStringLiteral("Enter the customer's name."));
        customer.insert(QStringLiteral("updated_at"), stamp());
        replace(customers, customer);
        commit();
        return ok();
    }
    if (action == QLatin1String("settings")) {
        // Stricter than checkVersion: the comparison is made even when the client sends no
        // version. That passes only while the company has no "profile_version" either, as two
        // missing values compare equal, so a first save needs none.
        if (body.value(QLatin1String("expected_updated_at")) != company.value(QLatin1String("profile_version")))
            refuse(409, QStringLiteral("The invoicing settings were changed by someone else. Reload them and try again."));
        for (const char *days : {"quote_days", "invoice_days"}) {
            const QJsonValue value = data.value(QLatin1String(days));
            // The last comparison rejects fractions: 14.5 cut to 14 no longer equals itself. Zero
            // days are allowed, but numbers sent as text are not.
            if (!value.isDouble() || value.toDouble() < 0 || value.toDouble() != double(qint64(value.toDouble())))
                refuse(422, QStringLiteral("Day counts must be whole numbers of days."));
        }
        company.insert(QStringLiteral("profile"), data);
        company.insert(QStringLiteral("profile_version"), stamp());
        return ok();
    }
    if (action == QLatin1String("connect")) {
        if (data.value(QLatin1String("accept_fee")) != QJsonValue(true))
            refuse(422, QStringLiteral("Accept the Tarvel payment fee to connect online payments."));
        company.insert(QStringLiteral("connection"),
                       QJsonObject{{QStringLiteral("status"), QStringLiteral("Setup started")},
                                   {QStringLiteral("requirements"), QJsonArray{QStringLiteral("Finish the setup in Stripe")}}});
        return Reply::json({{QStringLiteral("url"), QStringLiteral("https://connect.stripe.com/setup/s/")
                                                       + QUuid::createUuid().toString(QUuid::Id128)}});
    }
    if (action == QLatin1String("refresh_connection")) {
        QJsonObject connection = company.value(QLatin1String("connection")).toObject();
        // The first refresh after connect completes the setup. In any other state the connection
        // is left as it is, and the answer is still ok.
        if (connection.value(QLatin1String("status")).toString() == QLatin1String("Setup started"))
            company.insert(QStringLiteral("connection"), QJsonObject{{QStringLiteral("status"), QStringLiteral("Active")},
                                                                     {QStringLiteral("requirements"), QJsonArray()}});
        return ok();
    }

    // Everything else acts on an existing document (a payment for reversals).
    if (action == QLatin1String("reverse_payment")) {
        QJsonObject holder;
        const QJsonObject payment = find(payments, holder, id);
        // Reversals have a kind of their own, so this also prevents the reversal of a reversal.
        if (payment.value(QLatin1String("kind")).toString() != QLatin1String("manual"))
            refuse(422, QStringLiteral("Only manual payments can be reversed here."));
        // The reversal added below records the payment's id as "parent_id"; finding one here means
        // that the amount has already been taken back once.
        for (const QJsonValue &other : payments)
            if (text(other.toObject().value(QLatin1String("parent_id"))) == id)
                refuse(422, QStringLiteral("This payment has already been reversed."));
        QJsonObject invoiceHolder;
        QJsonObject invoice = find(documents, invoiceHolder, text(payment.value(QLatin1String("document_id"))));
        // The version checked is that of the invoice, because the client changes the invoice's
        // balance and the payment itself stays untouched.
        checkVersion(invoice, body);
        payments.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("pay-") + QUuid::createUuid().toString(QUuid::Id128).left(8)},
                                    {QStringLiteral("document_id"), payment.value(QLatin1String("document_id"))},
                                    {QStringLiteral("date"), data.value(QLatin1String("date"))},
                                    {QStringLiteral("kind"), QStringLiteral("reversal")},
                                    {QStringLiteral("amount_cents"), -payment.value(QLatin1String("amount_cents")).toDouble()},
                                    {QStringLiteral("reference"), data.value(QLatin1String("reason"))},
                                    {QStringLiteral("parent_id"), payment.value(QLatin1String("id"))}});
        invoice.insert(QStringLiteral("updated_at"), stamp());
        invoice.insert(QStringLiteral("display_status"), QStringLiteral("issued"));
        replace(documents, invoice);
        commit();
        return ok();
    }

    QJsonObject holder;
    // An unknown or missing id is refused with 404 here, before the action's name is looked at, so
    // the 400 for an unknown action appears only with an existing document.
    QJsonObject document = find(documents, holder, id);
    checkVersion(document, body);
    const QString kind = document.value(QLatin1String("kind")).toString();
    const QString status = document.value(QLatin1String("status")).toString();
    // "status" decides which actions are allowed, while "display_status" is what is shown; they
    // move together here. A payment changes only the second.
    const auto setStatus = [&](const QString &value) {
        document.insert(QStringLiteral("status"), value);
        document.insert(QStringLiteral("display_status"), value);
    };
    const auto require = [](bool holds) {
        if (!holds)
            refuse(422, QStringLiteral("This action is not available for the document in its current state."));
    };
    // Has to come after checkVersion, which compares with the old stamp. The new one is stored by
    // replace for every action that gets through, which invalidates the version other clients
    // hold.
    document.insert(QStringLiteral("updated_at"), stamp());

    if (action == QLatin1String("save")) {
        require(status == QLatin1String("draft"));
        // Replaces the whole body of a draft. Amounts the client sends within its lines do not
        // matter, since price overwrites them.
        QJsonObject edited = data.value(QLatin1String("body")).toObject();
        document.insert(QStringLiteral("body"), edited);
    } else if (action == QLatin1String("issue")) {
        require(status == QLatin1String("draft"));
        setStatus(QStringLiteral("issued"));
        // The number is given at issue and not at creation, so abandoned drafts use none up.
        document.insert(QStringLiteral("number"), nextNumber(company, kind));
        document.insert(QStringLiteral("issued_at"), stamp());
    } else if (action == QLatin1String("email") || action == QLatin1String("share") || action == QLatin1String("revoke_links")) {
        // The test is on "issued_at", not on the status, so accepted and declined quotes can still
        // be sent and shared. Revoking links has no step of its own below and only renews
        // "updated_at".
        require(!document.value(QLatin1String("issued_at")).toString().isEmpty() && status != QLatin1String("cancelled")
                && status != QLatin1String("superseded"));
        if (action == QLatin1String("email")) {
            QJsonArray deliveries = company.value(QLatin1String("deliveries")).toArray();
            deliveries.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("del-") + QUuid::createUuid().toString(QUuid::Id128).left(8)},
                                          {QStringLiteral("document_id"), document.value(QLatin1String("id"))},
                                          {QStringLiteral("status"), QStringLiteral("queued")},
                                          {QStringLiteral("recipient"), document.value(QLatin1String("customer")).toObject().value(QLatin1String("email"))},
                                          {QStringLiteral("last_error"), QString()}});
            company.insert(QStringLiteral("deliveries"), deliveries);
        }
        if (action == QLatin1String("share")) {
            // This action answers with a link instead of the plain ok, so it must store the
            // document itself before returning.
            replace(documents, document);
            commit();
            return Reply::json({{QStringLiteral("url"), QStringLiteral("https://pay.pellardtarvel.com.au/d/")
                                                           + QUuid::createUuid().toString(QUuid::Id128)}});
        }
    } else if (action == QLatin1String("revise")) {
        require(kind == QLatin1String("quote")
                && (status == QLatin1String("issued") || status == QLatin1String("accepted") || status == QLatin1String("declined")));
        // The new draft takes the old body, links back through "previous_id" and counts one
        // revision up, from 1 to 2 for example. The old quote becomes superseded, which bars it
        // from being sent, accepted or revised again; it is put back by the shared ending, while
        // the revision is appended here.
        QJsonObject revision = newDocument(kind, document);
        revision.insert(QStringLiteral("body"), document.value(QLatin1String("body")));
        revision.insert(QStringLiteral("previous_id"), document.value(QLatin1String("id")));
        revision.insert(QStringLiteral("revision"), document.value(QLatin1String("revision")).toDouble() + 1);
        setStatus(QStringLiteral("superseded"));
        documents.append(revision);
    } else if (action == QLatin1String("close_checkout")) {
        require(kind == QLatin1String("invoice") && status == QLatin1String("issued"));
    } else if (action == QLatin1String("accept") || action == QLatin1String("decline")) {
        // Only an issued quote can be decided. setStatus then changes both states, so a second
        // decision on the same quote is refused.
        require(kind == QLatin1String("quote") && document.value(QLatin1String("display_status")).toString() == QLatin1String("issued"));
        if (data.value(QLatin1String("name")).toString().trimmed().isEmpty())
            refuse(422, QStringLiteral("Enter who made the decision for the customer."));
        const QString decision = action == QLatin1String("accept") ? QStringLiteral("accepted") : QStringLiteral("declined");
        setStatus(decision);
        QJsonArray acceptances = company.value(QLatin1String("acceptances")).toArray();
        acceptances.append(QJsonObject{{QStringLiteral("document_id"), document.value(QLatin1String("id"))},
                                       {QStringLiteral("decision"), decision},
                                       {QStringLiteral("name"), data.value(QLatin1String("name"))},
                                       {QStringLiteral("method"), QStringLiteral("recorded by staff")},
                                       {QStringLiteral("created_at"), stamp()},
                                       {QStringLiteral("note"), data.value(QLatin1String("note"))}});
        company.insert(QStringLiteral("acceptances"), acceptances);
    } else if (action == QLatin1String("allocate")) {
        // One action with two results: a share of an accepted quote becomes an invoice, and a
        // share of an issued invoice becomes a credit note. Both start as drafts, so they do not
        // count in the source's figures until they are issued.
        const bool staged = kind == QLatin1String("quote") && status == QLatin1String("accepted");
        require(staged || (kind == QLatin1String("invoice") && status == QLatin1String("issued")));
        const auto percentage = millionths(data.value(QLatin1String("percentage")));
        // The limit is 100 in millionths, so 100 itself is allowed and 0 is not; "0.000001" is the
        // smallest share.
        if (!percentage || *percentage <= 0 || *percentage > __int128(100) * 1000000)
            refuse(422, QStringLiteral("Enter a percentage between 0 and 100."));
        QJsonObject made = newDocument(staged ? QStringLiteral("invoice") : QStringLiteral("credit"), document);
        made.insert(staged ? QStringLiteral("quote_id") : QStringLiteral("invoice_id"), document.value(QLatin1String("id")));
        if (staged)
            made.insert(QStringLiteral("stage"), data.value(QLatin1String("stage")));
        QJsonObject madeBody = document.value(QLatin1String("body")).toObject();
        QJsonArray lines;
        for (const QJsonValue &value : madeBody.value(QLatin1String("lines")).toArray()) {
            const QJsonObject line = value.toObject();
            // Takes the share from the rounded net amount in cents: 30% of 12345 is 12345 ×
            // 30000000 / 100000000 = 3703.5, rounded to 3704.
            const qint64 share = roundedDivision(__int128(cents(line, "net_cents")) * *percentage, __int128(100) * 1000000);
            lines.append(QJsonObject{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                     {QStringLiteral("source_line_id"), line.value(QLatin1String("id"))},
                                     {QStringLiteral("description"), line.value(QLatin1String("description"))},
                                     {QStringLiteral("quantity"), QStringLiteral("1")},
                                     {QStringLiteral("unit"), QStringLiteral("item")},
                                     {QStringLiteral("unit_price"), QString::number(double(share) / 100, 'f', 2)},
                                     {QStringLiteral("tax"), line.value(QLatin1String("tax"))}});
        }
        madeBody.insert(QStringLiteral("lines"), lines);
        if (!staged)
            madeBody.insert(QStringLiteral("title"), QStringLiteral("Credit: ") + madeBody.value(QLatin1String("title")).toString());
        made.insert(QStringLiteral("body"), madeBody);
        documents.append(made);
    } else if (action == QLatin1String("payment")) {
        require(kind == QLatin1String("invoice") && status == QLatin1String("issued"));
        const QJsonValue amount = data.value(QLatin1String("amount_cents"));
        // Accepts whole cents from 1 upwards. Negative amounts are kept out, so only
        // reverse_payment can lower what was paid.
        if (!amount.isDouble() || amount.toDouble() < 1 || amount.toDouble() != double(qint64(amount.toDouble())))
            refuse(422, QStringLiteral("Enter a positive payment amount."));
        payments.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("pay-") + QUuid::createUuid().toString(QUuid::Id128).left(8)},
                                    {QStringLiteral("document_id"), document.value(QLatin1String("id"))},
                                    {QStringLiteral("date"), data.value(QLatin1String("date"))},
                                    {QStringLiteral("kind"), QStringLiteral("manual")},
                                    {QStringLiteral("amount_cents"), amount},
                                    {QStringLiteral("reference"), data.value(QLatin1String("reference"))}});
        // Leaves "status" at issued on purpose of the check above: further payments, credit notes
        // and reversals all still work on the invoice.
        document.insert(QStringLiteral("display_status"), QStringLiteral("part paid"));
    } else if (action == QLatin1String("cancel")) {
        // An issued credit note cannot be cancelled, as it already lowers its invoice's balance; a
        // draft one can. Quotes and invoices may be cancelled in any state but cancelled and
        // superseded.
        require(status != QLatin1String("cancelled") && status != QLatin1String("superseded")
                && (kind != QLatin1String("credit") || status == QLatin1String("draft")));
        setStatus(QStringLiteral("cancelled"));
    } else {
        refuse(400, QStringLiteral("This action is not available."));
    }
    // The shared ending for actions that did not return: puts the edited copy in the place of the
    // original, then writes the lists into the company. Without it the changes to the document
    // would be lost.
    replace(documents, document);
    commit();
    return ok();
}

} // namespace

void registerCommercialArea(Routes &routes)
{
    // The two handlers and the kept-area functions share this one desk, so what is saved is what
    // requests changed, and restoring reaches the handlers at once. It lives as long as one of
    // them holds it.
    const auto desk = std::make_shared<CommercialDesk>();
    // The name is the key of this state in savedAreas(); under another name, state saved earlier
    // would no longer be found.
    routes.keep(QStringLiteral("commercial"), desk);
    routes.add("GET", commercialPath, [desk](Store &store, const Call &call) { return desk->get(store, call); });
    routes.add("POST", commercialPath, [desk](Store &store, const Call &call) { return desk->post(store, call); });
}

} // namespace standin

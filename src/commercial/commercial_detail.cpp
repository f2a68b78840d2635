/*
 * Presents one commercial document, found by id in the model's state, as facts and three row
 * lists, and runs the actions chosen on those rows. Changes of model, id, customer link, state or
 * connection all end in rebuild, which refills the lists and emits contentChanged. Rows are
 * addressed by index: trigger reads m_actionList and reversePayment reads m_historyRecords, so
 * both must stay parallel to the rows on show. Posting and PDF export are coroutines that can
 * outlast the view.
 */
#include "commercial/commercial_detail.h"

#include "commercial/commercial_model.h"
#include "commercial/commercial_money.h"
#include "commercial/commercial_record.h"
#include "ui/row_model.h"
#include "foundation/model/display_text.h"
#include "foundation/model/export_files.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/transport/api_client.h"
#include "foundation/transport/query.h"
#include "ui/connections.h"
#include "workspace/workspace.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

QString money(const Record &record, const QString &key)
{
    return commercialMoney(centsOf(record, key));
}

} // namespace

// The key names given here are the ones rebuild fills in its row maps, so both places must change
// together. The row models are children of the controller and are deleted with it.
CommercialDetailController::CommercialDetailController(QObject *parent)
    : QObject(parent)
    , m_lines(new RowModel({"key", "description", "pricing", "amounts", "invoiced"}, this))
    , m_actions(new RowModel({"label", "identifier"}, this))
    , m_history(new RowModel({"group", "text", "secondary", "reversible", "documentID"}, this))
{
}

CommercialDetailController::~CommercialDetailController()
{
    // The exported PDF belongs to this controller and is not kept beyond its life.
    removeExport();
}

void CommercialDetailController::setModel(CommercialModel *model)
{
    if (m_model == model)
        return;
    // The old model's signals are cut first; otherwise a replaced model would go on triggering
    // rebuilds here.
    dropConnections(m_modelConnections);
    m_model = model;
    if (model) {
        m_modelConnections.append(connect(model, &CommercialModel::stateChanged, this, &CommercialDetailController::rebuild));
        if (Workspace *workspace = model->workspace()) {
            // The online and cached states feed writable(), so the action list can change while
            // the document itself stays the same.
            m_modelConnections.append(connect(workspace, &Workspace::onlineChanged, this, &CommercialDetailController::rebuild));
            m_modelConnections.append(connect(workspace, &Workspace::cachedChanged, this, &CommercialDetailController::rebuild));
        }
    }
    emit modelChanged();
    rebuild();
}

void CommercialDetailController::setDocumentID(const QString &id)
{
    if (m_documentID == id)
        return;
    m_documentID = id;
    emit documentIDChanged();
    rebuild();
}

std::optional<Record> CommercialDetailController::document() const
{
    // Looked up on every call and not cached, so callers get the document as the model has it now,
    // or nullopt without a model.
    return m_model ? m_model->document(m_documentID) : std::nullopt;
}

QString CommercialDetailController::title() const
{
    const std::optional<Record> doc = document();
    const QString number = doc ? fieldText(*doc, QStringLiteral("number")) : QString();
    // The same text covers a document without a number and the case of no document at all.
    return number.isEmpty() ? QStringLiteral("Draft document") : number;
}

CommercialFacts CommercialDetailController::facts() const
{
    // An empty record replaces a missing document, so the facts are still filled through the same
    // field lookups.
    const Record doc = document().value_or(Record());
    CommercialFacts facts;
    facts.heading = commercial::bodyText(doc, QStringLiteral("title"));
    facts.customer = json::text(json::lookup(doc.value(QStringLiteral("customer")), QStringLiteral("name")));
    facts.status = fieldText(doc, QStringLiteral("display_status"));
    facts.revision = fieldText(doc, QStringLiteral("revision"));
    facts.dueDate = commercial::bodyText(doc, QStringLiteral("due_date"));
    facts.scope = commercial::bodyText(doc, QStringLiteral("scope"));
    facts.exclusions = commercial::bodyText(doc, QStringLiteral("exclusions"));
    facts.terms = commercial::bodyText(doc, QStringLiteral("terms"));
    facts.tax = money(doc, QStringLiteral("tax_cents"));
    facts.total = money(doc, QStringLiteral("total_cents"));
    facts.paid = money(doc, QStringLiteral("paid_cents"));
    facts.credited = money(doc, QStringLiteral("credited_cents"));
    facts.outstanding = money(doc, QStringLiteral("balance_cents"));
    return facts;
}

bool CommercialDetailController::isQuote() const
{
    const std::optional<Record> doc = document();
    return doc && fieldText(*doc, QStringLiteral("kind")) == QLatin1String("quote");
}

bool CommercialDetailController::isInvoice() const
{
    const std::optional<Record> doc = document();
    return doc && fieldText(*doc, QStringLiteral("kind")) == QLatin1String("invoice");
}

QString CommercialDetailController::barLabel() const
{
    // barAmount makes the same isInvoice choice. The two must agree, or the label would name a
    // different sum from the one beside it.
    return isInvoice() ? QStringLiteral("Outstanding") : QStringLiteral("Total AUD");
}

QString CommercialDetailController::barAmount() const
{
    const Record doc = document().value_or(Record());
    return money(doc, isInvoice() ? QStringLiteral("balance_cents") : QStringLiteral("total_cents"));
}

bool CommercialDetailController::writable() const
{
    // A missing model or workspace counts as read-only. The result goes to commercialActions,
    // where it withholds everything but sharing the PDF and sharing a link already created.
    if (!m_model || !m_model->canWrite() || !m_model->workspace())
        return false;
    return m_model->workspace()->online() && !m_model->workspace()->cached();
}

QList<CommercialAction> CommercialDetailController::actionList() const
{
    const std::optional<Record> doc = document();
    // Without a document there are no actions, not even for a link that is still held.
    return doc ? commercialActions(*doc, writable(), !m_link.isEmpty()) : QList<CommercialAction>();
}

// Refills all three lists from scratch. The document and state are taken once at the top, so
// history rows and their reversible flags come from the same state.
void CommercialDetailController::rebuild()
{
    const std::optional<Record> doc = document();
    const JSONValue state = m_model ? m_model->state() : JSONValue();

    QList<QVariantMap> lineRows;
    if (doc) {
        const bool quote = isQuote();
        const QList<Record> lines = commercial::lines(*doc);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const Record &line = lines.at(i);
            // A line without an id uses its position as key, so the first such line in first place
            // gets "0". The id itself stays empty for the invoiced lookup below.
            const QString id = commercial::idOf(line);
            lineRows.append({
                {QStringLiteral("key"), id.isEmpty() ? QString::number(i) : id},
                {QStringLiteral("description"), fieldText(line, QStringLiteral("description"))},
                {QStringLiteral("pricing"), fieldText(line, QStringLiteral("quantity")) + QLatin1Char(' ')
                                               + fieldText(line, QStringLiteral("unit")) + QStringLiteral(" × ")
                                               + fieldText(line, QStringLiteral("unit_price")) + QStringLiteral(" ex GST")},
                {QStringLiteral("amounts"), QStringLiteral("GST ") + money(line, QStringLiteral("tax_cents"))
                                                + QStringLiteral(" · Total ") + money(line, QStringLiteral("total_cents"))},
                {QStringLiteral("invoiced"), quote ? QStringLiteral("Previously invoiced: ")
                                                         + commercialMoney(commercial::invoicedCents(*doc, id))
                                                         + QStringLiteral(" (before credits)")
                                                   : QString()},
            });
        }
    }
    m_lines->setRows(lineRows);

    // Replaced before the rows are set, so a row index coming back from the view meets the
    // matching action in trigger.
    m_actionList = actionList();
    QList<QVariantMap> actionRows;
    for (const CommercialAction &action : m_actionList)
        actionRows.append({{QStringLiteral("label"), action.label}, {QStringLiteral("identifier"), action.objectName}});
    m_actions->setRows(actionRows);

    QList<QVariantMap> historyRows;
    // Cleared even when there is no document, so reversePayment cannot reach records of an earlier
    // one.
    m_historyRecords.clear();
    if (doc) {
        // Appends one row and one record together, which keeps their indexes equal. With one
        // acceptance and two deliveries, the first payment is row 3 and its record is
        // m_historyRecords.at(3).
        const auto add = [&](const QString &group, const QString &text, const QString &secondary, bool reversible,
                             const QString &documentID, const Record &record) {
            historyRows.append({{QStringLiteral("group"), group},
                                {QStringLiteral("text"), text},
                                {QStringLiteral("secondary"), secondary},
                                {QStringLiteral("reversible"), reversible},
                                {QStringLiteral("documentID"), documentID}});
            m_historyRecords.append(record);
        };
        for (const Record &entry : commercial::recordsOf(state, QStringLiteral("acceptances"), m_documentID))
            add(QStringLiteral("decision"), commercialHistoryText(entry), QString(), false, QString(), entry);
        // The inner join puts a space between "Email" and the status; the outer one adds the
        // recipient with joinShown's default separator.
        for (const Record &delivery : commercial::recordsOf(state, QStringLiteral("deliveries"), m_documentID))
            add(QStringLiteral("delivery"),
                joinShown({joinShown({QStringLiteral("Email"), fieldText(delivery, QStringLiteral("status"))}, QStringLiteral(" ")),
                           fieldText(delivery, QStringLiteral("recipient"))}),
                fieldText(delivery, QStringLiteral("last_error")), false, QString(), delivery);
        for (const Record &payment : commercial::recordsOf(state, QStringLiteral("payments"), m_documentID))
            add(QStringLiteral("payment"),
                joinShown({fieldText(payment, QStringLiteral("date")), fieldText(payment, QStringLiteral("kind")),
                           money(payment, QStringLiteral("amount_cents"))}),
                fieldText(payment, QStringLiteral("reference")), canReversePayment(state, payment), QString(), payment);
        // These are the only rows given a documentID, the value openDocument passes on.
        for (const Record &related : commercial::relatedDocuments(state, m_documentID))
            add(QStringLiteral("related"),
                joinShown({commercial::numberOrDraft(related), fieldText(related, QStringLiteral("stage"))}), QString(),
                false, commercial::idOf(related), related);
    }
    m_history->setRows(historyRows);
    // Sent last, when the lists are already new, and on every rebuild whether or not anything
    // differs.
    emit contentChanged();
}

void CommercialDetailController::setLink(const QUrl &link)
{
    if (m_link == link)
        return;
    m_link = link;
    emit linkChanged();
    // The "Share customer link" action depends on the link being non-empty, so the action list has
    // to be rebuilt as well.
    rebuild();
}

void CommercialDetailController::trigger(int row)
{
    // A busy model blocks every action here, including PDF and link sharing, which post nothing.
    if (row < 0 || row >= m_actionList.size() || (m_model && m_model->busy()))
        return;
    // A copy, because an action can change the model's state and so run rebuild, which replaces
    // m_actionList while this one is in use.
    const CommercialAction action = m_actionList.at(row);
    switch (action.kind) {
    case CommercialAction::Kind::SharePDF:
        exportPDF();
        break;
    case CommercialAction::Kind::ShareLink:
        emit linkShareRequested(m_link);
        break;
    case CommercialAction::Kind::Form:
        openForm(action.name);
        break;
    case CommercialAction::Kind::Direct:
        // Sharing has its own path because its reply carries the link to keep; the other direct
        // actions ignore their reply.
        if (action.name == QLatin1String("share"))
            createCustomerLink();
        else
            performAction(action.name);
        break;
    }
}

// The name is taken by value, as the coroutine can still be waiting after the caller has returned.
// Nothing in this object is read after the wait, so it needs no guard against being deleted
// meanwhile.
QCoro::Task<void> CommercialDetailController::performAction(QString action)
{
    if (!m_model)
        co_return;
    const std::optional<Record> doc = document();
    co_await m_model->perform(commercialActionBody(action, Record(), doc));
}

QCoro::Task<void> CommercialDetailController::createCustomerLink()
{
    if (!m_model)
        co_return;
    // The view can close while the request runs; the guarded pointer turns null then, and the
    // reply is dropped before any member is touched.
    QPointer<CommercialDetailController> self(this);
    const std::optional<JSONValue> reply =
        co_await m_model->perform(commercialActionBody(QStringLiteral("share"), Record(), document()));
    // A request without a reply leaves the earlier link in place.
    if (!self || !reply)
        co_return;
    const QUrl url(json::text(json::lookup(*reply, QStringLiteral("url"))), QUrl::StrictMode);
    // Only a complete address is kept. A relative one such as "docs/7", or a missing one, clears
    // the link and with it the share action.
    setLink(url.isValid() && !url.isRelative() ? url : QUrl());
}

void CommercialDetailController::openForm(const QString &action)
{
    emit formRequested(CommercialFormRequest::make(action, document()));
}

void CommercialDetailController::reversePaymentRecord(const Record &payment)
{
    // The form gets the document's fields under the payment's id. For document 12 and payment 7,
    // the copy holds document 12's contents with id 7.
    Record copy = document().value_or(Record());
    if (payment.contains(QStringLiteral("id")))
        copy.insert(QStringLiteral("id"), payment.value(QStringLiteral("id")));
    else
        copy.remove(QStringLiteral("id"));
    emit formRequested(CommercialFormRequest::make(QStringLiteral("reverse_payment"), copy));
}

void CommercialDetailController::reversePayment(int row)
{
    // The range test comes first because at() below requires a valid index. The reversible flag
    // then turns away decisions, deliveries, related documents and payments that canReversePayment
    // refused.
    if (row < 0 || row >= m_historyRecords.size() || !m_history->value(row, QStringLiteral("reversible")).toBool())
        return;
    reversePaymentRecord(m_historyRecords.at(row));
}

void CommercialDetailController::openDocument(int row)
{
    const QString id = m_history->value(row, QStringLiteral("documentID")).toString();
    // Rows of other groups carry an empty documentID, so they are ignored.
    if (m_history->value(row, QStringLiteral("group")).toString() == QLatin1String("related"))
        emit documentRequested(id);
}

void CommercialDetailController::copyLink()
{
    // An empty link leaves the clipboard's present content alone.
    if (!m_link.isEmpty())
        QGuiApplication::clipboard()->setText(m_link.toString());
}

void CommercialDetailController::refresh()
{
    if (m_model)
        m_model->reload();
}

QCoro::Task<void> CommercialDetailController::exportPDF()
{
    if (!m_model)
        co_return;
    // The controller and the model can each be deleted during the fetch, so both are guarded and
    // tested again after it.
    QPointer<CommercialDetailController> self(this);
    QPointer<CommercialModel> model(m_model);
    // The id is encoded into the query before the wait, so a later setDocumentID does not alter
    // the request under way.
    const std::optional<QByteArray> body =
        co_await model->fetchExport(QStringLiteral("pdf=") + encodeQueryValue(m_documentID));
    if (!body || !self || !model)
        co_return;
    // Done after a successful fetch, so a failed one leaves the previous export in place. If
    // writing then fails, that earlier file has already been given up.
    removeExport();
    try {
        // The address is stored before either signal, and sharing is requested last, when the file
        // has been written.
        m_exportURL = writeExportFile(*body, QStringLiteral("pdf"));
        emit exportChanged();
        emit shareRequested(m_exportURL);
    } catch (const std::exception &error) {
        // A failed write is shown through the model's error. The fetch lies outside this try
        // block, so its failures do not come this way.
        model->reportError(errorText(error));
    }
}

void CommercialDetailController::removeExport()
{
    // removeExportFile's result decides the signal, so a call that removes nothing stays silent.
    if (removeExportFile(m_exportURL))
        emit exportChanged();
}

/*
 * Drives one form sheet from request to confirmed change. A request names the job, prepare() turns
 * it into editable fields and line records, the setters edit those, and saveForm() packs them into
 * one action for the shared CommercialModel. The fields and lines are the source of what is sent;
 * the row model is rebuilt from the lines for display and is not read back. setRequest() empties
 * the form and clears the initialised flag, so prepare() has to run again after it. In draft jobs
 * the lines are edited apart from the fields until envelope() joins them into one body.
 */
#include "commercial/commercial_form.h"

#include "commercial/commercial_model.h"
#include "commercial/commercial_money.h"
#include "commercial/commercial_record.h"
#include "ui/row_model.h"
#include "foundation/model/dates.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/schema/mutation_ticket.h"
#include "ui/connections.h"
#include "workspace/workspace.h"

#include <cmath>

namespace {

// What follows the prefix is the document kind: "create_quote" is sent as action "create" with
// kind "quote".
const QString createPrefix = QStringLiteral("create_");

// One picker entry. The lists below use an empty id for the entry that selects nothing.
QVariantMap choice(const QString &id, const QString &title)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("title"), title}};
}

} // namespace

// Every branch ends in the same truncation and range check, so a text or a number from the profile
// meets the same limits.
qint64 dueDayCount(const JSONValue &value)
{
    double days = 0;
    switch (value.type()) {
    case QJsonValue::Bool:
        days = value.toBool() ? 1 : 0;
        break;
    case QJsonValue::Double:
        days = value.toDouble();
        break;
    case QJsonValue::String:
        days = parseNumberText(value.toString());
        break;
    // Null, missing, array and object values stay at zero, which puts the due date on the day of
    // the document.
    default:
        break;
    }
    // Cuts toward zero, so 14.9 gives 14 and -1.9 gives -1. NaN and infinity come through
    // unchanged, and the check below has to catch them before the cast, which is undefined for
    // values an integer cannot hold.
    days = std::trunc(days);
    // Beyond about 2.7 million years the date cannot be written; such counts
    // (and anything not finite) read as no days.
    if (!std::isfinite(days) || std::fabs(days) > 1.0e9)
        return 0;
    return qint64(days);
}

CommercialFormController::CommercialFormController(QObject *parent)
    : ScreenController(parent)
    , m_lineRows(new RowModel({"number", "description", "quantity", "unit", "unit_price", "tax", "removable"}, this))
    , m_clock(currentInstant)
{
    // canSave() is computed from busy() and done() and has no signal source of its own, so both
    // changes are passed on.
    for (auto signal : {&ScreenController::busyChanged, &ScreenController::doneChanged})
        connect(this, signal, this, &CommercialFormController::canSaveChanged);
    connect(this, &CommercialFormController::fieldsChanged, this, &CommercialFormController::amountErrorChanged);
}

CommercialFormController::~CommercialFormController() = default;

void CommercialFormController::setModel(CommercialModel *model)
{
    if (m_model == model)
        return;
    // The old connections go before the pointer changes; otherwise the previous model would keep
    // refreshing this form.
    dropConnections(m_modelConnections);
    m_model = model;
    if (model) {
        m_modelConnections = {
            connect(model, &CommercialModel::stateChanged, this, &CommercialFormController::choicesChanged),
            connect(model, &CommercialModel::busyChanged, this, &CommercialFormController::canSaveChanged),
        };
        // canSave() also reads the workspace's online flag. This connection joins the same list,
        // so it is dropped together with the model's.
        if (Workspace *workspace = model->workspace())
            m_modelConnections.append(
                connect(workspace, &Workspace::onlineChanged, this, &CommercialFormController::canSaveChanged));
    }
    emit modelChanged();
    emit choicesChanged();
    emit canSaveChanged();
}

void CommercialFormController::setRequest(const CommercialFormRequest &request)
{
    // Requests compare equal by id alone, so the action is checked as well: two requests with a
    // null id but different actions still count as different. A changed document under the same id
    // and action is not noticed, which is why make() gives each request a new id.
    if (m_request == request && m_request.action == request.action)
        return;
    m_request = request;
    m_initialised = false;
    m_fields = Record();
    setLines({});
    emit requestChanged();
    emit fieldsChanged();
}

// Draft jobs edit a document body with lines, either a new one or, for "save", an existing one.
// The other jobs send the fields as they are.
bool CommercialFormController::isDraftMode() const
{
    return m_request.action.startsWith(createPrefix) || m_request.action == QLatin1String("save");
}

QString CommercialFormController::title() const
{
    return isDraftMode() ? QStringLiteral("Document draft") : QStringLiteral("Commercial record");
}

QString CommercialFormController::mode() const
{
    const QString &action = m_request.action;
    if (isDraftMode())
        return QStringLiteral("draft");
    if (action == QLatin1String("customer"))
        return QStringLiteral("customer");
    if (action == QLatin1String("accept") || action == QLatin1String("decline"))
        return QStringLiteral("decision");
    if (action == QLatin1String("allocate"))
        return QStringLiteral("allocate");
    if (action == QLatin1String("payment"))
        return QStringLiteral("payment");
    // Any action not named above ends up here, an empty one included.
    return QStringLiteral("reason");
}

// Customer and project are sent only by the create actions, see envelope(), so "save" offers no
// pickers for them.
bool CommercialFormController::showsPickers() const
{
    return isDraftMode() && m_request.action != QLatin1String("save");
}

QString CommercialFormController::documentKind() const
{
    return m_request.document ? ::fieldText(*m_request.document, QStringLiteral("kind")) : QString();
}

JSONValue CommercialFormController::profile() const
{
    return m_model ? json::lookup(m_model->state(), QStringLiteral("profile")) : JSONValue();
}

// Only a JSON true counts. A missing profile, the number 1 or the text "true" reads as not
// registered.
bool CommercialFormController::gstRegistered() const
{
    const JSONValue registered = json::lookup(profile(), QStringLiteral("gst_registered"));
    return registered.isBool() && registered.toBool();
}

CommercialFormTexts CommercialFormController::fieldTexts() const
{
    return textsOf<CommercialFormTexts>(m_fields);
}

QVariantList CommercialFormController::customerChoices() const
{
    QVariantList choices{choice(QString(), QStringLiteral("Choose customer"))};
    if (m_model)
        for (const Record &customer : m_model->customers())
            choices.append(choice(commercial::idOf(customer), ::fieldText(customer, QStringLiteral("name"))));
    return choices;
}

QVariantList CommercialFormController::projectChoices() const
{
    QVariantList choices{choice(QString(), QStringLiteral("Not linked"))};
    if (!m_model || !m_model->workspace())
        return choices;
    // With a site selected, that site alone is offered.
    const QString selected = m_model->workspace()->selectedProject();
    for (const Record &site : m_model->workspace()->records(QStringLiteral("projects"), true))
        if (selected.isEmpty() || recordID(site) == selected)
            choices.append(choice(recordID(site), recordTitle(site)));
    return choices;
}

// "no_gst" is in the list with or without registration. Both defaults of blankLine() have to stay
// among these ids.
QVariantList CommercialFormController::taxChoices() const
{
    QVariantList choices{choice(QStringLiteral("no_gst"), QStringLiteral("No GST"))};
    if (gstRegistered()) {
        choices.append(choice(QStringLiteral("gst"), QStringLiteral("GST 10%")));
        choices.append(choice(QStringLiteral("gst_free"), QStringLiteral("GST-free")));
    }
    return choices;
}

QVariantList CommercialFormController::stageChoices() const
{
    return {choice(QStringLiteral("deposit"), QStringLiteral("Deposit")),
            choice(QStringLiteral("progress"), QStringLiteral("Progress")),
            choice(QStringLiteral("final"), QStringLiteral("Final remaining balance"))};
}

// The model pointer turns null when the model is destroyed, so the order matters: each pointer is
// tested before it is used.
bool CommercialFormController::canSave() const
{
    return !busy() && !done() && m_model && !m_model->busy() && m_model->workspace() && m_model->workspace()->online();
}

// Worked out from the current field on each read. Typing an amount that parses hides the stored
// refusal, and making it unreadable again brings it back.
QString CommercialFormController::amountError() const
{
    return parsePaymentAmount(fieldText(QStringLiteral("amount"))) ? QString() : m_amountRefusal;
}

void CommercialFormController::setFields(const Record &fields)
{
    if (m_fields == fields)
        return;
    m_fields = fields;
    emit fieldsChanged();
}

void CommercialFormController::setLines(const QList<Record> &lines)
{
    m_lines = lines;
    updateLineRows();
}

// Replaces all rows, because the number and the removable flag depend on the whole list: removing
// the first of three lines turns 2 and 3 into 1 and 2.
void CommercialFormController::updateLineRows()
{
    QList<QVariantMap> rows;
    // One flag for all rows: with two lines either may go, with one line its row is marked as not
    // removable.
    const bool removable = m_lines.size() >= 2;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const Record &line = m_lines.at(i);
        rows.append({{QStringLiteral("number"), int(i + 1)},
                     {QStringLiteral("description"), ::fieldText(line, QStringLiteral("description"))},
                     {QStringLiteral("quantity"), ::fieldText(line, QStringLiteral("quantity"))},
                     {QStringLiteral("unit"), ::fieldText(line, QStringLiteral("unit"))},
                     {QStringLiteral("unit_price"), ::fieldText(line, QStringLiteral("unit_price"))},
                     {QStringLiteral("tax"), ::fieldText(line, QStringLiteral("tax"))},
                     {QStringLiteral("removable"), removable}});
    }
    m_lineRows->setRows(rows);
}

// Quantity and price start as texts because setLineText() stores and compares texts. The tax
// follows the registration at the moment the line is made; later profile changes do not touch it.
Record CommercialFormController::blankLine() const
{
    return Record{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                  {QStringLiteral("description"), QString()},
                  {QStringLiteral("quantity"), QStringLiteral("1")},
                  {QStringLiteral("unit"), QStringLiteral("item")},
                  {QStringLiteral("unit_price"), QStringLiteral("0")},
                  {QStringLiteral("tax"), gstRegistered() ? QStringLiteral("gst") : QStringLiteral("no_gst")}};
}

void CommercialFormController::prepare()
{
    if (m_initialised)
        return;
    // `initialised` is announced through fieldsChanged at the end of this method, so the flag has
    // to be set before that.
    m_initialised = true;
    // Read once, so that the date and the due date start from the same moment.
    const QDateTime now = m_clock();
    const std::optional<Record> &document = m_request.document;
    QString email;
    if (document)
        email = json::text(json::lookup(document->value(QStringLiteral("customer")), QStringLiteral("email")));
    // The starting set for jobs other than drafts and customers. The branches below replace it as
    // a whole and do not merge with it.
    Record fields{{QStringLiteral("name"), QString()},        {QStringLiteral("email"), email},
                  {QStringLiteral("address"), QString()},     {QStringLiteral("abn"), QString()},
                  {QStringLiteral("percentage"), QStringLiteral("100")}, {QStringLiteral("stage"), QStringLiteral("deposit")},
                  {QStringLiteral("date"), formatDateKey(now)}};
    QList<Record> lines;
    const QString &action = m_request.action;
    // The whole customer record is taken over, so members the form does not show are sent back
    // with the edited ones.
    if (action == QLatin1String("customer") && document)
        fields = *document;
    // Also covers a create action that comes with a document, which starts from that document's
    // body. The body's own "lines" member stays in the fields, but envelope() overwrites it with
    // the edited lines.
    if (isDraftMode() && document) {
        const JSONValue body = document->value(QStringLiteral("body"));
        fields = body.isObject() ? body.toObject() : Record();
        lines = commercial::rows(body, QStringLiteral("lines"));
    }
    if (isDraftMode() && !document) {
        const QList<Record> customers = m_model ? m_model->customers() : QList<Record>();
        // Only "create_quote" uses the quote days; every other create action takes the invoice
        // days.
        const QString dayKey = action == QLatin1String("create_quote") ? QStringLiteral("quote_days")
                                                                       : QStringLiteral("invoice_days");
        const qint64 days = dueDayCount(json::lookup(profile(), dayKey));
        const JSONValue terms = json::lookup(profile(), QStringLiteral("terms"));
        // Days are added as seconds: 14 days are 1209600. The limit in dueDayCount() keeps the
        // product within 8.64e13, far below the 64-bit range. Missing terms become null, because a
        // QJsonObject drops a key that is given an undefined value.
        fields = Record{
            {QStringLiteral("customer_id"), customers.isEmpty() ? QString() : commercial::idOf(customers.first())},
            {QStringLiteral("project_id"),
             m_model && m_model->workspace() ? m_model->workspace()->selectedProject() : QString()},
            {QStringLiteral("title"), QString()},
            {QStringLiteral("scope"), QString()},
            {QStringLiteral("exclusions"), QString()},
            {QStringLiteral("terms"), terms.isUndefined() ? JSONValue(QJsonValue::Null) : terms},
            {QStringLiteral("date"), formatDateKey(now)},
            {QStringLiteral("due_date"), formatDateKey(now.addSecs(days * 86400))},
        };
        lines = {blankLine()};
    }
    // Assigned directly because setFields() stays silent for equal fields, while `initialised`
    // must be announced in any case. The lines are set before the signal, so its listeners find
    // both in place.
    m_fields = fields;
    setLines(lines);
    emit fieldsChanged();
}

QString CommercialFormController::fieldText(const QString &key) const
{
    return json::text(m_fields.value(key));
}

void CommercialFormController::setFieldText(const QString &key, const QString &text)
{
    // Compares JSON values, not their texts: the number 5 replaced by the text "5" is an edit, and
    // so is "" for a missing key. Setting the same text again is not, so it does not reach
    // formEdited().
    if (m_fields.value(key) == JSONValue(text))
        return;
    Record fields = m_fields;
    fields.insert(key, text);
    setFields(fields);
    formEdited();
}

QString CommercialFormController::lineText(int position, const QString &key) const
{
    if (position < 0 || position >= m_lines.size())
        return {};
    return json::text(m_lines.at(position).value(key));
}

// Positions count from zero, while the "number" shown in a row counts from one.
void CommercialFormController::setLineText(int position, const QString &key, const QString &text)
{
    // The range is tested first, since at() must not be called with a position outside the list.
    if (position < 0 || position >= m_lines.size() || m_lines.at(position).value(key) == JSONValue(text))
        return;
    m_lines[position].insert(key, text);
    updateLineRows();
    formEdited();
}

void CommercialFormController::addLine()
{
    m_lines.append(blankLine());
    updateLineRows();
    formEdited();
}

void CommercialFormController::removeLine(int position)
{
    if (position < 0 || position >= m_lines.size())
        return;
    m_lines.removeAt(position);
    updateLineRows();
    formEdited();
}

// Builds the request without changing the form. For "create_quote" the result is action "create"
// with data holding kind "quote", the customer and project ids, and a body with the remaining
// fields and the lines.
CommercialFormController::Envelope CommercialFormController::envelope() const
{
    QString action = m_request.action;
    Record data = m_fields;
    if (isDraftMode()) {
        Record body = m_fields;
        // Customer and project belong beside the body, not in it. For "save" they are left out
        // altogether.
        body.remove(QStringLiteral("customer_id"));
        body.remove(QStringLiteral("project_id"));
        QJsonArray lines;
        for (const Record &line : m_lines)
            lines.append(line);
        body.insert(QStringLiteral("lines"), lines);
        data = Record{{QStringLiteral("body"), body}};
        if (action.startsWith(createPrefix)) {
            data.insert(QStringLiteral("kind"), action.mid(createPrefix.size()));
            // Copied only when present: fields taken from an existing body may lack them, and then
            // no empty id is sent.
            for (const QString &key : {QStringLiteral("customer_id"), QStringLiteral("project_id")})
                if (m_fields.contains(key))
                    data.insert(key, m_fields.value(key));
            action = QStringLiteral("create");
        }
    }
    if (action == QLatin1String("payment")) {
        const std::optional<qint64> cents = parsePaymentAmount(fieldText(QStringLiteral("amount")));
        if (!cents)
            return {std::nullopt, paymentAmountRefusal};
        // JSON numbers are doubles, which hold whole cents exactly up to 2^53. The typed text
        // stays in the data as "amount".
        data.insert(QStringLiteral("amount_cents"), double(*cents));
    }
    return {commercialActionBody(action, data, m_request.document), {}};
}

QCoro::Task<bool> CommercialFormController::saveForm()
{
    if (!canSave())
        co_return false;
    // Built before the action begins, so a refused amount returns without starting one.
    const Envelope built = envelope();
    // The only refusal is the amount's, shown under its field.
    m_amountRefusal = built.refusal;
    emit amountErrorChanged();
    if (!built.body) {
        // Removes the failure of an earlier attempt, leaving the amount's refusal as the one
        // message.
        clearError();
        co_return false;
    }
    // Lives in the coroutine's frame, so it lasts through the wait for the reply.
    std::optional<ScreenAction> action = beginAction();
    if (!action)
        co_return false;
    QString key;
    try {
        // Passing a key of the form's own keeps perform() from asking the model's ticket, which it
        // does only for an empty key.
        key = issueKey(*built.body);
    } catch (const std::exception &failure) {
        m_model->reportError(errorText(failure));
        co_return false;
    }
    // The sheet may be destroyed during the wait. No member, m_model included, may be touched
    // afterwards until this pointer has been checked.
    QPointer<CommercialFormController> self(this);
    const std::optional<JSONValue> reply = co_await m_model->perform(*built.body, key);
    if (!self)
        co_return false;
    if (!reply) {
        // The model's sentence for this change (none when it was dropped).
        action->fail(m_model ? m_model->error() : QString());
        co_return false;
    }
    // Success is recorded before `closed` goes out to the listeners.
    action->succeed();
    emit closed();
    co_return true;
}

// The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
// handle.
void CommercialFormController::save()
{
    saveForm();
}

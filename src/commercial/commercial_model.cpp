/*
 * Holds the JSON state that the commercial screens read, loads it from the server and posts
 * changes. load() replaces the state as a whole; perform() sends one action and then loads again,
 * so the screens show the server's result and not a local edit. The requests note the company
 * before the wait and compare it afterwards, and a reply that arrives after a switch of company or
 * a lost role does not enter the state. The ticket supplies keys for changes that come without
 * one, and it is replaced after a confirmed change or a switch of company.
 */
#include "commercial/commercial_model.h"

#include "commercial/commercial_record.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/transport/api_client.h"
#include "ui/theme.h"
#include "workspace/workspace.h"

namespace {

const QString commercialPath = QStringLiteral("/api/commercial");
const QString refusedText = QStringLiteral("Connect to manage quotes and invoices.");

// An empty answer becomes an empty object, so perform() still returns a value, which its callers
// read as success.
JSONValue decodeReply(const QByteArray &body)
{
    return body.isEmpty() ? JSONValue(QJsonObject()) : json::parse(body);
}

} // namespace

// The comparison is exact and case-sensitive; any other role, an empty one included, is refused.
bool isCommercialRole(const QString &role)
{
    return role == QLatin1String("admin") || role == QLatin1String("manager");
}

Record commercialActionBody(const QString &action, const Record &data, const std::optional<Record> &document)
{
    Record body{{QStringLiteral("action"), action}, {QStringLiteral("data"), data}};
    if (!document)
        return body;
    if (document->contains(QStringLiteral("id")))
        body.insert(QStringLiteral("id"), document->value(QStringLiteral("id")));
    // The stamp is sent under another name, so the request tells which version of the document the
    // change was based on.
    if (document->contains(QStringLiteral("updated_at")))
        body.insert(QStringLiteral("expected_updated_at"), document->value(QStringLiteral("updated_at")));
    return body;
}

// Gives three parts on separate lines, the first like "accepted · Site office · email". Separators
// and line breaks are fixed, so an empty part still leaves its separator.
QString commercialHistoryText(const Record &entry)
{
    const QString separator = QStringLiteral(" \u00B7 ");
    const QString first = fieldText(entry, QStringLiteral("decision")) + separator + fieldText(entry, QStringLiteral("name"))
                          + separator + fieldText(entry, QStringLiteral("method"));
    return first + QLatin1Char('\n') + fieldText(entry, QStringLiteral("created_at")) + QLatin1Char('\n')
           + fieldText(entry, QStringLiteral("note"));
}

CommercialModel::CommercialModel(QObject *parent)
    : WorkspaceScreen(parent)
{
}

CommercialModel::~CommercialModel() = default;

bool CommercialModel::canWrite() const
{
    return commercial::canWrite(m_state);
}

void CommercialModel::setNotice(const QString &notice)
{
    if (m_notice == notice)
        return;
    m_notice = notice;
    emit noticeChanged();
}

void CommercialModel::setState(const JSONValue &state)
{
    // A different JSON type counts as a change whatever json::equal() says. An equal state raises
    // no signal, so a reload without news does not make the screens rebuild.
    if (m_state.type() == state.type() && json::equal(m_state, state))
        return;
    m_state = state;
    emit stateChanged();
}

QList<Record> CommercialModel::rows(const QString &key) const
{
    return commercial::rows(m_state, key);
}

std::optional<Record> CommercialModel::document(const QString &id) const
{
    return commercial::document(m_state, id);
}

// Ignores the role, unlike permittedCompany(). load() needs both answers to tell a switch of
// company from a missing permission.
std::optional<QString> CommercialModel::currentCompany() const
{
    if (!m_workspace || !m_workspace->user())
        return std::nullopt;
    return m_workspace->user()->company_id;
}

std::optional<QString> CommercialModel::permittedCompany() const
{
    if (!m_workspace || !m_workspace->user() || !isCommercialRole(m_workspace->user()->role))
        return std::nullopt;
    return m_workspace->user()->company_id;
}

void CommercialModel::reload()
{
    // The model is a parameter, not a capture: parameters are copied into the coroutine's frame,
    // while captures would die with the temporary lambda at the first suspension.
    [](CommercialModel *model) -> QCoro::Task<void> { co_await model->load(); }(this);
}

QCoro::Task<void> CommercialModel::load()
{
    QPointer<CommercialModel> self(this);
    const std::optional<QString> company = currentCompany();
    // Emptied before the request, so the previous company's documents are not on show during the
    // wait. The ticket goes too, so that its key is not carried over to the new company.
    if (m_companyID != company) {
        setState(QJsonObject());
        m_ticket = MutationTicket();
        m_companyID = company;
    }
    // permittedCompany() comes first because it also proves that the workspace exists.
    if (!permittedCompany() || !m_workspace->online() || m_workspace->cached()) {
        setState(QJsonObject());
        setError(refusedText);
        // `loaded` marks the end of an attempt, not its success: it follows refusals and failures
        // too, but not a cancelled request.
        emit loaded();
        co_return;
    }
    QPointer<APIClient> client(m_workspace->client());
    JSONValue reply;
    try {
        const APIReply answer = co_await client->send(commercialPath, QStringLiteral("GET"), std::nullopt,
                                                       companyHeaders(company));
        if (!self)
            co_return;
        reply = decodeReply(answer.body);
    } catch (const CancelledError &) {
        co_return;
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        // The state is left alone here, so the documents loaded last stay readable after a failed
        // request.
        setError(errorText(error));
        emit loaded();
        co_return;
    }
    // The member may have switched company or lost the role meanwhile.
    if (currentCompany() != company || !permittedCompany()) {
        setState(QJsonObject());
        emit loaded();
        co_return;
    }
    setState(reply);
    emit loaded();
}

// Body and key are taken by value because the coroutine uses them after its first suspension, when
// the caller's arguments may be gone.
QCoro::Task<std::optional<JSONValue>> CommercialModel::perform(Record body, QString key)
{
    if (!m_workspace || !m_workspace->online() || m_workspace->cached())
        co_return std::nullopt;
    // Busy until the action ends, however the coroutine leaves.
    std::optional<ScreenAction> action = beginAction();
    if (!action)
        co_return std::nullopt;
    QPointer<CommercialModel> self(this);
    setNotice(QString());

    const std::optional<QString> company = currentCompany();
    QByteArray encoded;
    try {
        // Refuses a body holding a number JSON cannot carry before anything
        // is sent; the ticket then keeps its last body and key.
        if (key.isEmpty())
            key = m_ticket.issueKey(body);
        encoded = json::sortedChecked(body);
    } catch (const std::exception &error) {
        setError(errorText(error));
        co_return std::nullopt;
    }

    QPointer<APIClient> client(m_workspace->client());
    JSONValue reply;
    try {
        const APIReply answer = co_await client->send(
            commercialPath, QStringLiteral("POST"), encoded,
            changeHeaders(company, key));
        if (!self)
            co_return std::nullopt;
        reply = decodeReply(answer.body);
    } catch (const CancelledError &) {
        co_return std::nullopt;
    } catch (const std::exception &error) {
        // The ticket is kept, since a failed request may still have reached the server.
        if (self)
            setError(errorText(error));
        co_return std::nullopt;
    }

    // The server may have made the change, but its reply belongs to a company or role the member
    // no longer has, so the caller gets no confirmation.
    if (currentCompany() != company || !company || !permittedCompany()) {
        setState(QJsonObject());
        co_return std::nullopt;
    }
    // Confirmed: the next change, even an equal one, gets a new key.
    m_ticket = MutationTicket();
    // Loads before the notice is set, because load() may write an error of its own.
    co_await load();
    // The change went through even if the model is gone by now, so the caller still gets the
    // reply.
    if (!self)
        co_return reply;
    const bool email = json::text(body.value(QStringLiteral("action"))) == QLatin1String("email");
    // A failed reload inside the change gives way to the change's own success.
    setError(QString());
    setNotice(email ? QStringLiteral("Email queued. Check delivery history.") : QStringLiteral("Saved."));
    co_return reply;
}

RequestHeaders companyHeaders(const std::optional<QString> &company)
{
    RequestHeaders headers;
    headers.companyID = company;
    return headers;
}

// By the usual convention, the idempotency key lets a server recognise a repeated request as the
// same change.
RequestHeaders changeHeaders(const std::optional<QString> &company, const QString &key)
{
    RequestHeaders headers = companyHeaders(company);
    headers.contentType = QStringLiteral("application/json");
    headers.idempotencyKey = key;
    return headers;
}

QCoro::Task<std::optional<QByteArray>> CommercialModel::fetchExport(QString query)
{
    if (!workspace())
        co_return std::nullopt;
    QPointer<CommercialModel> model(this);
    const std::optional<QString> company = currentCompany();
    APIReply reply;
    try {
        // The query is appended without any escaping here.
        reply = co_await workspace()->client()->send(QStringLiteral("/api/commercial?") + query, QStringLiteral("GET"),
                                                     std::nullopt, companyHeaders(company));
    } catch (const CancelledError &) {
        co_return std::nullopt;
    } catch (const std::exception &error) {
        if (model)
            model->reportError(errorText(error));
        co_return std::nullopt;
    }
    if (!model)
        co_return std::nullopt;
    // Bytes fetched for a company the member has since left are dropped without an error, and the
    // caller sees the same empty result as for a cancelled request.
    if (model->currentCompany() != company || !model->permittedCompany())
        co_return std::nullopt;
    co_return reply.body;
}

QColor commercialTintIn(bool dark)
{
    return dark ? themeColor(ThemeColor::AccentTint, true) : commercialTint;
}

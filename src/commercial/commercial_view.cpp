/*
 * Fills the commercial register: documents from the shared model are filtered by section, selected
 * site and search text, then turned into display rows, while customers become a second list. Model
 * and site changes, a new section and a new search text all end in rebuild(), which emits
 * contentChanged even when the rows come out the same. Fetching is separate: reload() notes the
 * company it loads for and asks the model, whose stateChanged brings the result back to rebuild().
 * Until a first load has been made, neither a change of user nor the application becoming active
 * starts one.
 */
#include "commercial/commercial_view.h"

#include "commercial/commercial_model.h"
#include "commercial/commercial_money.h"
#include "commercial/commercial_record.h"
#include "foundation/model/display_text.h"
#include "ui/row_model.h"
#include "workspace/workspace.h"

#include <QGuiApplication>

bool commercialMatches(const Record &document, const QString &section, const QString &selectedProject,
                       const QString &search)
{
    // The cheap exact tests come first. With section "invoice" and search "inv-1", an invoice
    // numbered "INV-12" passes, and a quote with the same number stops here.
    if (fieldText(document, QStringLiteral("kind")) != section)
        return false;
    if (!selectedProject.isEmpty() && fieldText(document, QStringLiteral("project_id")) != selectedProject)
        return false;
    if (search.isEmpty())
        return true;
    return fieldText(document, QStringLiteral("number")).contains(search, Qt::CaseInsensitive)
           || commercial::bodyText(document, QStringLiteral("title")).contains(search, Qt::CaseInsensitive);
}

// The names given to the two row models are the keys rebuild() fills, so a field added to one must
// be added to the other. All three models are children of the controller, which deletes them.
CommercialViewController::CommercialViewController(QObject *parent)
    : WorkspaceScreen(parent)
    , m_model(new CommercialModel(this))
    , m_documents(new RowModel({"documentID", "number", "total", "title", "subtitle", "spokenName"}, this))
    , m_customers(new RowModel({"name", "email"}, this))
{
    connect(m_model, &CommercialModel::stateChanged, this, &CommercialViewController::rebuild);
    // The cast gives null under a plain QCoreApplication, which has no application state; the
    // screen then simply does not reload on activation.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // The first load belongs to the screen being shown, so an activation before that is
            // ignored.
            if (state == Qt::ApplicationActive && m_loadedOnce)
                reload();
        });
}

CommercialViewController::~CommercialViewController() = default;

// A null workspace is still passed to the model, so that it lets go of the old one, but there is
// then nothing to connect.
void CommercialViewController::followWorkspace(Workspace *workspace)
{
    m_model->setWorkspace(workspace);
    if (workspace) {
        connect(workspace, &Workspace::userChanged, this, &CommercialViewController::companyMayHaveChanged);
        connect(workspace, &Workspace::selectedProjectChanged, this, &CommercialViewController::rebuild);
        connect(workspace, &Workspace::onlineChanged, this, &CommercialViewController::contentChanged);
        connect(workspace, &Workspace::cachedChanged, this, &CommercialViewController::contentChanged);
    }
}

void CommercialViewController::refreshFromWorkspace()
{
    // Rows the model already holds are drawn at once, before the reload is asked for.
    rebuild();
    if (m_workspace)
        reload();
}

void CommercialViewController::companyMayHaveChanged()
{
    const std::optional<QString> company = m_model->currentCompany();
    // userChanged can come without a change of company, hence the comparison. Having no company is
    // a value of its own here, so going from a company to none also reloads.
    if (m_loadedOnce && company != m_loadedCompany)
        reload();
}

void CommercialViewController::reload()
{
    // Both members are set before the model starts, so a userChanged arriving during the load is
    // compared with the company being loaded.
    m_loadedOnce = true;
    m_loadedCompany = m_model->currentCompany();
    m_model->reload();
}

void CommercialViewController::setSection(const QString &section)
{
    if (m_section == section)
        return;
    m_section = section;
    emit sectionChanged();
    // rebuild() also emits contentChanged, which is how showsNewDocument, dependent on the
    // section, is read again.
    rebuild();
}

void CommercialViewController::setSearch(const QString &search)
{
    if (m_search == search)
        return;
    m_search = search;
    emit searchChanged();
    rebuild();
}

QVariantList CommercialViewController::sections() const
{
    // The ids are the values setSection() takes, and commercialMatches() compares them with a
    // document's "kind". The texts are read as Latin-1, so other characters would be garbled.
    const auto entry = [](const char *id, const char *title) {
        return QVariantMap{{QStringLiteral("id"), QString::fromLatin1(id)}, {QStringLiteral("title"), QString::fromLatin1(title)}};
    };
    return {entry("quote", "Quotes"), entry("invoice", "Invoices"), entry("credit", "Credits"),
            entry("customer", "Customers")};
}

bool CommercialViewController::canWrite() const
{
    return m_model->canWrite();
}

bool CommercialViewController::showsNewDocument() const
{
    // Of the four sections, this leaves quotes and invoices.
    return canWrite() && m_section != QLatin1String("credit") && m_section != QLatin1String("customer");
}

bool CommercialViewController::disconnected() const
{
    // With no workspace this is false: nothing is reported as disconnected before there is
    // something to be connected to.
    return m_workspace && (!m_workspace->online() || m_workspace->cached());
}

void CommercialViewController::rebuild()
{
    // Without a workspace the selected site is empty, which commercialMatches() takes as no site
    // filter.
    const QString selected = m_workspace ? m_workspace->selectedProject() : QString();
    QList<QVariantMap> rows;
    for (const Record &document : m_model->documents()) {
        if (!commercialMatches(document, m_section, selected, m_search))
            continue;
        const QString number = commercial::numberOrDraft(document);
        const QString total = commercialMoney(centsOf(document, QStringLiteral("total_cents")));
        const QString title = commercial::bodyText(document, QStringLiteral("title"));
        rows.append({{QStringLiteral("documentID"), commercial::idOf(document)},
                     {QStringLiteral("number"), number},
                     {QStringLiteral("total"), total},
                     {QStringLiteral("title"), title},
                     {QStringLiteral("spokenName"), joinShown({number, title, total}, QStringLiteral(", "))},
                     {QStringLiteral("subtitle"),
                      json::text(json::lookup(document.value(QStringLiteral("customer")), QStringLiteral("name")))
                          + dotSeparator + fieldText(document, QStringLiteral("display_status"))}});
    }
    m_documents->setRows(rows);
    QList<QVariantMap> customers;
    // Customers are neither searched nor filtered, and keep the model's order: customerRequest()
    // relies on a row number here being the same position in the model's list.
    for (const Record &customer : m_model->customers())
        customers.append({{QStringLiteral("name"), fieldText(customer, QStringLiteral("name"))},
                          {QStringLiteral("email"), fieldText(customer, QStringLiteral("email"))}});
    m_customers->setRows(customers);
    emit contentChanged();
}

CommercialFormRequest CommercialViewController::newDocumentRequest() const
{
    // The section id becomes part of the form's kind: "quote" gives "create_quote".
    return CommercialFormRequest::make(QStringLiteral("create_") + m_section);
}

CommercialFormRequest CommercialViewController::newCustomerRequest() const
{
    return CommercialFormRequest::make(QStringLiteral("customer"));
}

CommercialFormRequest CommercialViewController::customerRequest(int row) const
{
    const QList<Record> customers = m_model->customers();
    // A row outside the list, such as one left over after the list shrank, gives a default request
    // instead of reading past the end.
    if (row < 0 || row >= customers.size())
        return {};
    return CommercialFormRequest::make(QStringLiteral("customer"), customers.at(row));
}

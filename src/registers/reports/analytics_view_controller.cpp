/*
 * Turns site and task records of the workspace into display rows and holds them in three list
 * models for charts and lists. A refresh runs update(), which reads both record sets, builds the
 * rows with completionRows(), taskRows() and costRows(), and passes them to the models through
 * setRows(). It emits changed() last, because properties such as the chart height are computed
 * from the rows already stored. Rows are maps looked up by role name, so the keys written by the
 * row builders must match the names given to the models in the constructor.
 */
#include "analytics_view_controller.h"

#include "foundation/model/company_roles.h"
#include "foundation/model/workspace_user.h"
#include "workspace/workspace.h"

#include <QLocale>
#include <algorithm>

AnalyticsRowsModel::AnalyticsRowsModel(const QList<QByteArray> &roles, QObject *parent)
    : QAbstractListModel(parent)
    , m_roles(roles)
{
}

namespace {

// Ids in row order, so comparing two results detects added, removed and reordered rows alike.
QStringList idsOf(const QList<QVariantMap> &rows)
{
    QStringList ids;
    for (const QVariantMap &row : rows)
        ids.append(row.value(QStringLiteral("id")).toString());
    return ids;
}

} // namespace

void AnalyticsRowsModel::setRows(const QList<QVariantMap> &rows)
{
    if (rows == m_rows)
        return;
    // A different sequence of ids means rows came, went or moved, and the whole model is reset
    // rather than working out single inserts and moves. From ids a, b to b, a is therefore a reset
    // too, and countChanged() is emitted although the count is still 2.
    if (idsOf(rows) != idsOf(m_rows)) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        emit countChanged();
        return;
    }
    m_rows = rows;
    // Neither list can be empty here, since two empty lists are equal and returned above, so the
    // last index is valid. No roles are named, which tells views to read all of them again.
    emit dataChanged(index(0), index(int(m_rows.size()) - 1));
}

int AnalyticsRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AnalyticsRowsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // Reverses the numbering of roleNames(): the first name is Qt::UserRole + 1, so that role
    // gives position 0 and Qt::UserRole + 3 gives position 2. Built-in roles such as
    // Qt::DisplayRole come out negative and yield an invalid value, as does a name the row has no
    // key for.
    const int position = role - Qt::UserRole - 1;
    if (position < 0 || position >= m_roles.size())
        return {};
    return m_rows.at(index.row()).value(QString::fromLatin1(m_roles.at(position)));
}

QHash<int, QByteArray> AnalyticsRowsModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (qsizetype i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + 1 + int(i), m_roles.at(i));
    return names;
}

QString moneyText(double amount)
{
    // The amount is formatted, not converted. Where the locale's own currency is AUD its short
    // symbol is enough; elsewhere "A$" keeps the amount from being read as another dollar, so
    // 1234.5 becomes "$1,234.50" in an Australian English locale and "A$1,234.50" in a US one.
    const QLocale locale;
    const QString symbol = locale.currencySymbol(QLocale::CurrencyIsoCode) == QLatin1String("AUD")
                               ? locale.currencySymbol(QLocale::CurrencySymbol)
                               : QStringLiteral("A$");
    return locale.toCurrencyString(amount, symbol, 2);
}

QList<QVariantMap> completionRows(const QList<Record> &sites)
{
    QList<QVariantMap> rows;
    for (const Record &site : sites) {
        // The figure the register row and the site overview show: its bar
        // is empty when it shows "—".
        const double progress = double(wholeFieldNumber(site, QStringLiteral("progress")).value_or(0));
        // Only the fraction is clamped: a progress of 45 gives 0.45, while 120 gives 1.0 for the
        // bar and keeps 120 as its value.
        rows.append({{QStringLiteral("id"), recordID(site)},
                     {QStringLiteral("title"), recordTitle(site)},
                     {QStringLiteral("value"), progress},
                     {QStringLiteral("fraction"), std::clamp(progress / 100.0, 0.0, 1.0)},
                     {QStringLiteral("valueText"), percentText(site, QStringLiteral("progress"))}});
    }
    return rows;
}

namespace {

QVariantMap infoRow(const QString &title, const QVariant &value)
{
    return {{QStringLiteral("title"), title}, {QStringLiteral("value"), value}};
}

// The rows' {title, value} pairs under `fields`, in the order given.
void addFields(QVariantMap &row, const QList<std::pair<QString, QString>> &titles)
{
    // The values are copied out of the row itself, so this must run after the row's display texts
    // are in place; a key that is not there gives an invalid value.
    QVariantList fields;
    for (const auto &[title, key] : titles)
        fields.append(infoRow(title, row.value(key)));
    row.insert(QStringLiteral("fields"), fields);
}

} // namespace

QList<QVariantMap> taskRows(const QList<Record> &tasks)
{
    QList<QVariantMap> rows;
    for (const Record &task : tasks) {
        // An empty status is replaced by a pointer to the productivity report, so the field is not
        // left blank.
        const QString productivity = fieldText(task, QStringLiteral("productivity_status"));
        rows.append({{QStringLiteral("id"), recordID(task)},
                     {QStringLiteral("title"), recordTitle(task)},
                     {QStringLiteral("installed"), fieldText(task, QStringLiteral("completed_quantity")) + QLatin1Char(' ')
                                                       + fieldText(task, QStringLiteral("unit"))},
                     {QStringLiteral("hours"), fieldText(task, QStringLiteral("actual_hours"))},
                     {QStringLiteral("productivity"),
                      productivity.isEmpty() ? QStringLiteral("See productivity report for evidence") : productivity}});
        addFields(rows.last(), {{QStringLiteral("Installed quantity"), QStringLiteral("installed")},
                                {QStringLiteral("Labour allocated · h"), QStringLiteral("hours")},
                                {QStringLiteral("Productivity"), QStringLiteral("productivity")}});
    }
    return rows;
}

QList<QVariantMap> costRows(const QList<Record> &sites)
{
    // One scale serves both bars of every site, so they can be compared across sites. With budgets
    // of 200000 and 100000 and costs of 50000 and 150000, top is 200000 and the fractions are 1.0
    // and 0.5 for the budgets, 0.25 and 0.75 for the costs.
    double top = 0;
    for (const Record &site : sites)
        top = std::max({top, fieldNumber(site, QStringLiteral("budget")), fieldNumber(site, QStringLiteral("actual_cost"))});
    // Starting top at 0 means it stays 0 when no figure is positive; the test then avoids a
    // division by zero, and the clamp turns negative figures into empty bars.
    const auto fraction = [top](double value) { return top > 0 ? std::clamp(value / top, 0.0, 1.0) : 0.0; };
    QList<QVariantMap> rows;
    for (const Record &site : sites) {
        // Only the exact text "Not configured" counts. It replaces the two budget texts, while the
        // numbers and fractions still come from the record's budget field.
        const bool configured = fieldText(site, QStringLiteral("budget_status")) != QLatin1String("Not configured");
        const double budget = fieldNumber(site, QStringLiteral("budget"));
        const double actual = fieldNumber(site, QStringLiteral("actual_cost"));
        const QString notConfigured = QStringLiteral("Not configured");
        rows.append({{QStringLiteral("id"), recordID(site)},
                     {QStringLiteral("title"), recordTitle(site)},
                     {QStringLiteral("budget"), budget},
                     {QStringLiteral("actual"), actual},
                     {QStringLiteral("budgetFraction"), fraction(budget)},
                     {QStringLiteral("actualFraction"), fraction(actual)},
                     {QStringLiteral("approvedBudget"), configured ? moneyText(budget) : notConfigured},
                     {QStringLiteral("labour"), moneyText(fieldNumber(site, QStringLiteral("labour_cost")))},
                     {QStringLiteral("materials"), moneyText(fieldNumber(site, QStringLiteral("material_cost")))},
                     {QStringLiteral("equipment"), moneyText(fieldNumber(site, QStringLiteral("equipment_cost"))
                                                             + fieldNumber(site, QStringLiteral("additional_cost")))},
                     {QStringLiteral("remaining"),
                      configured ? moneyText(fieldNumber(site, QStringLiteral("remaining_budget"))) : notConfigured}});
        addFields(rows.last(), {{QStringLiteral("Approved budget"), QStringLiteral("approvedBudget")},
                                {QStringLiteral("Labour"), QStringLiteral("labour")},
                                {QStringLiteral("Materials received"), QStringLiteral("materials")},
                                {QStringLiteral("Equipment / additional"), QStringLiteral("equipment")},
                                {QStringLiteral("Budget remaining"), QStringLiteral("remaining")}});
    }
    return rows;
}

// The order of the names fixes the role numbers. A key added to a row builder stays invisible to
// views until its name is listed here as well.
AnalyticsViewController::AnalyticsViewController(QObject *parent)
    : WorkspaceScreen(parent)
    , m_completion(new AnalyticsRowsModel({"id", "title", "value", "fraction", "valueText"}, this))
    , m_tasks(new AnalyticsRowsModel({"id", "title", "installed", "hours", "productivity", "fields"}, this))
    , m_costs(new AnalyticsRowsModel({"id", "title", "budget", "actual", "budgetFraction", "actualFraction",
                                      "approvedBudget", "labour", "materials", "equipment", "remaining", "fields"},
                                     this))
{
}

void AnalyticsViewController::followWorkspace(Workspace *workspace)
{
    // Both the records in scope and the user's role decide what update() produces, so a change to
    // either has to refresh it.
    refreshOn(workspace, {&Workspace::recordsChanged, &Workspace::userChanged, &Workspace::selectedProjectChanged});
}

void AnalyticsViewController::refreshFromWorkspace()
{
    update();
}

int AnalyticsViewController::completionChartHeight() const
{
    // Three sites would need 135, so the minimum of 160 applies; four give 180.
    return std::max(45 * int(m_completion->rows().size()), 160);
}

void AnalyticsViewController::update()
{
    const QList<Record> sites = m_workspace ? m_workspace->records(QStringLiteral("projects"), true) : QList<Record>();
    const QList<Record> tasks = m_workspace ? m_workspace->records(QStringLiteral("tasks"), true) : QList<Record>();
    const std::optional<WorkspaceUser> user = m_workspace ? m_workspace->user() : std::nullopt;
    // Recomputed on each update: when the user is gone or the role no longer manages the company,
    // the costs model below is emptied too.
    m_showsCosts = user && managesCompany(user->role);
    m_completion->setRows(completionRows(sites));
    m_tasks->setRows(taskRows(tasks));
    // The cost figures are read only for the members allowed to see them.
    m_costs->setRows(m_showsCosts ? costRows(sites) : QList<QVariantMap>());
    // Repeats the maximum that costRows() scales by, taken from the stored rows, so the text names
    // the amount at which a bar is full.
    double top = 0;
    for (const QVariantMap &row : m_costs->rows())
        top = std::max({top, row.value(QStringLiteral("budget")).toDouble(), row.value(QStringLiteral("actual")).toDouble()});
    m_costScaleText = m_costs->rows().isEmpty() ? QString() : moneyText(top);
    emit changed();
}

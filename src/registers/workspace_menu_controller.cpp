/*
 * Builds the workspace menu as one flat list of headings and entries, filtered by the search text
 * and the member's role. A new search, or a change of member or selected site, leads to update(),
 * which makes the rows afresh, hands them to MenuModel and then emits changed. Module entries take
 * their labels from the workspace's schema, while tool entries are written out in update().
 * hasMatches() does not look at the finished rows but repeats the search over sections and titles,
 * and showsEmpty() rests on it.
 */
#include "workspace_menu_controller.h"

#include "foundation/model/display_text.h"
#include "ui/navigation.h"
#include "workspace/field_access.h"
#include "workspace/workspace.h"

namespace {

struct ModuleSection {
    QString title;
    QStringList modules;
};

// The module sections; "expenses" is added for the manager roles.
QList<ModuleSection> moduleSections(bool manager)
{
    QStringList equipment{QStringLiteral("equipment")};
    if (manager)
        equipment.append(QStringLiteral("expenses"));
    // The order here is the order of the menu. An id that the schema lacks is skipped when the
    // rows are built.
    return {
        {QStringLiteral("Daily work"),
         {QStringLiteral("tasks"), QStringLiteral("diaries"), QStringLiteral("inspections"), QStringLiteral("defects"),
          QStringLiteral("milestones")}},
        {QStringLiteral("Safety"), {QStringLiteral("safety_records")}},
        {QStringLiteral("Crew & time"),
         {QStringLiteral("employees"), QStringLiteral("assignments"), QStringLiteral("timesheets")}},
        {QStringLiteral("Materials & planting"),
         {QStringLiteral("materials"), QStringLiteral("material_transactions"), QStringLiteral("plants")}},
        {QStringLiteral("Equipment & costs"), equipment},
    };
}

const QString tool = QStringLiteral("tool");

} // namespace

void MenuModel::setRows(const QList<MenuRow> &rows)
{
    // A reset makes attached views rebuild from scratch, so a refresh that yields equal rows stops
    // here. Arguments are part of the comparison: a new selected site, carried by the site maps
    // row, still gets through.
    if (rows == m_rows)
        return;
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int MenuModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, which would be a row, has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MenuModel::data(const QModelIndex &index, int role) const
{
    // Checked before at(), which must not be given a row outside the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MenuRow &row = m_rows.at(index.row());
    switch (role) {
    case HeadingRole:
        return row.heading;
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case KindRole:
        return row.kind;
    case TargetRole:
        return row.target;
    case DestinationRole:
        return row.destination;
    case ArgumentsRole:
        return row.arguments;
    default:
        return {};
    }
}

QHash<int, QByteArray> MenuModel::roleNames() const
{
    // This replaces the base class's names, so QML delegates see just these six roles.
    return {{HeadingRole, "heading"}, {TitleRole, "title"}, {KindRole, "kind"}, {TargetRole, "target"},
            {DestinationRole, "destination"}, {ArgumentsRole, "arguments"}};
}

WorkspaceMenuController::WorkspaceMenuController(QObject *parent)
    : WorkspaceScreen(parent)
    , m_rows(new MenuModel(this))
{
}

void WorkspaceMenuController::followWorkspace(Workspace *workspace)
{
    // The member decides the header lines and the role's entries; the selected site goes into the
    // arguments of the site maps entry.
    refreshOn(workspace, {&Workspace::userChanged, &Workspace::selectedProjectChanged});
}

void WorkspaceMenuController::refreshFromWorkspace()
{
    update();
}

void WorkspaceMenuController::setSearch(const QString &search)
{
    // Stopping on an unchanged text keeps a two-way binding with the search field from going round
    // in circles.
    if (m_search == search)
        return;
    m_search = search;
    emit searchChanged();
    update();
}

QString WorkspaceMenuController::companyName() const
{
    return m_workspace && m_workspace->user() ? m_workspace->user()->company_name : QString();
}

QString WorkspaceMenuController::memberLine() const
{
    if (!m_workspace || !m_workspace->user())
        return {};
    // Each word is recased on its own: "site MANAGER" becomes "Site Manager". A double space
    // yields an empty word, which is left alone so that joining restores the spacing.
    QStringList words = m_workspace->user()->role.split(u' ');
    for (QString &word : words)
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    return joinShown({m_workspace->user()->name, words.join(u' ')});
}

bool WorkspaceMenuController::matches(const QString &text) const
{
    // The search text is looked for as one piece, not word by word: "quotes invoices" does not
    // match "Quotes & invoices".
    return m_search.isEmpty() || text.contains(m_search, Qt::CaseInsensitive);
}

bool WorkspaceMenuController::managerRole() const
{
    return m_workspace && isAdminOrManager(*m_workspace);
}

bool WorkspaceMenuController::hasMatches() const
{
    // The same test as in update(): a module counts through its own label or its section's title,
    // and only if the schema knows it.
    if (m_workspace)
        for (const ModuleSection &section : moduleSections(managerRole()))
            for (const QString &id : section.modules)
                if (const std::optional<ModuleSpec> moduleSpec = m_workspace->schema().module(id))
                    if (matches(moduleSpec->label) || matches(section.title))
                        return true;
    if (managerRole() && matches(QStringLiteral("Worker access Quotes & invoices Customers Payments")))
        return true;
    // These titles are kept apart from the rows in update(), so a new tool's title belongs in both
    // places; otherwise showsEmpty() can be true while the tool is listed.
    static const QStringList titles = {
        QStringLiteral("Site attendance & safety"), QStringLiteral("Sync Centre"),
        QStringLiteral("Site maps & handover"),     QStringLiteral("Reports & exports"),
        QStringLiteral("Performance & costs"),      QStringLiteral("Company workspaces"),
        QStringLiteral("Company profile"),          QStringLiteral("People & access"),
        QStringLiteral("Account & settings"),
    };
    return std::any_of(titles.begin(), titles.end(), [this](const QString &title) { return matches(title); });
}

bool WorkspaceMenuController::showsEmpty() const
{
    return !m_search.isEmpty() && !hasMatches();
}

void WorkspaceMenuController::update()
{
    QList<MenuRow> rows;
    const bool manager = managerRole();

    if (m_workspace) {
        for (const ModuleSection &section : moduleSections(manager)) {
            QList<MenuRow> entries;
            for (const QString &id : section.modules) {
                const std::optional<ModuleSpec> moduleSpec = m_workspace->schema().module(id);
                // A match on the section title lets in each known module of the section: "crew"
                // matches "Crew & time" and lists employees, assignments and timesheets whatever
                // their labels are.
                if (!moduleSpec || !(matches(moduleSpec->label) || matches(section.title)))
                    continue;
                // Assignments open the crew calendar instead of a register, with the module id
                // still as the target.
                if (id == QLatin1String("assignments"))
                    entries.append({false, moduleSpec->label, QStringLiteral("calendar"), id, Destination::CrewCalendar, {}});
                else
                    entries.append({false, moduleSpec->label, QStringLiteral("register"), id, Destination::Register, {}});
            }
            // The heading is added only once the section is known to have entries, so a search
            // leaves no bare module heading. Headings carry -1, as they open nothing.
            if (entries.isEmpty())
                continue;
            rows.append({true, section.title, {}, {}, -1, {}});
            rows.append(entries);
        }
    }

    // The titles are tested as one string, so "customers" or "payments" also brings up the single
    // Commercial entry.
    if (manager && matches(QStringLiteral("Quotes & invoices Customers Payments"))) {
        rows.append({true, QStringLiteral("Commercial"), {}, {}, -1, {}});
        rows.append({false, QStringLiteral("Quotes & invoices"), tool, QStringLiteral("commercial"), Destination::Commercial, {}});
    }

    // One test over the joined titles decides on the heading, then the entries are tested
    // separately: "sync" gives the heading and Sync Centre alone.
    if (matches(QStringLiteral("Worker access Site attendance & safety Sync Centre Site maps & handover Reports & "
                               "exports Performance & costs"))) {
        rows.append({true, QStringLiteral("Site tools"), {}, {}, -1, {}});
        // Both rows depend on this one title, so "attendance" lists them together.
        if (matches(QStringLiteral("Site attendance & safety"))) {
            rows.append({false, QStringLiteral("Site attendance & safety"), tool, QStringLiteral("siteSafety"),
                         Destination::SiteSafety, {}});
            rows.append({false, QStringLiteral("SWMS and document library"), tool, QStringLiteral("fieldSafety"),
                         Destination::FieldSafety, {{QStringLiteral("manager"), true}}});
        }
        // The site is copied into the row as it is built, so a change of selection needs a rebuild
        // to reach the entry.
        const QString project = m_workspace ? m_workspace->selectedProject() : QString();
        const MenuRow entries[] = {
            {false, QStringLiteral("Sync Centre"), tool, QStringLiteral("syncCentre"), Destination::SyncCentre, {}},
            {false, QStringLiteral("Site maps & handover"), tool, QStringLiteral("siteMaps"), Destination::SiteMaps,
             {{QStringLiteral("project"), project}}},
            {false, QStringLiteral("Reports & exports"), tool, QStringLiteral("reports"), Destination::Report,
             {{QStringLiteral("report"), QStringLiteral("daily")}}},
            {false, QStringLiteral("Performance & costs"), tool, QStringLiteral("analytics"), Destination::Analytics, {}},
        };
        for (const MenuRow &entry : entries)
            if (matches(entry.title))
                rows.append(entry);
    }

    if (matches(QStringLiteral("Company workspaces Company profile People & access Account & settings"))) {
        rows.append({true, QStringLiteral("Company & account"), {}, {}, -1, {}});
        if (manager && matches(QStringLiteral("People & access")))
            rows.append({false, QStringLiteral("People & access"), tool, QStringLiteral("peopleAccess"),
                         Destination::PeopleAccess, {}});
        // Either title leads to the profile: "workspaces" finds it although the row shows "Company
        // profile".
        if (matches(QStringLiteral("Company workspaces Company profile")))
            rows.append({false, QStringLiteral("Company profile"), tool, QStringLiteral("companyProfile"),
                         Destination::CompanyProfile, {}});
        if (matches(QStringLiteral("Account & settings")))
            rows.append({false, QStringLiteral("Account & settings"), tool, QStringLiteral("settings"),
                         Destination::AccountSettings, {}});
    }

    // The rows are replaced before changed is emitted, so a handler that reads showsEmpty finds
    // the list already built for the same search.
    m_rows->setRows(rows);
    emit changed();
}


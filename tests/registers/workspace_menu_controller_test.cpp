/*
 * Checks the workspace menu: which sections and entries a role gets, how a search narrows them,
 * where entries lead and what the header says. The tests set a user through Access, attach a
 * WorkspaceMenuController to the Workspace and compare its rows with expected text. The helpers
 * flatten the row model into string lists, so order, headings and targets are compared together.
 * The role and search tables rest on fullMenu, from which the entries closed to a role are taken
 * away.
 */
#include "registers/workspace_menu_controller.h"
#include "ui/navigation.h"
#include "workspace/workspace_fixture.h"

#include <QAbstractItemModelTester>

using fixture::user;
using Access = WorkspaceTestAccess;

namespace {

// The menu as text: "# Heading" for a heading, "title>kind:target" for an entry.
QStringList menuText(const MenuModel &model)
{
    QStringList lines;
    for (const MenuRow &row : model.rows())
        lines << (row.heading ? "# " + row.title : row.title + ">" + row.kind + ":" + row.target);
    return lines;
}

// Only the headings.
QStringList headings(const MenuModel &model)
{
    QStringList lines;
    for (const MenuRow &row : model.rows())
        if (row.heading)
            lines << row.title;
    return lines;
}

// The lists are compared whole, so moving, renaming or adding a menu entry means changing this
// list at the same position. The crew schedule has kind "calendar", unlike the register entries
// around it.
const QStringList fullMenu = {
    "# Daily work",
    "Tasks>register:tasks",
    "Site diaries>register:diaries",
    "Quality inspections>register:inspections",
    "Defects & issues>register:defects",
    "Milestones>register:milestones",
    "# Safety",
    "Safety records>register:safety_records",
    "# Crew & time",
    "Employees>register:employees",
    "Crew schedule>calendar:assignments",
    "Time entries>register:timesheets",
    "# Materials & planting",
    "Materials>register:materials",
    "Material ledger>register:material_transactions",
    "Plant register>register:plants",
    "# Equipment & costs",
    "Equipment>register:equipment",
    "Expenses>register:expenses",
    "# Commercial",
    "Quotes & invoices>tool:commercial",
    "# Site tools",
    "Site attendance & safety>tool:siteSafety",
    "SWMS and document library>tool:fieldSafety",
    "Sync Centre>tool:syncCentre",
    "Site maps & handover>tool:siteMaps",
    "Reports & exports>tool:reports",
    "Performance & costs>tool:analytics",
    "# Company & account",
    "People & access>tool:peopleAccess",
    "Company profile>tool:companyProfile",
    "Account & settings>tool:settings",
};

// Takes the list by value, so fullMenu itself stays unchanged. Lines are removed by exact text and
// the rest keep their order; a line that is not in the list is ignored without a failure, so a
// misspelt one removes nothing.
QStringList without(QStringList lines, const QStringList &gone)
{
    for (const QString &line : gone)
        lines.removeAll(line);
    return lines;
}

using WorkspaceMenuTest = WorkspaceTest;

} // namespace

TEST_F(WorkspaceMenuTest, EveryRoleSeesWhatItMayOpen)
{
    // "# Commercial" is listed because its one entry goes, and a section without entries shows no
    // heading. "# Equipment & costs" stays, since Equipment is still under it when Expenses is
    // gone.
    const QStringList managerOnly = {"Expenses>register:expenses", "# Commercial", "Quotes & invoices>tool:commercial",
                                     "People & access>tool:peopleAccess"};
    struct Case {
        std::optional<QString> role;
        QStringList menu;
    };
    const Case cases[] = {
        {"admin", fullMenu},
        {"manager", fullMenu},
        {"owner", without(fullMenu, managerOnly)},
        {"supervisor", without(fullMenu, managerOnly)},
        {"viewer", without(fullMenu, managerOnly)},
        {std::nullopt, without(fullMenu, managerOnly)},
    };
    for (const Case &c : cases) {
        Workspace &w = create();
        Access::setUser(w, c.role ? std::optional(user(*c.role)) : std::nullopt);
        WorkspaceMenuController menu;
        QAbstractItemModelTester tester(menu.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        menu.setWorkspace(&w);
        EXPECT_EQ(menuText(*menu.rows()), c.menu) << c.role.value_or("none").toStdString();
        EXPECT_FALSE(menu.showsEmpty());
    }
}

TEST_F(WorkspaceMenuTest, SearchKeepsMatchingSectionsAndEntries)
{
    struct Case {
        const char *role;
        const char *search;
        QStringList headings;
        QStringList entries; // the entries of the tool sections
        bool empty;
    };
    // Case does not matter, as "SYNC" shows. "customers" finds Quotes & invoices through a word
    // that its title lacks, while "swms" finds nothing although a tool's title contains it, so a
    // visible title alone does not make a tool match. Role still applies: "expenses" is empty for
    // owner but not for admin. "worker" leaves the same lone heading for manager and supervisor,
    // yet showsEmpty() differs, so it cannot be derived from the headings.
    const Case cases[] = {
        {"supervisor", "daily", {"Daily work"}, {}, false},
        {"supervisor", "SYNC", {"Site tools"}, {"Sync Centre>tool:syncCentre"}, false},
        {"manager", "customers", {"Commercial"}, {"Quotes & invoices>tool:commercial"}, false},
        {"supervisor", "customers", {}, {}, true},
        {"supervisor", "swms", {}, {}, true},
        {"manager", "workspaces", {"Company & account"}, {"Company profile>tool:companyProfile"}, false},
        {"manager", "worker", {"Site tools"}, {}, false},
        {"supervisor", "worker", {"Site tools"}, {}, true},
        {"viewer", "people", {"Company & account"}, {}, false},
        {"manager", "people", {"Company & account"}, {"People & access>tool:peopleAccess"}, false},
        {"owner", "expenses", {}, {}, true},
        {"admin", "expenses", {"Equipment & costs"}, {}, false},
        {"supervisor", "ledger", {"Materials & planting"}, {}, false},
    };
    for (const Case &c : cases) {
        Workspace &w = create();
        Access::setUser(w, user(c.role));
        WorkspaceMenuController menu;
        menu.setWorkspace(&w);
        menu.setSearch(c.search);
        EXPECT_EQ(headings(*menu.rows()), c.headings) << c.role << " " << c.search;
        // Just the tool rows are collected. A search that hits a register, such as "ledger",
        // therefore expects an empty entry list and is checked by its heading.
        QStringList tools;
        for (const MenuRow &row : menu.rows()->rows())
            if (row.kind == "tool")
                tools << row.title + ">tool:" + row.target;
        EXPECT_EQ(tools, c.entries) << c.role << " " << c.search;
        EXPECT_EQ(menu.showsEmpty(), c.empty) << c.role << " " << c.search;
    }
}

TEST_F(WorkspaceMenuTest, DailySearchKeepsTheWholeSectionAndLabelMatches)
{
    Workspace &w = create();
    Access::setUser(w, user("manager"));
    WorkspaceMenuController menu;
    menu.setWorkspace(&w);
    menu.setSearch("daily");
    // "daily" matches the section's name, so the heading and its five entries all stay, six lines
    // in total. The reports entry opens with the argument "daily", but arguments are not searched.
    EXPECT_EQ(menuText(*menu.rows()).mid(0, 6), fullMenu.mid(0, 6));
    EXPECT_FALSE(menuText(*menu.rows()).contains("Reports & exports>tool:reports"));
    menu.setSearch("diaries");
    EXPECT_EQ(menuText(*menu.rows()), QStringList({"# Daily work", "Site diaries>register:diaries"}));
}

TEST_F(WorkspaceMenuTest, EntriesOpenTheirScreens)
{
    Workspace &w = create();
    Access::setUser(w, user("manager"));
    WorkspaceMenuController menu;
    menu.setWorkspace(&w);
    // Reads the rows anew on each call, so it sees changes made since the last one, and returns a
    // copy of the row. A missing target records a failure and gives back a default row, which lets
    // the remaining checks run.
    auto entry = [&](const QString &target) {
        for (const MenuRow &row : menu.rows()->rows())
            if (!row.heading && row.target == target)
                return row;
        ADD_FAILURE() << "no entry " << target.toStdString();
        return MenuRow();
    };
    EXPECT_EQ(entry("assignments").destination, Destination::CrewCalendar) << "the crew schedule opens the calendar";
    EXPECT_EQ(entry("tasks").destination, Destination::Register);
    EXPECT_EQ(entry("fieldSafety").arguments, QVariantMap({{"manager", true}}));
    EXPECT_EQ(entry("reports").arguments, QVariantMap({{"report", "daily"}}));
    EXPECT_EQ(entry("siteMaps").arguments, QVariantMap({{"project", ""}}));
    // The site is chosen after the menu was attached; the entry's project argument must follow,
    // from "" to "p9".
    w.selectSite("p9");
    EXPECT_EQ(entry("siteMaps").arguments, QVariantMap({{"project", "p9"}}));
    EXPECT_EQ(entry("settings").destination, Destination::AccountSettings);
}

TEST_F(WorkspaceMenuTest, HeaderNamesTheMemberAndCompany)
{
    Workspace &w = create();
    Access::setUser(w, user("manager"));
    WorkspaceMenuController menu;
    menu.setWorkspace(&w);
    EXPECT_EQ(menu.companyName(), "Test Company");
    EXPECT_EQ(menu.memberLine(), "Test Member · Manager");
    // Each word of the role gets a capital first letter and lower case after it: "site ADMIN"
    // becomes "Site Admin". The menu picks up the new user without another setWorkspace().
    WorkspaceUser odd = user("site ADMIN");
    Access::setUser(w, odd);
    EXPECT_EQ(menu.memberLine(), "Test Member · Site Admin");
}

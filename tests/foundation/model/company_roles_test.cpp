#include "foundation/model/company_roles.h"

#include <gtest/gtest.h>

TEST(CompanyRoles, AssignableRolesInPickerOrderWithoutOwner)
{
    EXPECT_EQ(companyRoles(), (QStringList{"technician", "supervisor", "admin", "manager", "viewer"}));
}

TEST(CompanyRoles, Labels)
{
    const struct {
        const char *role;
        const char *label;
    } cases[] = {
        {"owner", "Owner"},
        {"admin", "Administrator"},
        {"viewer", "Read only"},
        {"technician", "Technician"},
        {"manager", "Manager"},
        // Only the exact words have their own labels.
        {"ADMIN", "Admin"},
        {"Owner", "Owner"},
        {"site MANAGER", "Site Manager"},
        {"lead  hand\tcrew", "Lead  Hand\tCrew"},
        {"site-manager", "Site-manager"},
        {"2nd shift", "2nd Shift"},
        {"élan", "Élan"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(roleLabel(QString::fromUtf8(c.role)), QString::fromUtf8(c.label)) << c.role;
}

TEST(CompanyRoles, Guides)
{
    const QString full = "All sites, scheduling, resources, costs, reports and company access.";
    EXPECT_EQ(roleGuide("technician"), "Visits, maps, diaries, photos, issues and safety on assigned sites.");
    EXPECT_EQ(roleGuide("supervisor"),
              "Crew, diaries, quality and safety on assigned sites. Financial data is restricted.");
    EXPECT_EQ(roleGuide("viewer"), "Read assigned sites without changing records or viewing costs.");
    for (const char *role : {"admin", "manager", "owner", "Viewer", ""})
        EXPECT_EQ(roleGuide(role), full) << role;
}

// Who may give which role: each actor's grantable roles for a new person and
// the current roles of the members it may change at all.
TEST(CompanyRoles, WhoMayGiveWhichRoleToWhom)
{
    const struct {
        const char *actor;
        QStringList grants;
        QStringList changes;
    } cases[] = {
        {"owner", {"technician", "supervisor", "admin", "manager", "viewer"},
         {"technician", "supervisor", "admin", "manager", "viewer", "director"}},
        {"admin", {"technician", "supervisor", "admin", "manager", "viewer"}, {"technician", "supervisor", "manager", "viewer"}},
        {"manager", {"technician", "supervisor", "manager", "viewer"}, {"technician", "supervisor", "viewer"}},
        {"supervisor", {}, {}},
        {"viewer", {}, {}},
        {"technician", {}, {}},
        {"Admin", {}, {}},
        {"", {}, {}},
    };
    const QStringList granted{"technician", "supervisor", "admin", "manager", "viewer", "owner", "Viewer", ""};
    const QStringList current{"technician", "supervisor", "admin", "manager", "viewer", "owner", "director"};
    for (const auto &c : cases) {
        for (const QString &role : granted)
            EXPECT_EQ(mayAssignRole(c.actor, "", role), c.grants.contains(role)) << c.actor << " invites " << role.toStdString();
        for (const QString &held : current)
            EXPECT_EQ(mayAssignRole(c.actor, held, "viewer"), c.changes.contains(held))
                << c.actor << " changes a " << held.toStdString();
    }
}

// The faults this rule stops: a manager raising anyone (themselves included)
// to administrator, demoting the administrator, or an administrator changing a
// fellow administrator or the owner. A role is given at most at its own rank.
TEST(CompanyRoles, NobodyRisesAboveTheRoleThatGivesIt)
{
    const struct {
        const char *actor;
        const char *current;
        const char *granted;
        bool allowed;
    } cases[] = {
        {"manager", "manager", "admin", false},   // a manager making themselves administrator
        {"manager", "admin", "viewer", false},    // a manager demoting the administrator
        {"manager", "", "admin", false},          // a manager inviting an administrator
        {"manager", "", "manager", true},
        {"manager", "supervisor", "manager", true},
        {"manager", "supervisor", "viewer", true},
        {"admin", "admin", "viewer", false},
        {"admin", "admin", "admin", false},
        {"admin", "owner", "admin", false},
        {"admin", "supervisor", "manager", true},
        {"admin", "manager", "supervisor", true},
        {"admin", "", "admin", true},
        {"admin", "supervisor", "admin", true},
        {"owner", "owner", "admin", false},
        {"owner", "manager", "admin", true},
        {"owner", "admin", "viewer", true},
        {"owner", "viewer", "owner", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mayAssignRole(c.actor, c.current, c.granted), c.allowed)
            << c.actor << " gives a '" << c.current << "' the role " << c.granted;
}

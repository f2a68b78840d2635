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

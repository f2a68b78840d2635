// The rules of the administration screens that need no service: links, role
// texts, settings records, category lines and the directory's derived lists.

#include "admin/admin_request.h"
#include "foundation/model/company_roles.h"
#include "admin/people_access_controller.h"
#include "admin/settings_controller.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/model/link_routing.h"
#include "workspace/workspace_fixture.h"

#include <gtest/gtest.h>

TEST(AdminRules, InviteLinkFollowsTheReplysKindAndTrimsTheOrigin)
{
    const struct {
        const char *origin, *kind, *link;
    } cases[] = {
        {"https://w.example", "technician", "https://w.example/worker#invite=T"},
        {"https://w.example/", "technician", "https://w.example/worker#invite=T"},
        {"//https://w.example//", "member", "https://w.example/#invite=T"},
        {"https://w.example/", "member", "https://w.example/#invite=T"},
        {"https://w.example", "", "https://w.example/#invite=T"},
        {"https://w.example", "Technician", "https://w.example/#invite=T"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(inviteLink(c.origin, c.kind, "T"), c.link) << c.origin << " " << c.kind;
}

// The fragment wins over the query: with both present, FRAG is read and QUERY ignored. Text that
// is no link counts as the code itself once trimmed, while a link without a token gives an empty
// string rather than the whole link.
TEST(AdminRules, TokensReadFromPastedLinks)
{
    const struct {
        const char *pasted, *token;
    } cases[] = {
        {"https://w.example/?token=QUERY#invite=FRAG", "FRAG"},
        {"https://w.example/?token=QUERY", "QUERY"},
        {"  code-123 \n", "code-123"},
        {"https://w.example/account", ""},
        {"https://w.example/#invite=", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(linkParameter(c.pasted), c.token) << c.pasted;
}

TEST(AdminRules, WordsCapitalisedWhereRoleLabelsAreNotUsed)
{
    EXPECT_EQ(capitalizedWords("admin"), "Admin");
    EXPECT_EQ(capitalizedWords("viewer"), "Viewer");
    // The rest of a word is lowered as well, so "MANAGER" becomes "Manager" and does not keep its
    // capitals.
    EXPECT_EQ(capitalizedWords("site MANAGER"), "Site Manager");
    // List equality includes the order, so moving a role within memberRoles() fails here too.
    EXPECT_EQ(memberRoles(), (QStringList{"admin", "manager", "supervisor", "viewer"}));
    for (const char *role : {"supervisor", "viewer"})
        EXPECT_TRUE(isSiteBoundRole(role)) << role;
    // Role names are compared with their case: "viewer" is bound to sites, "Viewer" is not. The
    // same holds below, where "Admin" does not manage the company.
    for (const char *role : {"admin", "manager", "technician", "owner", "Viewer"})
        EXPECT_FALSE(isSiteBoundRole(role)) << role;
    for (const char *role : {"owner", "supervisor", "viewer", "Admin", ""})
        EXPECT_FALSE(managesCompany(role)) << role;
}

TEST(AdminRules, RuleLabelsAndVersionLine)
{
    EXPECT_EQ(SettingsController::ruleLabel("minimum_productivity_hours"), "Minimum Productivity Hours");
    EXPECT_EQ(SettingsController::ruleLabel("overtime_after"), "Overtime After");
    // Just the two ends are fixed, so a new version number between them does not break the check.
    EXPECT_TRUE(SettingsController::versionText().startsWith("Version "));
    EXPECT_TRUE(SettingsController::versionText().endsWith(") · Linux"));
}

TEST(AdminRules, CategoryLines)
{
    // Names are trimmed and blank lines dropped, but a repeated name is kept: "Mowing" comes back
    // twice. The \r\n pair leaves no empty name behind.
    EXPECT_EQ(SettingsController::categoryNames(" Mowing \n\nPruning\r\nMowing"), (QStringList{"Mowing", "Pruning", "Mowing"}));
    // Unicode counts too: the line separator U+2028 splits the two names, and the em space and
    // no-break space around them are trimmed like plain blanks.
    EXPECT_EQ(SettingsController::categoryNames(QString::fromUtf8("\u2003Edging\u2028\tWeeding\u00a0")),
              (QStringList{"Edging", "Weeding"}));
    EXPECT_TRUE(SettingsController::categoryNames("").isEmpty());
    EXPECT_TRUE(SettingsController::categoryNames(" \n \r ").isEmpty());
}

// Adds nothing to the workspace fixture; it gives these cases a suite name of their own.
class SettingsRulesTest : public WorkspaceTest {};

TEST_F(SettingsRulesTest, RuleTextsAreCheckedAndUnknownMembersPassThrough)
{
    Workspace &w = create();
    // Set before loadSettings(), which takes the rules from the workspace's data. The members mix
    // numbers, a text and a flag, to show that the number check leaves the ones without a field
    // alone.
    WorkspaceTestAccess::setData(w, fixture::object(R"({"settings": {
        "overtime_after": 8, "overtime_multiplier": 1.25, "rounding": "quarter", "flag": true, "extra": 4}})"));
    SettingsController settings;
    settings.setWorkspace(&w);
    settings.loadSettings();
    EXPECT_EQ(settings.ruleTexts().value("overtime_after").toString(), "8");
    EXPECT_EQ(settings.ruleTexts().value("overtime_multiplier").toString(), "1.25");

    // Members without a field go back exactly as the service sent them.
    const Record untouched = settings.rulesRecord();
    // minimum_productivity_hours was absent from the loaded settings and is absent here as well: a
    // rule nobody typed is neither added nor refused.
    EXPECT_EQ(untouched, fixture::object(R"({"overtime_after": 8, "overtime_multiplier": 1.25,
        "rounding": "quarter", "flag": true, "extra": 4})"));

    // The value column counts in valid rows alone; the 0 in the others is a filler. Exponents and
    // negative numbers pass, while a decimal comma, a blank at either end, an empty text, "inf"
    // and "nan" are refused.
    const struct {
        const char *text;
        bool valid;
        double value;
    } cases[] = {
        {"1.5", true, 1.5}, {"-3", true, -3}, {"0", true, 0}, {"1e2", true, 100},
        {"1,5", false, 0}, {" 2", false, 0}, {"2 ", false, 0}, {"", false, 0}, {"inf", false, 0}, {"nan", false, 0},
    };
    for (const auto &c : cases) {
        // The rows share one controller, each text replacing the one before. An emptied field is
        // therefore an error, although the same rule left untouched was not.
        settings.setRuleText("minimum_productivity_hours", c.text);
        if (c.valid) {
            EXPECT_EQ(settings.rulesRecord().value("minimum_productivity_hours").toDouble(), c.value) << c.text;
        } else {
            try {
                settings.rulesRecord();
                // Reached when rulesRecord() returns instead of throwing; without it, an accepted
                // bad text would pass unnoticed.
                ADD_FAILURE() << c.text;
            } catch (const TarvelError &error) {
                EXPECT_EQ(error.errorDescription(), "Enter valid numbers for all rules.") << c.text;
            }
        }
    }
}

class DirectoryRulesTest : public WorkspaceTest {
protected:
    // Signs in an administrator and loads the directory from the given reply. The user, the online
    // state and the scripted reply must be in place before load(), which depends on them.
    PeopleAccessController &directoryOf(const char *json)
    {
        Workspace &w = create();
        WorkspaceTestAccess::setUser(w, fixture::user("admin"));
        controller.setWorkspace(&w);
        WorkspaceTestAccess::setOnline(w, true);
        service->scriptReply("/api/company-access", {.status = 200, .body = json, .contentType = "application/json"});
        runTask(controller.load());
        return controller;
    }
    // Reads the filtered list, so the result follows the current search and filter and keeps the
    // order of the rows.
    QStringList names() const
    {
        QStringList list;
        for (const Record &person : controller.filteredPeople())
            list.append(fieldText(person, "name"));
        return list;
    }
    PeopleAccessController controller;
};

TEST_F(DirectoryRulesTest, SearchFilterStatusAndPendingInvitations)
{
    const qint64 now = clock.toMSecsSinceEpoch();
    // The same facts come in several JSON types on purpose: ids as numbers and texts, active as 1,
    // true and "0". The times are filled in below, %1 with one millisecond after the fixture's
    // clock and %2 with the clock's own time.
    const QByteArray body = QStringLiteral(R"({"people_count": 7.9, "people": [
        {"id": 1, "kind": "member", "name": "olivia marsh", "email": "owner@g.example", "role": "admin", "owner": 1, "active": 1},
        {"id": 2, "kind": "member", "name": "Amara Okafor", "email": "admin@g.example", "role": "admin", "active": true},
        {"id": "w1", "kind": "technician", "name": "Ava Brooks", "email": "ava@g.example", "role": "technician", "active": 1, "activated": 0},
        {"id": "w2", "kind": "technician", "name": "Noah Patel", "email": "noah@g.example", "role": "technician", "active": 0, "activated": 1},
        {"id": 3, "kind": "member", "name": "Sienna Cole", "email": "sc@g.example", "role": "supervisor", "active": "0"},
        "not an object"],
      "invitations": [
        {"id": 1, "kind": "member", "email": "a@x", "role": "viewer", "accepted_at": null, "revoked_at": null, "expires_at": %1},
        {"id": 2, "kind": "member", "email": "b@x", "role": "admin", "accepted_at": null, "revoked_at": null, "expires_at": %2},
        {"id": 3, "kind": "member", "email": "c@x", "role": "admin", "revoked_at": null, "expires_at": %1},
        {"id": 4, "kind": "member", "email": "d@x", "role": "admin", "accepted_at": null, "revoked_at": "x", "expires_at": %1},
        {"id": 5, "kind": "member", "email": "e@x", "role": "admin", "accepted_at": null, "revoked_at": null}]})")
                                 .arg(now + 1)
                                 .arg(now)
                                 .toUtf8();
    directoryOf(body.constData());
    EXPECT_EQ(controller.error(), "");
    // The count comes from people_count, cut to a whole number, not from the six entries in the
    // list: 7.9 gives 7.
    EXPECT_EQ(controller.peopleCountText(), "7 people");
    // The entry that is not an object still takes a row, with an empty name, and the reply's order
    // is kept without sorting.
    EXPECT_EQ(names(), (QStringList{"olivia marsh", "Amara Okafor", "Ava Brooks", "Noah Patel", "Sienna Cole", ""}));

    // Ownership goes before the role, so the first administrator reads "Owner". Being inactive
    // goes before activation: Noah, with active 0 and activated 1, is disabled, while Ava, with 1
    // and 0, is invited.
    const QStringList details{"Owner · Active", "Administrator · Active", "Technician · Invited",
                              "Technician · Disabled", "Supervisor · Disabled"};
    for (int row = 0; row < details.size(); ++row)
        EXPECT_EQ(controller.people()->value(row, "detail").toString(), details[row]) << row;
    // A person without a name or email is read out by the detail alone.
    EXPECT_EQ(controller.people()->value(5, "spokenName").toString(), "Disabled");
    // Two separators mean three spoken parts: the name, the email and the detail.
    EXPECT_EQ(controller.people()->value(0, "spokenName").toString().count(", "), 2);

    controller.setFilter("admin");
    EXPECT_EQ(names(), (QStringList{"olivia marsh", "Amara Okafor"}));
    controller.setFilter("all");
    controller.setSearch("OLIVIA");
    EXPECT_EQ(names(), (QStringList{"olivia marsh"}));
    controller.setSearch("marsh owner");
    EXPECT_EQ(names(), (QStringList{"olivia marsh"}));
    controller.setSearch("Ava ");
    EXPECT_EQ(names(), (QStringList{"Ava Brooks"}));
    controller.setSearch("Brooks ");
    EXPECT_EQ(names(), (QStringList{"Ava Brooks"}));
    // The search text is not trimmed. "Brooks " matched because the email follows the name, but
    // nothing follows the email, so the blank at the end finds no one.
    controller.setSearch("ava@g.example ");
    EXPECT_TRUE(names().isEmpty());
    EXPECT_EQ(controller.people()->rowCount(), 0);

    // Only the invitation expiring after the current millisecond is pending.
    ASSERT_EQ(controller.pendingInvitations().size(), 1);
    EXPECT_EQ(controller.invitations()->value(0, "roleText").toString(), "Read only");
    EXPECT_EQ(controller.pendingTitle(), "Pending invitations · 1");
}

TEST_F(DirectoryRulesTest, EmptyReplyEmptiesTheListsAndOfflineKeepsThem)
{
    // The reply leaves out invitations and most of a person's members, and still loads as one row.
    // The count text has no singular form.
    directoryOf(R"({"people": [{"id": 1, "name": "A"}], "people_count": 1})");
    ASSERT_EQ(controller.people()->rowCount(), 1);
    EXPECT_EQ(controller.peopleCountText(), "1 people");
    WorkspaceTestAccess::setOnline(*workspace, false);
    EXPECT_FALSE(controller.canInvite());
    EXPECT_FALSE(controller.canRevoke());
    runTask(controller.load());
    EXPECT_EQ(controller.error(), "Connect to manage company access.");
    EXPECT_EQ(controller.people()->rowCount(), 1);

    WorkspaceTestAccess::setOnline(*workspace, true);
    // An empty body with status 200 is a valid answer: it clears both the rows and the earlier
    // offline error. The offline load above kept the row it had.
    service->scriptReply("/api/company-access", {.status = 200, .body = "", .contentType = ""});
    runTask(controller.load());
    EXPECT_EQ(controller.error(), "");
    EXPECT_EQ(controller.people()->rowCount(), 0);
    EXPECT_EQ(controller.peopleCountText(), "0 people");

    // A 404 is shown as a sentence about the service's age, not with the reply's own text.
    service->scriptReply("/api/company-access", {.status = 404, .body = "Not found", .contentType = "text/plain"});
    runTask(controller.load());
    EXPECT_EQ(controller.error(), "This feature needs a newer workspace service. Contact support to finish the "
                                  "update; your saved work is retained.");
}

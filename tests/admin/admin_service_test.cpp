// The administration controllers against the stand-in service: what they send,
// how they read the replies, and the service's own refusals.

#include "admin/account_deletion_controller.h"
#include "admin/admin_request.h"
#include "admin/company_controller.h"
#include "admin/member_editor_controller.h"
#include "admin/people_access_controller.h"
#include "admin/person_invitation_controller.h"
#include "admin/settings_controller.h"
#include "admin/worker_access_controller.h"
#include "foundation/model/tarvel_error.h"
#include "support/one_shot.h"
#include "workspace/workspace_fixture.h"

#include <QSignalSpy>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Sign-in addresses in the seeded company c-greenline. Several tests run the same steps under
// different ones, because what a controller offers and what the service accepts both depend on the
// role behind the address.
const QString admin = QStringLiteral("admin@greenline.example");
const QString owner = QStringLiteral("owner@greenline.example");
const QString manager = QStringLiteral("manager@greenline.example");
const QString supervisor = QStringLiteral("supervisor@greenline.example");
const QString viewer = QStringLiteral("viewer@greenline.example");

// Tests compare parsed objects rather than bytes, so the order of keys and the spacing in a sent
// body do not matter, while a missing, extra or differently typed field does.
Record bodyOf(const standin::LoggedRequest &request)
{
    return json::parseObject(request.body);
}

} // namespace

class AdminServiceTest : public WorkspaceTest {
protected:
    // Walks the whole log without stopping, so a later match replaces an earlier one. If nothing
    // matches, a default-constructed request comes back, which shows up as empty values in the
    // assertions. The POST default keeps the GET reloads that follow a save on the same path out
    // of the result.
    standin::LoggedRequest lastTo(const QByteArray &path, const QByteArray &method = "POST") const
    {
        standin::LoggedRequest found;
        for (const standin::LoggedRequest &request : service->requests())
            if (request.path() == path && request.method == method)
                found = request;
        return found;
    }
    // The comparisons bind tighter than the addition, so each request adds 1 when both path and
    // method match and 0 otherwise. Requests logged before the action under test count too, unless
    // the test calls clearRequests first.
    int countTo(const QByteArray &path, const QByteArray &method = "POST") const
    {
        int count = 0;
        for (const standin::LoggedRequest &request : service->requests())
            count += request.path() == path && request.method == method;
        return count;
    }
    // Reads the raw people array of the directory, so the directory must have been loaded. An
    // unknown id gives an empty object rather than a failure.
    static QJsonObject workerEntry(PeopleAccessController &directory, const QString &id)
    {
        for (const QJsonValue &person : directory.directory().value("people").toArray())
            if (fieldText(person.toObject(), "id") == id)
                return person.toObject();
        return {};
    }
    // A worker's access sheet as the people page opens it.
    static void openWorker(Workspace &w, PeopleAccessController &directory, WorkerAccessController &editor,
                           const QString &id)
    {
        // The order matters: workerEntry looks the person up in the loaded directory, so setting
        // the worker before the load has finished would hand the editor an empty object.
        directory.setWorkspace(&w);
        runTask(directory.load());
        editor.setWorkspace(&w);
        editor.setDirectory(&directory);
        editor.setWorker(workerEntry(directory, id));
    }
};

// --- Person invitation ---------------------------------------------------------

class InvitationTest : public AdminServiceTest {};

TEST_F(InvitationTest, BodyIsNormalisedAndTheLinkFollowsTheReply)
{
    Workspace &w = signIn(admin);
    PersonInvitationController form;
    form.setWorkspace(&w);
    EXPECT_EQ(form.companyTitle(), "Invite to Greenline Grounds (demo)");
    // The name and the address are treated differently. The name is sent exactly as typed, spaces
    // included, while the address is trimmed and put in lower case before it goes out.
    form.setName("  Riley Chen ");
    form.setEmail(" Riley.CHEN@Example.com \n");
    EXPECT_EQ(form.role(), "technician");
    EXPECT_FALSE(form.canCreate()) << "a field worker needs a site";
    // Selected in the opposite order to the one expected in the body below: the sites go out
    // sorted, whatever order they were ticked in.
    form.sites()->setSelected("p-swan-foreshore", true);
    form.sites()->setSelected("p-kings-park", true);
    form.setEmployee("e-4");
    ASSERT_TRUE(form.canCreate());
    form.invite();
    ASSERT_TRUE(waitUntil([&] { return !form.busy(); }));
    EXPECT_EQ(form.error(), "");

    const standin::LoggedRequest sent = lastTo("/api/company-access");
    EXPECT_EQ(sent.header("X-Company-ID"), "c-greenline");
    EXPECT_FALSE(sent.hasHeader("Idempotency-Key"));
    // Compares the whole body, so a field added to the invitation request fails here until the
    // expected object is extended.
    EXPECT_EQ(bodyOf(sent), fixture::object(R"({"action": "invite", "record": {"name": "  Riley Chen ",
        "email": "riley.chen@example.com", "role": "technician", "project_ids": ["p-kings-park", "p-swan-foreshore"],
        "employee_id": "e-4"}})"));
    EXPECT_TRUE(form.link().startsWith(service->origin() + "/worker#invite=")) << form.link().toStdString();
    // The prefix check above would also pass for a link that ends right after the equals sign.
    // Being longer than the prefix shows that a token follows it.
    EXPECT_GT(form.link().size(), (service->origin() + "/worker#invite=").size());

    // Created: not again until the form differs from what was sent, be it a
    // field or the sites; edited back, it is the same invitation again.
    EXPECT_TRUE(form.done("invite"));
    EXPECT_FALSE(form.canCreate());
    // Called although canCreate is false. A started request sets busy at once, so busy being false
    // directly after the call means that invite itself held the press back, not just the button.
    form.invite();
    EXPECT_FALSE(form.busy());
    form.sites()->setSelected("p-swan-foreshore", false);
    EXPECT_TRUE(form.canCreate());
    form.invite();
    ASSERT_TRUE(waitUntil([&] { return !form.busy(); }));
    EXPECT_FALSE(form.canCreate());
    form.setEmail("riley.chen@example.org");
    EXPECT_TRUE(form.canCreate());
    // Typing the earlier address again makes the form equal to the last sent invitation, the one
    // with a single site, so it is held back again. The comparison is with the values sent, not
    // with whether the form was touched.
    form.setEmail(" Riley.CHEN@Example.com \n");
    EXPECT_FALSE(form.canCreate());
    // Two sends in all: the first invitation and the one with a site taken away. The press in
    // between added nothing.
    EXPECT_EQ(countTo("/api/company-access"), 2);
}

TEST_F(InvitationTest, HiddenSelectionsAreStillSentAndAMemberLinkHasTheRootPath)
{
    Workspace &w = signIn(admin);
    PersonInvitationController form;
    form.setWorkspace(&w);
    form.setName("Dana Iles");
    form.setEmail("dana@example.com");
    // The site and the crew record are chosen while the role is still technician, the default. The
    // later roles hide these fields, and the test checks that hiding them does not clear them.
    form.sites()->setSelected("p-kings-park", true);
    form.setEmployee("e-4");
    form.setRole("viewer");
    EXPECT_TRUE(form.showsSites());
    EXPECT_FALSE(form.showsCrew());
    form.setRole("manager");
    EXPECT_FALSE(form.showsSites());
    EXPECT_EQ(form.roleGuideText(), "All sites, scheduling, resources, costs, reports and company access.");
    form.invite();
    ASSERT_TRUE(waitUntil([&] { return !form.busy(); }));
    // For a manager neither sites nor crew are shown, yet both earlier choices are in the record.
    // Code that clears hidden fields on a role change would fail here.
    const Record record = bodyOf(lastTo("/api/company-access")).value("record").toObject();
    EXPECT_EQ(record.value("project_ids").toArray(), QJsonArray({"p-kings-park"}));
    EXPECT_EQ(record.value("employee_id").toString(), "e-4");
    // A technician's link opens under /worker, as in the test above. A member's link has the bare
    // root path before the fragment.
    EXPECT_TRUE(form.link().startsWith(service->origin() + "/#invite=")) << form.link().toStdString();
}

TEST_F(InvitationTest, MissingTokenAndRefusalsKeepTheInputs)
{
    Workspace &w = signIn(admin);
    PersonInvitationController form;
    form.setWorkspace(&w);
    form.setName("Dana Iles");
    form.setEmail("dana@example.com");
    form.setRole("supervisor");
    // Three successful replies that carry no usable token: no body at all, an object without the
    // field, and an empty string. Each must end in the same message and an empty link, since a 200
    // status alone does not give the user anything to pass on.
    for (const QByteArray &reply : {QByteArray(""), QByteArray("{}"), QByteArray(R"({"token": ""})")}) {
        service->scriptReply("/api/company-access", {.status = 200, .body = reply, .contentType = "application/json"});
        form.invite();
        ASSERT_TRUE(waitUntil([&] { return !form.busy(); }));
        EXPECT_EQ(form.error(), "Invitation link was not returned. Refresh and create a replacement.") << reply.constData();
        EXPECT_EQ(form.link(), "");
        EXPECT_EQ(form.name(), "Dana Iles");
    }
    // The service's own rule reaches the form unchanged.
    form.setEmail("   ");
    // Blank spaces are enough for the form, which leaves judging the address to the service. No
    // site is selected either: that demand holds for a technician, not for a supervisor. The
    // trimmed address goes out as an empty string and the service refuses it.
    ASSERT_TRUE(form.canCreate());
    form.invite();
    ASSERT_TRUE(waitUntil([&] { return !form.busy(); }));
    EXPECT_EQ(bodyOf(lastTo("/api/company-access")).value("record").toObject().value("email").toString(), "");
    EXPECT_EQ(form.error(), "Enter a valid email address.");

    // The inputs are those that passed canCreate a few lines up, so what turns it off here is the
    // lost connection.
    WorkspaceTestAccess::setOnline(w, false);
    EXPECT_FALSE(form.canCreate());
}

// --- Member editor ----------------------------------------------------------------

class MemberEditorTest : public AdminServiceTest {};

TEST_F(MemberEditorTest, LoadsTheMemberAndSavesTheRoleWithTheSitesItHides)
{
    Workspace &w = signIn(admin);
    MemberEditorController editor;
    editor.setWorkspace(&w);
    editor.setMemberID("u-supervisor");
    // The values are read straight after load, with no wait, so the editor fills itself from the
    // data the workspace already holds. The workspace and the member id have to be set before this
    // call.
    editor.load();
    EXPECT_TRUE(editor.found());
    EXPECT_EQ(editor.name(), "Sienna Cole");
    EXPECT_EQ(editor.role(), "supervisor");
    EXPECT_TRUE(editor.active());
    EXPECT_TRUE(editor.siteBound());
    EXPECT_EQ(editor.sites()->sortedSelection(), (QStringList{"p-kings-park", "p-swan-foreshore"}));
    // The list offers three sites while two are selected, so it holds the sites that may be chosen
    // and not just the member's own.
    EXPECT_EQ(editor.sites()->rowCount(), 3);

    editor.setRole("manager");
    EXPECT_FALSE(editor.siteBound());
    // The spy has to exist before save is called, because it counts only the signals sent after it
    // was made.
    QSignalSpy saved(&editor, &MemberEditorController::saved);
    editor.save();
    ASSERT_TRUE(waitUntil([&] { return !editor.busy(); }));
    EXPECT_EQ(editor.error(), "");
    EXPECT_EQ(saved.size(), 1);
    const standin::LoggedRequest sent = lastTo("/api/data");
    // Saved: not again until the form changes.
    EXPECT_FALSE(editor.canSave());
    // A count taken here and compared again below, so the check does not depend on how many
    // requests other steps have already sent to this path.
    const int sends = countTo("/api/data");
    editor.save();
    EXPECT_FALSE(editor.busy());
    EXPECT_EQ(countTo("/api/data"), sends);
    const Record record = bodyOf(sent).value("record").toObject();
    EXPECT_EQ(bodyOf(sent).value("entity").toString(), "users");
    EXPECT_EQ(record.value("role").toString(), "manager");
    EXPECT_EQ(record.value("active").toDouble(), 1);
    // A manager is not bound to sites, but the selection goes along unchanged, so that the save
    // does not wipe the sites the screen is hiding.
    EXPECT_EQ(record.value("project_ids").toArray(), QJsonArray({"p-kings-park", "p-swan-foreshore"}));
    // The time stamp the member had when the editor loaded it, sent along with the change under
    // the name expected_updated_at.
    EXPECT_EQ(record.value("expected_updated_at").toString(), "2025-02-01T00:00:00.000Z");
    // The forced refresh after the save brings the service's record back.
    EXPECT_EQ(fieldText(*w.record("users", "u-supervisor"), "role"), "manager");
}

TEST_F(MemberEditorTest, RetriesRepeatTheKeyAndEditsRenewIt)
{
    Workspace &w = signIn(admin);
    MemberEditorController editor;
    editor.setWorkspace(&w);
    editor.setMemberID("u-viewer");
    editor.load();
    // A scripted reply answers one request, after which the service answers by itself again. That
    // is why the second failure below needs a script of its own and the third save succeeds
    // without one. With an empty body, the message shown has to be built from the status.
    service->scriptReply("/api/data", {.status = 500, .body = "", .contentType = ""});
    editor.save();
    ASSERT_TRUE(waitUntil([&] { return !editor.busy(); }));
    EXPECT_EQ(editor.error(), "Request failed (500). Please retry.");
    const QByteArray first = lastTo("/api/data").header("Idempotency-Key");

    service->scriptReply("/api/data", {.status = 500, .body = "", .contentType = ""});
    editor.save();
    ASSERT_TRUE(waitUntil([&] { return !editor.busy(); }));
    // The form did not change between the two attempts, so both carry the same key. If the first
    // attempt had been carried out and only its reply lost, the service could recognise the second
    // as a repeat.
    EXPECT_EQ(lastTo("/api/data").header("Idempotency-Key"), first);

    // A key stands for one body. The service answers a repeated key with its first reply, as the
    // last test here shows, so an edited form sent under the old key would have its change
    // ignored.
    editor.setActive(false);
    editor.save();
    ASSERT_TRUE(waitUntil([&] { return !editor.busy(); }));
    EXPECT_EQ(editor.error(), "");
    EXPECT_NE(lastTo("/api/data").header("Idempotency-Key"), first);
    EXPECT_EQ(bodyOf(lastTo("/api/data")).value("record").toObject().value("active").toDouble(), 0);
}

TEST_F(MemberEditorTest, AMissingMemberCannotBeSaved)
{
    Workspace &w = signIn(admin);
    MemberEditorController editor;
    editor.setWorkspace(&w);
    editor.setMemberID("u-gone");
    editor.load();
    EXPECT_FALSE(editor.found());
    EXPECT_FALSE(editor.canSave());
    // With no record to read, the role stays at the editor's own starting value. It says nothing
    // about the missing member, which is why found has to be asked first.
    EXPECT_EQ(editor.role(), "supervisor");
    // Empties the log, so that the zero below covers exactly the refused save.
    service->clearRequests();
    editor.save();
    EXPECT_FALSE(editor.busy());
    EXPECT_EQ(countTo("/api/data"), 0);
}

// A service of its own: the tests above change the members' roles.
class MemberEditorRoleTest : public AdminServiceTest {};

TEST_F(MemberEditorRoleTest, SavesPerSignedInRole)
{
    // The signed-in role varies while the member being edited stays the same, so any difference
    // between the cases comes from who is asking.
    const struct {
        QString email;
        bool saves;
    } cases[] = {
        {manager, true},
        {supervisor, false},
        {viewer, false},
    };
    for (const auto &c : cases) {
        Workspace &w = signIn(c.email);
        MemberEditorController editor;
        editor.setWorkspace(&w);
        editor.setMemberID("u-viewer");
        editor.load();
        ASSERT_TRUE(editor.found()) << c.email.toStdString();
        EXPECT_EQ(editor.canSave(), c.saves) << c.email.toStdString();
        service->clearRequests();
        // Pressed for each role, whatever canSave says, to show that save checks the role itself.
        // A refused role leaves no message and sends nothing, so the wait ends at once.
        editor.save();
        ASSERT_TRUE(waitUntil([&] { return !editor.busy(); }));
        EXPECT_EQ(editor.error(), "") << c.email.toStdString();
        EXPECT_EQ(countTo("/api/data"), c.saves ? 1 : 0) << c.email.toStdString();
    }
    Workspace &w = signIn(admin);
    MemberEditorController editor;
    editor.setWorkspace(&w);
    editor.setMemberID("u-viewer");
    editor.load();
    // The connection goes after the member has been loaded. Unlike a role that may not save, which
    // is passed over silently, being offline gives the user a message.
    WorkspaceTestAccess::setOnline(w, false);
    editor.save();
    ASSERT_TRUE(waitUntil([&] { return !editor.busy(); }));
    EXPECT_EQ(editor.error(), "This action requires a connection. Your field work is retained.");
}

// Who may give which role to whom, as the service enforces it: a role gives only
// roles below its own, to new people or to members whose role is below its own.
class RoleGrantTest : public AdminServiceTest {
protected:
    // Reads the service's own records and not the workspace's copy, so a test sees what was really
    // stored, also after a refusal.
    Record storedMember(const QString &id) const
    {
        for (const QJsonValue &value : service->records("c-greenline", "users"))
            if (fieldText(value.toObject(), "id") == id)
                return value.toObject();
        return {};
    }
    // Sends the member's access with a new role; the status (200 for success).
    int changeRole(Workspace &w, const QString &id, const QString &role)
    {
        // The time stamp is read from the service just before sending, so it is current even when
        // an earlier case has changed the member. The status then depends on the roles and not on
        // an outdated record.
        const Record record{{"id", id}, {"role", role}, {"active", 1}, {"project_ids", QJsonArray()},
                            {"expected_updated_at", fieldText(storedMember(id), "updated_at")}};
        return statusOf(w, "/api/data", Record{{"action", "save"}, {"entity", "users"}, {"record", record}});
    }
    int invite(Workspace &w, const QString &role)
    {
        const Record record{{"name", "New Person"}, {"email", QStringLiteral("new-%1@example.com").arg(++m_invited)},
                            {"role", role}, {"project_ids", QJsonArray({"p-kings-park"})}, {"employee_id", ""}};
        return statusOf(w, "/api/company-access", Record{{"action", "invite"}, {"record", record}});
    }
    // Sends past the controllers, which would hold some of these requests back, so the answer is
    // the service's own. Any success counts as 200 and a refusal gives the status of the
    // TarvelError; another kind of exception ends the test. A fresh key per call keeps the service
    // from repeating an earlier reply.
    int statusOf(Workspace &w, const QString &path, const Record &body)
    {
        try {
            runTask(sendAdminRequest(w.client(), path, "POST", JSONValue(body), QStringLiteral("c-greenline"),
                                     newUUIDText()));
            return 200;
        } catch (const TarvelError &error) {
            return error.status();
        }
    }

private:
    // googletest builds a new fixture object for each test, so the numbering starts again at 1 in
    // every one.
    int m_invited = 0;
};

TEST_F(RoleGrantTest, TheServiceGivesRolesOnlyDownwards)
{
    // Two conditions are tested apart. The role given may reach the actor's own, but the member's
    // present role must be below it. So a manager may raise u-supervisor to manager, 200, but may
    // not touch u-admin even to make it a viewer, 403.
    const struct {
        QString actor;
        const char *target; // a member's id, or empty for an invitation
        const char *role;
        int status;
    } cases[] = {
        // A manager: no administrator; a fellow manager only as a new one or
        // by raising someone below; not themselves.
        {manager, "", "admin", 403},
        {manager, "", "manager", 200},
        {manager, "", "supervisor", 200},
        {manager, "", "technician", 200},
        {manager, "u-manager", "admin", 403},
        {manager, "u-admin", "viewer", 403},
        {manager, "u-supervisor", "manager", 200},
        {manager, "u-supervisor", "viewer", 200},
        {manager, "u-owner", "viewer", 403},
        // An administrator: roles up to administrator, members below it.
        {admin, "", "admin", 200},
        {admin, "", "manager", 200},
        {admin, "u-admin", "viewer", 403},
        {admin, "u-supervisor", "admin", 200},
        {admin, "u-manager", "supervisor", 200},
        {admin, "u-supervisor", "manager", 200},
        // The owner gives and changes administrators.
        {owner, "", "admin", 200},
        {owner, "u-admin", "viewer", 200},
        {owner, "u-manager", "admin", 200},
    };
    for (const auto &c : cases) {
        // Names the failing case in the output, since all cases run through the same few
        // assertions.
        const std::string trace = c.actor.toStdString() + " gives '" + c.target + "' " + c.role;
        Workspace &w = signIn(c.actor);
        if (QByteArray(c.target).isEmpty()) {
            EXPECT_EQ(invite(w, c.role), c.status) << trace;
            continue;
        }
        // Must be read before the change: it is the expected value after a refusal and the role to
        // put back after a success.
        const QString before = fieldText(storedMember(c.target), "role");
        EXPECT_EQ(changeRole(w, c.target, c.role), c.status) << trace;
        // The status alone is not enough. A 403 must also leave the stored role as it was, and a
        // 200 must really have stored the new one.
        EXPECT_EQ(fieldText(storedMember(c.target), "role"), c.status == 200 ? QString(c.role) : before) << trace;
        if (c.status == 200) { // the next case starts from the seeded roles
            // The owner does the restoring because the actor often no longer can: once a manager
            // has raised u-supervisor to manager, that member is no longer below them. Only the
            // role is put back, as changeRole sends an empty site list both times.
            Workspace &o = signIn(owner);
            // An assertion that ends the test, since a role left changed would make the results of
            // the following cases meaningless.
            ASSERT_EQ(changeRole(o, c.target, before), 200) << trace;
        }
    }
}

// The screens offer only what the signed-in role may do.
TEST_F(RoleGrantTest, TheScreensOfferOnlyWhatTheRoleMayGive)
{
    // Keeps the order of the choices, so the comparisons below check the order on the screen as
    // well as the content.
    const auto ids = [](const QVariantList &choices) {
        QStringList list;
        for (const QVariant &choice : choices)
            list.append(choice.toMap().value("id").toString());
        return list;
    };
    const struct {
        QString actor;
        QStringList invites;
        QStringList memberRoles;
        // Has to be listed alphabetically, because the ids collected from the rows are sorted
        // before they are compared.
        QStringList editable; // member rows that open
    } cases[] = {
        {admin, {"technician", "supervisor", "admin", "manager", "viewer"}, {"admin", "manager", "supervisor", "viewer"},
         {"u-manager", "u-supervisor", "u-viewer"}},
        {manager, {"technician", "supervisor", "manager", "viewer"}, {"manager", "supervisor", "viewer"},
         {"u-supervisor", "u-viewer"}},
    };
    for (const auto &c : cases) {
        Workspace &w = signIn(c.actor);
        PersonInvitationController form;
        form.setWorkspace(&w);
        EXPECT_EQ(ids(form.roleChoices()), c.invites) << c.actor.toStdString();
        form.setName("Dana Iles");
        form.setEmail("dana@example.com");
        // Sets a role that a manager is not offered. The setter takes it, so canCreate is what has
        // to refuse; the name and address are filled in first so that the role is the only thing
        // left to decide.
        form.setRole("admin");
        EXPECT_EQ(form.canCreate(), c.invites.contains("admin")) << c.actor.toStdString();

        PeopleAccessController directory;
        directory.setWorkspace(&w);
        runTask(directory.load());
        QStringList editable;
        // Technician rows are skipped, as the expected lists name members only. The rows are read
        // through the same model the page shows, so this covers the editable flag that the page
        // itself uses.
        for (int row = 0; row < directory.people()->rowCount(); ++row)
            if (directory.people()->value(row, "kind").toString() != "technician"
                && directory.people()->value(row, "editable").toBool())
                editable.append(directory.people()->value(row, "personID").toString());
        editable.sort();
        EXPECT_EQ(editable, c.editable) << c.actor.toStdString();

        // The first element spells out the pair type, and the plain braces after it take that
        // type.
        for (const auto &[member, title] : {std::pair{"u-owner", "Owner"}, {"u-admin", "Admin"},
                                            {"u-manager", "Manager"}, {"u-supervisor", "Supervisor"},
                                            {"u-viewer", "Viewer"}}) {
            MemberEditorController editor;
            editor.setWorkspace(&w);
            editor.setMemberID(member);
            editor.load();
            ASSERT_TRUE(editor.found()) << member;
            // The choices depend on who is signed in and not on the member shown, so they are the
            // same even for a member that may not be changed.
            EXPECT_EQ(ids(editor.roleChoices()), c.memberRoles) << c.actor.toStdString();
            const bool changeable = c.editable.contains(member);
            EXPECT_EQ(editor.changeable(), changeable) << c.actor.toStdString() << " " << member;
            EXPECT_EQ(editor.canSave(), changeable) << c.actor.toStdString() << " " << member;
            // Shown by its title also where it is not among the choices.
            EXPECT_EQ(editor.roleTitle(), title) << member;
            // Only the form changes and nothing is saved, so the members keep their roles for the
            // next round. A manager may edit u-viewer, but with admin chosen the save is closed;
            // an administrator may save the same choice.
            editor.setRole("admin");
            EXPECT_EQ(editor.canSave(), changeable && c.memberRoles.contains("admin"))
                << c.actor.toStdString() << " " << member;
        }
    }
}

// --- Worker access editor -------------------------------------------------------

class WorkerEditorTest : public AdminServiceTest {};

TEST_F(WorkerEditorTest, AccessCrewLinkAndInvitationLinks)
{
    Workspace &w = signIn(admin);
    PeopleAccessController directory;
    WorkerAccessController editor;
    openWorker(w, directory, editor, "w-noah");
    EXPECT_EQ(editor.header(), "Noah Patel · Coastal Labour Hire");
    EXPECT_TRUE(editor.canRenew());
    EXPECT_FALSE(editor.canReset());
    EXPECT_TRUE(editor.active());

    editor.sites()->setSelected("p-swan-foreshore", true);
    // The editor does not check the id against the company's sites. It sends the selection as it
    // is and shows the service's refusal, and the id stays selected until the test takes it out.
    editor.sites()->setSelected("p-archived-elsewhere", true);
    editor.saveAccess();
    ASSERT_TRUE(waitUntil([&] { return !editor.busy(); }));
    EXPECT_EQ(editor.error(), "This site is not part of your company.");
    editor.sites()->setSelected("p-archived-elsewhere", false);
    editor.saveAccess();
    ASSERT_TRUE(waitUntil([&] { return !editor.busy(); }));
    EXPECT_EQ(editor.error(), "");
    const Record update = bodyOf(lastTo("/api/worker-admin"));
    EXPECT_EQ(update.value("action").toString(), "update");
    EXPECT_EQ(update.value("record").toObject().value("project_ids").toArray(), QJsonArray({"p-kings-park", "p-swan-foreshore"}));
    EXPECT_EQ(update.value("record").toObject().value("active"), QJsonValue(true));
    // The reply to an access update brings no token, so no link appears. Renewing, further down,
    // is what produces one.
    EXPECT_EQ(editor.invitation(), "");

    editor.setEmployee("");
    editor.saveCrewLink();
    ASSERT_TRUE(waitUntil([&] { return !editor.busy(); }));
    // An empty string means no crew record and has to be present in the body. A field left out
    // would compare as undefined and not as an empty string.
    EXPECT_EQ(bodyOf(lastTo("/api/worker-admin")).value("record").toObject().value("employee_id"), QJsonValue(""));

    editor.renewInvitation();
    ASSERT_TRUE(waitUntil([&] { return !editor.busy(); }));
    EXPECT_EQ(editor.error(), "");
    EXPECT_EQ(bodyOf(lastTo("/api/worker-admin")), fixture::object(R"({"action": "renew", "record": {"id": "w-noah"}})"));
    EXPECT_TRUE(editor.invitation().startsWith(service->origin() + "/worker#invite="));
    // The directory was told of each confirmed change.
    EXPECT_GE(countTo("/api/company-access", "GET"), 3);

    // A link stays until a later reply carries a new token.
    const QString link = editor.invitation();
    editor.sites()->setSelected("p-swan-foreshore", false);
    editor.saveAccess();
    ASSERT_TRUE(waitUntil([&] { return !editor.busy(); }));
    EXPECT_EQ(editor.invitation(), link);
}

TEST_F(WorkerEditorTest, CrewMenusAndTheSharedLinkFile)
{
    Workspace &w = signIn(admin);
    PersonInvitationController invitation;
    invitation.setWorkspace(&w);
    PeopleAccessController directory;
    directory.setWorkspace(&w);
    runTask(directory.load());
    WorkerAccessController editor;
    editor.setWorkspace(&w);
    editor.setDirectory(&directory);

    // Both access forms offer the company's crew after their own first entry.
    const struct {
        QVariantList choices;
        const char *none;
    } menus[] = {{invitation.employeeChoices(), "Link later"}, {editor.employeeChoices(), "No crew record linked"}};
    for (const auto &menu : menus) {
        // Ends the test here if the company's crew is missing, because entry 1 is read below.
        ASSERT_GT(menu.choices.size(), 1) << menu.none;
        EXPECT_EQ(menu.choices[0].toMap().value("id").toString(), "") << menu.none;
        EXPECT_EQ(menu.choices[0].toMap().value("title").toString(), menu.none);
        EXPECT_EQ(menu.choices[1].toMap().value("id").toString(), "e-1") << menu.none;
        EXPECT_EQ(menu.choices[1].toMap().value("title").toString(), "Olivia Marsh") << menu.none;
    }

    // Without a link nothing is offered.
    editor.share();
    EXPECT_FALSE(editor.sharing());
    EXPECT_EQ(editor.error(), "");

    editor.setWorker(workerEntry(directory, "w-noah"));
    editor.renewInvitation();
    ASSERT_TRUE(waitUntil([&] { return !editor.busy(); }));
    // Sharing needs a link, as the empty attempt above shows, so the rest of the test makes no
    // sense without one.
    ASSERT_FALSE(editor.invitation().isEmpty());
    int changes = 0;
    QObject::connect(&editor, &WorkerAccessController::shareFileChanged, [&] { ++changes; });
    editor.share();
    ASSERT_TRUE(editor.sharing());
    const QString first = editor.shareFile().toLocalFile();
    QFile file(first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds the link and one line break, nothing else.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), editor.invitation() + "\n");
    EXPECT_EQ(changes, 1);

    // Sharing again writes a new file and removes the one before.
    editor.share();
    const QString second = editor.shareFile().toLocalFile();
    EXPECT_NE(second, first);
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(second));
    // One signal for the first share and two during the second, 1 + 2 = 3.
    EXPECT_EQ(changes, 3);

    // Closing deletes the file as well, so the link does not stay behind on disk.
    editor.closeShare();
    EXPECT_FALSE(editor.sharing());
    EXPECT_FALSE(QFile::exists(second));
}

TEST_F(WorkerEditorTest, GoneWorkersAndRolesThatMayNotChange)
{
    Workspace &w = signIn(admin);
    WorkerAccessController editor;
    editor.setWorkspace(&w);
    // A record made by hand, without company, sites or time stamp. The editor must cope with each
    // gap: the header keeps its separator with nothing after it, the selection is empty, and the
    // missing stamp becomes an empty string.
    editor.setWorker(fixture::object(R"({"id": "w-gone", "name": "Gone", "activated": 1})"));
    EXPECT_EQ(editor.header(), "Gone · ");
    EXPECT_TRUE(editor.sites()->selection().isEmpty());
    EXPECT_EQ(editor.crewRecord().value("expected_updated_at"), QJsonValue(""));
    // The service does not know this id, so the reload reports the worker as gone. It must still
    // let go of busy, or the sheet would stay locked.
    runTask(editor.reload());
    EXPECT_EQ(editor.error(), "Worker access is no longer available.");
    EXPECT_FALSE(editor.busy());

    Workspace &s = signIn(supervisor);
    WorkerAccessController refused;
    refused.setWorkspace(&s);
    refused.setWorker(fixture::object(R"({"id": "w-ava", "activated": 1})"));
    service->clearRequests();
    // A role that may not do this is turned away without a trace: no busy state, no message and no
    // request.
    refused.resetPassword();
    EXPECT_FALSE(refused.busy());
    EXPECT_EQ(refused.error(), "");
    EXPECT_EQ(countTo("/api/worker-admin"), 0);
}

// --- Directory revocation ---------------------------------------------------------

class DirectoryTest : public AdminServiceTest {};

TEST_F(DirectoryTest, RevokingReloadsAndRefreshesBeforeTheButtonReturns)
{
    Workspace &w = signIn(admin);
    PeopleAccessController directory;
    directory.setWorkspace(&w);
    runTask(directory.load());
    EXPECT_EQ(directory.error(), "");
    ASSERT_EQ(directory.invitations()->rowCount(), 1);
    EXPECT_EQ(directory.invitations()->value(0, "email").toString(), "riley.chen@greenline.example");
    EXPECT_EQ(directory.peopleCountText(), "7 people");
    service->clearRequests();
    // An empty 204 must count as success. The script is set by path alone, so the POST, being the
    // first request there, takes it and the reload is answered by the service. As the service
    // never sees this revocation, the invitation is still in row 0 for the second attempt.
    service->scriptReply("/api/company-access", {.status = 204, .body = "", .contentType = ""});
    directory.revoke(0);
    // Busy is set before revoke returns, which closes the button in the same moment and leaves no
    // gap for a second press.
    EXPECT_TRUE(directory.busy());
    EXPECT_FALSE(directory.canRevoke());
    ASSERT_TRUE(waitUntil([&] { return !directory.busy(); }));
    EXPECT_EQ(directory.error(), "");
    EXPECT_EQ(bodyOf(lastTo("/api/company-access"))["record"].toObject(),
              fixture::object(R"({"id": "inv-2", "kind": "member"})"));
    // Both counts are taken as soon as busy is off. One directory reload and one workspace refresh
    // are in the log by then, so the button does not come back over old rows.
    EXPECT_EQ(countTo("/api/company-access", "GET"), 1);
    EXPECT_EQ(countTo("/api/sync", "GET"), 1);

    // Not scripted this time, so the service carries out the revocation and the row is gone after
    // the reload.
    directory.revoke(0);
    ASSERT_TRUE(waitUntil([&] { return !directory.busy(); }));
    EXPECT_EQ(directory.invitations()->rowCount(), 0);
    EXPECT_EQ(directory.pendingTitle(), "Pending invitations · 0");
}

// --- Company workspaces -------------------------------------------------------------

class CompanyTest : public AdminServiceTest {};

TEST_F(CompanyTest, JoinsByPastedLinkThenCreatesCompaniesWithRenewedTickets)
{
    Workspace &w = signIn(owner);
    CompanyController company;
    company.setWorkspace(&w);
    company.appear();
    // Waits for the row itself, as appear only starts the loading of the companies.
    ASSERT_TRUE(waitUntil([&] { return company.companies()->rowCount() == 1; }));
    EXPECT_EQ(company.rename(), "Greenline Grounds (demo)");
    EXPECT_TRUE(company.companies()->value(0, "current").toBool());
    EXPECT_EQ(company.companies()->value(0, "roleText").toString(), "Owner");
    EXPECT_FALSE(company.manages()) << "an owner sees no management sections";

    // The pasted link carries a token in its query and another after the hash sign. Only the one
    // after the hash is the invitation, and the body checked below must hold that one.
    company.setJoinLink("https://w.example/?token=wrong#invite=invite-member-harbourside-3c1e9b7a5d2f4e6a8c0b1d3f5e7a9c2b");
    company.acceptInvitation();
    ASSERT_TRUE(waitUntil([&] { return !company.busy(); }, 10000));
    EXPECT_EQ(company.error(), "");
    EXPECT_EQ(company.success(), "Invitation accepted.");
    EXPECT_EQ(bodyOf(lastTo("/api/invitations"))["record"].toObject().value("token").toString(),
              "invite-member-harbourside-3c1e9b7a5d2f4e6a8c0b1d3f5e7a9c2b");
    // Accepting also moves the session to the joined company. The role goes with the membership:
    // the same account is owner of the first company and viewer in this one.
    EXPECT_EQ(w.user()->company_id, "c-harbourside");
    EXPECT_EQ(w.user()->role, "viewer");
    EXPECT_EQ(company.joinLink(), "");
    EXPECT_EQ(company.companies()->rowCount(), 2);

    // A create that fails is retried under the same key; a success renews it.
    company.setNewName(" a ");
    EXPECT_FALSE(company.canCreate());
    company.setNewName(" Coastal Turf ");
    ASSERT_TRUE(company.canCreate());
    service->scriptReply("/api/companies", {.status = 503, .body = R"({"error": "Try again shortly."})",
                                            .contentType = "application/json"});
    company.createCompany();
    ASSERT_TRUE(waitUntil([&] { return !company.busy(); }));
    EXPECT_EQ(company.error(), "Try again shortly.");
    // Remembered from the failed attempt, to compare with the retry and then with the next new
    // company.
    const QByteArray failedKey = lastTo("/api/companies").header("Idempotency-Key");
    company.createCompany();
    ASSERT_TRUE(waitUntil([&] { return !company.busy(); }, 10000));
    EXPECT_EQ(company.error(), "");
    const Record created = bodyOf(lastTo("/api/companies"));
    // Sent with its spaces, although canCreate judged it without them. The session shows the
    // company's name without them once it has been created.
    EXPECT_EQ(created.value("name").toString(), " Coastal Turf ");
    EXPECT_EQ(lastTo("/api/companies").header("Idempotency-Key"), failedKey);
    // The key goes out twice, as a header and in the body, and the two must agree.
    EXPECT_EQ(created.value("client_request_id").toString().toUtf8(), failedKey);
    EXPECT_EQ(company.newName(), "");
    EXPECT_EQ(w.user()->company_name, "Coastal Turf");
    EXPECT_EQ(company.companies()->rowCount(), 3);

    // The same name on purpose. After a success the key is renewed, so this is a new request and
    // not a repeat: the list grows from 3 to 4. Under the old key it would have been answered with
    // the first company.
    company.setNewName(" Coastal Turf ");
    company.createCompany();
    ASSERT_TRUE(waitUntil([&] { return !company.busy(); }, 10000));
    EXPECT_NE(lastTo("/api/companies").header("Idempotency-Key"), failedKey);
    EXPECT_EQ(company.companies()->rowCount(), 4);
}

class CompanyReloadTest : public AdminServiceTest {};

TEST_F(CompanyReloadTest, AnAcceptedInvitationStaysAcceptedWhenTheReloadFails)
{
    Workspace &w = signIn(owner);
    CompanyController company;
    company.setWorkspace(&w);
    // The bare token is accepted as well as a whole link, with the spaces and line break from
    // pasting stripped.
    company.setJoinLink("  invite-member-harbourside-3c1e9b7a5d2f4e6a8c0b1d3f5e7a9c2b \n");
    // Acceptance posts to another path, so this failure hits the reload of the company list that
    // follows it.
    service->scriptReply("/api/companies", {.status = 500, .body = "", .contentType = ""});
    company.acceptInvitation();
    ASSERT_TRUE(waitUntil([&] { return !company.busy(); }, 10000));
    // Success and error stand side by side here. The invitation is used up and the session has
    // moved, so the failed reload must not make it look as if joining had failed; the error names
    // the reload only.
    EXPECT_EQ(company.success(), "Invitation accepted.");
    EXPECT_EQ(company.error(), "Your companies could not be reloaded: Request failed (500). Please retry.");
    EXPECT_EQ(company.joinLink(), "");
    EXPECT_EQ(w.user()->company_id, "c-harbourside");

    // A refused invitation shows only the refusal; the next action clears the success.
    company.setJoinLink("invite-that-does-not-exist");
    company.acceptInvitation();
    ASSERT_TRUE(waitUntil([&] { return !company.busy(); }, 10000));
    EXPECT_EQ(company.success(), "");
    EXPECT_NE(company.error(), "");
    EXPECT_FALSE(company.error().startsWith("Your companies")) << company.error().toStdString();
    // A refused link stays in the field to be corrected, while an accepted one is cleared.
    EXPECT_EQ(company.joinLink(), "invite-that-does-not-exist");
}

TEST_F(CompanyReloadTest, RenameAndSwitchPerRole)
{
    Workspace &w = signIn(admin);
    CompanyController company;
    company.setWorkspace(&w);
    EXPECT_TRUE(company.manages());
    EXPECT_EQ(company.setupURL().toString(), service->origin() + "/account/setup");
    company.setRename("Greenline Grounds");
    company.renameCompany();
    ASSERT_TRUE(waitUntil([&] { return !company.busy(); }));
    EXPECT_EQ(company.error(), "");
    EXPECT_EQ(bodyOf(lastTo("/api/companies")), fixture::object(R"({"action": "rename", "name": "Greenline Grounds",
        "expected_updated_at": "2025-02-20T01:15:00.000Z"})"));
    EXPECT_EQ(w.user()->company_name, "Greenline Grounds");
    // Renamed: the same name sends nothing more; another name goes.
    EXPECT_FALSE(company.canRename());
    company.renameCompany();
    // The press above was made although canRename is false, so renameCompany must do its own
    // check. The log still holds the one request.
    EXPECT_EQ(countTo("/api/companies"), 1);
    company.setRename("Greenline Grounds Co");
    EXPECT_TRUE(company.canRename());
    company.renameCompany();
    ASSERT_TRUE(waitUntil([&] { return !company.busy(); }));
    EXPECT_EQ(company.error(), "");
    EXPECT_EQ(countTo("/api/companies"), 2);

    Workspace &s = signIn(supervisor);
    CompanyController refused;
    refused.setWorkspace(&s);
    EXPECT_FALSE(refused.manages());
    // The name is empty too, yet the message is the one about the role.
    refused.setRename("");
    refused.renameCompany();
    ASSERT_TRUE(waitUntil([&] { return !refused.busy(); }));
    EXPECT_EQ(refused.error(), "Only administrators and managers can rename the company.");

    // A switch to the current company still resets the workspace.
    Workspace &m = signIn(manager);
    CompanyController switching;
    switching.setWorkspace(&m);
    // Companies are picked by row, so the list has to be there before selectCompany can name row
    // 1.
    runTask(switching.loadCompanies());
    ASSERT_EQ(switching.companies()->rowCount(), 2);
    switching.selectCompany(1);
    ASSERT_TRUE(waitUntil([&] { return !switching.busy(); }, 10000));
    EXPECT_EQ(switching.error(), "");
    EXPECT_EQ(m.user()->company_id, "c-harbourside");
    // The role is taken from the company switched to: the account that signed in as manager is a
    // supervisor here.
    EXPECT_EQ(m.user()->role, "supervisor");
}

// --- Account and settings -------------------------------------------------------------

class SettingsTest : public AdminServiceTest {};

TEST_F(SettingsTest, RulesAndCategoriesAreSavedWithKeysOfTheirOwn)
{
    Workspace &w = signIn(manager);
    SettingsController settings;
    settings.setWorkspace(&w);
    EXPECT_TRUE(settings.showsCompanySettings());
    EXPECT_EQ(settings.roleText(), "Manager");
    settings.loadSettings();
    EXPECT_EQ(settings.ruleTexts().value("overtime_multiplier").toString(), "1.5");
    EXPECT_EQ(settings.categories(), "Mowing\nPruning\nIrrigation repairs\nMulching\nPlanting\nWeed control");

    // Rules are edited as text and stored as numbers: the text 7.5 comes back from the workspace
    // as the number 7.5.
    settings.setRuleText("overtime_after", "7.5");
    settings.saveRules();
    ASSERT_TRUE(waitUntil([&] { return !settings.busy(); }));
    EXPECT_EQ(settings.error(), "");
    EXPECT_EQ(settings.success(), "Rules saved. Existing time-entry snapshots are retained.");
    // Read from the workspace as soon as busy is off, so the save includes the refresh that brings
    // the stored value back.
    EXPECT_EQ(w.data().value("settings").toObject().value("overtime_after").toDouble(), 7.5);
    const QByteArray rulesKey = lastTo("/api/data").header("Idempotency-Key");

    settings.setCategories("Mowing\nEdging");
    settings.saveCategories();
    ASSERT_TRUE(waitUntil([&] { return !settings.busy(); }));
    EXPECT_EQ(settings.success(), "Work categories saved.");
    const QByteArray categoriesKey = lastTo("/api/data").header("Idempotency-Key");
    // The two forms on this page keep separate keys. With a shared one, the service could take the
    // second save for a repeat of the first.
    EXPECT_NE(categoriesKey, rulesKey);
    EXPECT_EQ(w.data().value("activity_categories").toArray(), QJsonArray({"Mowing", "Edging"}));
    // The same names again, however typed, are the categories saved.
    settings.setCategories("Mowing \n\nEdging");
    // The text is compared as the list it stands for: the space after the first name is trimmed
    // and the empty line dropped, which leaves the same two names as before.
    EXPECT_FALSE(settings.canSaveCategories());

    settings.setRuleText("overtime_after", "seven");
    settings.saveRules();
    ASSERT_TRUE(waitUntil([&] { return !settings.busy(); }));
    EXPECT_EQ(settings.error(), "Enter valid numbers for all rules.");
    // The message from the last successful save has to go, or the page would show a success beside
    // the error.
    EXPECT_EQ(settings.success(), "");

    // The same controller is handed one workspace after another, so the answer must follow the
    // workspace just set. The owner gets no company settings either.
    for (const QString &email : {owner, supervisor, viewer}) {
        Workspace &other = signIn(email);
        settings.setWorkspace(&other);
        EXPECT_FALSE(settings.showsCompanySettings()) << email.toStdString();
    }
}

TEST_F(SettingsTest, PasswordChangeSignsOutOnlyWhenConfirmed)
{
    Workspace &w = signIn(viewer);
    SettingsController settings;
    settings.setWorkspace(&w);
    settings.setCurrent("wrong password");
    // Eleven characters are too few for a new password. The one set after it has seventeen and
    // passes.
    settings.setPassword("12345678901");
    EXPECT_FALSE(settings.canChangePassword());
    settings.setPassword("new-password-2025");
    ASSERT_TRUE(settings.canChangePassword());
    settings.changePassword();
    ASSERT_TRUE(waitUntil([&] { return !settings.busy(); }));
    EXPECT_EQ(settings.error(), "The current password is incorrect.");
    EXPECT_TRUE(w.user().has_value());
    // After a refusal the typed password stays and so does the session, so only the current
    // password needs correcting.
    EXPECT_EQ(settings.password(), "new-password-2025");
    EXPECT_EQ(bodyOf(lastTo("/api/password")), fixture::object(R"({"current": "wrong password", "password": "new-password-2025"})"));

    settings.setCurrent("greenline-viewer-24");
    settings.changePassword();
    ASSERT_TRUE(waitUntil([&] { return !settings.busy(); }));
    EXPECT_EQ(settings.error(), "");
    EXPECT_EQ(settings.current(), "");
    EXPECT_EQ(settings.password(), "");
    EXPECT_FALSE(w.user().has_value());
}

TEST_F(SettingsTest, APasswordChangeSignsOutOnlyTheAccountThatChangedIt)
{
    Workspace &w = signIn(viewer);
    SettingsController settings;
    settings.setWorkspace(&w);
    settings.setCurrent("greenline-viewer-24");
    settings.setPassword("new-password-2025");
    // The gate holds the reply back, which lets the test change the account at a fixed point
    // instead of relying on timing.
    const auto gate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply("/api/password", {.gate = gate});
    settings.changePassword();
    // Only when the request is waiting at the gate has it been sent by the first account. Changing
    // the user earlier would test another situation.
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    WorkspaceTestAccess::setUser(w, fixture::user("admin", "u-admin", "c-greenline"));
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !settings.busy(); }));
    ASSERT_TRUE(w.user().has_value()) << "the account signed in meanwhile stays signed in";
    // The change succeeded for the account that asked, and that account is no longer the one
    // signed in. Signing out here would throw out somebody else.
    EXPECT_EQ(w.user()->id, "u-admin");
}

// --- One action at a time ---------------------------------------------------------------

// Each change of an administration page, pressed twice in a row and again
// after its success, sends once; it holds only itself, so the page's next
// change goes through; and it goes again with other values.
TEST_F(AdminServiceTest, EachPageChangeIsSentOnceAndHoldsOnlyItself)
{
    // Fills in what the changes of a page have in common; the caller adds press, fill, enabled and
    // edit. The screen is captured by reference, so the controller must outlive the action, which
    // is why each block below keeps both in one scope.
    const auto change = [this](std::string name, const QByteArray &path, std::function<bool(const Record &)> sends,
                               ScreenController &screen) {
        return OneShotAction{
            .name = std::move(name),
            .busy = [&screen] { return screen.busy(); },
            .error = [&screen] { return screen.error(); },
            .sent = [this, path, sends] {
                // The path alone does not tell two changes apart, as several share one, so the
                // body decides which requests belong to this action.
                QList<standin::LoggedRequest> found;
                for (const standin::LoggedRequest &request : service->requests())
                    if (request.path() == path && request.method == "POST" && sends(bodyOf(request)))
                        found.append(request);
                return found;
            },
        };
    };
    // For /api/data, where the kind of record separates the changes. The lambda keeps only the
    // pointer, which holds because the callers pass string literals.
    const auto entity = [](const char *name) {
        return [name](const Record &body) { return body.value("entity").toString() == QLatin1String(name); };
    };
    // For the paths where the action field separates the changes, such as update, link_employee
    // and renew on /api/worker-admin.
    const auto verb = [](const char *name) {
        return [name](const Record &body) { return body.value("action").toString() == QLatin1String(name); };
    };

    {
        SCOPED_TRACE("settings");
        Workspace &w = signIn(manager);
        SettingsController settings;
        settings.setWorkspace(&w);
        // Loaded before any action is built, so the rules and categories start from the company's
        // saved values and filling them in is a real change.
        settings.loadSettings();
        OneShotAction rules = change("save rules", "/api/data", entity("settings"), settings);
        rules.press = [&] { settings.saveRules(); };
        rules.fill = [&] { settings.setRuleText("overtime_after", "7.5"); };
        rules.enabled = [&] { return settings.canSaveRules(); };
        rules.edit = [&] { settings.setRuleText("overtime_after", "8"); };
        OneShotAction categories = change("save categories", "/api/data", entity("activity_categories"), settings);
        categories.press = [&] { settings.saveCategories(); };
        categories.fill = [&] { settings.setCategories("Mowing\nEdging"); };
        categories.enabled = [&] { return settings.canSaveCategories(); };
        categories.edit = [&] { settings.setCategories("Mowing\nEdging\nPlanting"); };
        expectEachActionOnItsOwn({rules, categories});
    }
    {
        SCOPED_TRACE("worker access");
        Workspace &w = signIn(admin);
        PeopleAccessController directory;
        WorkerAccessController editor;
        openWorker(w, directory, editor, "w-noah");
        OneShotAction access = change("save access", "/api/worker-admin", verb("update"), editor);
        access.press = [&] { editor.saveAccess(); };
        access.fill = [&] { editor.sites()->setSelected("p-swan-foreshore", true); };
        access.enabled = [&] { return editor.saveAccessEnabled(); };
        // Goes back to the state before fill. It still counts as an edit, because the form is
        // compared with what was last sent, and that included the site.
        access.edit = [&] { editor.sites()->setSelected("p-swan-foreshore", false); };
        OneShotAction crew = change("save crew link", "/api/worker-admin", verb("link_employee"), editor);
        crew.press = [&] { editor.saveCrewLink(); };
        crew.fill = [&] { editor.setEmployee("e-1"); };
        crew.enabled = [&] { return editor.crewLinkEnabled(); };
        crew.edit = [&] { editor.setEmployee(""); };
        // Has neither fill nor edit: its body holds just the worker's id, so there is nothing on
        // the form to change.
        OneShotAction renew = change("renew invitation", "/api/worker-admin", verb("renew"), editor);
        renew.press = [&] { editor.renewInvitation(); };
        renew.enabled = [&] { return editor.renewEnabled(); };
        expectEachActionOnItsOwn({access, crew, renew});
    }
    {
        SCOPED_TRACE("company");
        Workspace &w = signIn(owner);
        CompanyController company;
        company.setWorkspace(&w);
        OneShotAction accept = change("accept invitation", "/api/invitations", verb("accept"), company);
        accept.press = [&] { company.acceptInvitation(); };
        accept.fill = [&] { company.setJoinLink("invite-member-harbourside-3c1e9b7a5d2f4e6a8c0b1d3f5e7a9c2b"); };
        accept.enabled = [&] { return company.canAccept(); };
        OneShotAction create = change("create company", "/api/companies", verb("create"), company);
        create.press = [&] { company.createCompany(); };
        create.fill = [&] { company.setNewName("Coastal Turf"); };
        create.enabled = [&] { return company.canCreate(); };
        // The same name again after the form emptied is another company.
        create.edit = create.fill;
        expectEachActionOnItsOwn({accept, create});
    }
}

// --- Account deletion -------------------------------------------------------------------

class DeletionTest : public AdminServiceTest {
protected:
    // An account has two entries, told apart by prefix and both ending in the user id. The value
    // stored is of no interest here, only whether the entries exist.
    void storeKeys(const QString &userID)
    {
        keychain->save("k", "offline-key:" + userID);
        keychain->save("k", "draft-key:" + userID);
    }
    bool hasKeys(const QString &userID) const
    {
        return keychain->items().contains("offline-key:" + userID) && keychain->items().contains("draft-key:" + userID);
    }
    // Not the opposite of hasKeys: with one of the two entries left, both return false. A deletion
    // that removes only half of the keys therefore fails the check.
    bool hasNoKeys(const QString &userID) const
    {
        return !keychain->items().contains("offline-key:" + userID) && !keychain->items().contains("draft-key:" + userID);
    }
};

TEST_F(DeletionTest, ARefusalKeepsKeysAndSession)
{
    Workspace &w = signIn(supervisor);
    storeKeys("u-supervisor");
    AccountDeletionController deletion;
    deletion.setWorkspace(&w);
    // Letters typed at the end become capitals; pasted text stays as pasted.
    for (const char *typed : {"d", "De", "DEl", "DELe", "DELEt", "DELETe"})
        deletion.editConfirm(typed);
    // Each step in the loop is the text so far in capitals plus one small letter, as it looks
    // while typing: De becomes DE, then DEl becomes DEL, up to the whole word.
    EXPECT_EQ(deletion.confirm(), "DELETE");
    // Replaces the whole word at once and so is no letter added at the end. It stays in small
    // letters.
    deletion.editConfirm("delete");
    EXPECT_EQ(deletion.confirm(), "delete");
    deletion.setPassword("x");
    EXPECT_FALSE(deletion.canDelete());
    // The comparison is exact. A single space at the end is enough to keep the deletion closed.
    deletion.setConfirm("DELETE ");
    EXPECT_FALSE(deletion.canDelete());
    deletion.setConfirm("DELETE");
    EXPECT_TRUE(deletion.canDelete());
    runTask(deletion.deleteAccount());
    EXPECT_EQ(deletion.error(), "The password is incorrect.");
    // The account still exists after the refusal, so its keys must remain. Removing them before
    // the service has agreed would lose them for nothing.
    EXPECT_TRUE(hasKeys("u-supervisor"));
    EXPECT_TRUE(w.user().has_value());
    EXPECT_EQ(deletion.password(), "x");
}

TEST_F(DeletionTest, RemovesTheKeysOfTheAskingAccountThenSignsOut)
{
    Workspace &w = signIn(viewer);
    storeKeys("u-viewer");
    // Keys of another account in the same store, to show that the removal goes by user id and does
    // not empty the store.
    storeKeys("u-other");
    AccountDeletionController deletion;
    deletion.setWorkspace(&w);
    QSignalSpy finished(&deletion, &AccountDeletionController::finished);
    deletion.setConfirm("DELETE");
    deletion.setPassword("greenline-viewer-24");
    runTask(deletion.deleteAccount());
    EXPECT_EQ(deletion.error(), "");
    EXPECT_EQ(bodyOf(lastTo("/api/account/delete")), fixture::object(R"({"confirmation": "DELETE", "password": "greenline-viewer-24"})"));
    EXPECT_EQ(lastTo("/api/account/delete").header("X-Company-ID"), "c-greenline");
    EXPECT_TRUE(hasNoKeys("u-viewer"));
    EXPECT_TRUE(hasKeys("u-other"));
    EXPECT_FALSE(w.user().has_value());
    // Sent exactly once, after a deletion that went through.
    EXPECT_EQ(finished.size(), 1);
    EXPECT_FALSE(deletion.busy());
}

TEST_F(DeletionTest, ASignInSwitchInFlightKeepsTheNewAccountsKeysAndSession)
{
    Workspace &w = signIn(manager);
    storeKeys("u-manager");
    storeKeys("u-admin");
    AccountDeletionController deletion;
    deletion.setWorkspace(&w);
    deletion.setConfirm("DELETE");
    deletion.setPassword("greenline-manager-24");
    const auto gate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply("/api/account/delete", {.gate = gate});
    // Started without waiting for the end, since the test has to act while the request is on its
    // way; runTask in the tests above returns only afterwards.
    deletion.startDeletion();
    ASSERT_TRUE(deletion.busy());
    EXPECT_FALSE(deletion.canDelete());
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    WorkspaceTestAccess::setUser(w, fixture::user("admin", "u-admin", "c-greenline"));
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !deletion.busy(); }));
    EXPECT_EQ(deletion.error(), "");
    // The keys to remove belong to the account that asked, although another one is signed in when
    // the reply arrives. Looking up the current user at that point would delete u-admin's keys and
    // leave these behind.
    EXPECT_TRUE(hasNoKeys("u-manager"));
    EXPECT_TRUE(hasKeys("u-admin"));
    ASSERT_TRUE(w.user().has_value());
    EXPECT_EQ(w.user()->id, "u-admin");
}

// --- The stand-in's own refusals ---------------------------------------------------------

class StandinAdminTest : public AdminServiceTest {};

// Each refusal names what was refused.
TEST_F(StandinAdminTest, RefusesEveryRoleThatMayNotAdminister)
{
    const QString access = QStringLiteral("Only administrators and managers can manage company access.");
    const QString workers = QStringLiteral("Only administrators and managers can manage worker access.");
    struct Call {
        const char *path;
        const char *method;
        // Null for the GET calls, which are then sent without any body.
        const char *body;
        QString refusal;
    };
    // Sent straight to the service, because the controllers hold many of these back for such roles
    // and its own checks would not be reached.
    const Call calls[] = {
        {"/api/company-access", "GET", nullptr, access},
        {"/api/company-access", "POST", R"({"action": "revoke", "record": {"id": "inv-2", "kind": "member"}})", access},
        {"/api/worker-admin", "GET", nullptr, workers},
        {"/api/worker-admin", "POST", R"({"action": "renew", "record": {"id": "w-noah"}})", workers},
        {"/api/data", "POST", R"({"action": "save", "entity": "users", "record": {"id": "u-viewer", "role": "viewer"}})", access},
        {"/api/data", "POST", R"({"action": "save", "entity": "settings", "record": {"overtime_after": 1}})",
         "Only administrators and managers can change the costing rules."},
        {"/api/data", "POST", R"({"action": "save", "entity": "activity_categories", "record": {"names": []}})",
         "Only administrators and managers can change the work categories."},
        {"/api/companies", "POST", R"({"action": "rename", "name": "Taken over", "expected_updated_at": null})",
         "Only administrators and managers can rename the company."},
    };
    for (const QString &email : {supervisor, viewer}) {
        Workspace &w = signIn(email);
        for (const Call &call : calls) {
            std::optional<JSONValue> body;
            if (call.body)
                body = json::parse(call.body);
            try {
                runTask(sendAdminRequest(w.client(), call.path, call.method, body, QStringLiteral("c-greenline"),
                                         newUUIDText()));
                // Reached only when the request went through, which is the failure here. It
                // records the case and goes on, so one run lists every call that was wrongly
                // accepted.
                ADD_FAILURE() << email.toStdString() << " " << call.method << " " << call.path;
            } catch (const TarvelError &error) {
                EXPECT_EQ(error.status(), 403) << email.toStdString() << " " << call.method << " " << call.path;
                // A 403 alone could come from a different check. The text shows that the refusal
                // belongs to the thing that was asked for.
                EXPECT_EQ(error.errorDescription(), call.refusal) << email.toStdString() << " " << call.path;
            }
        }
    }
    // Administrators pass; a repeated key is answered with the first reply.
    Workspace &w = signIn(admin);
    // One key for both saves below, unlike the calls above, which take a new one each time.
    const QString key = newUUIDText();
    const auto saveCategories = [&](const char *body) {
        runTask(sendAdminRequest(w.client(), "/api/data", "POST", json::parse(body), QStringLiteral("c-greenline"), key));
    };
    saveCategories(R"({"action": "save", "entity": "activity_categories", "record": {"names": ["A"]}})");
    const QString revision = service->revision("c-greenline");
    // A different body under the same key. The service goes by the key and does not carry it out:
    // the revision stays the same and the stored list is still the first one.
    saveCategories(R"({"action": "save", "entity": "activity_categories", "record": {"names": ["B"]}})");
    EXPECT_EQ(service->revision("c-greenline"), revision);
    EXPECT_EQ(service->records("c-greenline", "activity_categories"), QJsonArray({"A"}));
    const JSONValue list = runTask(sendAdminRequest(w.client(), "/api/worker-admin", "GET", std::nullopt,
                                                    QStringLiteral("c-greenline")));
    EXPECT_EQ(json::lookup(list, "workers").toArray().size(), 2);
}

// Company administration: the people and access directory and its invitations
// ("/api/company-access"), field workers' access ("/api/worker-admin"), the
// member's own password ("/api/password") and account deletion
// ("/api/account/delete"), the renaming and creation of companies (through
// "/api/companies") and the saves of "users", "settings" and
// "activity_categories" (through "/api/data").
//
// Everything but the password and the deletion is for the company's owner,
// administrators and managers; other roles are refused with 403. Roles are
// given only downwards (mayGive). Member
// records, site access, settings and work categories live in each company's
// data, seeded from "admin-data.json" beside the sample data; field workers'
// access is kept apart from the worker sign-in desk, so a worker disabled here
// can still sign in to the stand-in.

#include "area.h"
#include "store.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUuid>

namespace standin {

namespace {

// Answers administration requests against a shared Store: handlers resolve the session, check the
// role or password, validate the record and write the result back. A failed check throws through
// refuse, so helpers can stop a request from any depth. The Store holds two area states, one with
// the "seeded" flag and the replies to company creations, one with worker records by id; members,
// site access, settings and categories are modules of a company's data. seedAdministration has to
// run before membership records are kept, because recordMembership does nothing until the flag is
// set. Edits of members and workers carry the "updated_at" the client last saw, and a stale one is
// refused.
const QString areaName = QStringLiteral("administration");
// The area state under this name maps a worker's id straight to the record, for all companies
// together. It must hold nothing but workers, since workersOf walks all of its values.
const QString workersState = QStringLiteral("worker-admin");
const QString accessText = QStringLiteral("Only administrators and managers can manage company access.");
const QString workerAccessText = QStringLiteral("Only administrators and managers can manage worker access.");
// Roles that an invitation or mayGive accepts. "owner" is left out, so no request can hand out
// ownership through mayGive; it arises only from seeded accesses and from creating a company.
const QStringList assignableRoles{QStringLiteral("technician"), QStringLiteral("supervisor"), QStringLiteral("admin"),
                                  QStringLiteral("manager"), QStringLiteral("viewer")};
// Roles a saved member may have. "technician" is missing here although mayGive would accept it,
// because field workers are kept as worker records and not in "users".
const QStringList memberRoles{QStringLiteral("admin"), QStringLiteral("manager"), QStringLiteral("supervisor"),
                              QStringLiteral("viewer")};
// Keys in "settings" that must be JSON numbers when they are present; administrationDataChange
// does not check other keys.
const QStringList ruleKeys{QStringLiteral("overtime_after"), QStringLiteral("overtime_multiplier"),
                           QStringLiteral("minimum_productivity_hours"), QStringLiteral("minimum_productivity_records")};

// Throws instead of returning, so callers need no return after it. The noreturn mark is what lets
// functions such as revoke and accessChange end in a refusal without a value.
[[noreturn]] void refuse(int status, const QString &message)
{
    throw Refusal{Reply::error(status, message)};
}

// Brings ids and versions to one form for comparison, so the JSON number 12 and the string "12"
// are equal. With 17 significant digits different doubles stay different. Booleans, null, arrays
// and objects become an empty string.
QString text(const QJsonValue &value)
{
    return value.isDouble() ? QString::number(value.toDouble(), 'g', 17) : value.toString();
}

// A missing key, a null and an empty string all read as "", so callers test only for emptiness.
QString field(const QJsonObject &object, const char *key)
{
    return text(object.value(QLatin1String(key)));
}

// UTC with milliseconds. These texts serve as record versions and are compared for equality only,
// so the format has to stay the same between writing and checking.
QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// The prefix followed by the first 12 of the 32 hex digits of a random UUID, so newID("w-") gives
// 14 characters.
QString newID(const char *prefix)
{
    return QLatin1String(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// Two random UUIDs of 32 hex digits each, giving 64 characters without separators.
QString newToken()
{
    return QUuid::createUuid().toString(QUuid::Id128) + QUuid::createUuid().toString(QUuid::Id128);
}

// Milliseconds since the epoch, 604,800,000 ahead of now. It is a double because that is how a
// JSON number is held; values of this size are still exact.
double inAWeek()
{
    return double(QDateTime::currentMSecsSinceEpoch()) + 7 * 24 * 3600 * 1000.0;
}

// Who may give which role to whom: the owner above administrators above
// managers above everyone else; a role gives only roles up to its own and changes
// only members whose role is below it (an empty current role is a new person;
// a role outside the list counts as an administrator's). Nobody changes the
// owner or their own role this way.
int authority(const QString &role)
{
    if (role == QLatin1String("owner"))
        return 3;
    if (role == QLatin1String("admin"))
        return 2;
    if (role == QLatin1String("manager"))
        return 1;
    return 0;
}

// Two separate limits apply: the granted role may equal the actor's level, but the current role
// must be below it. An administrator (2) can therefore invite another administrator, since 2 > 2
// is false, yet cannot change one afterwards, since 2 < 2 is false. A manager (1) can turn a
// viewer (0) into a manager, but not into an administrator.
bool mayGive(const QString &actor, const QString &current, const QString &granted)
{
    const int own = authority(actor);
    if (own == 0 || !assignableRoles.contains(granted) || authority(granted) > own)
        return false;
    if (current.isEmpty())
        return true;
    // An unknown current role is rated 2, so only the owner (3) can change such a member. Using
    // authority directly would rate it 0 and open it to managers.
    const bool known = current == QLatin1String("owner") || assignableRoles.contains(current);
    return (known ? authority(current) : authority(QStringLiteral("admin"))) < own;
}

const QString giveText = QStringLiteral("Your role cannot give this role.");

// Refuses every role but the owner, administrators and managers with the
// sentence that names what they may not do.
void requireManager(const Session &session, const QString &refusal = accessText)
{
    if (session.role != QLatin1String("owner") && session.role != QLatin1String("admin")
        && session.role != QLatin1String("manager"))
        refuse(403, refusal);
}

// True once seedAdministration has read its file. Without that file no "users" records are kept,
// and companies are created without their "company" record.
bool seeded(Store &store)
{
    return store.areaState(areaName).value(QLatin1String("seeded")).toBool();
}

// A module that is absent or not an array comes back as an empty array, so callers can loop over
// it without a check.
QJsonArray module(Store &store, const QString &companyID, const QString &name)
{
    return store.companyData(companyID).value(name).toArray();
}

bool hasRecord(Store &store, const QString &companyID, const QString &name, const QString &id)
{
    for (const QJsonValue &value : module(store, companyID, name))
        if (field(value.toObject(), "id") == id)
            return true;
    return false;
}

// Turns the requested site ids into text and refuses the whole request at the first one that is
// not among the company's "projects". Order and duplicates are kept. A missing or non-array value
// gives an empty list, so a caller that needs at least one site must check for it, as invite does
// for field workers.
QStringList sites(Store &store, const QString &companyID, const QJsonValue &ids)
{
    QStringList list;
    for (const QJsonValue &id : ids.toArray()) {
        if (!hasRecord(store, companyID, QStringLiteral("projects"), text(id)))
            refuse(422, QStringLiteral("This site is not part of your company."));
        list.append(text(id));
    }
    return list;
}

// An empty id passes and means no crew record is linked; "link_employee" can thereby also remove a
// link.
void requireEmployee(Store &store, const QString &companyID, const QString &employeeID)
{
    if (!employeeID.isEmpty() && !hasRecord(store, companyID, QStringLiteral("employees"), employeeID))
        refuse(422, QStringLiteral("Choose a crew record of this company."));
}

// Builds a "users" record in its initial state: active, with "owner" derived from the role. The
// fixed "updated_at" is the version that the first save of this member has to send back.
QJsonObject memberRecord(const Member &member, const QString &role)
{
    return {{QStringLiteral("id"), member.id},
            {QStringLiteral("name"), member.name},
            {QStringLiteral("email"), member.email},
            {QStringLiteral("role"), role},
            {QStringLiteral("active"), 1},
            {QStringLiteral("owner"), role == QLatin1String("owner") ? 1 : 0},
            {QStringLiteral("updated_at"), QStringLiteral("2025-02-01T00:00:00.000Z")}};
}

// --- Field workers' access ----------------------------------------------------

QJsonObject worker(Store &store, const QString &companyID, const QString &id)
{
    // Worker ids share one map across companies, so the company has to be compared here. A worker
    // of another company gets the same 404 as an unknown id.
    const QJsonObject found = store.areaState(workersState).value(id).toObject();
    if (found.isEmpty() || field(found, "company_id") != companyID)
        refuse(404, QStringLiteral("Worker access is no longer available."));
    return found;
}

// Takes the record by value and stamps it, so the caller's copy keeps its old "updated_at". Each
// write through here gives the worker a new version, which makes edits based on the earlier one
// fail in requireVersion.
void keepWorker(Store &store, QJsonObject record)
{
    record.insert(QStringLiteral("updated_at"), nowText());
    store.areaState(workersState).insert(field(record, "id"), record);
}

QJsonArray workersOf(Store &store, const QString &companyID)
{
    QJsonArray list;
    const QJsonObject &all = store.areaState(workersState);
    for (auto it = all.begin(); it != all.end(); ++it)
        if (field(it.value().toObject(), "company_id") == companyID)
            list.append(it.value());
    return list;
}

// Compares versions as text for equality, not for which is later. A request without
// "expected_updated_at" reads as "" and is refused with 409 whenever the stored record has a
// version.
void requireVersion(const QJsonObject &stored, const QJsonObject &record, const QString &message)
{
    if (field(record, "expected_updated_at") != field(stored, "updated_at"))
        refuse(409, message);
}

Reply workerList(Store &store, const Call &call)
{
    const Session &session = store.requireCompany(call);
    requireManager(session, workerAccessText);
    return Reply::json({{QStringLiteral("workers"), workersOf(store, session.companyID)}});
}

// A new open invitation for a field worker; earlier open ones of the worker end.
QString inviteWorker(Store &store, const QJsonObject &worker)
{
    const QString token = newToken();
    // The loop variable is a reference so that the revocation lands in the store. Accepted
    // invitations stay as they are; the loop must run before the append, or the new invitation
    // would be revoked too.
    for (QJsonObject &invitation : store.invitations())
        if (field(invitation, "worker_id") == field(worker, "id") && invitation.value(QLatin1String("accepted_at")).isNull())
            invitation.insert(QStringLiteral("revoked_at"), nowText());
    // "accepted_at" is written as an explicit null because QJsonValue::isNull is false for a
    // missing key. Without it, the loop above and revoke would both treat the invitation as
    // accepted.
    store.invitations().append({{QStringLiteral("id"), newID("inv-")},
                                {QStringLiteral("kind"), QStringLiteral("technician")},
                                {QStringLiteral("token"), token},
                                {QStringLiteral("worker_id"), field(worker, "id")},
                                {QStringLiteral("company_id"), field(worker, "company_id")},
                                {QStringLiteral("role"), QStringLiteral("technician")},
                                {QStringLiteral("email"), field(worker, "email")},
                                {QStringLiteral("name"), field(worker, "name")},
                                {QStringLiteral("expires_at"), inAWeek()},
                                {QStringLiteral("accepted_at"), QJsonValue::Null},
                                {QStringLiteral("revoked_at"), QJsonValue::Null}});
    return token;
}

// POST {"action", "record"}: "update" (active, project_ids), "link_employee",
// "renew" (a new invitation before activation) and "reset" (a password reset
// link after activation).
Reply workerChange(Store &store, const Call &call)
{
    const Session &session = store.requireCompany(call);
    requireManager(session, workerAccessText);
    const QJsonObject body = call.jsonBody();
    const QString action = field(body, "action");
    const QJsonObject record = body.value(QLatin1String("record")).toObject();
    // A copy of the stored worker. Changes to it reach the store only through keepWorker at the
    // end, so a refusal halfway, for example for a foreign site after "active" was set, leaves the
    // stored record as it was.
    QJsonObject stored = worker(store, session.companyID, field(record, "id"));
    const QString changed = QStringLiteral("This worker was changed by someone else. Reload and try again.");
    QJsonObject reply{{QStringLiteral("ok"), true}};
    if (action == QLatin1String("update")) {
        requireVersion(stored, record, changed);
        // toBool accepts only a JSON true here; the number 1 reads as false and would disable the
        // worker. Saving a member expects the opposite form, the number 1.
        stored.insert(QStringLiteral("active"), record.value(QLatin1String("active")).toBool() ? 1 : 0);
        stored.insert(QStringLiteral("project_ids"),
                      QJsonArray::fromStringList(sites(store, session.companyID, record.value(QLatin1String("project_ids")))));
    } else if (action == QLatin1String("link_employee")) {
        requireVersion(stored, record, changed);
        requireEmployee(store, session.companyID, field(record, "employee_id"));
        stored.insert(QStringLiteral("employee_id"), field(record, "employee_id"));
    } else if (action == QLatin1String("renew")) {
        // Renewing is for workers who have not activated yet and resetting for those who have, so
        // exactly one of the two applies to a worker at a time.
        if (stored.value(QLatin1String("activated")).toInt() == 1)
            refuse(409, QStringLiteral("This worker has already activated access."));
        reply.insert(QStringLiteral("token"), inviteWorker(store, stored));
    } else if (action == QLatin1String("reset")) {
        requireVersion(stored, record, changed);
        if (stored.value(QLatin1String("activated")).toInt() != 1)
            refuse(409, QStringLiteral("This worker has not activated access yet."));
        reply.insert(QStringLiteral("token"), newToken());
    } else {
        refuse(400, QStringLiteral("This action is not available."));
    }
    // Runs for every accepted action, so "renew" and "reset" also move "updated_at" on, and a
    // client has to reload the worker before its next versioned change.
    keepWorker(store, stored);
    return Reply::json(reply);
}

// --- People and access ----------------------------------------------------------

Reply directory(Store &store, const Call &call)
{
    // Merges two sources into one list: member records from the company's "users" and worker
    // records from the area state. "kind" tells them apart, and workers get their role here
    // because their records do not store one.
    const Session &session = store.requireCompany(call);
    requireManager(session);
    QJsonArray people;
    for (const QJsonValue &value : module(store, session.companyID, QStringLiteral("users"))) {
        QJsonObject person = value.toObject();
        person.insert(QStringLiteral("kind"), QStringLiteral("member"));
        people.append(person);
    }
    for (const QJsonValue &value : workersOf(store, session.companyID)) {
        QJsonObject person = value.toObject();
        person.insert(QStringLiteral("kind"), QStringLiteral("technician"));
        person.insert(QStringLiteral("role"), QStringLiteral("technician"));
        people.append(person);
    }
    QJsonArray invitations;
    for (QJsonObject invitation : std::as_const(store.invitations())) {
        if (field(invitation, "company_id") != session.companyID)
            continue;
        // The loop works on copies, so the token is dropped from the answer only and stays in the
        // store. Clients receive a token just once, in the reply that created it. Accepted and
        // revoked invitations are listed as well.
        invitation.remove(QStringLiteral("token"));
        invitations.append(invitation);
    }
    return Reply::json({{QStringLiteral("people"), people},
                        {QStringLiteral("invitations"), invitations},
                        {QStringLiteral("people_count"), people.size()}});
}

// Checks run from the plain fields to the role and then to the sites and crew record, all before
// the first write. A field worker gets a worker record at once and an invitation pointing to it;
// any other role gets only an invitation, and "users" stays unchanged here.
Reply invite(Store &store, const Session &session, const QJsonObject &record)
{
    const QString name = field(record, "name");
    const QString email = field(record, "email").trimmed().toLower();
    const QString role = field(record, "role");
    if (name.trimmed().isEmpty())
        refuse(422, QStringLiteral("Enter the person’s name."));
    if (!email.contains(QLatin1Char('@')))
        refuse(422, QStringLiteral("Enter a valid email address."));
    if (!assignableRoles.contains(role))
        refuse(422, QStringLiteral("Choose a role for this person."));
    // The empty current role marks a new person, so only the level of the granted role counts.
    if (!mayGive(session.role, QString(), role))
        refuse(403, giveText);
    const QStringList projectIDs = sites(store, session.companyID, record.value(QLatin1String("project_ids")));
    requireEmployee(store, session.companyID, field(record, "employee_id"));

    if (role == QLatin1String("technician")) {
        if (projectIDs.isEmpty())
            refuse(422, QStringLiteral("Choose at least one site for a field worker."));
        const QJsonObject added{{QStringLiteral("id"), newID("w-")},
                                {QStringLiteral("company_id"), session.companyID},
                                {QStringLiteral("name"), name.trimmed()},
                                {QStringLiteral("email"), email},
                                {QStringLiteral("organisation"), QString()},
                                {QStringLiteral("project_ids"), QJsonArray::fromStringList(projectIDs)},
                                {QStringLiteral("employee_id"), field(record, "employee_id")},
                                {QStringLiteral("active"), 1},
                                {QStringLiteral("activated"), 0}};
        // The worker is stored before the invitation is made, so the "worker_id" in the invitation
        // refers to an existing record.
        keepWorker(store, added);
        return Reply::json({{QStringLiteral("token"), inviteWorker(store, added)},
                            {QStringLiteral("kind"), QStringLiteral("technician")}});
    }
    // The entered address is already in lower case but stored ones may not be, hence the
    // comparison without regard to case. The check covers members of this company only, so the
    // same person can be invited to several companies.
    for (const QJsonValue &value : module(store, session.companyID, QStringLiteral("users")))
        if (field(value.toObject(), "email").compare(email, Qt::CaseInsensitive) == 0)
            refuse(409, QStringLiteral("This person already has access to this company."));
    const QString token = newToken();
    store.invitations().append({{QStringLiteral("id"), newID("inv-")},
                                {QStringLiteral("kind"), QStringLiteral("member")},
                                {QStringLiteral("token"), token},
                                {QStringLiteral("company_id"), session.companyID},
                                {QStringLiteral("role"), role},
                                {QStringLiteral("email"), email},
                                {QStringLiteral("name"), name.trimmed()},
                                {QStringLiteral("project_ids"), QJsonArray::fromStringList(projectIDs)},
                                {QStringLiteral("expires_at"), inAWeek()},
                                {QStringLiteral("accepted_at"), QJsonValue::Null},
                                {QStringLiteral("revoked_at"), QJsonValue::Null}});
    return Reply::json({{QStringLiteral("token"), token}, {QStringLiteral("kind"), QStringLiteral("member")}});
}

// Company, id and kind must all match; an invitation of another company ends in the same 404 as an
// unknown one. Revoking again succeeds and overwrites the time, while an accepted invitation is
// refused because the access already exists.
Reply revoke(Store &store, const Session &session, const QJsonObject &record)
{
    for (QJsonObject &invitation : store.invitations()) {
        if (field(invitation, "company_id") != session.companyID || field(invitation, "id") != field(record, "id")
            || field(invitation, "kind") != field(record, "kind"))
            continue;
        if (!invitation.value(QLatin1String("accepted_at")).isNull())
            refuse(409, QStringLiteral("This invitation was already accepted."));
        invitation.insert(QStringLiteral("revoked_at"), nowText());
        return Reply::json({{QStringLiteral("ok"), true}});
    }
    refuse(404, QStringLiteral("This invitation no longer exists."));
}

Reply accessChange(Store &store, const Call &call)
{
    const Session &session = store.requireCompany(call);
    requireManager(session);
    const QJsonObject body = call.jsonBody();
    const QJsonObject record = body.value(QLatin1String("record")).toObject();
    if (field(body, "action") == QLatin1String("invite"))
        return invite(store, session, record);
    if (field(body, "action") == QLatin1String("revoke"))
        return revoke(store, session, record);
    refuse(400, QStringLiteral("This action is not available."));
}

// --- The member's own account -----------------------------------------------------

Member &signedInMember(Store &store, const Call &call, const QString &password, const QString &wrong)
{
    const Session &session = store.requireSession(call);
    Member *member = store.editableMember(session.memberID);
    if (!member)
        refuse(401, QStringLiteral("Your session has ended. Sign in again."));
    if (member->password != password)
        refuse(403, wrong);
    return *member;
}

// POST {"current", "password"}: a new password ends every session of the member.
Reply changePassword(Store &store, const Call &call)
{
    const QJsonObject body = call.jsonBody();
    Member &member = signedInMember(store, call, field(body, "current"), QStringLiteral("The current password is incorrect."));
    // Checked only after the current password has been confirmed. QString::size counts UTF-16
    // units, so an emoji outside the basic plane counts as two of the 12.
    if (field(body, "password").size() < 12)
        refuse(422, QStringLiteral("Choose a password of at least 12 characters."));
    member.password = field(body, "password");
    // This includes the session that sent the request, so the member has to sign in again with the
    // new password.
    store.closeSessionsOf(member.id);
    return Reply::json({{QStringLiteral("ok"), true}});
}

// POST {"confirmation": "DELETE", "password"}: the member loses every company
// and can no longer sign in.
Reply deleteAccount(Store &store, const Call &call)
{
    const QJsonObject body = call.jsonBody();
    if (field(body, "confirmation") != QLatin1String("DELETE"))
        refuse(422, QStringLiteral("Type DELETE to confirm."));
    Member &member = signedInMember(store, call, field(body, "password"), QStringLiteral("The password is incorrect."));
    // The loop needs the access list to find the companies, so the list is cleared only
    // afterwards. The other order would leave the member's records in each company's "users".
    for (const Access &access : std::as_const(member.accesses))
        store.removeRecord(access.companyID, QStringLiteral("users"), member.id);
    member.accesses.clear();
    // The member itself stays in the store. A random password and an address built from the
    // member's id replace the old sign-in details, which then no longer match and leave the former
    // address unused by this member.
    member.password = newToken();
    member.email = member.id + QStringLiteral("@deleted.invalid");
    store.closeSessionsOf(member.id);
    return Reply::json({{QStringLiteral("ok"), true}});
}

// --- Companies ----------------------------------------------------------------------

QString companyName(const QJsonObject &body)
{
    const QString name = field(body, "name").trimmed();
    if (name.size() < 2)
        refuse(422, QStringLiteral("Enter a company name of at least 2 characters."));
    return name;
}

// Builds the whole "company" module from three fields. Rename uses it too, so a further field
// added to this record would have to be carried over here.
void seedCompany(Store &store, const QString &id, const QString &name, const QString &updatedAt)
{
    store.setModule(id, QStringLiteral("company"),
                    QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name},
                                {QStringLiteral("updated_at"), updatedAt}});
}

} // namespace

// Needs the fixture and its members to be in the store already. A file that cannot be opened ends
// the seeding quietly with the flag unset; a file that is not valid JSON reads as empty, and the
// companies are then seeded from the fixture alone.
void seedAdministration(Store &store, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject companies = QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("companies")).toObject();
    // Has to come before the loop over members below, because recordMembership checks this flag
    // and would otherwise skip them all.
    store.areaState(areaName).insert(QStringLiteral("seeded"), true);
    for (const QJsonValue &value : store.fixture().value(QLatin1String("companies")).toArray()) {
        const QString companyID = field(value.toObject(), "id");
        const QJsonObject extra = companies.value(companyID).toObject();
        seedCompany(store, companyID, field(value.toObject(), "name"), field(extra, "updated_at"));
        // Only modules present in the file are set, so an absent one does not replace data the
        // company already has.
        for (const char *name : {"project_access", "settings", "activity_categories"})
            if (extra.contains(QLatin1String(name)))
                store.setModule(companyID, QLatin1String(name), extra.value(QLatin1String(name)));
        const QJsonObject workerExtras = extra.value(QLatin1String("workers")).toObject();
        for (const QJsonValue &entry : store.fixture().value(QLatin1String("workers")).toArray()) {
            const QJsonObject seed = entry.toObject();
            if (field(seed, "company_id") != companyID)
                continue;
            const QJsonObject more = workerExtras.value(field(seed, "id")).toObject();
            // Joins the fixture's worker with the additions from the file. "sites" becomes
            // "project_ids", and a worker with a password in the fixture counts as activated,
            // which decides between "renew" and "reset" later.
            keepWorker(store, {{QStringLiteral("id"), field(seed, "id")},
                               {QStringLiteral("company_id"), companyID},
                               {QStringLiteral("name"), field(seed, "name")},
                               {QStringLiteral("email"), field(seed, "email")},
                               {QStringLiteral("organisation"), field(more, "organisation")},
                               {QStringLiteral("project_ids"), seed.value(QLatin1String("sites"))},
                               {QStringLiteral("employee_id"), field(more, "employee_id")},
                               {QStringLiteral("active"), 1},
                               {QStringLiteral("activated"), field(seed, "password").isEmpty() ? 0 : 1}});
        }
    }
    for (const QJsonValue &value : store.fixture().value(QLatin1String("members")).toArray()) {
        const QJsonObject member = value.toObject();
        for (const QJsonValue &access : member.value(QLatin1String("accesses")).toArray())
            recordMembership(store, field(member, "id"), field(access.toObject(), "company_id"),
                             field(access.toObject(), "role"));
    }
}

// Keeps the company's "users" in step with a member's access. It writes a fresh record, so calling
// it for an existing member sets "active" back to 1 and replaces the version. An unknown member is
// ignored.
void recordMembership(Store &store, const QString &memberID, const QString &companyID, const QString &role)
{
    const Member *member = store.member(memberID);
    if (!member || !seeded(store))
        return;
    store.upsertRecord(companyID, QStringLiteral("users"), memberRecord(*member, role));
}

std::optional<Reply> administrationDataChange(Store &store, const Session &session, const QString &entity,
                                              const QString &action, const QJsonObject &record)
{
    // An empty result tells the caller that the entity belongs elsewhere; it must come before the
    // role check, or other entities would be refused with 403 here.
    if (entity != QLatin1String("users") && entity != QLatin1String("settings")
        && entity != QLatin1String("activity_categories"))
        return std::nullopt;
    requireManager(session, entity == QLatin1String("settings")
                                ? QStringLiteral("Only administrators and managers can change the costing rules.")
                            : entity == QLatin1String("activity_categories")
                                ? QStringLiteral("Only administrators and managers can change the work categories.")
                                : accessText);
    if (action != QLatin1String("save"))
        refuse(400, QStringLiteral("This action is not available."));

    if (entity == QLatin1String("settings")) {
        // A rule that is absent passes, but the string "8" is refused because only JSON numbers
        // count. The record is then stored as sent, so a rule left out of the request is not
        // merged in from the earlier settings.
        for (const QString &key : ruleKeys)
            if (record.contains(key) && !record.value(key).isDouble())
                refuse(422, QStringLiteral("Enter valid numbers for all rules."));
        store.setModule(session.companyID, entity, record);
        return Reply::json({{QStringLiteral("ok"), true}});
    }
    if (entity == QLatin1String("activity_categories")) {
        if (!record.value(QLatin1String("names")).isArray())
            refuse(422, QStringLiteral("Enter the work categories."));
        QJsonArray names;
        for (const QJsonValue &name : record.value(QLatin1String("names")).toArray())
            names.append(text(name));
        store.setModule(session.companyID, entity, names);
        return Reply::json({{QStringLiteral("ok"), true}});
    }

    // The role, ownership and version are judged on the stored record and never on what the client
    // claims. Only role, activity and sites are taken from the request; name and email keep their
    // stored values.
    const QString id = field(record, "id");
    QJsonObject stored;
    for (const QJsonValue &value : module(store, session.companyID, QStringLiteral("users")))
        if (field(value.toObject(), "id") == id)
            stored = value.toObject();
    if (stored.isEmpty())
        refuse(404, QStringLiteral("This member is no longer part of the company."));
    if (stored.value(QLatin1String("owner")).toInt() == 1)
        refuse(403, QStringLiteral("The company owner's access cannot be changed here."));
    const QString current = field(stored, "role");
    // "viewer" is the least a role can give: refused, the member is out of reach.
    if (!mayGive(session.role, current, QStringLiteral("viewer")))
        refuse(403, QStringLiteral("Your role cannot change this member's access."));
    const QString role = field(record, "role");
    if (!memberRoles.contains(role))
        refuse(422, QStringLiteral("Choose a role for this member."));
    // The check above tested whether the member is within reach, this one tests the role being
    // given. A manager changing a viewer to "admin" passes the first and fails here, since 2 > 1.
    if (!mayGive(session.role, current, role))
        refuse(403, giveText);
    requireVersion(stored, record, QStringLiteral("This member was changed by someone else. Close and open it again."));
    // Resolved before any write, so a foreign site cannot leave the role changed and the site
    // access not.
    const QStringList projectIDs = sites(store, session.companyID, record.value(QLatin1String("project_ids")));

    stored.insert(QStringLiteral("role"), role);
    // Only the JSON number 1 means active; true has no numeric value here, reads as 0 and would
    // disable the member.
    stored.insert(QStringLiteral("active"), record.value(QLatin1String("active")).toDouble() == 1 ? 1 : 0);
    stored.insert(QStringLiteral("updated_at"), nowText());
    store.upsertRecord(session.companyID, QStringLiteral("users"), stored);
    // The role is held twice, in the company's "users" record and in the member's own access list.
    // Both must change together, and only the access to this company is touched.
    if (Member *member = store.editableMember(id))
        for (Access &access : member->accesses)
            if (access.companyID == session.companyID)
                access.role = role;
    // Replaces the member's site access as a whole. With rows for sites A and B and a request for
    // B and C, both old rows go and new ones for B and C are added under new ids; rows of other
    // members are copied over unchanged.
    QJsonArray rows;
    for (const QJsonValue &row : module(store, session.companyID, QStringLiteral("project_access")))
        if (field(row.toObject(), "user_id") != id)
            rows.append(row);
    for (const QString &projectID : projectIDs)
        rows.append(QJsonObject{{QStringLiteral("id"), newID("pa-")},
                                {QStringLiteral("user_id"), id},
                                {QStringLiteral("project_id"), projectID}});
    store.setModule(session.companyID, QStringLiteral("project_access"), rows);
    // Returns the record with its new "updated_at", which the client needs for its next save.
    return Reply::json({{QStringLiteral("ok"), true}, {QStringLiteral("result"), stored}});
}

// POST "/api/companies" {"action": "rename", "name", "expected_updated_at"} or
// {"action": "create", "name", "client_request_id"} with an "Idempotency-Key":
// a new company of which the member is the owner, opened in the session.
Reply companyAdministration(Store &store, const Call &call, const QJsonObject &body)
{
    const Session &session = store.requireCompany(call);
    const QString action = field(body, "action");
    if (action == QLatin1String("rename")) {
        requireManager(session, QStringLiteral("Only administrators and managers can rename the company."));
        const QString name = companyName(body);
        const QJsonObject company = store.companyData(session.companyID).value(QLatin1String("company")).toObject();
        // The version is optional for a rename: without it, or with null, the name is changed
        // unconditionally.
        const QJsonValue expected = body.value(QLatin1String("expected_updated_at"));
        if (!expected.isNull() && !expected.isUndefined() && text(expected) != field(company, "updated_at"))
            refuse(409, QStringLiteral("The company was changed by someone else. Refresh and try again."));
        // The name is kept both in the store's company and in the "company" module, so both are
        // updated. The new time in the module becomes the version for the next rename.
        store.renameCompany(session.companyID, name);
        seedCompany(store, session.companyID, name, nowText());
        return Reply::json({{QStringLiteral("ok"), true}});
    }
    if (action != QLatin1String("create"))
        refuse(400, QStringLiteral("This action is not available."));

    const QString key = QString::fromUtf8(call.header("Idempotency-Key"));
    if (key.isEmpty())
        refuse(400, QStringLiteral("Changes must carry an idempotency key."));
    // "created" is a copy of the nested object, as toObject returns a value, so it has to be put
    // back into the state after the new reply is added.
    QJsonObject &state = store.areaState(areaName);
    QJsonObject created = state.value(QLatin1String("created")).toObject();
    // The member's id is part of the slot, so the same key sent by two members creates two
    // companies, while a repeat by one member does not.
    const QString slot = session.memberID + QLatin1Char('|') + key;
    // Looked up before the name is checked: a repeat gets the first reply even if its body
    // differs. A request refused for its name stores no reply, so its key can be used again.
    if (created.contains(slot)) {
        Reply replayed = Reply::json(created.value(slot).toObject());
        replayed.headers.append({QByteArray("Idempotent-Replayed"), QByteArray("true")});
        return replayed;
    }
    const QString name = companyName(body);
    const Company company{newID("c-"), name, 0};
    store.addCompany(company);
    Member *member = store.editableMember(session.memberID);
    if (!member)
        refuse(401, QStringLiteral("Your session has ended. Sign in again."));
    const Access access{newID("a-"), company.id, QStringLiteral("owner")};
    member->accesses.append(access);
    if (seeded(store)) {
        seedCompany(store, company.id, name, nowText());
        recordMembership(store, member->id, company.id, access.role);
    }
    // Comes after the access has been added, so the member already owns the company when the
    // session moves to it.
    store.switchCompany(call.cookie(sessionCookieName).value_or(QString()), company.id);
    const QJsonObject reply{{QStringLiteral("ok"), true},
                            {QStringLiteral("company"), QJsonObject{{QStringLiteral("id"), company.id},
                                                                    {QStringLiteral("name"), name}}}};
    // Stored as the last step, so only a completed creation is ever replayed.
    created.insert(slot, reply);
    state.insert(QStringLiteral("created"), created);
    return Reply::json(reply);
}

// Binds only the paths that belong wholly to this area. companyAdministration and
// administrationDataChange take a parsed body or record besides the call or session, so they do
// not fit a route and are meant to be called by other handlers.
void registerAdministrationArea(Routes &routes)
{
    routes.add("GET", QStringLiteral("/api/company-access"), directory);
    routes.add("POST", QStringLiteral("/api/company-access"), accessChange);
    routes.add("GET", QStringLiteral("/api/worker-admin"), workerList);
    routes.add("POST", QStringLiteral("/api/worker-admin"), workerChange);
    routes.add("POST", QStringLiteral("/api/password"), changePassword);
    routes.add("POST", QStringLiteral("/api/account/delete"), deleteAccount);
}

} // namespace standin

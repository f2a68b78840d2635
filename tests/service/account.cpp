// Accounts without a session: sign-up and its e-mail verification, password
// reset requests and new passwords, the details of an invitation link and the
// acceptance of a company invitation.
//
// The e-mails themselves are not sent: the links they would carry are seeded
// from the fixture's "account_links" (verification and reset tokens) and
// "invitations" (company invitations); a sign-up or reset request made here
// records a token of its own that nothing delivers. Requests that could tell
// whether an address has an account always answer the same.

#include "area.h"
#include "store.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QUuid>
#include <memory>

namespace standin {

namespace {

// Answers three POST routes that share one AccountDesk, created at registration and seeded from
// the fixture by the first request. The desk holds the verification and reset tokens, each used up
// once its link succeeds, while invitations stay in the Store and are marked as accepted there. A
// handler checks its input through refuse(), which throws the reply, so the code after a check can
// rely on it. Paths that sign someone in end in opened(), which adds the session cookie; the
// others end in accepted().
const QString expiredLinkText = QStringLiteral("This link has expired or was already used.");
const QString expiredInvitationText = QStringLiteral("This invitation has expired or was already used.");

// Throws and never returns, so callers need no return after it, and AccountDesk::account can end
// with it although it has a reply to give.
[[noreturn]] void refuse(int status, const QString &message)
{
    throw Refusal{Reply::error(status, message)};
}

QString textOf(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// Id128 writes the UUID as 32 hex digits without braces or hyphens, and the first 12 are kept: the
// prefix "c-" gives an ID of 14 characters.
QString newID(const char *prefix)
{
    return QLatin1String(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// Counts UTF-16 units and does not trim: 11 are refused, 12 pass, and spaces count. Callers run it
// before they use up a token or invitation, so a short password can be corrected and sent again.
void requireNewPassword(const QString &password)
{
    if (password.size() < 12)
        refuse(422, QStringLiteral("Choose a password of at least 12 characters."));
}

// The member must already hold this access, because the session is opened for exactly this pair.
// Callers add the access first.
Reply opened(Store &store, const Member &member, const Access &access)
{
    Reply reply = Reply::json({{QStringLiteral("ok"), true}});
    reply.headers.append({"Set-Cookie", sessionCookie(sessionCookieName, store.openSession(member, access))});
    return reply;
}

// Carries no detail on purpose of the reply's shape: a reset request for an unknown address gets
// the same body as one that recorded a token.
Reply accepted()
{
    return Reply::json({{QStringLiteral("ok"), true}});
}

// A sign-up waiting for its verification link.
struct PendingSignUp {
    QString name;
    QString email;
    QString company;
    QString password;
};

class AccountDesk {
public:
    void seed(const QJsonObject &fixture);
    bool seeded() const { return m_seeded; }

    Reply account(Store &store, const Call &call);
    Reply accessLink(Store &store, const Call &call);
    Reply invitations(Store &store, const Call &call);

    // Saves the seeded flag along with both tables. Without it, a restored desk would seed itself
    // again on the next request and bring back fixture links that were already used.
    QJsonObject save() const
    {
        const auto signUp = [](const PendingSignUp &pending) {
            return QJsonObject{{QStringLiteral("name"), pending.name}, {QStringLiteral("email"), pending.email},
                               {QStringLiteral("company"), pending.company}, {QStringLiteral("password"), pending.password}};
        };
        return {{QStringLiteral("seeded"), m_seeded},
                {QStringLiteral("verify"), savedHash(m_verify, signUp)},
                {QStringLiteral("reset"), savedHash(m_reset, [](const QString &email) { return QJsonValue(email); })}};
    }
    void restore(const QJsonObject &saved)
    {
        m_seeded = saved.value(QLatin1String("seeded")).toBool();
        m_verify = restoredHash<PendingSignUp>(saved.value(QLatin1String("verify")), [](const QJsonValue &value) {
            const QJsonObject pending = value.toObject();
            return PendingSignUp{textOf(pending, "name"), textOf(pending, "email"), textOf(pending, "company"),
                                 textOf(pending, "password")};
        });
        m_reset = restoredHash<QString>(saved.value(QLatin1String("reset")), [](const QJsonValue &email) { return email.toString(); });
    }

private:
    Reply verify(Store &store, const QJsonObject &data);
    Reply reset(Store &store, const QJsonObject &data);
    static QJsonObject *invitation(Store &store, const QString &token);

    // Set by seed() or taken from a saved state. While it is false, the next request on one of the
    // three routes loads the fixture's links.
    bool m_seeded = false;
    QHash<QString, PendingSignUp> m_verify; // token -> sign-up
    QHash<QString, QString> m_reset; // token -> e-mail address
};

// Links of a kind other than "verify" or "reset" are passed over. A token listed twice within one
// kind keeps its last entry, since insert() replaces.
void AccountDesk::seed(const QJsonObject &fixture)
{
    m_seeded = true;
    for (const QJsonValue &value : fixture.value(QLatin1String("account_links")).toArray()) {
        const QJsonObject link = value.toObject();
        if (textOf(link, "kind") == QLatin1String("verify"))
            m_verify.insert(textOf(link, "token"), {textOf(link, "name"), textOf(link, "email"), textOf(link, "company"),
                                                    textOf(link, "password")});
        else if (textOf(link, "kind") == QLatin1String("reset"))
            m_reset.insert(textOf(link, "token"), textOf(link, "email"));
    }
}

// POST {"action", "data"}: "signup", "resend-verify", "request-reset",
// "verify" and "reset".
Reply AccountDesk::account(Store &store, const Call &call)
{
    const QJsonObject body = call.jsonBody();
    const QString action = textOf(body, "action");
    const QJsonObject data = body.value(QLatin1String("data")).toObject();
    if (action == QLatin1String("signup")) {
        const PendingSignUp signUp{textOf(data, "name"), textOf(data, "email"), textOf(data, "company"),
                                   textOf(data, "password")};
        // Trims for the check only, so a name of spaces is refused while " Ana " is stored with
        // its spaces.
        if (signUp.name.trimmed().isEmpty() || signUp.company.trimmed().isEmpty() || signUp.email.trimmed().isEmpty())
            refuse(422, QStringLiteral("Enter your name, your company and your email address."));
        requireNewPassword(signUp.password);
        // Only the JSON value true is accepted. The text "true", the number 1 and a missing member
        // all compare as different and are refused.
        if (data.value(QLatin1String("terms")) != QJsonValue(true))
            refuse(422, QStringLiteral("Accept the service terms to create a company."));
        m_verify.insert(newID("verify-"), signUp);
        return accepted();
    }
    if (action == QLatin1String("resend-verify"))
        return accepted();
    if (action == QLatin1String("request-reset")) {
        // A token is recorded only for a known member, but the reply below is the same in both
        // cases.
        if (store.memberByEmail(textOf(data, "email")))
            m_reset.insert(newID("reset-"), textOf(data, "email").trimmed());
        return accepted();
    }
    if (action == QLatin1String("verify"))
        return verify(store, data);
    if (action == QLatin1String("reset"))
        return reset(store, data);
    refuse(400, QStringLiteral("This account action is not supported."));
}

// The verification link creates the company with the new member as its owner
// and signs the member in.
Reply AccountDesk::verify(Store &store, const QJsonObject &data)
{
    const auto pending = m_verify.constFind(textOf(data, "token"));
    if (pending == m_verify.constEnd())
        refuse(400, expiredLinkText);
    // Copied before the erase, which destroys the entry the iterator points to. Erasing it makes
    // the link work once: a second visit finds no token and gets the expired-link text.
    const PendingSignUp signUp = pending.value();
    m_verify.erase(pending);

    const Company company{newID("c-"), signUp.company, 0};
    store.addCompany(company);
    const Access access{newID("a-"), company.id, QStringLiteral("owner")};
    // An address that already has an account gains the new company as one more access. The member
    // keeps its name and password, and those typed at sign-up are not used.
    if (const Member *existing = store.memberByEmail(signUp.email)) {
        Member *member = store.editableMember(existing->id);
        member->accesses.append(access);
        return opened(store, *member, access);
    }
    const Member &member =
        store.addMember({newID("u-"), signUp.name, signUp.email.trimmed(), signUp.password, {access}});
    return opened(store, member, access);
}

Reply AccountDesk::reset(Store &store, const QJsonObject &data)
{
    const auto pending = m_reset.constFind(textOf(data, "token"));
    if (pending == m_reset.constEnd())
        refuse(400, expiredLinkText);
    const QString password = textOf(data, "password");
    // Checked before the token is erased, so a password that is too short leaves the link usable
    // for another try.
    requireNewPassword(password);
    // The address is read through the iterator, so this lookup has to come before the erase. If
    // the member no longer exists, the token is used up all the same and the reply is the one for
    // an expired link.
    const Member *existing = store.memberByEmail(pending.value());
    m_reset.erase(pending);
    if (!existing)
        refuse(400, expiredLinkText);
    store.editableMember(existing->id)->password = password;
    return accepted();
}

// An open invitation: neither accepted nor revoked, and not expired.
QJsonObject *AccountDesk::invitation(Store &store, const QString &token)
{
    if (token.isEmpty())
        return nullptr;
    for (QJsonObject &invitation : store.invitations()) {
        if (textOf(invitation, "token") == token && invitation.value(QLatin1String("accepted_at")).isNull()
            && invitation.value(QLatin1String("revoked_at")).isNull()
            && invitation.value(QLatin1String("expires_at")).toDouble() > double(QDateTime::currentMSecsSinceEpoch()))
            return &invitation;
    }
    return nullptr;
}

// POST {"kind", "token"}: the details of an invitation link, for a company
// member ("member") or a field worker ("technician").
Reply AccountDesk::accessLink(Store &store, const Call &call)
{
    const QJsonObject body = call.jsonBody();
    const QString token = textOf(body, "token");
    if (textOf(body, "kind") == QLatin1String("technician")) {
        for (const QJsonValue &value : store.fixture().value(QLatin1String("workers")).toArray()) {
            const QJsonObject worker = value.toObject();
            // A worker without an invite reads as an empty text, which an empty token would match,
            // so the empty token is ruled out first.
            if (token.isEmpty() || textOf(worker, "invite") != token)
                continue;
            const Company *company = store.company(textOf(worker, "company_id"));
            return Reply::json({
                {QStringLiteral("kind"), QStringLiteral("technician")},
                {QStringLiteral("company"), company ? company->name : QString()},
                {QStringLiteral("email"), textOf(worker, "email")},
                {QStringLiteral("name"), textOf(worker, "name")},
                {QStringLiteral("existing"), false},
            });
        }
        refuse(410, expiredInvitationText);
    }
    // Any kind other than "technician" ends up here, including a missing one.
    const QJsonObject *found = invitation(store, token);
    if (!found)
        refuse(410, expiredInvitationText);
    const Company *company = store.company(textOf(*found, "company_id"));
    return Reply::json({
        {QStringLiteral("kind"), QStringLiteral("member")},
        {QStringLiteral("company"), company ? company->name : QString()},
        {QStringLiteral("email"), textOf(*found, "email")},
        {QStringLiteral("name"), textOf(*found, "name")},
        {QStringLiteral("existing"), store.memberByEmail(textOf(*found, "email")) != nullptr},
    });
}

// POST {"action": "accept", "record": {"name", "password", "token"}}: an
// existing account confirms its password, a new one chooses a password; either
// way the member joins the company with the invitation's role and is signed in.
// A signed-in member accepts with the token alone (the invitation must name
// the member's own e-mail address); the session moves to the company joined.
Reply AccountDesk::invitations(Store &store, const Call &call)
{
    const QJsonObject body = call.jsonBody();
    if (textOf(body, "action") != QLatin1String("accept"))
        refuse(400, QStringLiteral("This invitation action is not supported."));
    const QJsonObject record = body.value(QLatin1String("record")).toObject();
    const QString token = textOf(record, "token");
    // Points into the store, so the mark made through it later is seen by the next lookup. Nothing
    // is written until the checks of the chosen path have passed, and a refused attempt leaves the
    // invitation open.
    QJsonObject *found = invitation(store, token);
    if (!found)
        refuse(410, expiredInvitationText);
    const QString password = textOf(record, "password");
    // Company and role come from the invitation, never from the request, so a client cannot choose
    // its own role.
    const Access access{newID("a-"), textOf(*found, "company_id"), textOf(*found, "role")};
    const auto markAccepted = [found] {
        found->insert(QStringLiteral("accepted_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    };

    // The presence of the member decides, not its content: an empty password still takes the
    // password paths below, and only a body without one relies on the session.
    if (!record.contains(QLatin1String("password"))) {
        const Session &session = store.requireSession(call);
        Member *member = store.editableMember(session.memberID);
        if (!member || member->email.compare(textOf(*found, "email"), Qt::CaseInsensitive) != 0)
            refuse(403, QStringLiteral("This invitation was sent to another email address."));
        // Looked up before the invitation is marked, so a member who already belongs to the
        // company gets a 409 and gains no second access.
        for (const Access &held : std::as_const(member->accesses))
            if (held.companyID == access.companyID)
                refuse(409, QStringLiteral("You already belong to this company."));
        markAccepted();
        member->accesses.append(access);
        recordMembership(store, member->id, access.companyID, access.role);
        // The existing session is moved, so the reply needs no new cookie and is the plain one.
        // The access is added first, because the session switches to the company it names.
        store.switchCompany(call.cookie(sessionCookieName).value_or(QString()), access.companyID);
        return accepted();
    }

    // The password is compared with the account's own, without the length rule for new ones. A
    // wrong one is refused before the invitation is marked, so the member can try again.
    if (const Member *existing = store.memberByEmail(textOf(*found, "email"))) {
        if (existing->password != password)
            refuse(401, QStringLiteral("The password is incorrect."));
        markAccepted();
        Member *member = store.editableMember(existing->id);
        member->accesses.append(access);
        recordMembership(store, member->id, access.companyID, access.role);
        return opened(store, *member, access);
    }
    const QString name = textOf(record, "name").trimmed();
    if (name.isEmpty())
        refuse(422, QStringLiteral("Enter your name."));
    requireNewPassword(password);
    markAccepted();
    // The address is taken from the invitation, so the new account always belongs to the address
    // that was invited, whatever the request says.
    const Member &member = store.addMember({newID("u-"), name, textOf(*found, "email"), password, {access}});
    recordMembership(store, member.id, access.companyID, access.role);
    return opened(store, member, access);
}

} // namespace

void registerAccountArea(Routes &routes)
{
    // Shared ownership keeps the desk alive for as long as a handler holds it, after this function
    // has returned. All three routes must use the same desk, or each would have its own tokens.
    const auto desk = std::make_shared<AccountDesk>();
    routes.keep(QStringLiteral("account"), desk);
    // Seeding waits for a request because no Store is at hand during registration. Each handler
    // goes through this function, so whichever route is called first does the seeding.
    const auto seeded = [desk](Store &store) -> AccountDesk & {
        if (!desk->seeded())
            desk->seed(store.fixture());
        return *desk;
    };
    routes.add("POST", QStringLiteral("/api/account"),
               [seeded](Store &store, const Call &call) { return seeded(store).account(store, call); });
    routes.add("POST", QStringLiteral("/api/access-link"),
               [seeded](Store &store, const Call &call) { return seeded(store).accessLink(store, call); });
    routes.add("POST", QStringLiteral("/api/invitations"),
               [seeded](Store &store, const Call &call) { return seeded(store).invitations(store, call); });
}

} // namespace standin

/*
 * Holds companies, members, sessions, invitations and per-company JSON data in memory, and answers
 * lookups and edits on them. The contents come either from a JSON fixture, which is checked
 * strictly, or from an object that `saved` produced and `restore` reads back leniently. A sign-in
 * turns a member and one of their accesses into a session under a random token; later calls are
 * matched to that session by cookie and, where a company is needed, by header. After loading, the
 * methods here that may alter the contents raise `m_changes`, and edits to a company's name or
 * data also raise that company's revision.
 */
#include "store.h"

#include <QDateTime>
#include <QDir>
#include "sample_dates.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <openssl/rand.h>
#include <stdexcept>

namespace standin {

namespace {

QString requiredText(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // A missing key reads as an undefined value, so it fails the same test as a number or a null;
    // an empty text is refused too.
    if (!value.isString() || value.toString().isEmpty())
        throw std::runtime_error(std::string("stand-in data: missing text \"") + key + '"');
    return value.toString();
}

// The lenient counterpart of `requiredText`: a key that is missing or not a text gives an empty
// string and no error.
QString keptText(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// A company or a member as the fixture and the kept data write them, each
// text read by `text`: the fixture's are required, the kept data's are taken
// as they were kept.
using TextReader = QString (*)(const QJsonObject &, const char *);

Company companyFrom(const QJsonObject &object, TextReader text)
{
    // `demo` does not go through the reader, so even a fixture may leave it out, which gives 0.
    // JSON numbers are doubles, hence the conversion to a whole number.
    return {text(object, "id"), text(object, "name"), qint64(object.value(QLatin1String("demo")).toDouble())};
}

Member memberFrom(const QJsonObject &object, TextReader text)
{
    Member member{text(object, "id"), text(object, "name"), text(object, "email"), text(object, "password"), {}};
    // A member without an "accesses" array ends up with no accesses and no error, whichever reader
    // is used. Each entry that is present must satisfy the reader.
    for (const QJsonValue &entry : object.value(QLatin1String("accesses")).toArray()) {
        const QJsonObject access = entry.toObject();
        member.accesses.append({text(access, "id"), text(access, "company_id"), text(access, "role")});
    }
    return member;
}

// Makes a session token of 64 hexadecimal characters from 32 random bytes. It throws when the
// generator reports failure, since the buffer would then hold no usable randomness.
QString randomToken()
{
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("stand-in: no random bytes");
    // The size is passed explicitly because the bytes may include zeros, which would otherwise end
    // the array early.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex());
}

} // namespace

// Builds a store from the fixture at `path`, then passes it to two seeding functions with files
// from the same folder: "x/data.json" leads to "x/admin-data.json" and "x/safety-data.json". An
// unreadable file, or one whose top level is not a JSON object, throws before a store exists.
Store Store::load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("stand-in data: cannot read " + path.toStdString());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (!document.isObject())
        throw std::runtime_error("stand-in data: " + error.errorString().toStdString());
    Store store(document.object());
    seedAdministration(store, QFileInfo(path).dir().filePath(QStringLiteral("admin-data.json")));
    seedSafety(store, QFileInfo(path).dir().filePath(QStringLiteral("safety-data.json")));
    return store;
}

// Companies must be read before members, because every access is checked against `m_companies`. An
// error in any entry throws, so no half-filled store comes out.
Store::Store(const QJsonObject &fixture) : m_fixture(fixture)
{
    for (const QJsonValue &value : fixture.value(QLatin1String("companies")).toArray()) {
        const Company company = companyFrom(value.toObject(), requiredText);
        m_companies.insert(company.id, company);
        // A company starts at revision 1, which `revision` reports as "r1".
        m_revisions.insert(company.id, 1);
    }
    for (const QJsonValue &value : fixture.value(QLatin1String("members")).toArray()) {
        const Member member = memberFrom(value.toObject(), requiredText);
        for (const Access &access : member.accesses)
            if (!m_companies.contains(access.companyID))
                throw std::runtime_error("stand-in data: access to an unknown company");
        m_members.append(member);
    }
    const QJsonObject data = resolveSampleDates(fixture.value(QLatin1String("data")).toObject(), sampleToday());
    for (auto it = data.begin(); it != data.end(); ++it)
        m_data.insert(it.key(), it.value().toObject());
    // Seeded invitations stay open for a week from the service's start.
    const double week = double(QDateTime::currentMSecsSinceEpoch()) + 7 * 24 * 3600 * 1000.0;
    for (const QJsonValue &value : fixture.value(QLatin1String("invitations")).toArray()) {
        QJsonObject invitation = value.toObject();
        // The list grows by one each round, so the numbering follows the fixture's order: inv-1,
        // inv-2 and so on. These inserts replace any values the fixture gave under the same keys.
        invitation.insert(QStringLiteral("id"), QStringLiteral("inv-") + QString::number(m_invitations.size() + 1));
        invitation.insert(QStringLiteral("kind"), QStringLiteral("member"));
        invitation.insert(QStringLiteral("expires_at"), week);
        invitation.insert(QStringLiteral("accepted_at"), QJsonValue::Null);
        invitation.insert(QStringLiteral("revoked_at"), QJsonValue::Null);
        m_invitations.append(invitation);
    }
}

// Produces the object that `restore` accepts, so keys and value types must stay in step between
// the two. Sessions are included, so tokens handed out earlier still work after a restore; the
// fixture and the change counter are not.
QJsonObject Store::saved() const
{
    QJsonArray companies;
    for (const Company &company : m_companies)
        companies.append(QJsonObject{{QStringLiteral("id"), company.id},
                                     {QStringLiteral("name"), company.name},
                                     {QStringLiteral("demo"), double(company.demo)}});
    QJsonArray members;
    for (const Member &member : m_members) {
        QJsonArray accesses;
        for (const Access &access : member.accesses)
            accesses.append(QJsonObject{{QStringLiteral("id"), access.id},
                                        {QStringLiteral("company_id"), access.companyID},
                                        {QStringLiteral("role"), access.role}});
        members.append(QJsonObject{{QStringLiteral("id"), member.id},
                                   {QStringLiteral("name"), member.name},
                                   {QStringLiteral("email"), member.email},
                                   {QStringLiteral("password"), member.password},
                                   {QStringLiteral("accesses"), accesses}});
    }
    QJsonObject sessions;
    for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it)
        sessions.insert(it.key(), QJsonObject{{QStringLiteral("member_id"), it->memberID},
                                              {QStringLiteral("company_id"), it->companyID},
                                              {QStringLiteral("role"), it->role}});
    QJsonObject data;
    for (auto it = m_data.begin(); it != m_data.end(); ++it)
        data.insert(it.key(), it.value());
    QJsonObject revisions;
    // Revisions are written as doubles because JSON has no separate integer type; whole numbers
    // stay exact up to 2^53.
    for (auto it = m_revisions.begin(); it != m_revisions.end(); ++it)
        revisions.insert(it.key(), double(it.value()));
    QJsonArray invitations;
    for (const QJsonObject &invitation : m_invitations)
        invitations.append(invitation);
    QJsonObject areas;
    for (auto it = m_areaState.begin(); it != m_areaState.end(); ++it)
        areas.insert(it.key(), it.value());
    return {
        {QStringLiteral("companies"), companies}, {QStringLiteral("members"), members},
        {QStringLiteral("sessions"), sessions},   {QStringLiteral("data"), data},
        {QStringLiteral("revisions"), revisions}, {QStringLiteral("invitations"), invitations},
        {QStringLiteral("areas"), areas},
    };
}

// Replaces the contents with what `saved` wrote. Pointers and references obtained from the store
// earlier must not be used afterwards, since the containers they point into are replaced.
void Store::restore(const QJsonObject &saved)
{
    // Fetches one top-level part and insists on its type. An absent key has the undefined type, so
    // it is refused like a part of the wrong kind; empty arrays and objects pass.
    const auto part = [&saved](const char *key, QJsonValue::Type type) {
        const QJsonValue value = saved.value(QLatin1String(key));
        if (value.type() != type)
            throw std::runtime_error(std::string("kept data: missing \"") + key + '"');
        return value;
    };
    // Read whole before anything is replaced, so that a failure leaves the store as it was.
    QHash<QString, Company> companies;
    QHash<QString, qint64> revisions;
    const QJsonObject savedRevisions = part("revisions", QJsonValue::Object).toObject();
    for (const QJsonValue &value : part("companies", QJsonValue::Array).toArray()) {
        const Company company = companyFrom(value.toObject(), keptText);
        companies.insert(company.id, company);
        // Only companies in the list get a revision, and one without a saved number starts at 1.
        // With companies a and b and saved revisions {a: 4}, a gets 4 and b gets 1.
        revisions.insert(company.id, qint64(savedRevisions.value(company.id).toDouble(1)));
    }
    QList<Member> members;
    for (const QJsonValue &value : part("members", QJsonValue::Array).toArray())
        members.append(memberFrom(value.toObject(), keptText));
    QHash<QString, Session> sessions;
    const QJsonObject savedSessions = part("sessions", QJsonValue::Object).toObject();
    for (auto it = savedSessions.begin(); it != savedSessions.end(); ++it) {
        const QJsonObject session = it.value().toObject();
        sessions.insert(it.key(), {keptText(session, "member_id"), keptText(session, "company_id"), keptText(session, "role")});
    }
    QHash<QString, QJsonObject> data;
    const QJsonObject savedData = part("data", QJsonValue::Object).toObject();
    for (auto it = savedData.begin(); it != savedData.end(); ++it)
        data.insert(it.key(), it.value().toObject());
    QList<QJsonObject> invitations;
    for (const QJsonValue &value : part("invitations", QJsonValue::Array).toArray())
        invitations.append(value.toObject());
    QHash<QString, QJsonObject> areas;
    const QJsonObject savedAreas = part("areas", QJsonValue::Object).toObject();
    for (auto it = savedAreas.begin(); it != savedAreas.end(); ++it)
        areas.insert(it.key(), it.value().toObject());

    // Nothing from here on reads the saved object, so none of its checks can fail between two
    // assignments and leave old and new parts mixed.
    m_companies = companies;
    m_revisions = revisions;
    m_members = members;
    m_sessions = sessions;
    m_data = data;
    m_invitations = invitations;
    m_areaState = areas;
    // Raised last, so a restore that throws does not count as a change.
    ++m_changes;
}

// Replaces one module's whole value. A company ID not seen before gets a data entry, and its
// revision goes from 0 to 1. An undefined `value` removes the module, as that is how
// `QJsonObject::insert` treats it.
void Store::setModule(const QString &companyID, const QString &module, const QJsonValue &value)
{
    ++m_changes;
    m_data[companyID].insert(module, value);
    ++m_revisions[companyID];
}

bool Store::renameCompany(const QString &id, const QString &name)
{
    ++m_changes;
    const auto it = m_companies.find(id);
    if (it == m_companies.end())
        return false;
    // The iterator refers to the stored company, so this edits it in place. An unknown ID has
    // already returned false, which keeps a revision entry from being created for it.
    it->name = name;
    ++m_revisions[id];
    return true;
}

void Store::closeSessionsOf(const QString &memberID)
{
    ++m_changes;
    // `erase` returns the next position, so the iterator moves on only when nothing was removed;
    // advancing after an erase as well would skip a session.
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (it->memberID == memberID)
            it = m_sessions.erase(it);
        else
            ++it;
    }
}

// Ignores letter case, and spaces around the given email but not around the stored one. The first
// match in list order wins. The pointer refers into `m_members`, so it must not be kept across
// calls that add members or restore the store.
const Member *Store::memberByEmail(const QString &email) const
{
    const QString wanted = email.trimmed();
    for (const Member &member : m_members) {
        if (member.email.compare(wanted, Qt::CaseInsensitive) == 0)
            return &member;
    }
    return nullptr;
}

const Member *Store::member(const QString &id) const
{
    for (const Member &member : m_members) {
        if (member.id == id)
            return &member;
    }
    return nullptr;
}

const Company *Store::company(const QString &id) const
{
    const auto it = m_companies.constFind(id);
    return it == m_companies.constEnd() ? nullptr : &it.value();
}

// The returned reference is to the stored copy, not the argument, so edits through it reach the
// store. Adding another member may move the list and invalidate it.
Member &Store::addMember(const Member &member)
{
    ++m_changes;
    m_members.append(member);
    return m_members.last();
}

Member *Store::editableMember(const QString &id)
{
    // Counted before the lookup because the caller edits through the returned pointer, and the
    // store has no later moment at which to notice that.
    ++m_changes;
    for (Member &member : m_members) {
        if (member.id == id)
            return &member;
    }
    return nullptr;
}

void Store::addCompany(const Company &company)
{
    ++m_changes;
    m_companies.insert(company.id, company);
    m_revisions.insert(company.id, 1);
}

// Copies the company and role out of the access, so a later edit to the member's accesses does not
// reach a session that is already open. `switchCompany` reads them afresh.
QString Store::openSession(const Member &member, const Access &access)
{
    ++m_changes;
    const QString token = randomToken();
    m_sessions.insert(token, {member.id, access.companyID, access.role});
    return token;
}

void Store::closeSession(const QString &token)
{
    ++m_changes;
    m_sessions.remove(token);
}

const Session *Store::session(const QString &token) const
{
    const auto it = m_sessions.constFind(token);
    return it == m_sessions.constEnd() ? nullptr : &it.value();
}

// Turns a missing cookie and an unknown or closed token into the same 401 refusal, thrown rather
// than returned, so a caller that gets a reference has a live session.
const Session &Store::requireSession(const Call &call) const
{
    const std::optional<QString> token = call.cookie(sessionCookieName);
    const Session *found = token ? session(*token) : nullptr;
    if (!found)
        throw Refusal{Reply::error(401, QStringLiteral("Your session has ended. Sign in again."))};
    return *found;
}

// Checks in a fixed order: 401 without a session, 400 without the company header, 403 when the
// header differs from the session's company. With a session on company a, a header naming b is
// refused even if the member has access to b, until `switchCompany` has moved the session.
const Session &Store::requireCompany(const Call &call) const
{
    const Session &found = requireSession(call);
    const QByteArray company = call.header("X-Company-ID");
    if (company.isEmpty())
        throw Refusal{Reply::error(400, QStringLiteral("Choose a company first."))};
    if (QString::fromUtf8(company) != found.companyID)
        throw Refusal{Reply::error(403, QStringLiteral("You do not have access to this company."))};
    return found;
}

QJsonObject Store::workspaceUser(const Session &session) const
{
    // Either lookup may find nothing, for instance when a restored session names a member that was
    // not kept. The fields then become empty texts and 0, while the role and company ID still come
    // from the session.
    const Member *who = member(session.memberID);
    const Company *where = company(session.companyID);
    return QJsonObject{
        {QStringLiteral("id"), who ? who->id : QString()},
        {QStringLiteral("name"), who ? who->name : QString()},
        {QStringLiteral("email"), who ? who->email : QString()},
        {QStringLiteral("role"), session.role},
        {QStringLiteral("company_id"), session.companyID},
        {QStringLiteral("company_name"), where ? where->name : QString()},
        {QStringLiteral("company_demo"), where ? where->demo : 0},
    };
}

QJsonObject Store::companyData(const QString &companyID) const
{
    // `value` gives an empty object for an unknown company and, unlike `[]`, adds no entry.
    return m_data.value(companyID);
}

// Replaces the record with the same ID where it stands, or appends it. With records a, b, c, a new
// b stops the search at 1 and is put there; d runs to 3, the list's size, and is appended.
void Store::upsertRecord(const QString &companyID, const QString &module, const QJsonObject &record)
{
    ++m_changes;
    QJsonObject &data = m_data[companyID];
    QJsonArray list = data.value(module).toArray();
    const QJsonValue id = record.value(QLatin1String("id"));
    qsizetype i = 0;
    // IDs are compared as JSON values, so the type counts: the number 7 does not match the text
    // "7".
    while (i < list.size() && list.at(i).toObject().value(QLatin1String("id")) != id)
        ++i;
    if (i < list.size())
        list.replace(i, record);
    else
        list.append(record);
    // `list` is a copy, so it has to be put back for the edit to reach the store. A module that
    // was absent or not an array becomes one here.
    data.insert(module, list);
    ++m_revisions[companyID];
}

// Removes the first record whose ID is the text `id`. The revision rises only when something was
// removed; otherwise the result is false and the list stays as it was.
bool Store::removeRecord(const QString &companyID, const QString &module, const QString &id)
{
    ++m_changes;
    QJsonObject &data = m_data[companyID];
    QJsonArray list = data.value(module).toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).toObject().value(QLatin1String("id")).toString() == id) {
            list.removeAt(i);
            data.insert(module, list);
            ++m_revisions[companyID];
            return true;
        }
    }
    return false;
}

// Moves an open session to another of its member's companies under the same token, so the cookie
// stays valid. An unknown token, an unknown member or a company outside the member's accesses
// gives false and leaves the session unchanged.
bool Store::switchCompany(const QString &token, const QString &companyID)
{
    ++m_changes;
    const auto session = m_sessions.find(token);
    const Member *who = session == m_sessions.end() ? nullptr : member(session->memberID);
    if (!who)
        return false;
    for (const Access &access : who->accesses) {
        if (access.companyID == companyID) {
            session->companyID = access.companyID;
            // The role belongs to the access, not the member, so it has to change together with
            // the company.
            session->role = access.role;
            return true;
        }
    }
    return false;
}

// Gives a text that differs after each counted edit: "r1" for a new company, "r2" after one
// `setModule`. An unknown company gives "r0".
QString Store::revision(const QString &companyID) const
{
    return QStringLiteral("r%1").arg(m_revisions.value(companyID));
}

QByteArray sessionCookie(const QString &name, const QString &token)
{
    // Max-Age is in seconds: 30 days of 86400 make 2592000.
    return name.toUtf8() + '=' + token.toUtf8() + "; Path=/; Secure; HttpOnly; SameSite=Lax; Max-Age=2592000";
}

// Name and path must match those in `sessionCookie`, or the browser would treat this as a
// different cookie and keep the old one. Max-Age=0 and the past date both make it expire at once.
QByteArray deletedCookie(const QString &name)
{
    return name.toUtf8() + "=deleted; Path=/; Secure; HttpOnly; SameSite=Lax; Max-Age=0; "
                           "Expires=Thu, 01 Jan 1970 00:00:00 GMT";
}

} // namespace standin

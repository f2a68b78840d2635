#pragma once

#include "area.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace standin {

inline const QString sessionCookieName = QStringLiteral("pellard_session");

struct Company {
    QString id;
    QString name;
    qint64 demo = 0;
};

// One company a member may open, with the member's role there.
struct Access {
    QString id;
    QString companyID;
    QString role;
};

struct Member {
    QString id;
    QString name;
    QString email;
    QString password;
    QList<Access> accesses;
};

struct Session {
    QString memberID;
    QString companyID;
    QString role;
};

// The service's state, in memory, but for what areas keep in desks of their
// own (Routes::keep). Used by one handler at a time.
class Store {
public:
    // Reads the fixture: {"companies": [...], "members": [...], "data": {company id: {module: [...]}}}.
    // Throws std::runtime_error when it is unreadable or incomplete.
    static Store load(const QString &path);
    explicit Store(const QJsonObject &fixture);
    // The fixture as read, for areas that seed state of their own from it.
    const QJsonObject &fixture() const { return m_fixture; }

    // Everything the store holds but the fixture, which is read again at each
    // start, as JSON; restore() puts it back. Throws std::runtime_error,
    // changing nothing, when a part of what saved() gives is missing.
    QJsonObject saved() const;
    void restore(const QJsonObject &saved);
    // Counts the calls that may have changed the store: each call of a
    // method that is not const.
    quint64 changes() const { return m_changes; }

    // The e-mail address is compared trimmed and without case.
    const Member *memberByEmail(const QString &email) const;
    const Member *member(const QString &id) const;
    const Company *company(const QString &id) const;

    // Accounts and companies that sign-ups, invitations and new passwords
    // create or change. A new member's id and a new company's id must be unused.
    Member &addMember(const Member &member);
    Member *editableMember(const QString &id);
    void addCompany(const Company &company);

    // Returns the session token, the value of the session cookie.
    QString openSession(const Member &member, const Access &access);
    void closeSession(const QString &token);
    const Session *session(const QString &token) const;

    // The caller's session, from its "pellard_session" cookie; refuses with 401.
    const Session &requireSession(const Call &call) const;
    // The session, whose company the "X-Company-ID" header must name; refuses
    // with 400 without the header and 403 for another company.
    const Session &requireCompany(const Call &call) const;
    // The signed-in member as the app reads it (WorkspaceUser).
    QJsonObject workspaceUser(const Session &session) const;

    // Module name -> list of records.
    QJsonObject companyData(const QString &companyID) const;
    // Adds the record to the module, or replaces the one with the same "id",
    // and moves the company's revision on.
    void upsertRecord(const QString &companyID, const QString &module, const QJsonObject &record);
    // Removes the record with that id; false when there is none.
    bool removeRecord(const QString &companyID, const QString &module, const QString &id);
    // Moves the session to another company of its member, with the member's
    // role there; false when the member has no access to it.
    bool switchCompany(const QString &token, const QString &companyID);
    // The revision token of a company's data; it changes with every change.
    QString revision(const QString &companyID) const;

    // Company invitations, seeded from the fixture's "invitations": each with
    // "id", "token", "kind", "company_id", "role", "email", "name",
    // "expires_at" (ms), "accepted_at" and "revoked_at".
    QList<QJsonObject> &invitations()
    {
        ++m_changes;
        return m_invitations;
    }
    // Replaces a whole module of a company's data and moves the revision on.
    void setModule(const QString &companyID, const QString &module, const QJsonValue &value);
    bool renameCompany(const QString &id, const QString &name);
    // Ends every session of the member.
    void closeSessionsOf(const QString &memberID);
    // State an area keeps for itself, under the area's name.
    QJsonObject &areaState(const QString &area)
    {
        ++m_changes;
        return m_areaState[area];
    }

private:
    QHash<QString, Company> m_companies;
    QList<Member> m_members;
    QHash<QString, Session> m_sessions;
    QHash<QString, QJsonObject> m_data;
    QHash<QString, qint64> m_revisions;
    QJsonObject m_fixture;
    QList<QJsonObject> m_invitations;
    QHash<QString, QJsonObject> m_areaState;
    quint64 m_changes = 0;
};

// The "Set-Cookie" value that opens a session, and the one that ends it.
QByteArray sessionCookie(const QString &name, const QString &token);
QByteArray deletedCookie(const QString &name);

} // namespace standin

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
    if (!value.isString() || value.toString().isEmpty())
        throw std::runtime_error(std::string("stand-in data: missing text \"") + key + '"');
    return value.toString();
}

QString randomToken()
{
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("stand-in: no random bytes");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex());
}

} // namespace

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

Store::Store(const QJsonObject &fixture) : m_fixture(fixture)
{
    for (const QJsonValue &value : fixture.value(QLatin1String("companies")).toArray()) {
        const QJsonObject object = value.toObject();
        Company company{requiredText(object, "id"), requiredText(object, "name"),
                        qint64(object.value(QLatin1String("demo")).toDouble())};
        m_companies.insert(company.id, company);
        m_revisions.insert(company.id, 1);
    }
    for (const QJsonValue &value : fixture.value(QLatin1String("members")).toArray()) {
        const QJsonObject object = value.toObject();
        Member member{requiredText(object, "id"), requiredText(object, "name"), requiredText(object, "email"),
                      requiredText(object, "password"), {}};
        for (const QJsonValue &entry : object.value(QLatin1String("accesses")).toArray()) {
            const QJsonObject access = entry.toObject();
            member.accesses.append(
                {requiredText(access, "id"), requiredText(access, "company_id"), requiredText(access, "role")});
            if (!m_companies.contains(member.accesses.last().companyID))
                throw std::runtime_error("stand-in data: access to an unknown company");
        }
        m_members.append(member);
    }
    const QJsonObject data = resolveSampleDates(fixture.value(QLatin1String("data")).toObject(), sampleToday());
    for (auto it = data.begin(); it != data.end(); ++it)
        m_data.insert(it.key(), it.value().toObject());
    // Seeded invitations stay open for a week from the service's start.
    const double week = double(QDateTime::currentMSecsSinceEpoch()) + 7 * 24 * 3600 * 1000.0;
    for (const QJsonValue &value : fixture.value(QLatin1String("invitations")).toArray()) {
        QJsonObject invitation = value.toObject();
        invitation.insert(QStringLiteral("id"), QStringLiteral("inv-") + QString::number(m_invitations.size() + 1));
        invitation.insert(QStringLiteral("kind"), QStringLiteral("member"));
        invitation.insert(QStringLiteral("expires_at"), week);
        invitation.insert(QStringLiteral("accepted_at"), QJsonValue::Null);
        invitation.insert(QStringLiteral("revoked_at"), QJsonValue::Null);
        m_invitations.append(invitation);
    }
}

void Store::setModule(const QString &companyID, const QString &module, const QJsonValue &value)
{
    m_data[companyID].insert(module, value);
    ++m_revisions[companyID];
}

bool Store::renameCompany(const QString &id, const QString &name)
{
    const auto it = m_companies.find(id);
    if (it == m_companies.end())
        return false;
    it->name = name;
    ++m_revisions[id];
    return true;
}

void Store::closeSessionsOf(const QString &memberID)
{
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (it->memberID == memberID)
            it = m_sessions.erase(it);
        else
            ++it;
    }
}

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

Member &Store::addMember(const Member &member)
{
    m_members.append(member);
    return m_members.last();
}

Member *Store::editableMember(const QString &id)
{
    for (Member &member : m_members) {
        if (member.id == id)
            return &member;
    }
    return nullptr;
}

void Store::addCompany(const Company &company)
{
    m_companies.insert(company.id, company);
    m_revisions.insert(company.id, 1);
}

QString Store::openSession(const Member &member, const Access &access)
{
    const QString token = randomToken();
    m_sessions.insert(token, {member.id, access.companyID, access.role});
    return token;
}

void Store::closeSession(const QString &token)
{
    m_sessions.remove(token);
}

const Session *Store::session(const QString &token) const
{
    const auto it = m_sessions.constFind(token);
    return it == m_sessions.constEnd() ? nullptr : &it.value();
}

const Session &Store::requireSession(const Call &call) const
{
    const std::optional<QString> token = call.cookie(sessionCookieName);
    const Session *found = token ? session(*token) : nullptr;
    if (!found)
        throw Refusal{Reply::error(401, QStringLiteral("Your session has ended. Sign in again."))};
    return *found;
}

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
    return m_data.value(companyID);
}

void Store::upsertRecord(const QString &companyID, const QString &module, const QJsonObject &record)
{
    QJsonObject &data = m_data[companyID];
    QJsonArray list = data.value(module).toArray();
    const QJsonValue id = record.value(QLatin1String("id"));
    qsizetype i = 0;
    while (i < list.size() && list.at(i).toObject().value(QLatin1String("id")) != id)
        ++i;
    if (i < list.size())
        list.replace(i, record);
    else
        list.append(record);
    data.insert(module, list);
    ++m_revisions[companyID];
}

bool Store::removeRecord(const QString &companyID, const QString &module, const QString &id)
{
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

bool Store::switchCompany(const QString &token, const QString &companyID)
{
    const auto session = m_sessions.find(token);
    const Member *who = session == m_sessions.end() ? nullptr : member(session->memberID);
    if (!who)
        return false;
    for (const Access &access : who->accesses) {
        if (access.companyID == companyID) {
            session->companyID = access.companyID;
            session->role = access.role;
            return true;
        }
    }
    return false;
}

QString Store::revision(const QString &companyID) const
{
    return QStringLiteral("r%1").arg(m_revisions.value(companyID));
}

QByteArray sessionCookie(const QString &name, const QString &token)
{
    return name.toUtf8() + '=' + token.toUtf8() + "; Path=/; Secure; HttpOnly; SameSite=Lax; Max-Age=2592000";
}

QByteArray deletedCookie(const QString &name)
{
    return name.toUtf8() + "=deleted; Path=/; Secure; HttpOnly; SameSite=Lax; Max-Age=0; "
                           "Expires=Thu, 01 Jan 1970 00:00:00 GMT";
}

} // namespace standin

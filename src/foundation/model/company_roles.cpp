/*
 * Maps role names to their labels, guide sentences and rights by exact, case-sensitive comparison.
 * The permission check rests on a private numeric ranking together with the list of assignable
 * roles, so a new role has to be considered in both as well as in the texts.
 */
#include "foundation/model/company_roles.h"

const QStringList &companyRoles()
{
    static const QStringList roles{QStringLiteral("technician"), QStringLiteral("supervisor"), QStringLiteral("admin"),
                                   QStringLiteral("manager"), QStringLiteral("viewer")};
    return roles;
}

QString roleLabel(const QString &role)
{
    if (role == u"owner")
        return QStringLiteral("Owner");
    if (role == u"admin")
        return QStringLiteral("Administrator");
    if (role == u"viewer")
        return QStringLiteral("Read only");
    // Differently cased names land here too: "Admin" stays "Admin" and does not become
    // "Administrator".
    return capitalizedWords(role);
}

QString roleGuide(const QString &role)
{
    if (role == u"technician")
        return QStringLiteral("Visits, maps, diaries, photos, issues and safety on assigned sites.");
    if (role == u"supervisor")
        return QStringLiteral("Crew, diaries, quality and safety on assigned sites. Financial data is restricted.");
    if (role == u"viewer")
        return QStringLiteral("Read assigned sites without changing records or viewing costs.");
    // This is the fallback, so a new role with narrower access needs its own branch above.
    return QStringLiteral("All sites, scheduling, resources, costs, reports and company access.");
}

QString capitalizedWords(const QString &text)
{
    // Words are separated by white space; only a word's first character is raised.
    QString words = text.toLower();
    bool wordStart = true;
    for (QChar &c : words) {
        if (wordStart)
            c = c.toUpper();
        // Only white space starts a new word, so "site-manager" becomes "Site-manager".
        wordStart = c.isSpace();
    }
    return words;
}

const QStringList &memberRoles()
{
    static const QStringList roles{QStringLiteral("admin"), QStringLiteral("manager"), QStringLiteral("supervisor"),
                                   QStringLiteral("viewer")};
    return roles;
}

bool isSiteBoundRole(const QString &role)
{
    return role == u"supervisor" || role == u"viewer";
}

bool managesCompany(const QString &role)
{
    return role == u"admin" || role == u"manager";
}

namespace {

int authority(const QString &role)
{
    if (role == u"owner")
        return 3;
    if (role == u"admin")
        return 2;
    if (role == u"manager")
        return 1;
    // Zero covers technician, supervisor, viewer and unknown names alike; mayAssignRole takes it
    // as no right to give roles.
    return 0;
}

} // namespace

bool mayAssignRole(const QString &actor, const QString &current, const QString &granted)
{
    const int own = authority(actor);
    // An admin (2) may grant admin, since equal rank passes here. "owner" is refused even to an
    // owner, as companyRoles does not list it.
    if (own == 0 || !companyRoles().contains(granted) || authority(granted) > own)
        return false;
    if (current.isEmpty())
        return true;
    const bool known = current == u"owner" || companyRoles().contains(current);
    // Strictly below, unlike the test of the granted role: an admin may change a manager (1 < 2)
    // but not another admin (2 < 2).
    return (known ? authority(current) : authority(QStringLiteral("admin"))) < own;
}

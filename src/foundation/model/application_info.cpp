/*
 * Supplies the application's fixed texts and builds both web page addresses from the one domain,
 * so they change together.
 */
#include "foundation/model/application_info.h"

#include <QUrl>

QString applicationVersion()
{
    // TARVEL_VERSION must be defined as a quoted string at build time, because QStringLiteral
    // accepts only a literal.
    return QStringLiteral(TARVEL_VERSION);
}

QString applicationBuild()
{
    return QStringLiteral(TARVEL_BUILD_NUMBER);
}

QString systemTitle()
{
    return QStringLiteral("Linux");
}

QString supportEmailAddress()
{
    return QStringLiteral("support@pellardtarvel.com.au");
}

QString makerWebDomain()
{
    return QStringLiteral("pellardtarvel.com.au");
}

QUrl privacyPolicyURL()
{
    return QUrl(QStringLiteral("https://") + makerWebDomain() + QStringLiteral("/privacy"));
}

QUrl serviceTermsURL()
{
    return QUrl(QStringLiteral("https://") + makerWebDomain() + QStringLiteral("/terms"));
}

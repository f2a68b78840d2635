/*
 * Finds the configured server address, the environment before the settings, and turns it into an
 * origin that has passed APIClient::validateOrigin(). The value from configuredOrigin() is what
 * configuredServer() takes, and a refused address comes back as a result with its reason, not as
 * an exception.
 */
#include "foundation/transport/configured_origin.h"

#include "foundation/model/tarvel_error.h"
#include "foundation/transport/api_client.h"

#include <QLoggingCategory>
#include <QSettings>

// The client's category, "workspace".
Q_DECLARE_LOGGING_CATEGORY(lcTransport)

QVariant configuredOrigin()
{
    // A variable that is set but empty still wins: its empty text goes on to be checked, and the
    // settings are not read.
    if (qEnvironmentVariableIsSet("PELLARD_API_ORIGIN"))
        return qEnvironmentVariable("PELLARD_API_ORIGIN");
    return QSettings().value(QStringLiteral("PellardAPIOrigin"));
}

ConfiguredServer configuredServer(const QVariant &configured)
{
    if (configured.typeId() != QMetaType::QString)
        return {defaultWorkspaceOrigin, APIClient::validateOrigin(defaultWorkspaceOrigin), QString()};
    const QString text = configured.toString();
    try {
        return {text, APIClient::validateOrigin(text), QString()};
    } catch (const TarvelError &refused) {
        // Only the server's name goes to the log: the refused text may hold a
        // password or a token.
        const QString server = QUrl(text).toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery
                                                   | QUrl::RemoveFragment);
        qCWarning(lcTransport).noquote() << "Refused the configured server address" << server
                                         << "- nothing is sent until it is corrected:" << refused.errorDescription();
        return {text, QUrl(), refused.errorDescription()};
    }
}

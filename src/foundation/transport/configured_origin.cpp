#include "foundation/transport/configured_origin.h"

#include <QSettings>

QVariant configuredOrigin()
{
    if (qEnvironmentVariableIsSet("PELLARD_API_ORIGIN"))
        return qEnvironmentVariable("PELLARD_API_ORIGIN");
    return QSettings().value(QStringLiteral("PellardAPIOrigin"));
}

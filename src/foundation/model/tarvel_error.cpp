/*
 * Turns a caught exception into display text by its dynamic type; a cancellation gives none.
 */
#include "tarvel_error.h"

QString errorText(const std::exception &error)
{
    if (const auto *tarvel = dynamic_cast<const TarvelError *>(&error))
        return tarvel->errorDescription();
    if (dynamic_cast<const CancelledError *>(&error))
        return QString();
    return QString::fromUtf8(error.what());
}

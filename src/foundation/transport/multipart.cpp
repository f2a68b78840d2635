/*
 * Removes the characters in place: a"b comes back as ab.
 */
#include "foundation/transport/multipart.h"

QString headerSafe(QString text)
{
    text.remove(QLatin1Char('"'));
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

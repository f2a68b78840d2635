/*
 * Encodes the UTF-8 bytes, so "é" becomes "%C3%A9".
 */
#include "query.h"

#include <QByteArray>

QString encodeQueryValue(const QString &value)
{
    return QString::fromLatin1(value.toUtf8().toPercentEncoding());
}

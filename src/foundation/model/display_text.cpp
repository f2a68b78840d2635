#include "foundation/model/display_text.h"

QString joinShown(const QStringList &parts, const QString &separator)
{
    QStringList shown;
    for (const QString &part : parts)
        if (!part.trimmed().isEmpty())
            shown.append(part);
    return shown.join(separator);
}

QString countText(qsizetype count, const QString &singular, const QString &plural)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? singular : plural);
}

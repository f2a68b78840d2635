/*
 * Builds display strings that leave out blank input: blankness is judged on a trimmed copy, while
 * text that goes into the result keeps its own spaces.
 */
#include "foundation/model/display_text.h"

QString joinShown(const QStringList &parts, const QString &separator)
{
    QStringList shown;
    for (const QString &part : parts)
        if (!part.trimmed().isEmpty())
            shown.append(part);
    return shown.join(separator);
}

QString phraseShown(const QString &before, const QString &value, const QString &after)
{
    return value.trimmed().isEmpty() ? QString() : before + value + after;
}

QString timeRange(const QString &start, const QString &finish)
{
    if (start.trimmed().isEmpty() && finish.trimmed().isEmpty())
        return {};
    return start + QChar(0x2013) + finish;
}

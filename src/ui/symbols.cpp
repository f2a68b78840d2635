/*
 * Maps symbol names to SVG files in the application's resources. Lookups go through isKnown(),
 * which decides between the icon's own file and the fallback.
 */
#include "ui/symbols.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString symbolFolder = QStringLiteral(":/pellard/symbols/");
const QString fallbackPath = QStringLiteral(":/pellard/symbols/_fallback.svg");

} // namespace

bool Symbols::isKnown(const QString &name)
{
    // Names are dotted lower-case words; anything else never reaches the file system.
    static const QRegularExpression shape(QStringLiteral("^[a-z0-9]+(\\.[a-z0-9]+)*$"));
    // The underscore is outside the pattern, so "_fallback" is not a known name.
    return shape.match(name).hasMatch() && QFileInfo::exists(symbolFolder + name + QStringLiteral(".svg"));
}

QString Symbols::resourcePath(const QString &name)
{
    return isKnown(name) ? symbolFolder + name + QStringLiteral(".svg") : fallbackPath;
}

QUrl Symbols::source(const QString &name)
{
    // The path already begins with ":/", so the scheme is added without its colon.
    return QUrl(QStringLiteral("qrc") + resourcePath(name));
}

QStringList Symbols::names()
{
    QStringList names;
    for (const QString &file : QDir(symbolFolder).entryList({QStringLiteral("*.svg")}, QDir::Files)) {
        // Skips files isKnown() would refuse, then cuts the four characters of ".svg".
        if (!file.startsWith(u'_'))
            names << file.chopped(4);
    }
    names.sort();
    return names;
}

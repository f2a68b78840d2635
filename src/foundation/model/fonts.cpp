/*
 * Registers the two bundled fonts on the first call to tarvelFonts and keeps their family names
 * for the rest of the process, so a font that failed to load is not tried again.
 */
#include "fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

QString registerFont(const QString &resource)
{
    const int id = QFontDatabase::addApplicationFont(resource);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        qWarning("The font %s could not be loaded", qPrintable(resource));
    return families.value(0);
}

} // namespace

const TarvelFonts &tarvelFonts()
{
    static const TarvelFonts fonts{
        registerFont(QStringLiteral(":/tarvel/fonts/akatab-latin-400-normal.woff2")),
        registerFont(QStringLiteral(":/tarvel/fonts/akatab-latin-600-normal.woff2")),
    };
    return fonts;
}

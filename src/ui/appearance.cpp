#include "ui/appearance.h"

#include "ui/theme.h"

#include <QGuiApplication>
#include <QLocale>
#include <QQuickStyle>

const TarvelFonts &installApplicationFonts()
{
    return tarvelFonts();
}

void configureAppearance()
{
    installApplicationFonts();
    if (QQuickStyle::name().isEmpty())
        QQuickStyle::setStyle(QStringLiteral("Basic"));
    QGuiApplication::setPalette(themePalette(Theme::platformColorScheme() == Theme::Dark));
    QGuiApplication::setFont(themeFont(16));
    QLocale::setDefault(QLocale(QStringLiteral("en_AU")));
}

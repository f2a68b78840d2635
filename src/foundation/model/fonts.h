#pragma once

#include <QString>

// The application's typefaces, Akatab Regular (400) and SemiBold (600), bundled
// with this library and registered with the font database on first use, which
// must come after the QGuiApplication exists. A family is empty when its font
// could not be loaded.
struct TarvelFonts {
    QString regular;
    QString semiBold;
};
const TarvelFonts &tarvelFonts();

#pragma once

#include "foundation/model/fonts.h"

// Registers the bundled Akatab faces, Regular (400) and SemiBold (600), with
// the font database (see tarvelFonts) and returns their families. Safe to call
// more than once; the first call does the work.
const TarvelFonts &installApplicationFonts();

// The application's one-time appearance set-up, called before any window or QML
// engine exists: registers the fonts, selects the Basic control style, applies
// the theme palette for the platform's interface style, sets the default font
// (Akatab Regular 16) and the locale "en_AU".
void configureAppearance();

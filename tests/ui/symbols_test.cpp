/*
 * Checks how symbol names turn into icons, mostly by looking at the pixels drawn. Names go through
 * Symbols for their resource and through SymbolImage for the picture; coverage() then tells
 * whether enough was drawn and in the right colour. The last two tests look at single pixels
 * instead, to see where an icon lies in a target wider than itself.
 */
#include "ui/symbol_image.h"
#include "ui/symbols.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every symbol name the screens pass.
const char *const usedSymbols[] = {
    "arrow.down.circle", "arrow.right", "arrow.triangle.2.circlepath", "book.closed", "calendar", "camera",
    "checklist", "checkmark", "checkmark.circle.fill", "checkmark.icloud", "checkmark.seal", "chevron.down",
    "chevron.right", "clock", "doc.questionmark", "doc.richtext", "ellipsis", "exclamationmark.circle",
    "exclamationmark.triangle", "flag", "house.fill", "icloud.and.arrow.up", "leaf", "line.3.horizontal",
    "list.bullet", "lock.icloud", "magnifyingglass", "map", "minus", "minus.magnifyingglass", "person.2",
    "person.badge.plus", "person.crop.circle", "photo", "photo.on.rectangle", "plus", "plus.magnifyingglass",
    "shippingbox", "square.and.arrow.up", "square.and.pencil", "tray", "tray.and.arrow.down", "wifi.slash", "wrench", "xmark", "xmark.circle.fill",
};

// The share of pixels drawn in `colour` (ignoring coverage), and whether any
// other colour shows.
double coverage(const QImage &image, const QColor &colour, bool *foreign)
{
    int drawn = 0;
    *foreign = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = QColor::fromRgba(image.pixel(x, y));
            if (pixel.alpha() == 0)
                continue;
            ++drawn;
            // Partly covered edge pixels count as drawn, but only opaque ones are judged by
            // colour, as blending at an edge can shift the values.
            if (pixel.alpha() == 255 && pixel.rgb() != colour.rgb())
                *foreign = true;
        }
    }
    // At 32×32 there are 1024 pixels, so a share above 0.02 takes at least 21 drawn ones. An empty
    // image gives 0/0, which is not a number and fails the comparison too.
    return double(drawn) / (image.width() * image.height());
}

TEST(Symbols, EveryUsedNameHasItsOwnIcon)
{
    for (const char *name : usedSymbols) {
        const QString symbol = QString::fromUtf8(name);
        EXPECT_TRUE(Symbols::isKnown(symbol)) << name;
        EXPECT_TRUE(Symbols::names().contains(symbol)) << name;
        // The address carries the symbol's own name, so a name that slipped to the fallback icon
        // would fail here although it still draws something.
        EXPECT_EQ(Symbols::source(symbol).toString(), QStringLiteral("qrc:/pellard/symbols/%1.svg").arg(symbol));
        bool foreign = false;
        // This call also sets foreign, so it has to come before the check below.
        EXPECT_GT(coverage(SymbolImage::render(symbol, Qt::red, QSize(32, 32)), Qt::red, &foreign), 0.02) << name;
        EXPECT_FALSE(foreign) << name;
    }
}

TEST(Symbols, UnknownNamesGetTheFallback)
{
    const QImage fallback = SymbolImage::render(QStringLiteral("no.such.symbol"), Qt::blue, QSize(24, 24));
    bool foreign = false;
    EXPECT_GT(coverage(fallback, Qt::blue, &foreign), 0.02);
    // Near misses must not resolve: "Map" differs from the known "map" only in case, others add a
    // path or an extension, and the fallback's own file name is no symbol either.
    for (const char *name : {"no.such.symbol", "", "Map", "../symbols/map", "map.svg", "_fallback"}) {
        EXPECT_FALSE(Symbols::isKnown(QString::fromUtf8(name))) << name;
        EXPECT_EQ(Symbols::resourcePath(QString::fromUtf8(name)), QStringLiteral(":/pellard/symbols/_fallback.svg"));
    }
}

TEST(Symbols, KeepsAspectAndCentres)
{
    // A wide target: the square icon sits in the middle, the sides stay clear.
    const QImage image = SymbolImage::render(QStringLiteral("house.fill"), Qt::black, QSize(60, 20));
    // The icon is 20 wide in a target of 60, so it spans x 20 to 39. Columns 5 and 54 lie equally
    // far from the two edges, both outside it.
    for (int y = 0; y < image.height(); ++y) {
        EXPECT_EQ(qAlpha(image.pixel(5, y)), 0);
        EXPECT_EQ(qAlpha(image.pixel(54, y)), 0);
    }
    EXPECT_GT(qAlpha(image.pixel(30, 15)), 0);
}

TEST(Symbols, AFileIsDrawnInItsOwnColoursAndCentred)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("mark.svg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">
        <rect width="10" height="20" fill="#2f5d3a"/><rect x="10" width="10" height="20" fill="#f4efe2"/></svg>)");
    // Closing writes out what is still buffered, before renderFile reads the file by its path.
    file.close();
    const QImage image = SymbolImage::renderFile(path, QSize(60, 20));
    EXPECT_EQ(qAlpha(image.pixel(5, 10)), 0);
    // The drawing starts at x 20, so 25 falls in its left half and 35 in its right. Two colours
    // show that neither is replaced by a single tint.
    EXPECT_EQ(image.pixelColor(25, 10), QColor(0x2f, 0x5d, 0x3a));
    EXPECT_EQ(image.pixelColor(35, 10), QColor(0xf4, 0xef, 0xe2));
}

} // namespace

/*
 * Pins the interface's colours, fonts, text scales and rendering choices to expected results. The
 * colour tests come in two layers: the first compares themeColor() and statusColor() with exact
 * values, and the contrast tests further down measure the same functions in both styles, so a
 * changed shade may have to satisfy both. Font checks need installApplicationFonts() to run before
 * a Theme font is resolved. The rendering tests change environment variables that belong to the
 * whole process, so they record the values first and put them back at the end, which keeps the
 * tests independent of their order.
 */
#include "ui/appearance.h"
#include "ui/theme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRawFont>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

// One colour role with its expected value in each style. Equal values, as for Ink, Brand and
// DemoFill, mean that the role must ignore the style.
struct ColorCase {
    ThemeColor color;
    QColor light;
    QColor dark;
};

// Expected colours are built from fractions because QColor compares its stored 16-bit channels
// exactly. 0.12 is stored as 7864, while the nearest 8-bit value, 31, is stored as 7967, so a
// colour written in 8-bit form would compare unequal.
QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

TEST(Theme, ColoursResolvePerStyle)
{
    const ColorCase cases[] = {
        {ThemeColor::Ink, rgb(0.12, 0.16, 0.18), rgb(0.12, 0.16, 0.18)},
        {ThemeColor::Brand, rgb(0.61, 0.24, 0.14), rgb(0.61, 0.24, 0.14)},
        {ThemeColor::DemoFill, rgb(0.96, 0.76, 0.65), rgb(0.96, 0.76, 0.65)},
        {ThemeColor::Canvas, rgb(0.95, 0.96, 0.97), rgb(0.065, 0.075, 0.085)},
        {ThemeColor::Muted, rgb(0.33, 0.37, 0.40), rgb(0.73, 0.76, 0.79)},
        {ThemeColor::AccentTint, rgb(0.61, 0.24, 0.14), rgb(0.96, 0.64, 0.47)},
        {ThemeColor::Danger, rgb(0.65, 0.15, 0.12), rgb(0.96, 0.52, 0.48)},
    };
    for (const ColorCase &c : cases) {
        // The rows carry no name, so a failure is traced by the role's number in the enum.
        SCOPED_TRACE(int(c.color));
        EXPECT_EQ(themeColor(c.color, false), c.light);
        EXPECT_EQ(themeColor(c.color, true), c.dark);
        EXPECT_EQ(themeColor(c.color, false).alpha(), 255);
    }
    // The accent equals the brand colour in the light style only; the table above gives it a paler
    // value in the dark one.
    EXPECT_EQ(themeColor(ThemeColor::AccentTint, false), themeColor(ThemeColor::Brand, false));
}

TEST(Theme, UnspecifiedStyleResolvesLikeLight)
{
    Theme theme;
    // Going through Dark first makes the next change visible. On a theme that was light already,
    // the checks would pass even if setting Unspecified did nothing.
    theme.setColorScheme(Theme::Dark);
    EXPECT_EQ(theme.canvasColor(), rgb(0.065, 0.075, 0.085));
    theme.setColorScheme(Theme::Unspecified);
    EXPECT_FALSE(theme.dark());
    EXPECT_EQ(theme.canvasColor(), rgb(0.95, 0.96, 0.97));
    EXPECT_EQ(theme.accentTint(), theme.brandColor());
    theme.setColorScheme(Theme::Light);
}

// The match is exact in case and spacing, and whatever matches no listed word, the empty string
// included, gets green. "In progress" and "In Progress" are both amber, while "in progress" falls
// through to green.
TEST(Theme, StatusColourByExactWord)
{
    const QColor red = rgb(0.66, 0.15, 0.12), amber = rgb(0.48, 0.30, 0.05), blue = rgb(0.10, 0.32, 0.55),
                 green = rgb(0.14, 0.39, 0.28);
    const std::pair<const char *, QColor> cases[] = {
        {"Blocked", red},    {"Urgent", red},       {"Fail", red},        {"Overdue", red},
        {"Rejected", red},   {"Draft", amber},      {"Pending", amber},   {"In progress", amber},
        {"In Progress", amber}, {"Scheduled", blue}, {"Planned", blue},   {"Completed", green},
        {"in progress", green}, {"IN PROGRESS", green}, {"fail", green},  {" Fail", green},
        {"", green},
    };
    for (const auto &[word, colour] : cases)
        EXPECT_EQ(statusColor(QString::fromUtf8(word)), colour) << word;
}

TEST(Theme, TextScaleFollowsTextSizeAndAccessibilitySizesStack)
{
    Theme theme;
    // Large is the starting size and the unit of the scale: at 1.0, a font asked for at 18 comes
    // out at 18 pixels.
    EXPECT_EQ(theme.textSize(), Theme::Large);
    EXPECT_DOUBLE_EQ(theme.textScale(), 1.0);
    EXPECT_EQ(theme.font(18, true).pixelSize(), 18);

    theme.setTextSize(Theme::ExtraExtraExtraLarge);
    // The largest ordinary size enlarges text without switching on accessibilityText(), which
    // changes only at the next step.
    EXPECT_FALSE(theme.accessibilityText());
    EXPECT_GT(theme.textScale(), 1.0);

    theme.setTextSize(Theme::Accessibility1);
    EXPECT_TRUE(theme.accessibilityText());
    // 17 becoming 28 is a factor of roughly 1.65, so this pins the scale of the first
    // accessibility size through the whole pixels it produces.
    EXPECT_EQ(theme.font(17).pixelSize(), 28);

    theme.setTextSize(Theme::ExtraSmall);
    // Pixel sizes are whole numbers, so this requires 10 or less: small text must really shrink
    // and not be held at its nominal size.
    EXPECT_LT(theme.font(11).pixelSize(), 11);
}

// The window's bars grow with the text up to the second accessibility size
// and no further, so they never take a small window from its screen.
TEST(Theme, BarTextGrowsWithTheTextUpToTheSecondAccessibilitySize)
{
    Theme theme;
    theme.setTextSize(Theme::Accessibility2);
    // The cap is read from textScale() instead of being written as a number, so the scales can be
    // retuned without touching this test.
    const qreal cap = theme.textScale();
    // The sizes lie on both sides of the cap: up to Accessibility2 the bars must follow the text
    // exactly, and past it they must stay at the cap.
    for (const Theme::TextSize size : {Theme::ExtraSmall, Theme::Large, Theme::ExtraExtraExtraLarge,
                                       Theme::Accessibility1, Theme::Accessibility2, Theme::Accessibility3,
                                       Theme::Accessibility5}) {
        theme.setTextSize(size);
        EXPECT_DOUBLE_EQ(theme.barTextScale(), std::min(theme.textScale(), cap)) << size;
    }
    // Proves that the cap has an effect. If the text itself stopped growing at Accessibility2, the
    // loop above would pass for bars with no cap at all.
    theme.setTextSize(Theme::Accessibility5);
    EXPECT_LT(theme.barTextScale(), theme.textScale());
}

// The PostScript name (name id 6) in a font's "name" table.
QString postScriptName(const QRawFont &font)
{
    // A font without this table yields an empty array. The count then reads as 0, and the function
    // returns an empty name.
    const QByteArray table = font.fontTable("name");
    // Reads a big-endian 16-bit number, so the bytes 0x01 0x2C give 300. Past the end it gives 0,
    // which keeps a truncated table from being read out of bounds. The quint8 casts stop a byte of
    // 0x80 or more from being sign-extended where char is signed.
    const auto u16 = [&table](qsizetype at) {
        return at + 1 < table.size() ? quint16(quint8(table[at]) << 8 | quint8(table[at + 1])) : quint16(0);
    };
    const int count = u16(2), strings = u16(4);
    for (int i = 0; i < count; ++i) {
        // Records of 12 bytes follow a 6-byte header, so the one at index 2 starts at byte 30.
        const qsizetype record = 6 + 12 * i;
        if (u16(record + 6) != 6)
            continue;
        // The record's offset counts from the start of the string area, not of the table, hence
        // the sum. The first record with id 6 decides the result.
        const QByteArray text = table.mid(strings + u16(record + 10), u16(record + 8));
        if (u16(record) == 1) // Macintosh: one byte per character
            return QString::fromLatin1(text);
        QString name; // Windows and Unicode: UTF-16, big-endian
        // Stopping at the last full pair ignores an odd trailing byte.
        for (qsizetype at = 0; at + 1 < text.size(); at += 2)
            name += QChar(quint16(quint8(text[at]) << 8 | quint8(text[at + 1])));
        return name;
    }
    return {};
}

TEST(Theme, FontsResolveToTheBundledFaces)
{
    const TarvelFonts &fonts = installApplicationFonts();
    // Fatal checks, because comparing faces says little when a family was not registered.
    ASSERT_FALSE(fonts.regular.isEmpty());
    ASSERT_FALSE(fonts.semiBold.isEmpty());
    Theme theme;
    // A QFont only holds what was asked for and would still report it after a substitution.
    // QRawFont gives the face that was actually matched, and its own table names it.
    EXPECT_EQ(postScriptName(QRawFont::fromFont(theme.font(16))), QStringLiteral("Akatab-Regular"));
    EXPECT_EQ(postScriptName(QRawFont::fromFont(theme.font(16, true))), QStringLiteral("Akatab-SemiBold"));
    EXPECT_EQ(theme.bodyFont().pixelSize(), 16);
}

TEST(Appearance, DrawsInSoftwareWithoutAGraphicsProcessorUnlessTheUserChose)
{
    // What the device folder holds, and whether a graphics processor is reached.
    const std::pair<QStringList, bool> folders[] = {
        {{}, false},
        {{"dri/card0"}, false}, // a display-only driver
        {{"dri/card0", "dri/renderD128"}, true},
        {{"nvidiactl"}, true},
    };
    for (const auto &[files, reached] : folders) {
        QTemporaryDir devices;
        ASSERT_TRUE(devices.isValid());
        for (const QString &file : files) {
            // Creates the subfolder first, since opening a file does not: "dri/card0" needs "dri",
            // while "nvidiactl" gives "." and needs nothing new.
            QDir(devices.path()).mkpath(QFileInfo(file).path());
            QFile made(devices.filePath(file));
            ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        }
        EXPECT_EQ(hasGraphicsDevice(devices.path()), reached) << files.join(u' ').toStdString();
    }

    const char *chosen[] = {"QT_QUICK_BACKEND", "QSG_RHI_BACKEND"};
    // The optional tells an unset variable from one set to an empty value; qgetenv() returns an
    // empty array for both.
    std::vector<std::pair<const char *, std::optional<QByteArray>>> kept;
    for (const char *name : chosen) {
        kept.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qunsetenv(name);
    }
    EXPECT_TRUE(drawsInSoftware(false));
    EXPECT_FALSE(drawsInSoftware(true));
    // Each variable is tried alone and removed again, so that either one by itself must count as
    // the user's choice. The argument stays false, which gave true with both unset.
    for (const char *name : chosen) {
        qputenv(name, "opengl");
        EXPECT_FALSE(drawsInSoftware(false)) << name;
        qunsetenv(name);
    }
    // Both variables are unset by now, so only those that were set at the start need writing back.
    for (const auto &[name, value] : kept)
        if (value)
            qputenv(name, *value);
}

TEST(Appearance, SoftwareShaderCompilingIsQuickUnlessTheUserChose)
{
    const QByteArray before = qgetenv("GALLIVM_PERF");
    const bool wasSet = qEnvironmentVariableIsSet("GALLIVM_PERF");
    // The chosen value, then what configureRendering() must leave. Only an unset variable receives
    // the default; a value that is set but empty is still a choice and stays.
    const std::pair<std::optional<QByteArray>, QByteArray> cases[] = {
        {std::nullopt, "nopt"},
        {QByteArray("brilinear"), "brilinear"},
        {QByteArray(""), ""},
    };
    for (const auto &[chosen, expected] : cases) {
        if (chosen)
            qputenv("GALLIVM_PERF", *chosen);
        else
            qunsetenv("GALLIVM_PERF");
        configureRendering();
        EXPECT_EQ(qgetenv("GALLIVM_PERF"), expected) << (chosen ? chosen->constData() : "(unset)");
        // After the first frame only what the user chose stays, for the programs the app starts.
        releaseRenderingSettings();
        // Presence is checked apart from the value, because the comparison below cannot tell unset
        // from empty.
        EXPECT_EQ(qEnvironmentVariableIsSet("GALLIVM_PERF"), chosen.has_value()) << (chosen ? chosen->constData() : "(unset)");
        EXPECT_EQ(qgetenv("GALLIVM_PERF"), chosen.value_or(QByteArray()));
    }
    if (wasSet)
        qputenv("GALLIVM_PERF", before);
    else
        qunsetenv("GALLIVM_PERF");
}

// The driver's thread is only for windows drawn with OpenGL on X11: on any other
// platform, the tests' offscreen one included, none starts.
TEST(Appearance, GraphicsDriverLoadsOnlyForX11)
{
    if (QGuiApplication::platformName() != u"offscreen")
        GTEST_SKIP() << "runs on the offscreen platform";
    EXPECT_FALSE(loadGraphicsDriver().joinable());
}

} // namespace

namespace {

using C = ThemeColor;

// What the screens draw on what, and the contrast each needs: 4.5:1 for
// text, 3:1 for large text and for the edges and fills that show a control.
struct Pair {
    const char *what;
    C foreground;
    C background;
    double minimum;
};
constexpr double text = 4.5, control = 3.0;
// A pair of colours may appear once per use: AccentTint on Surface needs 4.5 as a link and 3.0 as
// an underline, and the stricter row governs the shade.
const Pair pairs[] = {
    {"text on the canvas", C::Text, C::Canvas, text},
    {"text on a card", C::Text, C::Card, text},
    {"text on a bar", C::Text, C::Surface, text},
    {"text in a field", C::Text, C::Field, text},
    {"text in a dialog", C::Text, C::Elevated, text},
    {"muted text on the canvas", C::Muted, C::Canvas, text},
    {"muted text on a card", C::Muted, C::Card, text},
    {"muted text on a bar", C::Muted, C::Surface, text},
    {"placeholder in a field", C::Muted, C::Field, text},
    {"muted text in a dialog", C::Muted, C::Elevated, text},
    {"link on the canvas", C::AccentTint, C::Canvas, text},
    {"link on a card", C::AccentTint, C::Card, text},
    {"link on a bar", C::AccentTint, C::Surface, text},
    {"link in a dialog", C::AccentTint, C::Elevated, text},
    {"error on the canvas", C::Danger, C::Canvas, text},
    {"error on a card", C::Danger, C::Card, text},
    {"destructive action in a dialog", C::Danger, C::Elevated, text},
    {"disabled button text", C::DisabledText, C::DisabledFill, text},
    {"field edge on a card", C::ControlBorder, C::Card, control},
    {"field edge on the canvas", C::ControlBorder, C::Canvas, control},
    {"field edge around its fill", C::ControlBorder, C::Field, control},
    {"control edge in a dialog", C::ControlBorder, C::Elevated, control},
    {"retry on the offline banner", C::DemoFill, C::Ink, text},
    {"selected item's underline on a bar", C::AccentTint, C::Surface, control},
};

TEST(ThemeContrast, ContrastRatioOfKnownPairs)
{
    // White against black is (1 + 0.05) / (0 + 0.05) = 21, the highest ratio, and swapping the
    // colours must not change it.
    EXPECT_DOUBLE_EQ(contrastRatio(Qt::white, Qt::black), 21.0);
    EXPECT_DOUBLE_EQ(contrastRatio(Qt::black, Qt::white), 21.0);
    EXPECT_DOUBLE_EQ(contrastRatio(QColor(0x77, 0x77, 0x77), QColor(0x77, 0x77, 0x77)), 1.0);
    EXPECT_NEAR(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    // A translucent colour counts as drawn over white.
    EXPECT_NEAR(contrastRatio(QColor(0, 0, 0, 0), Qt::white), 1.0, 1e-9);
    // Alpha 153 of 255 is 0.6, so black over white leaves 255 × 0.4 = 102. Comparing names keeps
    // this to 8 bits a channel.
    EXPECT_EQ(composite(QColor(0, 0, 0, 153), QColor(Qt::white)).name(), QColor(102, 102, 102).name());
}

TEST(ThemeContrast, EveryPairMeetsItsMinimumInBothStyles)
{
    for (const bool dark : {false, true}) {
        const auto colour = [dark](C c) { return themeColor(c, dark); };
        for (const Pair &pair : pairs) {
            // Layers are flattened from the bottom up: the fill over the canvas, then the
            // foreground over that result. Otherwise a translucent colour would be measured over
            // white, which misjudges the dark style.
            const QColor background = composite(colour(pair.background), colour(C::Canvas));
            const double ratio = contrastRatio(composite(colour(pair.foreground), background), background);
            EXPECT_GE(ratio, pair.minimum) << pair.what << (dark ? " (dark)" : " (light)");
        }
        // White on the fills that carry it: the ink banners, the brand's
        // primary buttons and the selected chips.
        for (const C fill : {C::Ink, C::Brand})
            EXPECT_GE(contrastRatio(Theme::onInkColor(), colour(fill)), text) << int(fill) << dark;
        // A disabled button is grey, not a faded brand colour that reads as enabled.
        EXPECT_EQ(colour(C::DisabledFill).hslSaturation() < 40, true) << dark;
    }
}

// The application's palette, which the controls' style and Qt's own dialogs
// (the file and folder choosers) draw with: each text role on the fills it
// is drawn on, in both styles.
TEST(ThemeContrast, ThePaletteOfTheStyleAndQtsDialogs)
{
    // Color.blend of the style: `over` mixed into `under` by `amount`.
    const auto blend = [](const QColor &under, const QColor &over, double amount) {
        QColor top = over;
        top.setAlphaF(float(amount));
        return composite(top, under);
    };
    for (const bool dark : {false, true}) {
        const QPalette p = themePalette(dark);
        // Takes the role first so that the group can be left out; only the disabled button names
        // one.
        const auto role = [&p](QPalette::ColorRole r, QPalette::ColorGroup g = QPalette::Active) { return p.color(g, r); };
        const struct {
            const char *what;
            QColor foreground;
            QColor background;
            double minimum;
        } uses[] = {
            {"text in a field or list", role(QPalette::Text), role(QPalette::Base), text},
            {"text on the window", role(QPalette::WindowText), role(QPalette::Window), text},
            {"button text", role(QPalette::ButtonText), role(QPalette::Button), text},
            {"selected text", role(QPalette::HighlightedText), role(QPalette::Highlight), text},
            {"a chosen file in the file chooser",
             role(QPalette::HighlightedText), blend(role(QPalette::Light), role(QPalette::Highlight), 0.15), text},
            {"a chosen file pressed",
             role(QPalette::HighlightedText), blend(role(QPalette::Midlight), role(QPalette::Highlight), 0.15), text},
            {"a pressed entry", role(QPalette::Text), role(QPalette::Midlight), text},
            {"a menu entry under the pointer", role(QPalette::WindowText), role(QPalette::Light), text},
            {"a placeholder", role(QPalette::PlaceholderText), role(QPalette::Base), text},
            {"a tool tip", role(QPalette::ToolTipText), role(QPalette::ToolTipBase), text},
            {"a disabled button", role(QPalette::ButtonText, QPalette::Disabled),
             role(QPalette::Button, QPalette::Disabled), text},
            {"a field's edge", role(QPalette::Mid), role(QPalette::Base), control},
            // The file chooser's list draws every marked row (chosen,
            // pressed, focused) in the chosen-row colour, on the window.
            {"the chosen file's row against the list", chosenFileRowColor(dark), role(QPalette::Window), control},
            {"the chosen file's row against a field", chosenFileRowColor(dark), role(QPalette::Base), control},
            {"a marked file's name", role(QPalette::Text), chosenFileRowColor(dark), text},
        };
        // These colours are not flattened here, so a translucent one must be blended when its row
        // is built, as the chosen-file rows do.
        for (const auto &use : uses)
            EXPECT_GE(contrastRatio(use.foreground, use.background), use.minimum)
                << use.what << (dark ? " (dark)" : " (light)") << ": " << use.foreground.name().toStdString()
                << " on " << use.background.name().toStdString();
    }
}

TEST(ThemeContrast, StatusWordsOnTheirChipsInBothStyles)
{
    // One word for each of the four status colours: red, amber, blue and green.
    for (const bool dark : {false, true})
        for (const char *word : {"Overdue", "Draft", "Planned", "Completed"}) {
            const QString status = QString::fromUtf8(word);
            EXPECT_GE(contrastRatio(statusColor(status, dark), statusFill(status, dark)), text)
                << word << (dark ? " (dark)" : " (light)");
            // The chip takes on the style: dark chips in the dark style.
            EXPECT_EQ(statusFill(status, dark).lightness() < 128, dark) << word;
        }
}

} // namespace

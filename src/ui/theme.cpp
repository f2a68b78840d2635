/*
 * Keeps the table of theme colours and derives from it the palette, the status colours and the
 * live state that screens bind to. A colour request goes through themeColor to swatch, which holds
 * a light and a dark value, and tints are flattened to opaque colours by composite. Theme stores
 * the scheme and the text size; its setters ignore an unchanged value and otherwise store the new
 * one before emitting, so bindings read the new state. After follow(), desktop changes reach those
 * same setters through followDesktop.
 */
#include "ui/theme.h"

#include "ui/appearance.h"

#include <QGuiApplication>
#include <array>
#include <cmath>

namespace {

QColor rgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b));
}

struct Swatch {
    QColor light;
    QColor dark;
};

// Fixed colours repeat one value in both halves. Entries tied to another colour look it up by
// recursion instead of copying numbers, so an edit to Card also moves Field, and one to Muted also
// moves DisabledText.
Swatch swatch(ThemeColor color)
{
    switch (color) {
    case ThemeColor::Ink:
        return {rgb(0.12, 0.16, 0.18), rgb(0.12, 0.16, 0.18)};
    case ThemeColor::Brand:
        return {rgb(0.61, 0.24, 0.14), rgb(0.61, 0.24, 0.14)};
    case ThemeColor::DemoFill:
        return {rgb(0.96, 0.76, 0.65), rgb(0.96, 0.76, 0.65)};
    case ThemeColor::Canvas:
        return {rgb(0.95, 0.96, 0.97), rgb(0.065, 0.075, 0.085)};
    case ThemeColor::Surface: // the system background
        return {rgb(1, 1, 1), rgb(0, 0, 0)};
    case ThemeColor::Divider: // the system separator over its background
        // The last number is an alpha from 0 to 255: 74 is about 0.29 and 153 is 0.6.
        // contrastRatio flattens over white, so composite this over any other background before
        // measuring it.
        return {QColor(60, 60, 67, 74), QColor(84, 84, 88, 153)};
    case ThemeColor::Muted:
        return {rgb(0.33, 0.37, 0.40), rgb(0.73, 0.76, 0.79)};
    case ThemeColor::AccentTint: // light: the brand colour itself
        return {swatch(ThemeColor::Brand).light, rgb(0.96, 0.64, 0.47)};
    case ThemeColor::Danger:
        return {rgb(0.65, 0.15, 0.12), rgb(0.96, 0.52, 0.48)};
    case ThemeColor::Text: // the system label colour
        return {rgb(0, 0, 0), rgb(1, 1, 1)};
    case ThemeColor::Card: // the system's grouped row background
        return {rgb(1, 1, 1), rgb(0.11, 0.11, 0.118)};
    case ThemeColor::Field: // one with the cards the fields sit on, never black
        return swatch(ThemeColor::Card);
    case ThemeColor::ControlBorder: // at least 3:1 against the canvas, the cards and the fields
        return {rgb(0.50, 0.52, 0.55), rgb(0.45, 0.47, 0.50)};
    case ThemeColor::DisabledFill:
        return {rgb(0.88, 0.89, 0.90), rgb(0.22, 0.23, 0.24)};
    case ThemeColor::DisabledText:
        return swatch(ThemeColor::Muted);
    case ThemeColor::Elevated: // lighter than the page in the dark style
        return {rgb(1, 1, 1), rgb(0.17, 0.17, 0.18)};
    case ThemeColor::Scrim:
        return {QColor(0, 0, 0, 102), QColor(0, 0, 0, 153)};
    }
    // Reached only by a value outside the enum, and both colours are then invalid. Having no
    // default case lets compilers warn when a new ThemeColor lacks an entry.
    return {};
}

// Body text size at each preferred text size, relative to the default (Large).
constexpr std::array<double, 12> bodyPoints{14, 15, 16, 17, 19, 21, 23, 28, 33, 40, 47, 53};

} // namespace

QColor themeColor(ThemeColor color, bool dark)
{
    const Swatch s = swatch(color);
    return dark ? s.dark : s.light;
}

namespace {

enum class Status { Red, Amber, Blue, Green };

// The lookup is case-sensitive, so both spellings of "In progress" are listed. A word in none of
// the lists, the empty string included, counts as Green.
Status statusOf(const QString &word)
{
    static const QStringList red{QStringLiteral("Blocked"), QStringLiteral("Urgent"), QStringLiteral("Fail"),
                                 QStringLiteral("Overdue"), QStringLiteral("Rejected")};
    static const QStringList amber{QStringLiteral("Draft"), QStringLiteral("Pending"),
                                   QStringLiteral("In progress"), QStringLiteral("In Progress")};
    static const QStringList blue{QStringLiteral("Scheduled"), QStringLiteral("Planned")};
    if (red.contains(word))
        return Status::Red;
    if (amber.contains(word))
        return Status::Amber;
    if (blue.contains(word))
        return Status::Blue;
    return Status::Green;
}

// Gives 0 for black and 1 for white. Each channel is made linear before weighting, because sRGB
// values are not proportional to light; the three weights add up to 1.
double luminance(const QColor &color)
{
    const QColor c = composite(color, Qt::white);
    const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

QColor statusColor(const QString &word, bool dark)
{
    switch (statusOf(word)) {
    case Status::Red:
        return dark ? rgb(0.96, 0.52, 0.48) : rgb(0.66, 0.15, 0.12);
    case Status::Amber:
        return dark ? rgb(0.93, 0.70, 0.36) : rgb(0.48, 0.30, 0.05);
    case Status::Blue:
        return dark ? rgb(0.55, 0.74, 0.96) : rgb(0.10, 0.32, 0.55);
    case Status::Green:
        break;
    }
    return dark ? rgb(0.50, 0.80, 0.62) : rgb(0.14, 0.39, 0.28);
}

QColor statusFill(const QString &word, bool dark)
{
    // The tint's alpha is the share of the word's colour in the fill. In the light style the red
    // channel of a Red word becomes 0.66 * 0.1 + 1 * 0.9 = 0.966.
    QColor tint = statusColor(word, dark);
    tint.setAlphaF(dark ? 0.16f : 0.1f);
    return composite(tint, dark ? themeColor(ThemeColor::Card, true) : QColor(Qt::white));
}

// Mixes the stored sRGB channels linearly and returns an opaque colour; the alpha of the lower
// colour is ignored. Black at alpha 0.4 over white gives 0.6 in each channel.
QColor composite(const QColor &over, const QColor &under)
{
    const double a = over.alphaF();
    const auto mix = [a](double top, double bottom) { return float(top * a + bottom * (1 - a)); };
    return QColor::fromRgbF(mix(over.redF(), under.redF()), mix(over.greenF(), under.greenF()),
                            mix(over.blueF(), under.blueF()));
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    // The 0.05 on both sides avoids a division by zero for black and sets the range: white and
    // black give 1.05 / 0.05 = 21, equal colours give 1. Argument order does not matter.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette themePalette(bool dark)
{
    const auto c = [dark](ThemeColor color) { return themeColor(color, dark); };
    QPalette p;
    p.setColor(QPalette::Window, c(ThemeColor::Canvas));
    p.setColor(QPalette::WindowText, c(ThemeColor::Text));
    p.setColor(QPalette::Base, c(ThemeColor::Field));
    p.setColor(QPalette::AlternateBase, c(ThemeColor::Canvas));
    p.setColor(QPalette::Text, c(ThemeColor::Text));
    p.setColor(QPalette::Button, c(ThemeColor::Field));
    p.setColor(QPalette::ButtonText, c(ThemeColor::Text));
    p.setColor(QPalette::BrightText, Qt::white);
    // A pale accent under the body text: Qt's own dialogs and the controls'
    // style draw the highlighted text on the highlight and on a tint of it
    // over the light shade (a chosen file), so one text colour reads on both.
    QColor highlight = c(ThemeColor::AccentTint);
    // In the light style the red channel ends up at 0.61 * 0.22 + 1 * 0.78, about 0.91, once laid
    // over the field.
    highlight.setAlphaF(dark ? 0.4f : 0.22f);
    p.setColor(QPalette::Highlight, composite(highlight, c(ThemeColor::Field)));
    p.setColor(QPalette::HighlightedText, c(ThemeColor::Text));
    p.setColor(QPalette::Link, c(ThemeColor::AccentTint));
    p.setColor(QPalette::LinkVisited, c(ThemeColor::AccentTint));
    p.setColor(QPalette::PlaceholderText, c(ThemeColor::Muted));
    p.setColor(QPalette::ToolTipBase, c(ThemeColor::Surface));
    p.setColor(QPalette::ToolTipText, c(ThemeColor::Text));
    p.setColor(QPalette::Light, dark ? QColor(0x3a, 0x3a, 0x3c) : QColor(0xf2, 0xf2, 0xf7));
    p.setColor(QPalette::Midlight, dark ? QColor(0x48, 0x48, 0x4a) : QColor(0xe5, 0xe5, 0xea));
    p.setColor(QPalette::Mid, c(ThemeColor::ControlBorder)); // the edge of the standard fields
    p.setColor(QPalette::Dark, c(ThemeColor::Muted));
    p.setColor(QPalette::Shadow, Qt::black);
    // setColor without a group writes every group, so the disabled shades must come after the
    // general ones or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Button, c(ThemeColor::DisabledFill));
    p.setColor(QPalette::Disabled, QPalette::Text, c(ThemeColor::Muted));
    p.setColor(QPalette::Disabled, QPalette::WindowText, c(ThemeColor::Muted));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c(ThemeColor::DisabledText));
    return p;
}

QColor chosenFileRowColor(bool dark)
{
    QColor tint = themeColor(ThemeColor::AccentTint, dark);
    // The row's contrast depends on these alphas together with the accent and field colours;
    // measure again with contrastRatio after changing one of them.
    tint.setAlphaF(dark ? 0.5f : 0.75f);
    return composite(tint, themeColor(ThemeColor::Field, dark));
}

QString themeFamily(bool semiBold)
{
    const TarvelFonts &fonts = installApplicationFonts();
    const QString family = semiBold ? fonts.semiBold : fonts.regular;
    // Without the bundled face, the system's Akatab (Regular and Bold) stands in.
    return family.isEmpty() ? QStringLiteral("Akatab") : family;
}

int themeWeight(bool semiBold)
{
    return semiBold ? QFont::DemiBold : QFont::Normal;
}

QFont themeFont(qreal size, bool semiBold, qreal scale)
{
    QFont font(themeFamily(semiBold));
    font.setWeight(QFont::Weight(themeWeight(semiBold)));
    // The size is set in whole pixels and kept at 1 or more, since Qt rejects zero and negative
    // sizes. Size 16 at ExtraLarge is 16 * 19 / 17, about 17.9, so 18.
    font.setPixelSize(qMax(1, qRound(size * scale)));
    return font;
}

// Only records the scheme; the application palette stays as it is until setColorScheme sees a
// change.
Theme::Theme(QObject *parent)
    : QObject(parent)
    , m_scheme(platformColorScheme())
{
}

// Reads the application palette, so once setColorScheme has replaced that palette this reflects
// the theme's own canvas. Lightness runs from 0 to 255, and 128 splits it in half.
Theme::ColorScheme Theme::platformColorScheme()
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? Dark : Light;
}

void Theme::setColorScheme(ColorScheme scheme)
{
    if (m_scheme == scheme)
        return;
    m_scheme = scheme;
    // dark() reads m_scheme, so the assignment must come first. The palette is in place before the
    // signal, so handlers already find it.
    QGuiApplication::setPalette(themePalette(dark()));
    emit colorSchemeChanged();
}

void Theme::setTextSize(TextSize size)
{
    if (m_textSize == size)
        return;
    m_textSize = size;
    emit textSizeChanged();
}

Theme::TextSize Theme::textSizeForScale(double scale)
{
    // The negated test also catches NaN, which fails every ordered comparison; the logarithm below
    // needs a positive number.
    if (!(scale > 0 && std::isfinite(scale)))
        return Large;
    // Nearest by ratio: the sizes grow in steps that widen with the size.
    const double wanted = std::log(bodyPoints[Large] * scale);
    // A scale of 1.5 asks for 25.5 points, equally far from 23 and 28 by difference; by ratio 28
    // is nearer (1.098 against 1.109), so Accessibility1 wins.
    TextSize nearest = Large;
    for (size_t size = 0; size < bodyPoints.size(); ++size)
        if (std::abs(std::log(bodyPoints[size]) - wanted) < std::abs(std::log(bodyPoints[nearest]) - wanted))
            nearest = TextSize(size);
    return nearest;
}

void Theme::follow(DesktopSettings *desktop)
{
    disconnect(m_desktopChanges);
    // Saved only when nothing is being followed. Otherwise, moving from one desktop object to
    // another would save a scheme the first one had imposed.
    if (!m_desktop)
        m_schemeBeforeDesktop = m_scheme;
    m_desktop = desktop;
    // Stopping leaves the current scheme and text size in place.
    if (!desktop)
        return;
    m_desktopChanges = connect(desktop, &DesktopSettings::changed, this, &Theme::followDesktop);
    followDesktop();
}

void Theme::followDesktop()
{
    if (!m_desktop)
        return;
    const std::optional<bool> dark = m_desktop->prefersDark();
    setColorScheme(dark ? (*dark ? Dark : Light) : m_schemeBeforeDesktop);
    const std::optional<double> scale = m_desktop->textScale();
    setTextSize(scale ? textSizeForScale(*scale) : Large);
}

// The enum value is the index into bodyPoints, so both must keep the same order and length. Large
// gives 1, Accessibility5 gives 53 / 17, about 3.1.
qreal Theme::textScale() const
{
    return bodyPoints[m_textSize] / bodyPoints[Large];
}

// The cap is 33 / 17, about 1.94.
qreal Theme::barTextScale() const
{
    return std::min(textScale(), bodyPoints[Accessibility2] / bodyPoints[Large]);
}

QString Theme::regularFamily() const
{
    return themeFamily(false);
}

int Theme::regularWeight() const
{
    return themeWeight(false);
}

QString Theme::semiBoldFamily() const
{
    return themeFamily(true);
}

int Theme::semiBoldWeight() const
{
    return themeWeight(true);
}

QFont Theme::font(qreal size, bool semiBold) const
{
    return themeFont(size, semiBold, textScale());
}

void Theme::setReduceMotion(bool reduce)
{
    if (m_reduceMotion == reduce)
        return;
    m_reduceMotion = reduce;
    emit reduceMotionChanged();
}

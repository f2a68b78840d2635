#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class DesktopSettings;

// The theme's colours: fixed ones have one value, dynamic ones a light and a
// dark value. An unspecified interface style resolves like the light one.
enum class ThemeColor {
    Ink,
    Brand,
    DemoFill,
    Canvas,
    Surface,
    Divider,
    Muted,
    AccentTint,
    Danger,
    Text,
    Card, // rows of grouped lists and sections
    Field, // the fill of text fields and note boxes
    ControlBorder, // the edge of a field or another control against its background
    DisabledFill, // a filled button that cannot be used now
    DisabledText, // its text
    Elevated, // dialogs and menus over the page
    Scrim, // the shade over the page behind a sheet or dialog
};

QColor themeColor(ThemeColor color, bool dark);

// The colour of a status word: compared exactly, first list that holds it wins.
// The light values are fixed; the dark style uses a lighter shade of each, so
// the word keeps its contrast on a dark chip.
QColor statusColor(const QString &word, bool dark = false);
// The opaque fill of a status chip behind that word: the status colour at 0.1
// over white in the light style, at 0.16 over the card colour in the dark one.
QColor statusFill(const QString &word, bool dark);

// The contrast ratio of two colours (1 to 21), each composited over white
// first when translucent, by the relative luminance of sRGB.
double contrastRatio(const QColor &a, const QColor &b);
// `over` drawn on the opaque `under`, by its alpha.
QColor composite(const QColor &over, const QColor &under);

// The application palette of the standard controls in the given style.
QPalette themePalette(bool dark);
// The fill of the chosen row in the file chooser's list: the accent, strong
// enough to stand out from the list around it (3:1) under the body text
// (4.5:1), in the given style.
QColor chosenFileRowColor(bool dark);

// The family and weight of the Akatab face (Regular or SemiBold), and that
// face at `size` points times the text-scale factor.
QString themeFamily(bool semiBold);
int themeWeight(bool semiBold);
QFont themeFont(qreal size, bool semiBold = false, qreal scale = 1);

// The theme of every screen: colours, the Akatab faces at a size scaled by
// one text-scale factor, spacing and the user's motion setting. One instance
// per QML engine; it starts in the interface style of the platform.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum ColorScheme { Unspecified, Light, Dark };
    Q_ENUM(ColorScheme)

    // The preferred text sizes, smallest first; the last five are the
    // accessibility sizes.
    enum TextSize {
        ExtraSmall,
        Small,
        Medium,
        Large,
        ExtraLarge,
        ExtraExtraLarge,
        ExtraExtraExtraLarge,
        Accessibility1,
        Accessibility2,
        Accessibility3,
        Accessibility4,
        Accessibility5,
    };
    Q_ENUM(TextSize)

    Q_PROPERTY(ColorScheme colorScheme READ colorScheme WRITE setColorScheme NOTIFY colorSchemeChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY colorSchemeChanged)
    Q_PROPERTY(QColor inkColor READ inkColor CONSTANT)
    Q_PROPERTY(QColor brandColor READ brandColor CONSTANT)
    Q_PROPERTY(QColor demoFillColor READ demoFillColor CONSTANT)
    Q_PROPERTY(QColor canvasColor READ canvasColor NOTIFY colorSchemeChanged)
    Q_PROPERTY(QColor surfaceColor READ surfaceColor NOTIFY colorSchemeChanged)
    Q_PROPERTY(QColor dividerColor READ dividerColor NOTIFY colorSchemeChanged)
    Q_PROPERTY(QColor mutedColor READ mutedColor NOTIFY colorSchemeChanged)
    Q_PROPERTY(QColor accentTint READ accentTint NOTIFY colorSchemeChanged)
    Q_PROPERTY(QColor dangerColor READ dangerColor NOTIFY colorSchemeChanged)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY colorSchemeChanged)
    Q_PROPERTY(QColor cardColor READ cardColor NOTIFY colorSchemeChanged)
    Q_PROPERTY(QColor fieldColor READ fieldColor NOTIFY colorSchemeChanged)
    Q_PROPERTY(QColor controlBorderColor READ controlBorderColor NOTIFY colorSchemeChanged)
    Q_PROPERTY(QColor disabledFillColor READ disabledFillColor NOTIFY colorSchemeChanged)
    Q_PROPERTY(QColor disabledTextColor READ disabledTextColor NOTIFY colorSchemeChanged)
    Q_PROPERTY(QColor elevatedColor READ elevatedColor NOTIFY colorSchemeChanged)
    Q_PROPERTY(QColor scrimColor READ scrimColor NOTIFY colorSchemeChanged)
    // Text and symbols on the ink, brand and danger fills; and no colour at all.
    Q_PROPERTY(QColor onInkColor READ onInkColor CONSTANT)
    Q_PROPERTY(QColor clearColor READ clearColor CONSTANT)

    // The type scale, in points before the text-scale factor (TarvelText and
    // TarvelIcon apply it): every text and symbol size of the screens is one
    // of these.
    Q_PROPERTY(int caption2Size READ caption2Size CONSTANT)
    Q_PROPERTY(int captionSize READ captionSize CONSTANT)
    Q_PROPERTY(int footnoteSize READ footnoteSize CONSTANT)
    Q_PROPERTY(int calloutSize READ calloutSize CONSTANT)
    Q_PROPERTY(int subheadlineSize READ subheadlineSize CONSTANT)
    Q_PROPERTY(int bodySize READ bodySize CONSTANT)
    Q_PROPERTY(int headlineSize READ headlineSize CONSTANT)
    Q_PROPERTY(int barTitleSize READ barTitleSize CONSTANT)
    Q_PROPERTY(int title3Size READ title3Size CONSTANT)
    Q_PROPERTY(int title2Size READ title2Size CONSTANT)
    Q_PROPERTY(int titleSize READ titleSize CONSTANT)
    Q_PROPERTY(int largeTitleSize READ largeTitleSize CONSTANT)
    Q_PROPERTY(int displaySize READ displaySize CONSTANT)
    Q_PROPERTY(int emptySymbolSize READ emptySymbolSize CONSTANT)

    Q_PROPERTY(TextSize textSize READ textSize WRITE setTextSize NOTIFY textSizeChanged)
    Q_PROPERTY(qreal textScale READ textScale NOTIFY textSizeChanged)
    // The text-scale factor of the window's bars (navigation bars, the tab
    // chooser, the banners above it): the text's, up to that of the second
    // accessibility size. Past it the bars alone would take most of a small
    // window and leave the screen under them a row or two.
    Q_PROPERTY(qreal barTextScale READ barTextScale NOTIFY textSizeChanged)
    Q_PROPERTY(bool accessibilityText READ accessibilityText NOTIFY textSizeChanged)
    Q_PROPERTY(QString regularFamily READ regularFamily CONSTANT)
    Q_PROPERTY(int regularWeight READ regularWeight CONSTANT)
    Q_PROPERTY(QString semiBoldFamily READ semiBoldFamily CONSTANT)
    Q_PROPERTY(int semiBoldWeight READ semiBoldWeight CONSTANT)
    Q_PROPERTY(QFont bodyFont READ bodyFont NOTIFY textSizeChanged)

    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)

    Q_PROPERTY(int spacingTight READ spacingTight CONSTANT)
    Q_PROPERTY(int spacingSmall READ spacingSmall CONSTANT)
    Q_PROPERTY(int spacing READ spacing CONSTANT)
    Q_PROPERTY(int spacingLarge READ spacingLarge CONSTANT)
    Q_PROPERTY(int spacingExtraLarge READ spacingExtraLarge CONSTANT)
    Q_PROPERTY(int minimumTapSize READ minimumTapSize CONSTANT)
    Q_PROPERTY(int controlRadius READ controlRadius CONSTANT)
    Q_PROPERTY(int cardRadius READ cardRadius CONSTANT)

public:
    explicit Theme(QObject *parent = nullptr);

    ColorScheme colorScheme() const { return m_scheme; }
    // Also re-applies the application palette, so standard controls follow.
    void setColorScheme(ColorScheme scheme);
    bool dark() const { return m_scheme == Dark; }

    QColor inkColor() const { return themeColor(ThemeColor::Ink, dark()); }
    QColor brandColor() const { return themeColor(ThemeColor::Brand, dark()); }
    QColor demoFillColor() const { return themeColor(ThemeColor::DemoFill, dark()); }
    QColor canvasColor() const { return themeColor(ThemeColor::Canvas, dark()); }
    QColor surfaceColor() const { return themeColor(ThemeColor::Surface, dark()); }
    QColor dividerColor() const { return themeColor(ThemeColor::Divider, dark()); }
    QColor mutedColor() const { return themeColor(ThemeColor::Muted, dark()); }
    QColor accentTint() const { return themeColor(ThemeColor::AccentTint, dark()); }
    QColor dangerColor() const { return themeColor(ThemeColor::Danger, dark()); }
    QColor textColor() const { return themeColor(ThemeColor::Text, dark()); }
    QColor cardColor() const { return themeColor(ThemeColor::Card, dark()); }
    QColor fieldColor() const { return themeColor(ThemeColor::Field, dark()); }
    QColor controlBorderColor() const { return themeColor(ThemeColor::ControlBorder, dark()); }
    QColor disabledFillColor() const { return themeColor(ThemeColor::DisabledFill, dark()); }
    QColor disabledTextColor() const { return themeColor(ThemeColor::DisabledText, dark()); }
    QColor elevatedColor() const { return themeColor(ThemeColor::Elevated, dark()); }
    QColor scrimColor() const { return themeColor(ThemeColor::Scrim, dark()); }
    static QColor onInkColor() { return QColor(Qt::white); }
    static QColor clearColor() { return QColor(Qt::transparent); }

    static int caption2Size() { return 11; }
    static int captionSize() { return 12; }
    static int footnoteSize() { return 13; }
    static int calloutSize() { return 14; }
    static int subheadlineSize() { return 15; }
    static int bodySize() { return 16; }
    static int headlineSize() { return 17; }
    static int barTitleSize() { return 18; }
    static int title3Size() { return 20; }
    static int title2Size() { return 22; }
    static int titleSize() { return 23; }
    static int largeTitleSize() { return 26; }
    static int displaySize() { return 30; }
    static int emptySymbolSize() { return 44; }

    TextSize textSize() const { return m_textSize; }
    void setTextSize(TextSize size);
    qreal textScale() const;
    qreal barTextScale() const;
    bool accessibilityText() const { return m_textSize >= Accessibility1; }

    QString regularFamily() const;
    int regularWeight() const;
    QString semiBoldFamily() const;
    int semiBoldWeight() const;
    QFont bodyFont() const { return font(16); }

    // A theme font: the face at `size` points scaled by the text size. In a
    // binding that must follow text-size changes, use TarvelText instead.
    Q_INVOKABLE QFont font(qreal size, bool semiBold = false) const;
    // A status word's colour and its chip's fill in the given style (pass
    // Theme.dark, so that a binding follows the style).
    Q_INVOKABLE QColor statusColor(const QString &word, bool dark) const { return ::statusColor(word, dark); }
    Q_INVOKABLE QColor statusFill(const QString &word, bool dark) const { return ::statusFill(word, dark); }

    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);

    static int spacingTight() { return 4; }
    static int spacingSmall() { return 8; }
    static int spacing() { return 12; }
    static int spacingLarge() { return 16; }
    static int spacingExtraLarge() { return 24; }
    static int minimumTapSize() { return 44; }
    static int controlRadius() { return 6; }
    static int cardRadius() { return 10; }

    // The interface style the platform shows, read from its palette.
    static ColorScheme platformColorScheme();

    // The preferred text size nearest to a desktop text scaling factor (1 is
    // Large, the default); Large for a factor that is not a positive number.
    static TextSize textSizeForScale(double scale);

    // From now on the colour scheme and the text size follow `desktop`, at
    // once and on every change: its colour scheme, or the one shown before
    // while it states none; the text size nearest its scale, or Large while
    // it states none. Null stops following.
    void follow(DesktopSettings *desktop);

signals:
    void colorSchemeChanged();
    void textSizeChanged();
    void reduceMotionChanged();

private:
    ColorScheme m_scheme;
    TextSize m_textSize = Large;
    bool m_reduceMotion = false;
    QPointer<DesktopSettings> m_desktop;
    QMetaObject::Connection m_desktopChanges;
    ColorScheme m_schemeBeforeDesktop = Unspecified;

    void followDesktop();
};

// The theme following the desktop's colour scheme and text size, and the
// reader of the desktop's settings portal against a stand-in portal on the
// session bus.

#include "support/test_support.h"
#include "ui/appearance.h"
#include "ui/theme.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSignalSpy>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(DesktopSettings, ScaleMapsToTheNearestTextSize)
{
    // Factors outside the scale end at its nearest end, so 0.5 gives the same size as 0.8 and 10.0
    // the same as 3.0. Zero, negative and non-finite factors are not clamped this way but give
    // Large, the size for 1.0.
    const std::pair<double, Theme::TextSize> cases[] = {
        {1.0, Theme::Large},
        {0.5, Theme::ExtraSmall},
        {0.8, Theme::ExtraSmall},
        {0.9, Theme::Small},
        {0.95, Theme::Medium},
        {1.1, Theme::ExtraLarge},
        {1.25, Theme::ExtraExtraLarge},
        {1.35, Theme::ExtraExtraExtraLarge},
        {1.5, Theme::Accessibility1},
        {2.0, Theme::Accessibility2},
        {2.5, Theme::Accessibility3},
        {3.0, Theme::Accessibility5},
        {10.0, Theme::Accessibility5},
        // Nothing usable: the default.
        {0.0, Theme::Large},
        {-1.25, Theme::Large},
        {std::nan(""), Theme::Large},
        {std::numeric_limits<double>::infinity(), Theme::Large},
    };
    for (const auto &[scale, size] : cases)
        EXPECT_EQ(Theme::textSizeForScale(scale), size) << scale;
}

TEST(DesktopSettings, ThemeFollowsEveryChangeAndFallsBackWhenTheDesktopStatesNone)
{
    Theme theme;
    theme.setColorScheme(Theme::Light);
    theme.setTextSize(Theme::Small);
    DesktopSettings desktop;
    theme.follow(&desktop); // knows nothing yet: the scheme shown so far, Large text
    EXPECT_EQ(theme.colorScheme(), Theme::Light);
    EXPECT_EQ(theme.textSize(), Theme::Large);

    // The spies are made after follow(), so the change from Small to Large that it caused is not
    // counted in the first step.
    QSignalSpy schemes(&theme, &Theme::colorSchemeChanged);
    QSignalSpy sizes(&theme, &Theme::textSizeChanged);
    struct Step {
        const char *name;
        std::optional<bool> dark;
        std::optional<double> scale;
        Theme::ColorScheme scheme;
        Theme::TextSize size;
    };
    // The steps build on each other: each starts from the theme the one before left, so their
    // order decides which signals are expected.
    const Step steps[] = {
        {"prefers dark", true, std::nullopt, Theme::Dark, Theme::Large},
        {"text scaled up", true, 1.5, Theme::Dark, Theme::Accessibility1},
        {"prefers light", false, 1.5, Theme::Light, Theme::Accessibility1},
        {"dark again, text scaled down", true, 0.9, Theme::Dark, Theme::Small},
        {"no preference, no factor", std::nullopt, std::nullopt, Theme::Light, Theme::Large},
        {"an unusable factor", std::nullopt, 0.0, Theme::Light, Theme::Large},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const Theme::ColorScheme schemeBefore = theme.colorScheme();
        const Theme::TextSize sizeBefore = theme.textSize();
        schemes.clear();
        sizes.clear();
        desktop.setPrefersDark(step.dark);
        desktop.setTextScale(step.scale);
        EXPECT_EQ(theme.colorScheme(), step.scheme);
        EXPECT_EQ(theme.textSize(), step.size);
        // A signal is due only when the shown result differs. "text scaled up" stays Dark, giving
        // 0 scheme signals, and goes from Large to Accessibility1, giving 1 size signal; the last
        // step changes neither, though the stated factor goes from none to 0.0.
        EXPECT_EQ(schemes.size(), schemeBefore == step.scheme ? 0 : 1);
        EXPECT_EQ(sizes.size(), sizeBefore == step.size ? 0 : 1);
        // The application palette follows, so the standard controls do too.
        EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), theme.canvasColor());
    }

    // No longer following: the desktop's changes stay out.
    theme.follow(nullptr);
    // Both values would show if they still got through: the theme stands at Light and Large, and
    // 2.0 would make it Accessibility2.
    desktop.setPrefersDark(true);
    desktop.setTextScale(2.0);
    EXPECT_EQ(theme.colorScheme(), Theme::Light);
    EXPECT_EQ(theme.textSize(), Theme::Large);
}

// A settings portal on its own connection: answers Read with its values
// wrapped as the portal wraps them, and announces changes.
class StandInPortal : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    QMap<QString, QVariant> values; // "group key" to value
    bool wrapTwice = true;          // older portals wrap the value in one more variant

    void announce(const QString &group, const QString &key, const QVariant &value)
    {
        // Stored before the signal goes out, so a Read made in answer to it finds the new value.
        values[group + u' ' + key] = value;
        emit SettingChanged(group, key, QDBusVariant(value));
    }

public slots:
    // Qt exports the slot under its C++ name, so the spelling and capital letter are part of the
    // D-Bus interface.
    QDBusVariant Read(const QString &group, const QString &key)
    {
        const QString name = group + u' ' + key;
        if (!values.contains(name)) {
            // Once an error reply is sent, QtDBus ignores the slot's return value, so the empty
            // variant below never reaches the caller.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("No such setting"));
            return {};
        }
        const QVariant value = values.value(name);
        // With wrapTwice, 1.25 travels as a variant holding a variant holding 1.25; without it, as
        // one variant holding 1.25.
        return wrapTwice ? QDBusVariant(QVariant::fromValue(QDBusVariant(value))) : QDBusVariant(value);
    }

signals:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};

class PortalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here returns from SetUp and keeps the test body from running, but TearDown
        // still runs.
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        ASSERT_TRUE(portalBus.isConnected());
        // Exporting the signals is what turns an emitted SettingChanged into a bus message.
        // announce() is no slot and so stays off the bus.
        ASSERT_TRUE(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                             QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    }
    // Frees the name "portal", so that the next test's connectToBus opens a fresh connection
    // instead of getting this one back.
    void TearDown() override { QDBusConnection::disconnectFromBus(portalBus.name()); }

    // Every call sent so far has been answered and its answer handled.
    static void drain()
    {
        // A blocking question whose answer is not used: it returns only after the bus has dealt
        // with what this connection sent earlier. Processing events then runs the handlers waiting
        // on this thread.
        QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.example.Nobody"));
        QCoreApplication::processEvents();
    }

    // Declared before the connection it is registered on, so it is destroyed after it.
    StandInPortal portal;
    QDBusConnection portalBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
    const QString appearance = QStringLiteral("org.freedesktop.appearance");
    const QString interface = QStringLiteral("org.gnome.desktop.interface");
    const QString scheme = QStringLiteral("color-scheme");
    const QString factor = QStringLiteral("text-scaling-factor");
};

TEST_F(PortalTest, ReadsBothSettingsAtOnceInEitherWrapping)
{
    for (const bool twice : {true, false}) {
        SCOPED_TRACE(twice ? "wrapped twice" : "wrapped once");
        portal.wrapTwice = twice;
        // The portal states the colour scheme as an unsigned number: 1 prefers dark, 2 prefers
        // light, 0 has no preference.
        portal.values = {{appearance + " " + scheme, QVariant::fromValue(uint(1))},
                         {interface + " " + factor, 1.25}};
        DesktopSettings settings;
        DesktopSettingsPortal reader(&settings, QDBusConnection::sessionBus(), portalBus.baseService());
        // This waits for both optionals to hold something, whatever it is; the values themselves
        // are compared below.
        ASSERT_TRUE(waitUntil([&] { return settings.prefersDark() && settings.textScale(); }));
        EXPECT_EQ(settings.prefersDark(), true);
        EXPECT_EQ(settings.textScale(), 1.25);
    }
}

TEST_F(PortalTest, FollowsAnnouncedChanges)
{
    DesktopSettings settings;
    DesktopSettingsPortal reader(&settings, QDBusConnection::sessionBus(), portalBus.baseService());
    drain(); // nothing to read: both unknown
    EXPECT_EQ(settings.prefersDark(), std::nullopt);
    EXPECT_EQ(settings.textScale(), std::nullopt);

    struct Step {
        const char *name;
        QString group;
        QString key;
        QVariant value;
        std::optional<bool> dark;
        std::optional<double> scale;
    };
    // Each row gives the full state expected after it, carried over from the rows before. The row
    // with "big" must clear the 1.5 still held, while 2.0 under the appearance group must leave it
    // alone.
    const Step steps[] = {
        {"prefers dark", appearance, scheme, QVariant::fromValue(uint(1)), true, std::nullopt},
        {"text scaled", interface, factor, 1.5, true, 1.5},
        {"prefers light", appearance, scheme, QVariant::fromValue(uint(2)), false, 1.5},
        {"another setting", interface, QStringLiteral("font-name"), QStringLiteral("Sans 11"), false, 1.5},
        {"the same key of another group", appearance, factor, 2.0, false, 1.5},
        {"no preference", appearance, scheme, QVariant::fromValue(uint(0)), std::nullopt, 1.5},
        {"an unknown scheme", appearance, scheme, QVariant::fromValue(uint(7)), std::nullopt, 1.5},
        {"a factor that is no number", interface, factor, QStringLiteral("big"), std::nullopt, std::nullopt},
        {"a zero factor", interface, factor, 0.0, std::nullopt, std::nullopt},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        QSignalSpy changed(&settings, &DesktopSettings::changed);
        // Worked out before announcing, while the old state is still there. A step that changes
        // nothing, such as the font name, is expected to bring no signal to wait for, so it drains
        // the bus instead.
        const bool changes = settings.prefersDark() != step.dark || settings.textScale() != step.scale;
        portal.announce(step.group, step.key, step.value);
        if (changes)
            ASSERT_TRUE(waitUntil([&] { return !changed.isEmpty(); }));
        else
            drain();
        EXPECT_EQ(settings.prefersDark(), step.dark);
        EXPECT_EQ(settings.textScale(), step.scale);
    }
}

TEST_F(PortalTest, WithoutAPortalTheSettingsStayUnknownQuietly)
{
    DesktopSettings settings;
    // Made before the reader, so a signal sent during its construction would be caught too.
    QSignalSpy changed(&settings, &DesktopSettings::changed);
    DesktopSettingsPortal reader(&settings, QDBusConnection::sessionBus(), QStringLiteral("org.example.NoPortal"));
    drain();
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(settings.prefersDark(), std::nullopt);
    EXPECT_EQ(settings.textScale(), std::nullopt);

    // Nor without a bus at all.
    DesktopSettingsPortal unconnected(&settings, QDBusConnection(QStringLiteral("none")));
    // No connection was opened under the name "none", so there is no bus to drain; only events
    // queued on this thread can still bring a change.
    QCoreApplication::processEvents();
    EXPECT_TRUE(changed.isEmpty());
}

} // namespace

#include "desktop_settings_test.moc"

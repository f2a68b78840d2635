#pragma once

#include "foundation/model/fonts.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <optional>
#include <thread>

class QDBusVariant;

// Registers the bundled Akatab faces, Regular (400) and SemiBold (600), with
// the font database (see tarvelFonts) and returns their families. Safe to call
// more than once; the first call does the work.
const TarvelFonts &installApplicationFonts();

// Whether a graphics processor can be reached through the device folder.
bool hasGraphicsDevice(const QString &devices = QStringLiteral("/dev"));
// Whether windows draw with the scene graph's software renderer: without a
// graphics processor, unless the user chose a backend (QT_QUICK_BACKEND or
// QSG_RHI_BACKEND).
bool drawsInSoftware(bool graphicsDevice);
// Sets how the window's scenes are drawn, before the first graphics context
// exists: in software when drawsInSoftware says so; under Mesa's software
// OpenGL (where the user chose it), shaders are compiled without LLVM's
// optimisation passes ("GALLIVM_PERF=nopt"), unless the user set that variable.
void configureRendering();
// Loads the system's OpenGL driver on a thread of its own, for windows that
// draw with OpenGL on X11; elsewhere it does nothing and returns no thread.
// The first window needs the driver before it can be made, and loading it
// takes tens of milliseconds (Mesa's software driver links and starts LLVM),
// which this lets the start spend on its other work. Called after
// configureRendering; the returned thread is joined before anything else
// uses OpenGL (the first window is made): the platform's OpenGL set-up, which
// it starts, is not safe to use from two threads while it is under way.
[[nodiscard]] std::jthread loadGraphicsDriver();
// Once the window has drawn its first frame: takes out of the environment what
// configureRendering put there, so programs the application starts (a browser
// for a link) do not inherit it.
void releaseRenderingSettings();

// The application's one-time appearance set-up, called before any window or QML
// engine exists: configureRendering, configureLocale and configureLook.
void configureAppearance();
// Makes "en_AU" the default locale. Qt asks that the default locale be set
// before any thread but the main one exists.
void configureLocale();
// Registers the fonts, applies the theme palette for the platform's interface
// style and sets the default font (Akatab Regular 16), before any window or
// QML object exists. The controls' style, Basic, is named by the resource
// ":/qtquickcontrols2.conf".
void configureLook();

// The look the desktop asks for: dark or light (unknown while it states no
// preference) and its text scaling factor (unknown while it states none).
// `changed` is emitted once for each value that changes.
class DesktopSettings : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    std::optional<bool> prefersDark() const { return m_prefersDark; }
    std::optional<double> textScale() const { return m_textScale; }
    void setPrefersDark(std::optional<bool> dark);
    // A factor that is not a positive number counts as unknown.
    void setTextScale(std::optional<double> scale);

signals:
    void changed();

private:
    std::optional<bool> m_prefersDark;
    std::optional<double> m_textScale;
};

// Keeps `settings` in step with the desktop's settings portal
// (org.freedesktop.portal.Settings on the session bus): the colour scheme
// "color-scheme" of "org.freedesktop.appearance" and the text scaling factor
// "text-scaling-factor" of "org.gnome.desktop.interface". It reads both at
// once, without waiting for the answers, and follows every SettingChanged.
// Without a bus or a portal the settings stay unknown, quietly. `service`
// names the portal's bus name.
class DesktopSettingsPortal : public QObject
{
    Q_OBJECT

public:
    static inline const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");

    explicit DesktopSettingsPortal(DesktopSettings *settings,
                                   const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                   const QString &service = portalService, QObject *parent = nullptr);

private slots:
    void settingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void read(const QString &group, const QString &key);
    void apply(const QString &group, const QString &key, const QVariant &value);

    QPointer<DesktopSettings> m_settings;
    QDBusConnection m_bus;
    QString m_service;
    QSet<QString> m_announced; // "group\nkey" of every change announced so far
};

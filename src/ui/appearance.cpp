#include "ui/appearance.h"

#include "ui/theme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <cmath>
#include <utility>

const TarvelFonts &installApplicationFonts()
{
    return tarvelFonts();
}

namespace {
// Whether configureRendering put GALLIVM_PERF into the environment.
bool renderingVariableSet = false;
} // namespace

bool hasGraphicsDevice(const QString &devices)
{
    // A render node of the kernel's graphics drivers (a display-only driver
    // has a card node but none), or the control device of the one driver
    // that may come without them.
    const QDir dri(devices + QStringLiteral("/dri"));
    return !dri.entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files).isEmpty()
           || QFileInfo::exists(devices + QStringLiteral("/nvidiactl"));
}

bool drawsInSoftware(bool graphicsDevice)
{
    return !graphicsDevice && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")
           && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
}

void configureRendering()
{
    // Without a graphics processor, OpenGL is Mesa's software rasteriser
    // (llvmpipe: a virtual machine, a remote or virtual display). Loading it
    // links LLVM (a tenth of a second and tens of megabytes) and every shader
    // is compiled before its first frame, only to draw on the processor after
    // all. The scene graph's own software renderer draws the same scenes with
    // QPainter, which every painted item of ours draws with anyway, and
    // repaints only what changed. A backend the user chose is kept.
    if (drawsInSoftware(hasGraphicsDevice()))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Mesa's software rasteriser (llvmpipe: no GPU, a virtual machine, a
    // remote or virtual display) compiles each shader variant with LLVM when
    // it is first drawn, before that frame can appear. Its optimisation passes
    // take most of that time and gain nothing measurable for the few flat 2D
    // shaders the scene graph uses. No other driver reads the variable; a
    // value the user set is kept.
    if (!qEnvironmentVariableIsSet("GALLIVM_PERF")) {
        qputenv("GALLIVM_PERF", "nopt");
        renderingVariableSet = true;
    }
}

void releaseRenderingSettings()
{
    // The driver read it when the window's graphics started.
    if (std::exchange(renderingVariableSet, false))
        qunsetenv("GALLIVM_PERF");
}

std::jthread loadGraphicsDriver()
{
    // On X11 a context is made through GLX, which loads the driver for the
    // display and starts it; made without a surface, so nothing on this thread
    // asks for a window. Other platforms and graphics interfaces load theirs
    // as the window is made.
    if (QGuiApplication::platformName() != u"xcb" || QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL
        || QQuickWindow::sceneGraphBackend() == u"software")
        return {};
    return std::jthread([] {
        QOpenGLContext context;
        context.create();
    });
}

void configureAppearance()
{
    configureRendering();
    configureLocale();
    configureLook();
}

void configureLocale()
{
    QLocale::setDefault(QLocale(QStringLiteral("en_AU")));
}

void configureLook()
{
    installApplicationFonts();
    QGuiApplication::setPalette(themePalette(Theme::platformColorScheme() == Theme::Dark));
    QGuiApplication::setFont(themeFont(16));
}

namespace {

const QString settingsPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString interfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString textScaleKey = QStringLiteral("text-scaling-factor");

// The portal wraps a value in one variant more than it says; older and newer
// ones differ, so every layer is taken off.
QVariant unwrapped(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

void DesktopSettings::setPrefersDark(std::optional<bool> dark)
{
    if (m_prefersDark == dark)
        return;
    m_prefersDark = dark;
    emit changed();
}

void DesktopSettings::setTextScale(std::optional<double> scale)
{
    if (scale && !(*scale > 0 && std::isfinite(*scale)))
        scale.reset();
    if (m_textScale == scale)
        return;
    m_textScale = scale;
    emit changed();
}

DesktopSettingsPortal::DesktopSettingsPortal(DesktopSettings *settings, const QDBusConnection &bus,
                                             const QString &service, QObject *parent)
    : QObject(parent), m_settings(settings), m_bus(bus), m_service(service)
{
    if (!m_bus.isConnected())
        return;
    // The slot's argument types are looked up by name: the variant type must be known by then.
    qRegisterMetaType<QDBusVariant>();
    m_bus.connect(m_service, settingsPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(settingChanged(QString,QString,QDBusVariant)));
    read(appearanceGroup, colorSchemeKey);
    read(interfaceGroup, textScaleKey);
}

void DesktopSettingsPortal::read(const QString &group, const QString &key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, settingsPath, settingsInterface,
                                                       QStringLiteral("Read"));
    call << group << key;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, group, key](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        const QDBusMessage reply = done->reply();
        // A change announced meanwhile is newer than this answer.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()
            || m_announced.contains(group + u'\n' + key))
            return;
        apply(group, key, unwrapped(reply.arguments().constFirst()));
    });
}

void DesktopSettingsPortal::settingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    m_announced.insert(group + u'\n' + key);
    apply(group, key, unwrapped(value.variant()));
}

void DesktopSettingsPortal::apply(const QString &group, const QString &key, const QVariant &value)
{
    if (!m_settings)
        return;
    bool ok = false;
    if (group == appearanceGroup && key == colorSchemeKey) {
        // 1 prefers dark, 2 prefers light, 0 (or anything else) states no preference.
        const uint scheme = value.toUInt(&ok);
        m_settings->setPrefersDark(ok && scheme == 1 ? std::optional(true)
                                   : ok && scheme == 2 ? std::optional(false)
                                                       : std::nullopt);
    } else if (group == interfaceGroup && key == textScaleKey) {
        const double scale = value.toDouble(&ok);
        m_settings->setTextScale(ok ? std::optional(scale) : std::nullopt);
    }
}

#include "app/deferred_connectivity.h"
#include "app/diagnostics/process_metrics.h"
#include "app/diagnostics/tarvel_metrics.h"
#include "app/link_server.h"
#include "app/pellard_tarvel_app.h"
#include "foundation/model/tarvel_error.h"
#include "foundation/storage/pending_writes.h"
#include "foundation/storage/secret_service_keychain.h"
#include "foundation/transport/api_client.h"
#include "ui/appearance.h"
#include "ui/control_keys.h"
#include "ui/theme.h"
#include "workspace/background_sync.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

using namespace std::chrono_literals;

// How long quitting waits for a flush of queued submissions that is under way.
constexpr auto quitFlushLimit = 10s;
// How long after the first frame the system's network backend is loaded, so
// that it does not compete with the first screen's own start.
constexpr auto networkBackendDelay = 1s;
// How long the start's first sync waits at most for the first screen drawn
// from what is stored.
constexpr auto startRefreshLimit = 3s;
// How long the window waits for a stored sign-in to be read before it shows
// the opening screen instead.
constexpr auto openingLimit = 300ms;

// With --first-frame: the moment the first frame of the first screen a
// person works on was shown, on the system's steady clock, as "first-frame
// <nanoseconds>" on standard output, so a caller can time the start without
// the quitting after it, and the peak resident size until then as
// "peak-memory <kilobytes>". Called on the render thread as the frame is
// swapped: the main thread may then be waiting for the next frame's sync
// before it takes a queued signal.
void printFirstFrameMoment()
{
    const auto moment = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("first-frame %lld\npeak-memory %lld\n", static_cast<long long>(std::chrono::nanoseconds(moment).count()),
                static_cast<long long>(ResourceUsage::current().peakMemoryBytes / 1024));
    std::fflush(stdout);
}

bool showsItemNamed(const QQuickItem *item, const QString &name)
{
    if (!item->isVisible())
        return false;
    if (item->objectName() == name)
        return true;
    const QList<QQuickItem *> children = item->childItems();
    return std::any_of(children.begin(), children.end(),
                       [&name](const QQuickItem *child) { return showsItemNamed(child, name); });
}

// Whether the window shows the first screen a person works on: not the
// opening one while a stored sign-in is read, and on the company tabs their
// Today page (not the lock shown while no stored download is usable).
bool showsWorkingScreen(const PellardTarvelApp &app, const QQuickWindow &window)
{
    switch (app.screen()) {
    case PellardTarvelApp::Opening:
        return false;
    case PellardTarvelApp::CompanyTabs:
        return showsItemNamed(window.contentItem(), QStringLiteral("TodayView"));
    default:
        return true;
    }
}

// Calls `shown` on the main thread once the first frame that shows the
// working screen is swapped, printing its moment first when asked
// (printFirstFrameMoment). The screen is looked for on the main thread before
// each frame; the render thread takes the answer at that frame's sync, as the
// frame before may still be swapping then.
void whenWorkingScreenShown(const PellardTarvelApp &app, QQuickWindow *window, bool printMoment,
                            std::function<void()> shown)
{
    struct Watch {
        std::atomic<bool> found = false;
        std::atomic<bool> armed = false;
        std::atomic<bool> printed = false;
    };
    auto watch = std::make_shared<Watch>();
    auto *looking = new QObject(window);
    QObject::connect(window, &QQuickWindow::afterAnimating, looking, [&app, window, watch, looking] {
        if (!showsWorkingScreen(app, *window))
            return;
        watch->found = true;
        looking->deleteLater(); // looked for no longer
    });
    QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window, [watch] { watch->armed = watch->found.load(); },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [watch, printMoment, shown = std::move(shown)] {
            if (!watch->armed.exchange(false) || watch->printed.exchange(true))
                return;
            if (printMoment)
                printFirstFrameMoment();
            QMetaObject::invokeMethod(QCoreApplication::instance(), shown, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

// Waits, at most `limit`, for the start to leave the opening screen: a stored
// sign-in read by then is the first screen drawn, without a frame of the
// opening screen first.
void awaitStartedScreen(const PellardTarvelApp &app, std::chrono::milliseconds limit)
{
    if (app.screen() != PellardTarvelApp::Opening)
        return;
    QEventLoop waiting;
    QTimer::singleShot(limit, &waiting, &QEventLoop::quit);
    QObject::connect(&app, &PellardTarvelApp::screenChanged, &waiting, &QEventLoop::quit);
    waiting.exec();
}

void bringToFront(QQuickWindow *window)
{
    if (!window)
        return;
    window->show();
    window->raise();
    window->requestActivate();
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Pellard Tarvel"));
    QGuiApplication::setOrganizationName(QStringLiteral("Pellard Tarvel"));
    QGuiApplication::setDesktopFileName(QStringLiteral("pellard-tarvel"));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("link"), QStringLiteral("A link to open."), QStringLiteral("[link...]"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Render the first screen to a PNG file and quit."),
                                        QStringLiteral("file"));
    parser.addOption(screenshot);
    const QCommandLineOption firstFrame(QStringLiteral("first-frame"),
                                        QStringLiteral("Print when the first screen is shown, then quit (start-up measurements)."));
    parser.addOption(firstFrame);
    parser.process(application);
    const bool quitAtFirstFrame = parser.isSet(firstFrame);
    const bool rendering = parser.isSet(screenshot) || quitAtFirstFrame;
    const QList<QUrl> links = LinkServer::acceptLinks(parser.positionalArguments());

    // One instance per user: a later start hands its links to the running one.
    std::unique_ptr<LinkServer> linkServer;
    if (!rendering) {
        if (LinkServer::forward(LinkServer::defaultName(), links))
            return 0;
        linkServer = std::make_unique<LinkServer>();
        if (!linkServer->listen())
            qWarning("Links from later starts cannot be received: %s", qPrintable(linkServer->name()));
    }

    // Before the engine and the graphics driver start threads of their own.
    configureRendering();
    configureLocale();
    DesktopSettings desktop;

    // The keychain's first job opens the way to the store, which the stored
    // sign-in's reads below would wait for: it starts now, on its own thread.
    {
        auto keychain = std::make_shared<SecretServiceKeychain>();
        keychain->connectAhead();
        setCurrentKeychain(std::move(keychain));
    }

    // The system's network backend is loaded a moment after the first frame
    // (networkBackendDelay): the workspace's first requests tell whether the
    // server is reachable, and the path updates only matter for later changes.
    QPointer<DeferredConnectivityMonitor> connectivity;
    ApplicationEnvironment environment;
    environment.makeWorkspace = [&application, &connectivity] {
        WorkspaceEnvironment workspaceEnvironment;
        workspaceEnvironment.connectivity = connectivity = new DeferredConnectivityMonitor(&application);
        return std::make_unique<Workspace>(std::move(workspaceEnvironment)); // it takes the monitor
    };
    // Its workspaces are made when first asked for, below.
    PellardTarvelApp app(std::move(environment));

    // The window's QML is read and compiled on the engine's loading thread,
    // and the graphics driver loaded on a thread of its own, while this thread
    // sets up the look and the services below (the Controls style is chosen
    // by now); the load at the end takes what is compiled. The driver's thread
    // starts after the engine's: loading the driver holds the dynamic linker's
    // lock for tens of milliseconds, and starting a thread waits for that lock.
    const QUrl mainFile(QStringLiteral("qrc:/qt/qml/Pellard/App/Main.qml"));
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    auto compiling = std::make_unique<QQmlComponent>(&engine, mainFile, QQmlComponent::Asynchronous);
    std::jthread graphicsDriver = loadGraphicsDriver();

    // A further CA for TLS, e.g. the stand-in service's certificate in trial
    // runs: trusted before the start can make a request.
    const QString extraCA = qEnvironmentVariable("PELLARD_EXTRA_CA");
    if (!extraCA.isEmpty() && !trustCertificateFile(extraCA))
        qWarning("PELLARD_EXTRA_CA names no PEM certificate: %s", qPrintable(extraCA));
    try {
        app.workspace().holdStartRefresh();
    } catch (const TarvelError &error) {
        qCritical("Pellard Tarvel cannot start: %s", error.what());
        return 1;
    }
    // The stored sign-ins are read, and the stored work after them, while the
    // window's QML compiles and this thread sets up the look.
    app.start();
    app.followApplicationState(QGuiApplication::applicationState());
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &app,
                     &PellardTarvelApp::followApplicationState);
    // A stored member's start opens on the company tabs: they compile on the
    // loading thread too, while the stored work is read.
    std::unique_ptr<QQmlComponent> tabsCompiling;
    if (app.screen() == PellardTarvelApp::Opening && app.workspace().user())
        tabsCompiling = std::make_unique<QQmlComponent>(&engine, PellardTarvelApp::companyTabsFile(),
                                                        QQmlComponent::Asynchronous);
    configureLook();

    // Asked now, so the desktop's answers are in before the first frame.
    DesktopSettingsPortal desktopPortal(&desktop);
    ControlKeys::install();
    ProcessMetricManager &metrics = ProcessMetricManager::shared();
    metrics.addSubscriber(&TarvelMetrics::shared());
    metrics.start();

    // The compile is awaited first, as its imports ask this thread to set up
    // their plugins, which the join would hold up.
    compiling->loadUrl(mainFile, QQmlComponent::PreferSynchronous);
    awaitStartedScreen(app, openingLimit);
    if (graphicsDriver.joinable())
        graphicsDriver.join();
    engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&app)}});
    engine.load(mainFile);
    compiling.reset();
    tabsCompiling.reset();
    if (engine.rootObjects().isEmpty())
        return 1;
    // The window's theme follows the desktop's colour scheme and text size.
    if (auto *theme = engine.singletonInstance<Theme *>(qmlTypeId("Pellard.Ui", 1, 0, "Theme")))
        theme->follow(&desktop);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    // The start's first sync waits until the first screen is drawn from what
    // is stored, or at the latest startRefreshLimit (a window never drawn);
    // the limit's timer goes with the release.
    QPointer<QTimer> refreshLimit = new QTimer(&app);
    refreshLimit->setSingleShot(true);
    QObject::connect(refreshLimit, &QTimer::timeout, &app, [&app, refreshLimit] {
        app.workspace().releaseStartRefresh();
        refreshLimit->deleteLater();
    });
    refreshLimit->start(startRefreshLimit);
    if (window)
        whenWorkingScreenShown(app, window, quitAtFirstFrame, [&app, refreshLimit, quitAtFirstFrame] {
            app.workspace().releaseStartRefresh();
            delete refreshLimit.data();
            if (quitAtFirstFrame)
                QCoreApplication::quit();
        });
    if (window)
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [&metrics, &connectivity] {
                metrics.launchFinished();
                releaseRenderingSettings();
                if (connectivity)
                    QTimer::singleShot(networkBackendDelay, connectivity, &DeferredConnectivityMonitor::release);
            },
            Qt::SingleShotConnection);

    for (const QUrl &link : links)
        app.routeLink(link);
    if (linkServer)
        QObject::connect(linkServer.get(), &LinkServer::linksReceived, &app, [&app, window](const QList<QUrl> &received) {
            bringToFront(window);
            for (const QUrl &link : received)
                app.routeLink(link);
        });

    QObject::connect(&application, &QCoreApplication::aboutToQuit, &app, [&app] {
        // The open forms' last edits go to the device before anything else.
        PendingWrites::shared().finish(quitFlushLimit);
        BackgroundSync::waitForFlush(app.workspace(), quitFlushLimit);
    });

    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        QTimer::singleShot(1500, &application, [window, file] {
            const bool saved = window && window->grabWindow().save(file);
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }
    return application.exec();
}

#include "app/diagnostics/peak_memory.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <chrono>
#include <cstdio>

// The floor of the application's start: a minimal Qt Quick window, of the
// application's size, with one line of text, that prints when its first frame
// is shown and its peak memory until then, as the application does with
// --first-frame, and quits. With
// --controls the window is made with Qt Quick Controls, in the style the
// platform gives it, and shows one button instead.
int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    const bool controls = QCoreApplication::arguments().contains(QStringLiteral("--controls"));
    QQmlApplicationEngine engine;
    engine.loadData(controls ? R"(
        import QtQuick
        import QtQuick.Controls
        ApplicationWindow {
            width: 1024; height: 768; visible: true
            Button { anchors.centerIn: parent; text: "Today" }
        })"
                             : R"(
        import QtQuick
        import QtQuick.Window
        Window {
            width: 1024; height: 768; visible: true
            Text { anchors.centerIn: parent; text: "Today" }
        })");
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    // Timed on the render thread as the frame is swapped, as the application
    // times it.
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] {
            const auto moment = std::chrono::steady_clock::now().time_since_epoch();
            std::printf("first-frame %lld\npeak-memory %lld\n",
                        static_cast<long long>(std::chrono::nanoseconds(moment).count()), peakResidentKilobytes());
            std::fflush(stdout);
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        },
        Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
    return application.exec();
}

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

// The floor of the application's start: a minimal Qt Quick window, of the
// application's size, with one line of text, that quits once its first frame
// is shown.
int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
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
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [] { QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection); },
        Qt::SingleShotConnection);
    return application.exec();
}

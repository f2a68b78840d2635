#include "foundation/transport/api_client.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Pellard Tarvel"));
    QGuiApplication::setOrganizationName(QStringLiteral("Pellard Tarvel"));
    QGuiApplication::setDesktopFileName(QStringLiteral("pellard-tarvel"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Render the first screen to a PNG file and quit."),
                                        QStringLiteral("file"));
    parser.addOption(screenshot);
    parser.process(app);

    // A further CA for TLS, e.g. the stand-in service's certificate in trial runs.
    const QString extraCA = qEnvironmentVariable("PELLARD_EXTRA_CA");
    if (!extraCA.isEmpty() && !trustCertificateFile(extraCA))
        qWarning("PELLARD_EXTRA_CA names no PEM certificate: %s", qPrintable(extraCA));

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Pellard/App/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;

    if (parser.isSet(screenshot)) {
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        const QString file = parser.value(screenshot);
        QTimer::singleShot(1500, &app, [window, file] {
            const bool saved = window && window->grabWindow().save(file);
            QCoreApplication::exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}

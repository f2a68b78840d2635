// The application's first screen (the sign-in, for nobody signed in) is shown
// without a Qt Quick Controls style: its QML builds on the controls'
// templates only, so the first frame does not wait for a style's plugins and
// files to load. The application renders its first screen to a file and
// quits; the dynamic loader lists every library it opened.

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(FirstScreen, LoadsNoControlsStyle)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    for (const char *folder : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        environment.insert(QString::fromLatin1(folder), home.path() + u'/' + QString::fromLatin1(folder));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));

    const QString picture = home.filePath(QStringLiteral("first.png"));
    QProcess app;
    app.setProcessEnvironment(environment);
    app.start(QStringLiteral(TARVEL_APP), {QStringLiteral("--screenshot"), picture});
    ASSERT_TRUE(app.waitForFinished(60000));
    const QString loaderLog = QString::fromLocal8Bit(app.readAllStandardError());
    ASSERT_EQ(app.exitCode(), 0) << loaderLog.right(2000).toStdString();
    EXPECT_TRUE(QFile::exists(picture));

    // The log does name the QML plugins the screen loads.
    EXPECT_TRUE(loaderLog.contains(QStringLiteral("/QtQuick/Templates/")));
    static const QRegularExpression controlsPlugin(QStringLiteral("file=\\S*/QtQuick/Controls/\\S*"));
    const QRegularExpressionMatch loaded = controlsPlugin.match(loaderLog);
    EXPECT_FALSE(loaded.hasMatch()) << loaded.captured().toStdString();
}

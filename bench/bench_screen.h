#pragma once

#include "bench_support.h"
#include "ui/appearance.h"
#include "workspace/workspace.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QVariantMap>

// A benchmark that draws screens runs in a GUI application drawing offscreen
// with the software renderer, in the app's appearance.
inline const bool benchScreenApplication = setBenchApplication([](int &argc, char **argv) -> QCoreApplication * {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    auto *application = new QGuiApplication(argc, argv);
    configureAppearance();
    return application;
});

// One screen in an offscreen window, as a navigation stack shows it: `qml` is
// a whole document whose root has a `workspace` property (and any others in
// `properties`), built afresh by each open().
class BenchScreen {
public:
    BenchScreen(Workspace &workspace, const QByteArray &qml, QVariantMap properties = {})
        : m_properties(std::move(properties))
    {
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_window.resize(420, 900);
        m_window.show();
        m_component.setData(qml, QUrl(QStringLiteral("qrc:/bench/Host.qml")));
        m_properties.insert(QStringLiteral("workspace"), QVariant::fromValue<QObject *>(&workspace));
    }
    ~BenchScreen() { close(); }
    BenchScreen(const BenchScreen &) = delete;
    BenchScreen &operator=(const BenchScreen &) = delete;

    // Builds the screen and draws its first frame.
    bool open()
    {
        close();
        QObject *made = m_component.createWithInitialProperties(m_properties);
        m_root = qobject_cast<QQuickItem *>(made);
        if (!m_root) {
            delete made;
            return false;
        }
        m_root->setParentItem(m_window.contentItem());
        m_root->setSize(m_window.size());
        draw();
        return true;
    }
    void close()
    {
        delete m_root;
        m_root = nullptr;
    }
    // Polishes, syncs and renders a frame.
    void draw() { m_window.grabWindow(); }
    QString errors() const { return m_component.errorString(); }
    // The item of that name, if any.
    QQuickItem *find(const QString &name) const { return m_root ? m_root->findChild<QQuickItem *>(name) : nullptr; }

private:
    QVariantMap m_properties;
    QQuickWindow m_window;
    QQmlEngine m_engine;
    QQmlComponent m_component{&m_engine};
    QQuickItem *m_root = nullptr;
};

// Opening and drawing a screen against opening and drawing its peer (each
// closed, untimed, after every pair); false, with the benchmark stopped with
// the screens' errors, when either could not be made.
inline bool compareOpening(benchmark::State &state, BenchScreen &screen, BenchScreen &peer)
{
    bool opened = true;
    compare(
        state, [&] { opened = screen.open() && opened; }, [&] { opened = peer.open() && opened; },
        [&] {
            screen.close();
            peer.close();
        });
    if (!opened)
        state.SkipWithError(qPrintable(screen.errors() + peer.errors()));
    return opened;
}

#pragma once

#include "app/pellard_tarvel_app.h"
#include "service/standin_service.h"
#include "support/test_support.h"
#include "ui/screen_harness.h"

#include <QImage>
#include <QPointer>
#include <functional>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

class Theme;

// The assembled application as a person uses it: the window of Main.qml with
// the application's own workspaces, talking to the stand-in service over TLS
// and keeping its secrets in the session's keyring. A journey finds controls
// by objectName, clicks and types with real mouse and key events, and saves a
// screenshot after each click and each entry typed (and wherever the journey
// asks) under <build>/screenshots/journeys. Every warning Qt or QML prints
// meanwhile (a TypeError in a handler, a child made on the wrong thread, a
// layout that never settles) is recorded and fails the journey at its end.
class JourneyTest : public testing::Test {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    void TearDown() override;

    // One part of a journey: a name for the log and its steps.
    struct Part {
        const char *name;
        std::function<void()> run;
    };
    // Runs the parts in order, up to the first that fails fatally.
    void runParts(const QList<Part> &parts);

    // Starts the application (as main() does) with the window shown; `name`
    // begins the names of the journey's screenshots.
    void start(const QString &name);
    // Quits the application and starts it again over the same device
    // storage, settings and keyring; the screenshots go on numbering.
    void restart();

    // The first visible item of that name in the window (sheets, popups and
    // dialogs included), or null.
    QQuickItem *find(const QString &name) const;
    // The objectName of the first shown item whose name starts with `prefix`
    // (rows named after their record), waiting until there is one.
    QString firstNamed(const QString &prefix, int milliseconds = 20000);
    // Waits until the item is shown, laid out with a size, and enabled; null
    // (and a failure naming it) when it never is.
    QQuickItem *waitFor(const QString &name, int milliseconds = 20000);
    // Whether a navigation stack is moving between screens or a popup is
    // opening or closing now (Rest::Still).
    bool moving() const;
    // Waits until no item of that name is shown.
    bool waitGone(const QString &name, int milliseconds = 20000);
    // Scrolls the flickables around the item until it lies in view, then
    // clicks its centre. Returns false (with a failure) when it never showed.
    bool click(const QString &name);
    void clickItem(QQuickItem *item);
    // Clicks the shown button whose text (or whose label's text) is `text`,
    // for controls that carry no objectName of their own (tab buttons, the
    // buttons of Qt's dialogs).
    bool clickText(const QString &text);
    QQuickItem *findButton(const QString &text) const;
    // Clicks the field (its `input` when it has one), selects what it holds
    // and types `text` over it.
    bool type(const QString &name, const QString &text);
    // In the file chooser now open (Qt's own dialog), types the path of the
    // file (Ctrl+L opens its location field) and opens it.
    bool chooseFile(const QString &path);
    // A photograph in the user's Pictures folder.
    static QString photograph();
    // Shows the tab of that title and goes back to its first screen, named `root`.
    void backToTab(const QString &tab, const QString &root);
    // Types `text` key by key into the focused item.
    void typeKeys(const QString &text);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The text of the item (its `text` property), e.g. of a label or field.
    QString textOf(const QString &name) const;
    // Whether any visible text in the window contains `text`.
    bool showsText(const QString &text) const;
    bool waitForText(const QString &text, int milliseconds = 20000);

    // Lets bindings, layouts and polish settle and draws a frame.
    void settle();
    // Settles and returns the last frame drawn.
    QImage settledFrame();
    // Saves the window as <journey>-<NN>-<step>.png once it is at rest (see
    // Rest); a window that never comes to rest fails the journey, naming what
    // kept it restless. A shot of its `subjects` (the objectNames of what the
    // step shows: a result line, a message, a row, a form and its bar) scrolls
    // each into sight first, in order, and fails the journey when one is not
    // shown or out of sight in the shot.
    void shot(const QString &step, const QStringList &subjects = {});
    // Saves the window in each look (light, dark, large text, the largest text
    // in a small window), each with its subjects in sight, back to the light
    // look at the end, and fails the journey with the layout faults found in
    // each look (layout_check.h).
    void shotInEveryLook(const QString &step, const QStringList &subjects = {});

    // The warnings printed since the journey started, one text.
    std::string warnings() const;

    standin::Service &service() { return *m_service; }
    PellardTarvelApp &app() { return *m_app; }
    QQuickWindow *window() const { return m_window; }
    Theme *theme() const;

private:
    // Closes the window and ends the application.
    void quit();

    static inline standin::Service *m_service = nullptr;
    static inline QTemporaryDir *m_home = nullptr;
    std::unique_ptr<PellardTarvelApp> m_app;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    std::optional<WarningRecorder> m_recorder; // from SetUp to TearDown
    QString m_name;
    int m_step = 0;
};

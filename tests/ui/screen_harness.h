#pragma once

#include "ui/theme.h"

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStringList>
#include <QVariantMap>
#include <memory>

class Theme;
class QQuickWindow;
class QQmlComponent;

// Records the warnings and errors Qt prints while it lives (recorders alive at
// once share one log); the messages still reach the handler before it, so the
// test log shows them too and a warning about threads still fails the test.
class WarningRecorder {
public:
    WarningRecorder();
    ~WarningRecorder();
    WarningRecorder(const WarningRecorder &) = delete;
    WarningRecorder &operator=(const WarningRecorder &) = delete;

    QStringList warnings() const;
    void clear();
};

// Lets bindings, layouts and polish settle: three rounds of events, deferred
// deletes and a drawn frame. Returns the last frame.
QImage settleWindow(QQuickWindow *window);

// What a screenshot waits for. A screen moves while a navigation stack goes
// between screens or a popup, sheet or menu opens or closes; it works while a
// busy indicator or a busy button runs, a progress bar is short of its end or
// an image is still loading. A shot taken before shows a moment (two pages
// over each other, a sheet half in, a spinner where a row belongs), not the
// screen's state.
enum class Rest {
    Settled, // neither moving nor working: every shot unless the test says otherwise
    Still,   // not moving: a shot of work the test holds under way (a reply held back)
};
// The items keeping the window from that rest, one line each ("a running busy
// indicator: workerPhotoLoading", by the item's name or its nearest named
// ancestor's); empty when it is at rest.
QStringList restlessItems(QQuickWindow *window, Rest rest = Rest::Settled);
bool windowAtRest(QQuickWindow *window, Rest rest = Rest::Settled);
// Waits on the event loop until the window is at rest; the restless items
// when it never came to rest in the time, empty when it did.
QString waitForRest(QQuickWindow *window, Rest rest = Rest::Settled, int milliseconds = 20000);

// The looks a screen test draws: light, dark, light with a large
// accessibility text, and the largest text there is in a small window
// (800×600). The suffix ends the screenshot's name; `window` is the window's
// size, empty where the test chooses its own (windowOr).
struct ScreenLook {
    const char *suffix;
    Theme::ColorScheme scheme;
    Theme::TextSize size;
    QSize window = {};

    constexpr QSize windowOr(QSize own) const { return window.isEmpty() ? own : window; }
};
inline constexpr QSize smallWindow{800, 600};
inline constexpr ScreenLook screenLooks[] = {
    {"", Theme::Light, Theme::Large},
    {"-dark", Theme::Dark, Theme::Large},
    {"-large-text", Theme::Light, Theme::Accessibility2},
    {"-small-window", Theme::Light, Theme::Accessibility5, smallWindow},
};

// Builds QML over fixture data in an offscreen window drawn by the software
// renderer, records every warning printed meanwhile, and saves screenshots
// under <build>/screenshots (a warning about threads also fails the test, see
// support/test_messages.h). One harness per test; the first one also runs the
// application's appearance set-up. Every QML module of the application is
// imported (tarvel_qml_plugins, listed in src/CMakeLists.txt).
//
//   ScreenHarness ui;
//   QQuickItem *root = ui.loadSnippet("StatusLabel { text: \"Fail\" }");
//   ASSERT_TRUE(root) << ui.errors().toStdString();
//   EXPECT_EQ(ui.warningText(), "");
//   EXPECT_EQ(ui.layoutFaults(), "");
//   ui.saveScreenshot("status-fail");
class ScreenHarness
{
public:
    explicit ScreenHarness(QSize size = {1024, 768});
    ~ScreenHarness();
    ScreenHarness(const ScreenHarness &) = delete;
    ScreenHarness &operator=(const ScreenHarness &) = delete;

    QQmlEngine *engine() const;
    QQuickView *view() const { return m_view.get(); }
    // The engine's theme, to switch the colour scheme or text size.
    Theme *theme() const;

    // Creates the QML document `qml` with `properties` set on its root before
    // its bindings run and shows it as the application shows a screen: the
    // root of a NavigationStack that fills the shown window, which creates it
    // and then sizes it. Waits until it has been drawn. Null when it failed
    // (see errors()). The next load replaces it. The stack has the
    // application's routes for the `workspace` property (a company's or a
    // field worker's), so whatever the screen opens is what the application
    // opens; a destination without a route warns, which fails the test.
    QQuickItem *load(const QByteArray &qml, const QVariantMap &properties = {});
    // The screen the application's route shows for `destination` (a
    // Destination::Kind), given the request's properties, as a navigation
    // stack pushes it: with the components the application gives it.
    QQuickItem *loadDestination(int destination, const QVariantMap &request);
    // The same for a body written without imports: QtQuick, QtQuick.Controls,
    // QtQuick.Layouts and Pellard.Ui are imported, plus `imports` lines.
    QQuickItem *loadSnippet(const QByteArray &body, const QVariantMap &properties = {},
                            const QByteArray &imports = {});

    // Whether the next loads show the subject as a screen opened from another
    // one (pushed above a blank screen, so its bar has the back button), as
    // the application shows every screen that is no tab's root.
    void setOpenedFromAnotherScreen(bool pushed) { m_pushed = pushed; }

    // Lets bindings, layouts and polish settle and draws a frame.
    void settle();
    // Warnings and errors printed since construction or the last clear; and
    // the same as one text for assertions (empty when there were none).
    QStringList warnings() const;
    std::string warningText() const { return warnings().join(u'\n').toStdString(); }
    void clearWarnings();
    // The errors of the last load, one text.
    QString errors() const { return m_errors; }

    // The window as drawn once at rest (see Rest); and the same saved as
    // <build>/screenshots/<name>.png (returns the file path, empty when saving
    // failed). A window that never comes to rest fails the test, naming what
    // kept it restless, and is drawn as it is.
    QImage grab(Rest rest = Rest::Settled);
    QString saveScreenshot(const QString &name, Rest rest = Rest::Settled);

    // The layout faults anywhere in the window, sheets included (see
    // layout_check.h); empty when none.
    std::string layoutFaults() const;

    // The first item below the root whose objectName is `name`.
    QQuickItem *find(const QString &name) const;
    // The first visible item of that name anywhere in the window, sheets
    // and overlays included.
    QQuickItem *findShown(const QString &name) const;
    // The first visible text item anywhere in the window showing exactly `text`.
    QQuickItem *findShownText(const QString &text) const;
    // A left click at the centre of `item`, scrolled into sight first.
    void click(QQuickItem *item);
    // How a person reaches `control` in the view that scrolls it (its nearest
    // Flickable): "fits" when the view shows all it holds, the control in
    // sight, and draws no scroll bar; "scrolls to it" when the view holds
    // more, the control is out of sight, the view's scroll bar is drawn, and
    // dragging the bar's handle to its end with the mouse brings the control
    // whole into sight. Anything else says what is wrong.
    std::string scrollReach(QQuickItem *control);

private:
    bool prepare(const QVariantMap &properties);
    QQuickItem *shown(const QVariant &item, qsizetype warningsBefore, QQmlComponent *component);

    WarningRecorder m_recorder;
    std::unique_ptr<QQuickView> m_view;
    QPointer<QQuickItem> m_stack; // the window's navigation stack
    QPointer<QQuickItem> m_root;  // the subject the stack shows, or null
    QPointer<QObject> m_routes;   // the application's routes for the workspace shown
    QObject *m_routesWorkspace = nullptr;
    QString m_errors;
    bool m_pushed = false;
};

/*
 * Shows QML screens in a window for tests, waits until nothing on them is in motion, and then
 * finds, clicks, scrolls or photographs their items. A load goes through prepare(), which sets up
 * the navigation stack, the route table and the shown window where they are still lacking; it then
 * calls a function in the stack's QML and hands the result to shown(), which makes it the root
 * that find() searches. Other lookups walk the whole window instead. Messages go to one
 * process-wide log shared by the recorders alive, so a load can report just the warnings it
 * caused.
 */
#include "ui/screen_harness.h"

#include <algorithm>

#include "ui/appearance.h"
#include "ui/scroll_into_view.h"
#include "ui/control_keys.h"
#include "ui/layout_check.h"
#include "ui/theme.h"
#include "support/test_support.h"

#include <QDir>
#include <QGuiApplication>
#include <QMutex>
#include <QSet>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The log the recorders alive share.
struct WarningLog {
    // Messages can arrive from any thread, so entries is read and written only while this is held.
    QMutex mutex;
    QStringList entries;
    // The handler found by the first recorder: it still gets the messages, recorded or not, and is
    // put back by the last recorder.
    QtMessageHandler previous = nullptr;
    // Recorders alive. Going from 0 to 1 installs the handler, going from 1 to 0 takes it out
    // again.
    int users = 0;
};

WarningLog &warningLog()
{
    static WarningLog log;
    return log;
}

void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    WarningLog &log = warningLog();
    // The platform's own start-up notes are not the screen's doing.
    if (type != QtDebugMsg && type != QtInfoMsg && !message.contains(QLatin1String("XDG_RUNTIME_DIR"))) {
        QMutexLocker lock(&log.mutex);
        log.entries << message;
    }
    // Called after the lock's block has ended, so a slow handler, or one that reads the log, does
    // not run while the mutex is held.
    if (log.previous)
        log.previous(type, context, message);
}

// The static's initializer runs once per process, however many harnesses are made. It has to come
// before the first window, because Qt Quick takes its graphics API from what is set by then.
void setUpOnce()
{
    static const bool done = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        configureAppearance();
        ControlKeys::install();
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace

// Recorders may overlap. A new one empties the shared log, which also drops what the recorders
// already alive had gathered.
WarningRecorder::WarningRecorder()
{
    WarningLog &log = warningLog();
    if (log.users++ == 0)
        log.previous = qInstallMessageHandler(recordMessage);
    clear();
}

WarningRecorder::~WarningRecorder()
{
    WarningLog &log = warningLog();
    if (--log.users == 0) {
        qInstallMessageHandler(log.previous);
        log.previous = nullptr;
    }
}

QStringList WarningRecorder::warnings() const
{
    WarningLog &log = warningLog();
    QMutexLocker lock(&log.mutex);
    return log.entries;
}

void WarningRecorder::clear()
{
    WarningLog &log = warningLog();
    QMutexLocker lock(&log.mutex);
    log.entries.clear();
}

// One round is not enough, since handling events can delete items or change the layout, which the
// next round then has to deliver and draw. processEvents() leaves deferred deletions waiting here,
// so they are sent by hand. A null window still gets its events handled and gives a null image.
QImage settleWindow(QQuickWindow *window)
{
    QImage frame;
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (window)
            frame = window->grabWindow(); // polishes, syncs and renders a frame
    }
    return frame;
}

namespace {

// The object's name, else its nearest named ancestor's (through the popup
// an item is shown in), else its type: where a person looks for it.
QString whereIs(const QObject *object)
{
    // Climbs by visual parent where there is one. A popup's item sits visually in the window's
    // overlay, which says nothing about its origin, so there the climb takes the object parent and
    // passes through the popup to whatever declared it.
    for (const QObject *each = object; each;) {
        if (!each->objectName().isEmpty())
            return each->objectName();
        const auto *item = qobject_cast<const QQuickItem *>(each);
        each = item && item->parentItem() && !item->inherits("QQuickPopupItem") ? item->parentItem() : each->parent();
    }
    return QString::fromLatin1(object->metaObject()->className());
}

// Why the shown item keeps the window from rest, or nothing.
QString restlessness(const QQuickItem *item, Rest rest)
{
    // A popup (a child object of the item it was declared in or made for)
    // is fully open only when neither its enter nor its exit transition runs.
    for (const QObject *object : item->children())
        if (object->inherits("QQuickPopup") && object->property("visible").toBool()
            && !object->property("opened").toBool())
            return QStringLiteral("a popup opening or closing: ") + whereIs(object);
    // Asked before the cut for Rest::Still, so a running stack transition counts under either kind
    // of rest. Returning here also keeps a stack from reaching the last test, which would call it
    // a busy button.
    if (item->inherits("QQuickStackView"))
        return item->property("busy").toBool() ? QStringLiteral("a navigation stack between screens: ") + whereIs(item)
                                                : QString();
    // Rest::Still stops here: a spinner that keeps turning or an image still loading is accepted,
    // and only popups and stacks in transition count.
    if (rest == Rest::Still)
        return {};
    if (item->inherits("QQuickBusyIndicator"))
        return item->property("running").toBool() ? QStringLiteral("a running busy indicator: ") + whereIs(item)
                                                   : QString();
    // The position runs from 0 to 1, so a bar standing still at 0.5 also counts as unfinished.
    if (item->inherits("QQuickProgressBar"))
        return item->property("indeterminate").toBool() || item->property("position").toReal() < 1
                   ? QStringLiteral("a progress bar short of its end: ") + whereIs(item)
                   : QString();
    if (item->inherits("QQuickImageBase"))
        return item->property("status").toInt() == 2 // Image.Loading
                   ? QStringLiteral("an image still loading: ") + whereIs(item)
                   : QString();
    // An item with no such property gives an invalid value, which reads as false, so any type can
    // be asked.
    if (item->property("busy").toBool())
        return QStringLiteral("a busy button: ") + whereIs(item);
    return {};
}

// Walks the visual tree. A hidden or fully transparent item ends its branch, so a spinner running
// inside a closed page does not hold up the wait.
void collectRestless(const QQuickItem *item, Rest rest, QStringList &found)
{
    if (!item->isVisible() || item->opacity() <= 0)
        return;
    if (const QString why = restlessness(item, rest); !why.isEmpty())
        found << why;
    for (const QQuickItem *child : item->childItems())
        collectRestless(child, rest, found);
}

} // namespace

// A null window gives an empty list and therefore counts as at rest.
QStringList restlessItems(QQuickWindow *window, Rest rest)
{
    QStringList found;
    if (window)
        collectRestless(window->contentItem(), rest, found);
    return found;
}

bool windowAtRest(QQuickWindow *window, Rest rest)
{
    return restlessItems(window, rest).isEmpty();
}

// The outcome of the wait itself is not used: the list is taken afresh afterwards, so an empty
// string means rest, and after a timeout the text names what is still moving.
QString waitForRest(QQuickWindow *window, Rest rest, int milliseconds)
{
    waitUntil([&] { return windowAtRest(window, rest); }, milliseconds);
    return restlessItems(window, rest).join(QStringLiteral("; "));
}

ScreenHarness::ScreenHarness(QSize size)
{
    setUpOnce();
    // Every harness starts from the light style, whatever a test before it chose.
    QGuiApplication::setPalette(themePalette(false));
    // Drops whatever the set-up and the palette change logged, so that warnings() starts with this
    // harness's own view.
    m_recorder.clear();

    m_view = std::make_unique<QQuickView>();
    m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->resize(size);
    m_view->setColor(themeColor(ThemeColor::Canvas, false));

    // Importing the module registers its types, so theme() can find the singleton.
    QQmlComponent importer(engine());
    importer.setData("import QtQml\nimport Pellard.Ui\nQtObject {}", QUrl(QStringLiteral("qrc:/screen-harness/Import.qml")));
    // The object served only to make the engine load the import; the registered types outlast it.
    // If nothing was created, deleting null does nothing and the next line gives the reason in
    // debug builds.
    delete importer.create();
    Q_ASSERT_X(importer.isReady(), "ScreenHarness", qPrintable(importer.errorString()));
    // The window behind the content follows the style, as the application's window does.
    if (Theme *style = theme())
        QObject::connect(style, &Theme::colorSchemeChanged, m_view.get(),
                         [view = m_view.get(), style] { view->setColor(style->canvasColor()); });
}

// The view goes first, while the other members are still alive whatever their order of
// declaration, so messages from tearing the screen down still reach the recorder.
ScreenHarness::~ScreenHarness()
{
    m_view.reset();
}

QQmlEngine *ScreenHarness::engine() const
{
    return m_view->engine();
}

// The instance belongs to this harness's engine, so a change to it stays out of other harnesses.
// The lookup by name works only after the constructor's import.
Theme *ScreenHarness::theme() const
{
    QQmlEngine *qml = engine();
    return qml->singletonInstance<Theme *>(qmlTypeId("Pellard.Ui", 1, 0, "Theme"));
}

namespace {

// The window's content: a navigation stack, as every tab and the window's
// root view of the application are. A subject replaces its root the way a
// stack shows a new root: created while the window is shown, then sized by
// the stack.
const char stackDocument[] = R"(
import QtQuick
import QtQuick.Controls
import Pellard.Ui

NavigationStack {
    id: stack
    root: Component { TarvelScreen {} }
    property Component opener: Component { TarvelScreen {} }
    function show(subject, properties, pushed) {
        if (!pushed)
            return stack.replace(null, subject, properties, StackView.Immediate)
        stack.replace(null, opener, {}, StackView.Immediate)
        return stack.push(subject, properties, StackView.Immediate)
    }
    // The screen of a destination's route, with the request's properties, as
    // the stack pushes it.
    function showRoute(destination, request, pushed) {
        const screen = stack.routeFor(destination, String(destination))
        if (!screen)
            return null
        const properties = stack.routes.propertiesFor(destination, request)
        properties.navigation = stack.navigation
        return show(screen, properties, pushed)
    }
}
)";

// The application's route table for the workspace a screen is given: the
// company tabs' routes for a company workspace, the technician frame's for a
// field worker's; none for a screen without a workspace.
QByteArray routesFor(const QObject *workspace)
{
    // inherits() matches base classes too, so a workspace that fits both names gets the
    // technician's routes, which are asked for first.
    if (!workspace)
        return {};
    if (workspace->inherits("TechnicianWorkspace"))
        return "import Pellard.App\nTechnicianFieldRoutes {}";
    if (workspace->inherits("Workspace"))
        return "import Pellard.Tabs\nWorkspaceRoutes {}";
    return {};
}

} // namespace

// Safe to repeat: a later load reuses the stack and the visible window and rebuilds only the
// routes, if the workspace changed. Each way of returning false sets m_errors first.
bool ScreenHarness::prepare(const QVariantMap &properties)
{
    if (!m_stack) {
        // Child of the view, so the component lives as long as the stack made from it.
        auto *stack = new QQmlComponent(engine(), m_view.get());
        stack->setData(stackDocument, QUrl(QStringLiteral("qrc:/screen-harness/Stack.qml")));
        m_stack = qobject_cast<QQuickItem *>(stack->create());
        if (!m_stack) {
            m_errors = stack->errorString();
            return false;
        }
        m_view->setContent(stack->url(), stack, m_stack);
    }
    // The routes of the application for the screen's workspace, so whatever
    // it opens is what the application opens.
    auto *workspace = properties.value(QStringLiteral("workspace")).value<QObject *>();
    // A table is bound to the workspace it was created with, so another workspace needs a new one.
    // Where routesFor() has nothing, the old table is still deleted and the stack is handed null,
    // not the routes of the screen before.
    if (!m_routes || m_routesWorkspace != workspace) {
        delete m_routes;
        m_routesWorkspace = workspace;
        const QByteArray routes = routesFor(workspace);
        if (!routes.isEmpty()) {
            QQmlComponent table(engine());
            table.setData(routes, QUrl(QStringLiteral("qrc:/screen-harness/Routes.qml")));
            // Passed as an initial property, so the workspace is in place before the table's
            // bindings are first evaluated.
            m_routes = table.createWithInitialProperties({{QStringLiteral("workspace"), QVariant::fromValue(workspace)}});
            if (!m_routes) {
                m_errors = table.errorString();
                return false;
            }
            m_routes->setParent(m_stack);
        }
        m_stack->setProperty("routes", QVariant::fromValue(m_routes.data()));
    }
    // The stack must be on a shown window before the subject is created. The wait for exposure has
    // a time limit, and running out of it fails the load.
    if (!m_view->isVisible()) {
        m_view->show();
        if (!QTest::qWaitForWindowExposed(m_view.get())) {
            m_errors = QStringLiteral("The window was never shown.");
            return false;
        }
    }
    return true;
}

// Turns the stack's answer into the loaded root or an error text. warningsBefore is the log's
// length before the call: with 3 entries then and 5 now, mid(3) reports the 2 that this load
// added. A component's own errors are preferred to them.
QQuickItem *ScreenHarness::shown(const QVariant &item, qsizetype warningsBefore, QQmlComponent *component)
{
    auto *shownItem = qobject_cast<QQuickItem *>(item.value<QObject *>());
    if (!shownItem) {
        m_errors = component && component->isError() ? component->errorString()
                                                     : warnings().mid(warningsBefore).join(u'\n');
        if (m_errors.isEmpty())
            m_errors = QStringLiteral("The root is no Item.");
        return nullptr;
    }
    m_root = shownItem;
    settle();
    return shownItem;
}

QQuickItem *ScreenHarness::load(const QByteArray &qml, const QVariantMap &properties)
{
    m_errors.clear();
    if (!prepare(properties))
        return nullptr;
    auto *component = new QQmlComponent(engine(), m_view.get());
    component->setData(qml, QUrl(QStringLiteral("qrc:/screen-harness/Subject.qml")));
    // Checked before the stack is touched, so a document that does not compile leaves the screen
    // already shown in place.
    if (component->isError()) {
        m_errors = component->errorString();
        return nullptr;
    }
    const qsizetype warningsBefore = warnings().size();
    QVariant item;
    // Untyped QML functions take and return QVariant, so each argument is wrapped as one or the
    // call would find no match. With m_pushed the subject lands at depth 2 over an opener screen;
    // without it, it becomes the stack's root.
    QMetaObject::invokeMethod(m_stack, "show", Q_RETURN_ARG(QVariant, item),
                              Q_ARG(QVariant, QVariant::fromValue<QObject *>(component)),
                              Q_ARG(QVariant, QVariant(properties)), Q_ARG(QVariant, QVariant(m_pushed)));
    return shown(item, warningsBefore, component);
}

// The request serves twice: its workspace entry picks the route table in prepare(), and
// propertiesFor() turns the whole map into the screen's properties. A destination without a route
// comes back as null, which shown() reports as a failed load.
QQuickItem *ScreenHarness::loadDestination(int destination, const QVariantMap &request)
{
    m_errors.clear();
    if (!prepare(request))
        return nullptr;
    const qsizetype warningsBefore = warnings().size();
    QVariant item;
    QMetaObject::invokeMethod(m_stack, "showRoute", Q_RETURN_ARG(QVariant, item), Q_ARG(QVariant, destination),
                              Q_ARG(QVariant, QVariant(request)), Q_ARG(QVariant, QVariant(m_pushed)));
    return shown(item, warningsBefore, nullptr);
}

QQuickItem *ScreenHarness::loadSnippet(const QByteArray &body, const QVariantMap &properties,
                                       const QByteArray &imports)
{
    const QByteArray document = "import QtQuick\nimport QtQuick.Controls\nimport QtQuick.Layouts\nimport Pellard.Ui\n"
                                + imports + "\n" + body;
    return load(document, properties);
}

void ScreenHarness::settle()
{
    settleWindow(m_view.get());
}

QStringList ScreenHarness::warnings() const
{
    return m_recorder.warnings();
}

void ScreenHarness::clearWarnings()
{
    m_recorder.clear();
}

QImage ScreenHarness::grab(Rest rest)
{
    const QString restless = waitForRest(m_view.get(), rest);
    // An expectation, not an assertion: the test fails, but the picture is still taken and shows
    // what was moving.
    EXPECT_EQ(restless.toStdString(), "") << "the screen never came to rest";
    settle();
    return m_view->grabWindow();
}

QString ScreenHarness::saveScreenshot(const QString &name, Rest rest)
{
    const QDir folder(QStringLiteral(TARVEL_SCREENSHOT_DIR));
    if (!folder.mkpath(QStringLiteral(".")))
        return {};
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    // Adds the picture's path to a failure reported from within grab(), which does not know the
    // name.
    SCOPED_TRACE(path.toStdString());
    return grab(rest).save(path) ? path : QString();
}

std::string ScreenHarness::layoutFaults() const
{
    // The leading :: is needed: without it the name would find this member, which takes no
    // argument.
    return ::layoutFaults(m_view->contentItem());
}

namespace {

// Depth first, an item before its children. A hidden match does not end the search, so a visible
// item of the same name further on is still found.
QQuickItem *findShownBelow(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name && item->isVisible())
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findShownBelow(child, name))
            return found;
    return nullptr;
}

} // namespace

QQuickItem *ScreenHarness::findShownText(const QString &text) const
{
    // A lambda cannot name itself, so it is handed itself as the first argument. A hidden item
    // ends its branch, and the text must match whole: "Save" does not find "Save draft".
    const auto below = [&](const auto &self, QQuickItem *item) -> QQuickItem * {
        if (!item->isVisible())
            return nullptr;
        if (item->inherits("QQuickText") && item->property("text").toString() == text)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = self(self, child))
                return found;
        return nullptr;
    };
    return below(below, m_view->contentItem());
}

// Covers the whole window, including what lies outside the loaded root, and passes over hidden
// items. find() is the other way round: it stays below the root and returns hidden items too.
QQuickItem *ScreenHarness::findShown(const QString &name) const
{
    return findShownBelow(m_view->contentItem(), name);
}

QQuickItem *ScreenHarness::find(const QString &name) const
{
    if (!m_root)
        return nullptr;
    // Both trees: controls keep some items as object children only (popups,
    // deferred content) and views keep delegates as visual children only.
    QList<QObject *> pending{m_root};
    // The same item can be reached as an object child, a visual child and a contentItem;
    // remembering it avoids repeated work and keeps the walk from circling.
    QSet<QObject *> seen;
    while (!pending.isEmpty()) {
        // Taken from the front while new objects join at the back, so the match fewest steps from
        // the root wins.
        QObject *object = pending.takeFirst();
        if (seen.contains(object))
            continue;
        seen.insert(object);
        auto *item = qobject_cast<QQuickItem *>(object);
        if (item && item->objectName() == name)
            return item;
        pending << object->children();
        if (item) {
            for (QQuickItem *child : item->childItems())
                pending << child;
        }
        // A popup is no item and has no visual children, so its content is reached through this
        // property. Objects without it give null and add nothing.
        if (auto *popup = object->property("contentItem").value<QQuickItem *>())
            pending << popup;
    }
    return nullptr;
}

// Answers with a phrase for the test to compare. The cases are tried in order, and only the last
// moves anything, by dragging the bar as a user would. Just the nearest scrolling view around the
// control is considered.
std::string ScreenHarness::scrollReach(QQuickItem *control)
{
    if (!control || !control->isVisible())
        return "no control shown";
    QQuickItem *view = control->parentItem();
    while (view && !view->inherits("QQuickFlickable"))
        view = view->parentItem();
    if (!view)
        return wholeInSight(control) ? "fits" : "out of sight, in no view that scrolls";
    QQuickItem *bar = drawnScrollBar(view);
    // One pixel of slack for fractional sizes: in a view 400 high, an extent of 400.6 still fits
    // and 402 scrolls.
    if (scrollExtent(view) <= view->height() + 1) {
        if (bar)
            return "fits, yet draws a scroll bar";
        return wholeInSight(control) ? "fits" : "fits, yet the control is out of sight";
    }
    if (!bar)
        return "scrolls with no scroll bar drawn";
    if (wholeInSight(control))
        return "scrolls, the control in sight already";
    // The handle taken by its middle and drawn down to the bar's end.
    auto *handle = bar->property("contentItem").value<QQuickItem *>();
    const QPointF from = handle->mapToScene(QPointF(handle->width() / 2, handle->height() / 2));
    // The handle stops once its lower edge meets the bar's end, so this goes further than needed:
    // on a bar of 200 with a handle of 50, its middle stops near 175 while the pointer goes on to
    // 200.
    const QPointF to = bar->mapToScene(QPointF(bar->width() / 2, bar->height()));
    QTest::mousePress(m_view.get(), Qt::LeftButton, Qt::NoModifier, from.toPoint());
    // Several moves, so that the press is taken as a drag. The division is done on floating-point
    // coordinates: over 100 pixels, step 3 gives 37.5, and step 8 lands exactly on the end.
    constexpr int steps = 8;
    for (int step = 1; step <= steps; ++step)
        QTest::mouseMove(m_view.get(), (from + (to - from) * step / steps).toPoint());
    QTest::mouseRelease(m_view.get(), Qt::LeftButton, Qt::NoModifier, to.toPoint());
    settle();
    return wholeInSight(control) ? "scrolls to it" : "scrolls, but the bar's end leaves the control out of sight";
}

// The item must not be null. The press goes to the window at the item's centre, not to the item
// itself, so anything lying over that point receives it instead.
void ScreenHarness::click(QQuickItem *item)
{
    // Scrolled into sight first, in every view around it, innermost first, as
    // a person scrolls to what they press.
    for (QQuickItem *view = item->parentItem(); view; view = view->parentItem()) {
        if (!view->inherits("QQuickFlickable"))
            continue;
        // Measured against the view's visible area, where 0 is its top edge, and measured anew for
        // each view, since scrolling an inner one has moved the item.
        const QRectF box = item->mapRectToItem(view, QRectF(QPointF(), item->size()));
        const qreal contentY = view->property("contentY").toReal();
        // A list's content need not start at 0, so both limits count from its origin: with an
        // origin of -40, a content height of 1000 and a view of 300, contentY runs from -40 to
        // 660.
        const qreal top = view->property("originY").toReal();
        const qreal wanted = revealedContentY(contentY, view->height(), top,
                                              top + view->property("contentHeight").toReal() - view->height(),
                                              box.top(), box.bottom(), 0);
        if (wanted != contentY) {
            view->setProperty("contentY", wanted);
            settle();
        }
    }
    // Worked out after the scrolling, which changes where the item lies in the window.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    settle();
}

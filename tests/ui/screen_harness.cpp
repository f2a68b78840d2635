#include "ui/screen_harness.h"

#include "ui/appearance.h"
#include "ui/button_keys.h"
#include "ui/theme.h"

#include <QDir>
#include <QGuiApplication>
#include <QMutex>
#include <QSet>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

namespace {

// Collects the warnings of the current harness; printed messages still reach
// the previous handler, so the test log shows them too (and the test's own
// handler fails the test on a warning about threads, isCrossThreadWarning).
struct WarningLog {
    QMutex mutex;
    QStringList entries;
    QtMessageHandler previous = nullptr;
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
    if (type != QtDebugMsg && type != QtInfoMsg) {
        // The platform's own start-up notes are not the screen's doing.
        if (!message.contains(QLatin1String("XDG_RUNTIME_DIR"))) {
            QMutexLocker lock(&log.mutex);
            log.entries << message;
        }
    }
    if (log.previous)
        log.previous(type, context, message);
}

void setUpOnce()
{
    static const bool done = [] {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        configureAppearance();
        ButtonKeys::install();
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace

ScreenHarness::ScreenHarness(QSize size)
{
    setUpOnce();
    // Every harness starts from the light style, whatever a test before it chose.
    QGuiApplication::setPalette(themePalette(false));
    WarningLog &log = warningLog();
    if (log.users++ == 0)
        log.previous = qInstallMessageHandler(recordMessage);
    clearWarnings();

    m_view = std::make_unique<QQuickView>();
    m_view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    m_view->setResizeMode(QQuickView::SizeRootObjectToView);
    m_view->resize(size);
    m_view->setColor(themeColor(ThemeColor::Canvas, false));

    // Importing the module registers its types, so theme() can find the singleton.
    QQmlComponent importer(engine());
    importer.setData("import QtQml\nimport Pellard.Ui\nQtObject {}", QUrl(QStringLiteral("qrc:/screen-harness/Import.qml")));
    delete importer.create();
    Q_ASSERT_X(importer.isReady(), "ScreenHarness", qPrintable(importer.errorString()));
    // The window behind the content follows the style, as the application's window does.
    if (Theme *style = theme())
        QObject::connect(style, &Theme::colorSchemeChanged, m_view.get(),
                         [view = m_view.get(), style] { view->setColor(style->canvasColor()); });
}

ScreenHarness::~ScreenHarness()
{
    m_view.reset();
    WarningLog &log = warningLog();
    if (--log.users == 0) {
        qInstallMessageHandler(log.previous);
        log.previous = nullptr;
    }
}

QQmlEngine *ScreenHarness::engine() const
{
    return m_view->engine();
}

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
}
)";

} // namespace

QQuickItem *ScreenHarness::load(const QByteArray &qml, const QVariantMap &properties)
{
    m_errors.clear();
    if (!m_stack) {
        auto *stack = new QQmlComponent(engine(), m_view.get());
        stack->setData(stackDocument, QUrl(QStringLiteral("qrc:/screen-harness/Stack.qml")));
        m_stack = qobject_cast<QQuickItem *>(stack->create());
        if (!m_stack) {
            m_errors = stack->errorString();
            return nullptr;
        }
        m_view->setContent(stack->url(), stack, m_stack);
    }
    if (!m_view->isVisible()) {
        m_view->show();
        if (!QTest::qWaitForWindowExposed(m_view.get())) {
            m_errors = QStringLiteral("The window was never shown.");
            return nullptr;
        }
    }
    auto *component = new QQmlComponent(engine(), m_view.get());
    component->setData(qml, QUrl(QStringLiteral("qrc:/screen-harness/Subject.qml")));
    if (component->isError()) {
        m_errors = component->errorString();
        return nullptr;
    }
    const qsizetype warningsBefore = warnings().size();
    QVariant shown;
    QMetaObject::invokeMethod(m_stack, "show", Q_RETURN_ARG(QVariant, shown),
                              Q_ARG(QVariant, QVariant::fromValue<QObject *>(component)),
                              Q_ARG(QVariant, QVariant(properties)), Q_ARG(QVariant, QVariant(m_pushed)));
    auto *item = qobject_cast<QQuickItem *>(shown.value<QObject *>());
    if (!item) {
        m_errors = component->isError() ? component->errorString() : warnings().mid(warningsBefore).join(u'\n');
        if (m_errors.isEmpty())
            m_errors = QStringLiteral("The root is no Item.");
        return nullptr;
    }
    m_root = item;
    settle();
    return item;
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
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_view->grabWindow(); // polishes, syncs and renders a frame
    }
}

QStringList ScreenHarness::warnings() const
{
    WarningLog &log = warningLog();
    QMutexLocker lock(&log.mutex);
    return log.entries;
}

void ScreenHarness::clearWarnings()
{
    WarningLog &log = warningLog();
    QMutexLocker lock(&log.mutex);
    log.entries.clear();
}

QImage ScreenHarness::grab()
{
    settle();
    return m_view->grabWindow();
}

QString ScreenHarness::saveScreenshot(const QString &name)
{
    const QDir folder(QStringLiteral(TARVEL_SCREENSHOT_DIR));
    if (!folder.mkpath(QStringLiteral(".")))
        return {};
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    return grab().save(path) ? path : QString();
}

namespace {

// An item that shows a text (a text item with something to show) or is a control.
bool showsTextOrControl(const QQuickItem *item)
{
    if (item->inherits("QQuickControl") || item->inherits("QQuickTextField") || item->inherits("QQuickTextArea"))
        return true;
    return (item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
           && !item->property("text").toString().isEmpty();
}

QString describe(const QQuickItem *item)
{
    return QStringLiteral("%1 (%2)").arg(QString::fromLatin1(item->metaObject()->className()), item->objectName());
}

} // namespace

namespace {

bool isText(const QQuickItem *item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

// Where a text draws its glyphs, in scene coordinates: a text that neither
// elides nor wraps draws past its own box when it is given too little room.
QRectF drawnRect(const QQuickItem *text)
{
    // A one-line input scrolls its text inside its own box.
    if (text->inherits("QQuickTextInput"))
        return text->mapRectToScene(QRectF(QPointF(), text->size()));
    QRectF box = text->boundingRect();
    if (text->inherits("QQuickText")) {
        // The laid-out lines, placed by the text's alignment.
        const qreal width = text->property("contentWidth").toReal();
        const qreal height = text->property("contentHeight").toReal();
        qreal x = 0;
        qreal y = 0;
        const int horizontal = text->property("effectiveHorizontalAlignment").toInt();
        if (horizontal & Qt::AlignRight)
            x = text->width() - width;
        else if (horizontal & Qt::AlignHCenter)
            x = (text->width() - width) / 2;
        const int vertical = text->property("verticalAlignment").toInt();
        if (vertical & Qt::AlignBottom)
            y = text->height() - height;
        else if (vertical & Qt::AlignVCenter)
            y = (text->height() - height) / 2;
        box = QRectF(x, y, width, height);
    }
    return text->mapRectToScene(box);
}

// A control people use (a scroll bar comes and goes with its view).
bool isControl(const QQuickItem *item)
{
    return (item->inherits("QQuickControl") && !item->inherits("QQuickScrollBar"))
           || item->inherits("QQuickTextField") || item->inherits("QQuickTextArea");
}

bool isFlickable(const QQuickItem *item)
{
    return item->inherits("QQuickFlickable");
}

// The root of the layer an item is drawn in: the popup it belongs to (a
// sheet, dialog or menu over the window), or the window's content.
const QQuickItem *layerOf(const QQuickItem *item)
{
    const QQuickItem *layer = item;
    for (const QQuickItem *up = item; up; up = up->parentItem()) {
        if (up->parentItem() && up->parentItem()->inherits("QQuickOverlay"))
            return up;
        layer = up;
    }
    return layer;
}

// The part of `rect` (scene coordinates) left after every clipping ancestor
// of `item` cut it; empty when it is clipped away or the window cuts it off.
QRectF visiblePart(const QQuickItem *item, QRectF rect, const QSizeF &window)
{
    for (const QQuickItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (up->clip())
            rect &= up->mapRectToScene(QRectF(QPointF(), up->size()));
    }
    return rect & QRectF(QPointF(), window);
}

constexpr qreal slack = 1.0; // rounding of positions and glyph extents

bool inside(const QRectF &inner, const QRectF &outer, bool horizontal, bool vertical)
{
    return (!horizontal || (inner.left() >= outer.left() - slack && inner.right() <= outer.right() + slack))
           && (!vertical || (inner.top() >= outer.top() - slack && inner.bottom() <= outer.bottom() + slack));
}

QString box(const QRectF &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(qRound(rect.x())).arg(qRound(rect.y()))
        .arg(qRound(rect.width())).arg(qRound(rect.height()));
}

// A text that draws past the card (the control) holding it or past the
// window: the nearest scrolled view bounds it across only, since the view
// scrolls it into sight lengthwise.
QString textOverflow(const QQuickItem *text, const QSizeF &window)
{
    const QRectF drawn = drawnRect(text);
    for (const QQuickItem *up = text->parentItem(); up; up = up->parentItem()) {
        const QRectF area = up->mapRectToScene(QRectF(QPointF(), up->size()));
        if (isFlickable(up)) {
            const bool across = up->property("contentWidth").toReal() <= up->width() + slack;
            if (across && !inside(drawn, area, true, false))
                return QStringLiteral("runs past the side of its view (%1)").arg(box(area));
            return {};
        }
        if (up->inherits("QQuickControl") && up->width() > 0 && up->height() > 0 && !inside(drawn, area, true, true))
            return QStringLiteral("runs past its %1 (%2)").arg(QString::fromLatin1(up->metaObject()->className()),
                                                             box(area));
    }
    if (!inside(drawn, QRectF(QPointF(), window), true, true))
        return QStringLiteral("runs past the window");
    return {};
}

// A control nobody can bring into sight: outside the content of the view
// scrolling it, or outside the window, the sheet holding it or an ancestor
// cutting it off, with no view to scroll it in.
QString unreachable(const QQuickItem *control, const QSizeF &window)
{
    QRectF rect = control->mapRectToScene(QRectF(QPointF(), control->size()));
    for (const QQuickItem *up = control->parentItem(); up; up = up->parentItem()) {
        if (isFlickable(up)) {
            const auto *content = up->property("contentItem").value<QQuickItem *>();
            if (!content)
                continue;
            // A content size left unset (-1) is the size of what the content holds.
            const QRectF held = const_cast<QQuickItem *>(content)->childrenRect() | QRectF(QPointF(), up->size());
            const qreal width = up->property("contentWidth").toReal();
            const qreal height = up->property("contentHeight").toReal();
            const QRectF extent(up->property("originX").toReal(), up->property("originY").toReal(),
                                width >= 0 ? width : held.right(), height >= 0 ? height : held.bottom());
            const QRectF inContent = content->mapRectFromScene(rect);
            if (!inside(inContent, extent, true, true))
                return QStringLiteral("lies outside what its view scrolls to (%1 of %2)")
                    .arg(box(inContent), box(extent));
            // Scrolling brings it anywhere into the view's own area.
            rect = up->mapRectToScene(QRectF(QPointF(), up->size()));
            continue;
        }
        if (up->clip() && !inside(rect, up->mapRectToScene(QRectF(QPointF(), up->size())), true, true))
            return QStringLiteral("is cut off by %1").arg(describe(up));
        // A sheet or card holds what it shows: past its edge it draws over the page.
        if (up->inherits("QQuickPopupItem") && !inside(rect, up->mapRectToScene(QRectF(QPointF(), up->size())), true, true))
            return QStringLiteral("sticks out of its sheet (%1)").arg(box(up->mapRectToScene(QRectF(QPointF(), up->size()))));
    }
    if (!inside(rect, QRectF(QPointF(), window), true, true))
        return QStringLiteral("lies outside the window at %1").arg(box(rect));
    return {};
}

} // namespace

std::string ScreenHarness::layoutFaults() const
{
    QStringList faults;
    const QSizeF window = m_view->size();
    const auto placesChildren = [](const QQuickItem *item) {
        return item->inherits("QQuickLayout") || item->inherits("QQuickBasePositioner");
    };
    struct Shown {
        const QQuickItem *item;
        QRectF rect;
        const QQuickItem *layer;
    };
    QList<Shown> texts;
    // The whole window: the screen, and the sheets and menus over it.
    QList<QQuickItem *> pending{m_view->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (!item->isVisible() || item->opacity() <= 0)
            continue;
        if (showsTextOrControl(item) && (item->width() <= 0 || item->height() <= 0)) {
            const QString text = item->property("text").toString();
            faults << QStringLiteral("%1 \"%2\" has no room: %3x%4").arg(describe(item), text.left(40))
                          .arg(item->width()).arg(item->height());
        } else if (showsTextOrControl(item)) {
            const QString text = item->property("text").toString();
            if (isText(item) && !text.isEmpty()) {
                const QString overflow = item->clip() ? QString() : textOverflow(item, window);
                if (!overflow.isEmpty())
                    faults << QStringLiteral("%1 \"%2\" %3").arg(describe(item), text.left(40), overflow);
                const QRectF shown = visiblePart(item, drawnRect(item), window);
                if (!shown.isEmpty())
                    texts << Shown{item, shown, layerOf(item)};
            }
            if (isControl(item)) {
                const QString where = unreachable(item, window);
                if (!where.isEmpty())
                    faults << QStringLiteral("%1 \"%2\" %3").arg(describe(item), text.left(40), where);
            }
        }
        const QList<QQuickItem *> children = item->childItems();
        pending << children;
        if (!placesChildren(item))
            continue;
        for (const QQuickItem *child : children) {
            if (!child->isVisible() || child->width() <= 0 || child->height() <= 0)
                continue;
            const QRectF box(child->position(), child->size());
            if (box.right() > item->width() + 0.5 || box.bottom() > item->height() + 0.5)
                faults << QStringLiteral("%1 sticks out of %2 (%3x%4) at %5,%6 %7x%8")
                              .arg(describe(child), QString::fromLatin1(item->metaObject()->className()))
                              .arg(item->width()).arg(item->height()).arg(box.x()).arg(box.y())
                              .arg(box.width()).arg(box.height());
        }
    }
    // Texts drawn over each other in one layer (a sheet covers the screen
    // under it, so texts of different layers may meet).
    for (qsizetype i = 0; i < texts.size(); ++i) {
        for (qsizetype j = i + 1; j < texts.size(); ++j) {
            if (texts[i].layer != texts[j].layer)
                continue;
            const QRectF both = texts[i].rect & texts[j].rect;
            if (both.width() > 2 * slack && both.height() > 2 * slack)
                faults << QStringLiteral("%1 \"%2\" overlaps %3 \"%4\" at %5")
                              .arg(describe(texts[i].item), texts[i].item->property("text").toString().left(40),
                                   describe(texts[j].item), texts[j].item->property("text").toString().left(40),
                                   box(both));
        }
    }
    return faults.join(u'\n').toStdString();
}

namespace {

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
    QSet<QObject *> seen;
    while (!pending.isEmpty()) {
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
        if (auto *popup = object->property("contentItem").value<QQuickItem *>())
            pending << popup;
    }
    return nullptr;
}

void ScreenHarness::click(QQuickItem *item)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_view.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    settle();
}

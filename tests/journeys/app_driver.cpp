/*
 * Drives the application through its real window: lookups walk the visual item tree, waits poll
 * those lookups, and input goes in as mouse and key events at the item found. The home folder,
 * service and keychain are set up once and shared by the tests of a suite, while start() builds
 * the application, engine and window anew. Most helpers need start() to have run. Clicks, typing
 * and waits that fail leave a numbered screenshot through shot(), which also checks that the
 * window comes to rest.
 */
#include "app_driver.h"

#include "foundation/storage/keychain.h"
#include "foundation/storage/secret_service_keychain.h"
#include "foundation/transport/api_client.h"
#include "support/test_support.h"
#include "ui/appearance.h"
#include "ui/layout_check.h"
#include "ui/control_keys.h"
#include "ui/theme.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QSGRendererInterface>
#include <QTest>

namespace {

bool shownWithSize(const QQuickItem *item)
{
    // Accepts null, so the result of a failed lookup can be passed straight in.
    return item && item->isVisible() && item->width() > 0 && item->height() > 0;
}

// The item's name, or for the item of a popup (a sheet, a menu) the popup's.
QString nameOf(const QQuickItem *item)
{
    // parent() is the owning QObject, here the popup, which is not an item and so never turns up
    // in the walk over childItems().
    if (item->objectName().isEmpty() && item->inherits("QQuickPopupItem") && item->parent())
        return item->parent()->objectName();
    return item->objectName();
}

// Searches depth first and returns the outermost match. A hidden item closes off its whole
// subtree. Size is not looked at here, so an item not yet laid out can be found; waitFor() adds
// that check.
QQuickItem *findShownBelow(QQuickItem *item, const QString &name)
{
    if (!item->isVisible())
        return nullptr;
    if (nameOf(item) == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findShownBelow(child, name))
            return found;
    return nullptr;
}

// An empty prefix matches the first visible item, since every name starts with it.
QQuickItem *findPrefixBelow(QQuickItem *item, const QString &prefix)
{
    if (!item->isVisible())
        return nullptr;
    if (nameOf(item).startsWith(prefix))
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findPrefixBelow(child, prefix))
            return found;
    return nullptr;
}

// inherits() compares class names along the meta-object chain, so subclasses match too and Qt's
// private types can be found without their headers.
QQuickItem *findKindBelow(QQuickItem *item, const char *className)
{
    if (!item->isVisible())
        return nullptr;
    if (item->inherits(className))
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findKindBelow(child, className))
            return found;
    return nullptr;
}

bool showsTextBelow(QQuickItem *item, const QString &text)
{
    if (!item->isVisible())
        return false;
    const QVariant value = item->property("text");
    // Matches part of a text: looking for "Save" is also satisfied by "Saved".
    if (value.typeId() == QMetaType::QString && value.toString().contains(text))
        return true;
    const auto children = item->childItems();
    return std::any_of(children.begin(), children.end(), [&](QQuickItem *child) { return showsTextBelow(child, text); });
}

// The first shown button whose text, or whose shown label's text, is `text`.
QQuickItem *findButtonBelow(QQuickItem *item, const QString &text)
{
    // Stricter than the other lookups: an item without a size ends the search below it, even if
    // its children have one.
    if (!shownWithSize(item))
        return nullptr;
    if (item->property("text").toString() == text) {
        // The text may sit on a label inside the button, so climb to the nearest button. With none
        // above, the search goes on below this item.
        for (QQuickItem *button = item; button; button = button->parentItem())
            if (button->inherits("QQuickAbstractButton"))
                return button;
    }
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findButtonBelow(child, text))
            return found;
    return nullptr;
}

} // namespace

void JourneyTest::SetUpTestSuite()
{
    // A home of its own: the application's data, settings, caches and the
    // user folders the file choosers open all live below it.
    m_home = new QTemporaryDir;
    const QString home = m_home->path();
    for (const char *folder : {"data", "config", "cache", "Pictures", "Documents"})
        QDir(home).mkpath(QString::fromLatin1(folder));
    // A real, decodable image, so that the file photograph() names can be chosen and used.
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(QColor(0x4c, 0x8a, 0x3e));
    ASSERT_TRUE(picture.save(home + "/Pictures/western-beds.jpg"));
    // Set before start() builds the application, so that paths worked out from these variables
    // fall inside the temporary home.
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/config").toUtf8());
    qputenv("XDG_CACHE_HOME", (home + "/cache").toUtf8());

    m_service = new standin::Service;
    ASSERT_TRUE(trustCertificateFile(m_service->certificatePath()));
    qputenv("PELLARD_API_ORIGIN", m_service->origin().toUtf8());

    // The graphics API has to be chosen before the first Qt Quick window is created; the software
    // renderer needs no GPU.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    configureAppearance();
    ControlKeys::install();
    setCurrentKeychain(std::make_shared<SecretServiceKeychain>());
}

void JourneyTest::TearDownTestSuite()
{
    setCurrentKeychain(nullptr);
    delete m_service;
    // The pointers are static and outlive the suite, so they are cleared for the next suite that
    // sets up this fixture.
    m_service = nullptr;
    delete m_home;
    m_home = nullptr;
}

void JourneyTest::SetUp()
{
    // Skipping returns before the recorder exists, yet TearDown() still runs, which is why it
    // tests m_recorder first.
    if (qEnvironmentVariable("TARVEL_SECRET_SERVICE") != QLatin1String("1"))
        GTEST_SKIP() << "needs the session's keyring (run under scripts/with-keyring)";
    m_service->clearScripts();
    m_recorder.emplace();
}

void JourneyTest::TearDown()
{
    // Quit before reading the warnings, so that those printed while the window and engine are
    // destroyed count as well.
    quit();
    m_service->clearScripts();
    if (m_recorder) {
        EXPECT_EQ(warnings(), "") << "the journey printed warnings";
        m_recorder.reset();
    }
}

void JourneyTest::start(const QString &name)
{
    m_name = name;
    m_step = 0;
    // QSettings and the standard data paths are derived from these names, so they are set before
    // the application object is built.
    QGuiApplication::setApplicationName(QStringLiteral("Pellard Tarvel"));
    QGuiApplication::setOrganizationName(QStringLiteral("Pellard Tarvel"));
    m_app = std::make_unique<PellardTarvelApp>();
    m_app->workspace();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Initial properties only reach root objects created after this call, so it has to come before
    // load().
    m_engine->setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(m_app.get())}});
    m_engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Pellard/App/Main.qml")));
    // load() returns nothing; a QML file that fails to load shows only as an empty list of root
    // objects.
    ASSERT_FALSE(m_engine->rootObjects().isEmpty());
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    ASSERT_TRUE(m_window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
    settle();
}

void JourneyTest::quit()
{
    if (m_window)
        m_window->close();
    // The engine goes first because its QML objects hold a pointer to the application object.
    m_engine.reset();
    m_app.reset();
    // Objects released with deleteLater() are deleted now rather than at some later turn of the
    // event loop, so restart() does not build the new application beside remains of the old.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void JourneyTest::restart()
{
    // start() sets the count to zero. Kept here, a restart after shot 07 is followed by shot 08
    // instead of writing over 01.
    const int step = m_step;
    quit();
    start(m_name);
    m_step = step;
}

// The singleton belongs to the engine, so a pointer taken before restart() is no longer valid
// after it.
Theme *JourneyTest::theme() const
{
    return m_engine->singletonInstance<Theme *>(qmlTypeId("Pellard.Ui", 1, 0, "Theme"));
}

bool JourneyTest::moving() const
{
    return !windowAtRest(m_window, Rest::Still);
}

QQuickItem *JourneyTest::find(const QString &name) const
{
    return m_window ? findShownBelow(m_window->contentItem(), name) : nullptr;
}

QString JourneyTest::firstNamed(const QString &prefix, int milliseconds)
{
    const auto found = [&] { return m_window ? findPrefixBelow(m_window->contentItem(), prefix) : nullptr; };
    waitUntil(found, milliseconds);
    // On a timeout the result is an empty string and no failure is recorded; the caller has to
    // check.
    return found() ? nameOf(found()) : QString();
}

void JourneyTest::runParts(const QList<Part> &parts)
{
    for (const Part &part : parts) {
        SCOPED_TRACE(part.name);
        part.run();
        // A failed ASSERT leaves only the function it stands in, here the part's own, so the loop
        // has to look for it. Failed EXPECTs let the next part run.
        if (HasFatalFailure())
            return;
    }
}

QQuickItem *JourneyTest::waitFor(const QString &name, int milliseconds)
{
    // Looks the item up afresh on each poll, because QML may destroy and recreate it while the
    // wait lasts.
    const auto ready = [&] {
        QQuickItem *item = find(name);
        return shownWithSize(item) && item->isEnabled() && !moving();
    };
    if (!waitUntil(ready, milliseconds)) {
        QQuickItem *item = find(name);
        // For an item laid out without a size, the sizes of the items around it.
        QStringList chain;
        for (QQuickItem *each = item; each && chain.size() < 12; each = each->parentItem())
            chain << QStringLiteral("%1 %2 %3x%4")
                         .arg(QString::fromLatin1(each->metaObject()->className()), each->objectName())
                         .arg(each->width()).arg(each->height());
        ADD_FAILURE() << name.toStdString() << (item ? " is shown but not ready, enabled " : " is not shown")
                      << (item ? std::to_string(item->isEnabled()) + "\n" + chain.join(u'\n').toStdString()
                               : std::string());
        shot(QStringLiteral("missing-") + name);
        return nullptr;
    }
    settle();
    // Settling runs the event loop, which may replace the item, so the earlier pointer is not
    // reused.
    return find(name);
}

// Hidden and destroyed items both count as gone. A timeout only returns false, without recording a
// failure.
bool JourneyTest::waitGone(const QString &name, int milliseconds)
{
    return waitUntil([&] { return !find(name); }, milliseconds);
}

void JourneyTest::clickItem(QQuickItem *item)
{
    scrollIntoView(item);
    // Mapped after scrolling, since scrolling moves the item within the scene.
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    settle();
}

bool JourneyTest::click(const QString &name)
{
    QQuickItem *item = waitFor(name);
    if (!item)
        return false;
    clickItem(item);
    shot(QStringLiteral("click-") + name);
    return true;
}

QQuickItem *JourneyTest::findButton(const QString &text) const
{
    return m_window ? findButtonBelow(m_window->contentItem(), text) : nullptr;
}

bool JourneyTest::clickText(const QString &text)
{
    if (!waitUntil([&] { return findButton(text) && findButton(text)->isEnabled(); })) {
        ADD_FAILURE() << "no button " << text.toStdString();
        shot(QStringLiteral("missing-button"));
        return false;
    }
    settle();
    clickItem(findButton(text));
    shot(QStringLiteral("click-") + text);
    return true;
}

bool JourneyTest::type(const QString &name, const QString &text)
{
    QQuickItem *item = waitFor(name);
    if (!item)
        return false;
    // The editable part of a labelled field.
    if (auto *input = item->property("input").value<QQuickItem *>())
        item = input;
    else if (QQuickItem *named = find(name + QStringLiteral("Input")))
        item = named;
    clickItem(item);
    // The keys go to the focused item: the field or an editor inside it.
    QQuickItem *focused = m_window->activeFocusItem();
    // Climbs from the focused item, so an editor nested inside the field counts as the field
    // having focus. Without this check the keys would land in some other control.
    while (focused && focused != item)
        focused = focused->parentItem();
    if (!focused) {
        ADD_FAILURE() << "a click did not reach " << name.toStdString();
        shot(QStringLiteral("unfocused-") + name);
        return false;
    }
    // Clearing first means an empty `text` leaves the field empty.
    QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_window, Qt::Key_Backspace);
    typeKeys(text);
    shot(QStringLiteral("type-") + name);
    return true;
}

QString JourneyTest::photograph()
{
    return m_home->path() + QStringLiteral("/Pictures/western-beds.jpg");
}

bool JourneyTest::chooseFile(const QString &path)
{
    // The breadcrumb bar stands for the dialog: its appearance means the chooser is open, its
    // disappearance that the path was accepted.
    const auto breadcrumbs = [&] { return findKindBelow(m_window->contentItem(), "QQuickFolderBreadcrumbBar"); };
    if (!waitUntil([&] { return breadcrumbs() && shownWithSize(breadcrumbs()); })) {
        ADD_FAILURE() << "no file chooser opened";
        shot(QStringLiteral("missing-file-chooser"));
        return false;
    }
    settle();
    shot(QStringLiteral("file-chooser"));
    key(Qt::Key_L, Qt::ControlModifier);
    typeKeys(path);
    settle();
    key(Qt::Key_Return);
    return waitUntil([&] { return !breadcrumbs(); });
}

void JourneyTest::backToTab(const QString &tab, const QString &root)
{
    ASSERT_TRUE(clickText(tab));
    // The tab keeps its stack; the back buttons lead to its first screen.
    for (int i = 0; i < 6 && !waitUntil([&] { return find(root); }, 500); ++i)
        ASSERT_TRUE(clickText(QStringLiteral("Back")));
    ASSERT_TRUE(waitFor(root));
}

void JourneyTest::typeKeys(const QString &text)
{
    // toLatin1() gives 0 for a character outside Latin-1, so texts typed here have to stay within
    // that set.
    for (const QChar c : text)
        QTest::keyClick(m_window, c.toLatin1());
}

void JourneyTest::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(m_window, key, modifiers);
    settle();
}

QString JourneyTest::textOf(const QString &name) const
{
    QQuickItem *item = find(name);
    // An item that is not shown and one with an empty text both give an empty string.
    return item ? item->property("text").toString() : QString();
}

bool JourneyTest::showsText(const QString &text) const
{
    return m_window && showsTextBelow(m_window->contentItem(), text);
}

bool JourneyTest::waitForText(const QString &text, int milliseconds)
{
    const bool shown = waitUntil([&] { return showsText(text); }, milliseconds);
    if (!shown) {
        ADD_FAILURE() << "never shown: " << text.toStdString();
        shot(QStringLiteral("missing-text"));
    }
    return shown;
}

void JourneyTest::settle()
{
    settledFrame();
}

QImage JourneyTest::settledFrame()
{
    return settleWindow(m_window);
}

void JourneyTest::shot(const QString &step, const QStringList &subjects)
{
    const QDir folder(QStringLiteral(TARVEL_JOURNEY_SCREENSHOT_DIR));
    folder.mkpath(QStringLiteral("."));
    // The count goes up before use and is padded to two digits: the third shot of a journey "beds"
    // at step "click-save" is beds-03-click-save.png.
    const QString file = QStringLiteral("%1-%2-%3.png").arg(m_name).arg(++m_step, 2, 10, QLatin1Char('0')).arg(step);
    // The screen at rest: a shot before shows a moment, not the screen's state.
    settle(); // a new size or look laid out first
    EXPECT_EQ(waitForRest(m_window).toStdString(), "") << "the screen never came to rest at " << step.toStdString();
    // What the shot is of, scrolled into sight as a person would look at it.
    QList<QPointer<QQuickItem>> shown;
    for (const QString &subject : subjects) {
        shown << find(subject);
        if (shown.last())
            scrollIntoView(shown.last());
    }
    // Scrolling to a subject may set things moving again, so rest is awaited a second time.
    if (!subjects.isEmpty())
        EXPECT_EQ(waitForRest(m_window).toStdString(), "") << "the screen never came to rest at " << step.toStdString();
    const QImage frame = settledFrame();
    EXPECT_TRUE(!frame.isNull() && frame.save(folder.filePath(file))) << file.toStdString();
    // Checked after the frame is saved, so a failing step still leaves its picture. A later
    // subject can push an earlier one out of sight, which fails here.
    for (qsizetype i = 0; i < subjects.size(); ++i)
        EXPECT_EQ(shown[i] ? outOfSight(shown[i]).toStdString() : std::string("not shown"), "")
            << subjects[i].toStdString() << " in " << file.toStdString();
    // A menu or popup opened away from its control fails at the step that shows it.
    if (m_window)
        EXPECT_EQ(popupFaults(m_window->contentItem()), "") << file.toStdString();
}

void JourneyTest::shotInEveryLook(const QString &step, const QStringList &subjects)
{
    Theme *look = theme();
    const QSize own = m_window ? m_window->size() : QSize();
    // Each look takes a step number of its own. Sizes are worked out from the window's original
    // size, not from that of the previous look.
    for (const ScreenLook &each : screenLooks) {
        look->setColorScheme(each.scheme);
        look->setTextSize(each.size);
        if (m_window)
            m_window->resize(each.windowOr(own));
        shot(step + QString::fromLatin1(each.suffix), subjects);
        if (m_window)
            EXPECT_EQ(layoutFaults(m_window->contentItem()), "") << step.toStdString() << each.suffix;
    }
    // The theme outlives this call, so the first look and the original size are put back for the
    // steps that follow.
    look->setColorScheme(screenLooks[0].scheme);
    look->setTextSize(screenLooks[0].size);
    if (m_window)
        m_window->resize(own);
    settle();
}

std::string JourneyTest::warnings() const
{
    return m_recorder ? m_recorder->warnings().join(u'\n').toStdString() : std::string();
}

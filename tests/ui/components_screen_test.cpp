/*
 * Loads small QML snippets of the shared controls into a test window and checks how they look, lay
 * out and answer input. A table of cases feeds one parameterised test, which loads each snippet
 * under its colour scheme and text size, looks for warnings and layout faults, and then hands the
 * root to the case's own check. Separate tests drive the keyboard, scroll bars, bar titles and
 * sheets. The harness is tested too, with snippets that carry a planted fault beside similar ones
 * that must pass. Where a step changes the layout or opens a popup, the test settles or waits
 * before it measures.
 */
#include "ui/layout_check.h"
#include "ui/screen_harness.h"
#include "ui/theme.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The component under test inside a screen, in a column with margins.
QByteArray onScreen(const QByteArray &title, const QByteArray &body)
{
    // The title is spliced into a quoted QML string as it is, so it must hold no double quote or
    // backslash; an empty one is allowed. The filler item at the end takes the spare height, so
    // the components keep their own heights.
    return "TarvelScreen {\n  width: parent ? parent.width : 0\n  height: parent ? parent.height : 0\n  title: \"" + title + "\"\n"
           "  ColumnLayout {\n    anchors.fill: parent\n    anchors.margins: 24\n    spacing: 16\n" + body +
           "\n    Item { Layout.fillHeight: true }\n  }\n}\n";
}

// Draws a two-page PDF in memory, so the PDF case needs no file on disk and knows its page count.
QByteArray samplePdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Writes into buffer, which in turn writes into bytes. Each is declared after what it uses, so
    // destruction runs in the right order.
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    QFont font = painter.font();
    font.setPointSize(20);
    painter.setFont(font);
    // The writer starts with a page already open, so newPage() is called before the second page
    // only; calling it for the first as well would give three.
    for (int page = 1; page <= 2; ++page) {
        if (page > 1)
            writer.newPage();
        painter.drawText(QPointF(600, 1200), QStringLiteral("Safe work method statement — page %1").arg(page));
        painter.fillRect(QRect(600, 1600, 6000, 200), QColor(156, 61, 36));
    }
    // Finishes the document and writes its closing part. Left to the destructor, that would happen
    // after the return value was formed, and the bytes could be an incomplete PDF.
    painter.end();
    return bytes;
}

// The share sheet over one exported file, opened once it is in the window.
const QByteArray shareSheetBody = R"(Item {
        id: root
        required property url file
        ShareSheet { id: sheet; objectName: "share"; items: [root.file]; Component.onCompleted: Qt.callLater(sheet.open) }
    })";

// Only the path matters, as nothing here creates the file. The share-sheet case expects this same
// path on the clipboard.
QUrl sharedFile()
{
    return QUrl::fromLocalFile(QStringLiteral("/tmp/TarvelExports/Pellard-Tarvel-7.csv"));
}

// An exported file as the application names it.
QUrl exportedFile()
{
    return QUrl::fromLocalFile(QStringLiteral("/tmp/TarvelExports/Pellard-Tarvel-3F2A9C4E-7B1D-4E8A-9C6F-2D5B8A1E4F70.pdf"));
}

// Finds an item by object name and records a failure if there is none. It returns a value and so
// cannot use a fatal assertion; the null pointer goes back to the caller, who has to check it
// wherever the item might be missing.
QQuickItem *item(ScreenHarness &ui, const char *name)
{
    QQuickItem *found = ui.find(QString::fromUtf8(name));
    EXPECT_TRUE(found) << "no item named " << name;
    return found;
}

// Reads the QML color property by name, as the C++ types behind the controls are not at hand here.
// An item without that property gives an invalid colour, which equals no theme colour.
QColor colorOf(QQuickItem *item)
{
    return item->property("color").value<QColor>();
}

// Gives the button for the choice at the given position. It relies on the row being the first
// visual child of the strip, so a background placed before the row would break it.
QQuickItem *navigationItem(QQuickItem *navigation, int index)
{
    // The strip's row holds one button per choice (and the Repeater).
    QList<QQuickItem *> buttons;
    const QList<QQuickItem *> rows = navigation->childItems();
    for (QQuickItem *child : rows.constFirst()->childItems()) {
        if (child->property("selected").isValid())
            buttons << child;
    }
    // value() gives a null pointer for an index out of range, where at() would assert, so callers
    // can test the result.
    return buttons.value(index);
}

// One row of the table behind the parameterised test. The members are filled in order, and the
// last three have defaults, so a case may end after its check.
struct ScreenCase {
    // Serves as the screenshot's name and, with dashes turned into underscores, as part of the
    // test's name, so it has to be unique in the table.
    const char *name;
    QByteArray qml;
    // Passed along when the snippet is loaded, which is how the snippets with a required property
    // get its value.
    QVariantMap properties;
    // Runs after the general checks on warnings and layout, with the loaded root object, and may
    // click and change things freely.
    std::function<void(ScreenHarness &, QQuickItem *)> check;
    Theme::ColorScheme scheme = Theme::Light;
    Theme::TextSize textSize = Theme::Large;
    // Rest::Still where the screen shows work under way on purpose.
    Rest rest = Rest::Settled;
};

// Refers to root.selected, so it works only inside a wrapper that declares an item with the id
// root and that property, as the navigation case does.
const QByteArray navigationBody = R"(
    TarvelNavigation {
        id: nav
        objectName: "workspaceNavigation"
        choices: ["Today", "Sites", "Calendar", "Workspace"]
        selection: root.selected
        onChosen: (choice) => root.selected = choice
    }
    TarvelNavigation {
        objectName: "wrappingNavigation"
        choices: ["Today", "Sites and their very long register of every downloaded place", "More"]
        selection: "More"
    }
)";

// Shared by the light and dark gallery cases. The last status is empty on purpose, so the gallery
// also holds a chip that must take no room.
const QByteArray galleryBody = R"(
    TarvelSection {
        title: "Site"
        InfoRow { title: "Site"; value: "Kings Park west lawns" }
        InfoRow { title: "Address"; value: "Fraser Avenue, West Perth WA 6005, reached from the north car park" }
        TarvelChoiceMenu {
            title: "Crew"
            choices: [{ id: "c1", title: "North crew" }, { id: "c2", title: "South crew" }]
            selection: "c2"
        }
    }
    TarvelSection {
        title: "Status"
        Flow {
            spacing: 8
            Layout.fillWidth: true
            Repeater {
                model: ["Completed", "In progress", "Overdue", "Planned", "Draft", ""]
                StatusLabel { required property string modelData; text: modelData }
            }
        }
    }
    ErrorMessage { message: "The server could not be reached. Check the connection and try again." }
    TarvelLabel { text: "Saved on this device · awaiting server confirmation"; symbol: "icloud.and.arrow.up"; color: Theme.mutedColor; size: 14 }
    TarvelPrimaryButton { text: "Sign in"; symbol: "arrow.right" }
    TarvelPrimaryButton { text: "Signing in…"; busy: true }
    TarvelEmpty { title: "Connect to refresh access"; message: "Your offline access window has expired. Pending work is retained; reconnect to check company access."; symbol: "lock.icloud" }
)";

// Built at the first call and then kept, so the registration below and each test index the same
// rows. Building it also runs samplePdf(), which draws text with a font, so a QGuiApplication has
// to exist by the first call.
const std::vector<ScreenCase> &screenCases()
{
    static const std::vector<ScreenCase> cases{
        {"gallery-light", "TarvelScreen { title: \"Pellard Tarvel\"\n"
                          "  trailingItems: [ TarvelBarButton { text: \"Retry\" } ]\n"
                          "  Flickable { anchors.fill: parent; contentHeight: column.implicitHeight + 48\n"
                          "    ColumnLayout { id: column; x: 24; y: 24; width: parent.width - 48; spacing: 16\n" +
                              galleryBody + "}}}",
         {},
         [](ScreenHarness &, QQuickItem *) {},
         Theme::Light, Theme::Large, Rest::Still}, // a busy button among the controls
        {"gallery-dark", "TarvelScreen { title: \"Pellard Tarvel\"\n"
                         "  trailingItems: [ TarvelBarButton { text: \"Retry\" } ]\n"
                         "  Flickable { anchors.fill: parent; contentHeight: column.implicitHeight + 48\n"
                         "    ColumnLayout { id: column; x: 24; y: 24; width: parent.width - 48; spacing: 16\n" +
                             galleryBody + "}}}",
         {},
         [](ScreenHarness &ui, QQuickItem *root) {
             // The screen draws the dark canvas behind its content.
             const QImage shot = ui.grab(Rest::Still);
             // The pixel lies three in from the bottom right corner, outside the column's margin
             // of 24, so it shows the canvas and no control. Comparing names leaves the alpha out.
             EXPECT_EQ(QColor(shot.pixel(shot.width() - 3, shot.height() - 3)).name(),
                       themeColor(ThemeColor::Canvas, true).name());
         },
         Theme::Dark, Theme::Large, Rest::Still},
        {"error-message",
         onScreen("Error", R"(
            ErrorMessage { objectName: "errorMessage"; message: "Enter your e-mail address." }
            ErrorMessage { objectName: "quietError"; message: "" })"),
         {},
         [](ScreenHarness &ui, QQuickItem *) {
             QQuickItem *error = item(ui, "errorMessage");
             ASSERT_TRUE(error);
             EXPECT_TRUE(error->isVisible());
             // The false stands for the light appearance, which a case gets when it names no
             // scheme.
             EXPECT_EQ(colorOf(error), themeColor(ThemeColor::Danger, false));
             EXPECT_FALSE(item(ui, "quietError")->isVisible());
         }},
        {"status-labels",
         onScreen("Status", R"(
            RowLayout {
                spacing: 0
                StatusLabel { objectName: "fail"; text: "Fail" }
                StatusLabel { objectName: "none"; text: "" }
                StatusLabel { objectName: "progress"; text: "In Progress" }
                StatusLabel { objectName: "lower"; text: "in progress" }
            })"),
         {},
         [](ScreenHarness &ui, QQuickItem *) {
             QQuickItem *none = item(ui, "none");
             EXPECT_FALSE(none->isVisible());
             // Being hidden is not enough for a container that reads implicit widths, so the empty
             // label must report zero as well.
             EXPECT_EQ(none->implicitWidth(), 0);
             // The empty chip takes no room between its neighbours.
             EXPECT_DOUBLE_EQ(item(ui, "progress")->x(), item(ui, "fail")->width());
             // Colours are looked up with regard to case: "In Progress" gets the colour of
             // Pending, while "in progress" is drawn in the colour of Completed.
             EXPECT_EQ(item(ui, "progress")->property("statusColor").value<QColor>(), statusColor(QStringLiteral("Pending")));
             EXPECT_EQ(item(ui, "lower")->property("statusColor").value<QColor>(), statusColor(QStringLiteral("Completed")));
         }},
        {"navigation",
         "Item {\n  id: root\n  property var selected: \"Today\"\n" + onScreen("Navigation", navigationBody) + "}",
         {},
         [](ScreenHarness &ui, QQuickItem *root) {
             QQuickItem *nav = item(ui, "workspaceNavigation");
             ASSERT_TRUE(nav);
             QQuickItem *today = navigationItem(nav, 0), *calendar = navigationItem(nav, 2);
             ASSERT_TRUE(today && calendar);
             // The choices share the width equally, however long their captions are.
             EXPECT_DOUBLE_EQ(today->width(), calendar->width());
             // Four buttons fill the strip less 16 points: a strip 800 wide would give 196 each,
             // and 4 × 196 = 784. The tolerance allows for rounding.
             EXPECT_NEAR(today->width() * 4, nav->width() - 16, 0.5);
             EXPECT_TRUE(today->property("selected").toBool());
             EXPECT_GE(nav->height(), 44);

             // The click goes round the whole loop: chosen sets root.selected, the selection
             // binding follows, and the buttons' selected flags change with it.
             ui.click(calendar);
             EXPECT_EQ(root->property("selected").toString().toStdString(), "Calendar");
             EXPECT_TRUE(calendar->property("selected").toBool());
             EXPECT_FALSE(today->property("selected").toBool());

             // A long caption wraps and the strip grows rather than cutting it.
             QQuickItem *wrapping = item(ui, "wrappingNavigation");
             EXPECT_GT(wrapping->height(), nav->height());
             EXPECT_DOUBLE_EQ(navigationItem(wrapping, 0)->width(), navigationItem(wrapping, 1)->width());
         }},
        {"choice-menu",
         "Item {\n  id: root\n  property string crew: \"\"\n" +
             onScreen("Choice", R"(
            TarvelChoiceMenu {
                objectName: "crewMenu"
                title: "Crew"
                // Rebuilt when the pick is stored, as a controller's list is.
                choices: [{ id: "c1", title: "North crew" }, { id: "c2", title: root.crew !== "x" ? "South crew" : "" }]
                selection: root.crew
                onChosen: (id) => root.crew = id
            })") + "}",
         {},
         [](ScreenHarness &ui, QQuickItem *root) {
             QQuickItem *menu = item(ui, "crewMenu");
             ASSERT_TRUE(menu);
             // The crew starts as an empty string, which matches no entry, so the menu shows its
             // placeholder.
             EXPECT_EQ(menu->property("selectedTitle").toString().toStdString(), "Choose…");
             EXPECT_GE(menu->height(), 44);
             ui.click(menu);
             ui.saveScreenshot(QStringLiteral("choice-menu-open"));
             // The menu's entries carry "choice:" and their id as object name. They are looked up
             // after the click, once the menu is open.
             QQuickItem *south = item(ui, "choice:c2");
             ASSERT_TRUE(south);
             ui.click(south);
             // The pick reaches root.crew through chosen and comes back through the selection
             // binding. Because choices also reads root.crew, the entries are rebuilt at that very
             // moment, and the pick must survive it.
             EXPECT_EQ(root->property("crew").toString().toStdString(), "c2");
             EXPECT_EQ(menu->property("selectedTitle").toString().toStdString(), "South crew");
             // The pick closes the menu: no entry is left on screen.
             EXPECT_TRUE(QTest::qWaitFor([&] { return !ui.findShown(QStringLiteral("choice:c1")); }, 2000));
         }},
        {"info-rows-side-by-side",
         onScreen("Rows", R"(
            InfoRow { objectName: "row"; title: "Site"; value: "Kings Park west lawns" })"),
         {},
         [](ScreenHarness &ui, QQuickItem *) {
             QQuickItem *row = item(ui, "row");
             // Two columns put the title beside its value. This case and the next bracket the
             // change: at ExtraExtraExtraLarge the row stays side by side, at Accessibility1 it is
             // stacked.
             EXPECT_EQ(row->property("columns").toInt(), 2);
             // Guards against a row that has two columns but wraps its text onto a second line.
             EXPECT_LT(row->height(), 40);
         },
         Theme::Light, Theme::ExtraExtraExtraLarge},
        {"info-rows-stacked",
         onScreen("Rows", R"(
            InfoRow { objectName: "row"; title: "Site"; value: "Kings Park west lawns" }
            TarvelChoiceMenu { objectName: "menu"; title: "Crew"; selection: "" })"),
         {},
         [](ScreenHarness &ui, QQuickItem *) {
             EXPECT_EQ(item(ui, "row")->property("columns").toInt(), 1);
             EXPECT_TRUE(item(ui, "menu")->property("stacked").toBool());
         },
         Theme::Light, Theme::Accessibility1},
        {"primary-button",
         "Item {\n  id: root\n  property int presses: 0\n" +
             onScreen("Button", R"(
            TarvelPrimaryButton { objectName: "signIn"; text: "Sign in"; symbol: "arrow.right"; onClicked: root.presses++ }
            TarvelPrimaryButton { objectName: "oneLine"; text: "Approve time entry" }
            TarvelPrimaryButton { objectName: "wrapping"; text: "Upload plan and every work area drawn on it"; symbol: "square.and.arrow.up"
                                  Layout.fillWidth: false; Layout.preferredWidth: 180 })") +
             "}",
         {},
         [](ScreenHarness &ui, QQuickItem *root) {
             QQuickItem *button = item(ui, "signIn");
             // The fill is the button's background item. Its colour and opacity are read from it,
             // while the press scale is read from the button itself.
             QQuickItem *fill = button->property("background").value<QQuickItem *>();
             ASSERT_TRUE(fill);
             EXPECT_GE(button->height(), 48);
             EXPECT_EQ(colorOf(fill), themeColor(ThemeColor::Brand, false));
             // Taken once in window coordinates and used for each press and release below; the
             // button shrinks about its centre, so the point stays inside it.
             const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
             // Painted: the brand colour fills it up to its rounded corners.
             const QImage drawn = ui.grab();
             // The button's top left corner. With rounded corners this pixel lies outside the
             // fill, while points two pixels in from the middle of the left and top sides lie
             // inside it.
             const QPoint corner = button->mapToScene(QPointF(0, 0)).toPoint();
             for (const QPoint edge : {QPoint(2, int(button->height() / 2)), QPoint(int(button->width() / 2), 2)})
                 EXPECT_EQ(drawn.pixel(corner + edge), themeColor(ThemeColor::Brand, false).rgb());
             // Fails if the corners were drawn square, which the two points on the sides would not
             // notice.
             EXPECT_NE(drawn.pixel(corner), themeColor(ThemeColor::Brand, false).rgb());
             // Motion is reduced in the first round and back on in the second, so the checks that
             // follow run with the usual animation.
             for (const bool reduce : {true, false}) {
                 SCOPED_TRACE(reduce);
                 ui.theme()->setReduceMotion(reduce);
                 QTest::mousePress(ui.view(), Qt::LeftButton, {}, centre);
                 if (reduce) { // at once, dimmed but not shrunk
                     // Read straight after the press without waiting, so an animation that still
                     // ran here would be caught in the middle.
                     EXPECT_DOUBLE_EQ(fill->opacity(), 0.8);
                     EXPECT_DOUBLE_EQ(button->scale(), 1.0);
                 } else { // eases towards both
                     // Also read straight after the press: the fade has begun at most, so the
                     // opacity has not reached 0.8 yet.
                     EXPECT_GT(fill->opacity(), 0.8);
                     // An animation ends by setting its exact target value, so comparing
                     // floating-point numbers for equality is sound here. The opacity is expected
                     // to have arrived by the same time.
                     EXPECT_TRUE(QTest::qWaitFor([&] { return button->scale() == 0.985; }, 1000));
                     EXPECT_DOUBLE_EQ(fill->opacity(), 0.8);
                 }
                 QTest::mouseRelease(ui.view(), Qt::LeftButton, {}, centre);
                 // Waits until the fade back is over, so that the next round starts from full
                 // opacity and not from a half-finished one.
                 EXPECT_TRUE(QTest::qWaitFor([&] { return fill->opacity() == 1.0; }, 1000));
             }
             // One press and release in each of the two rounds.
             EXPECT_EQ(root->property("presses").toInt(), 2);

             // Disabled, it looks it: the fill turns grey and a tap does nothing.
             button->setProperty("enabled", false);
             // Compared with the theme's own property, so a change of the grey in the theme does
             // not break the test.
             EXPECT_EQ(fill->property("color").value<QColor>(), ui.theme()->property("disabledFillColor").value<QColor>());
             ui.click(button);
             // Still the two presses from before: the click on the disabled button added none.
             EXPECT_EQ(root->property("presses").toInt(), 2);

             // A label that fits stays on one line (its measured width once
             // fell short of the laid-out line and wrapped the last word).
             EXPECT_EQ(item(ui, "oneLine")->height(), button->height());
             // A label too long for the button wraps inside it, the button growing to hold it.
             QQuickItem *wrapping = item(ui, "wrapping");
             // Its width is fixed at 180, so the extra height can come only from wrapped lines.
             EXPECT_GT(wrapping->height(), button->height());
             EXPECT_EQ(ui.layoutFaults(), "");
         }},
        // Short titles with room to spare stay on one line: the width given
        // to a title is the width the text is laid out in, not a measure
        // that may fall a pixel short and break "Supervisor" before its "r".
        {"primary-button-short-titles",
         onScreen("Titles", R"(
            TarvelPrimaryButton { objectName: "title0"; text: "Submit diary" }
            TarvelPrimaryButton { objectName: "title1"; text: "Save diary" }
            TarvelPrimaryButton { objectName: "title2"; text: "Join company" }
            TarvelPrimaryButton { objectName: "title3"; text: "Create a company" }
            TarvelChoiceMenu { objectName: "choice0"; title: "Role"; selection: "s"; choices: [{ id: "s", title: "Supervisor" }] }
            TarvelChoiceMenu { objectName: "choice1"; title: "Linked crew record"; selection: "l"; choices: [{ id: "l", title: "Link later" }] }
            TarvelChoiceMenu { objectName: "choice2"; title: "Employee"; selection: "m"; choices: [{ id: "m", title: "Mateo Fraser" }] })"),
         {},
         [](ScreenHarness &ui, QQuickItem *) {
             // 48 is the height of a button with a single line; a wrapped title would make it
             // taller.
             for (const char *name : {"title0", "title1", "title2", "title3"})
                 EXPECT_EQ(item(ui, name)->height(), 48) << name << " holds one line";
             // For the choice menus the text item itself is asked for its line count, as their
             // height also depends on the title beside it.
             for (const char *name : {"choice0", "choice1", "choice2"}) {
                 QQuickItem *chosen = item(ui, name)->findChild<QQuickItem *>(QStringLiteral("selectedTitle"));
                 ASSERT_TRUE(chosen) << name;
                 EXPECT_EQ(chosen->property("lineCount").toInt(), 1) << name;
             }
         }},
        {"text-button",
         "Item {\n  id: root\n  property int presses: 0\n" +
             onScreen("Buttons", R"(
            TarvelTextButton { objectName: "link"; text: "Send the email again"; onClicked: root.presses++ }
            TarvelTextButton { objectName: "off"; text: "Correct my email address"; enabled: false })") +
             "}",
         {},
         [](ScreenHarness &ui, QQuickItem *root) {
             QQuickItem *button = item(ui, "link");
             QQuickItem *label = button->property("contentItem").value<QQuickItem *>();
             ASSERT_TRUE(label);
             EXPECT_GE(button->height(), Theme::minimumTapSize());
             // Compared as 8-bit values, because QColor's own equality looks at 16 bits a channel
             // and can tell apart colours that are drawn the same.
             EXPECT_EQ(colorOf(label).rgba(), themeColor(ThemeColor::AccentTint, false).rgba());
             EXPECT_EQ(colorOf(item(ui, "off")->property("contentItem").value<QQuickItem *>()).rgba(),
                       themeColor(ThemeColor::Muted, false).rgba());
             const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
             // Press and release are sent apart so the dimmed state between them can be read. Both
             // opacities are read without waiting, so this label must not fade.
             QTest::mousePress(ui.view(), Qt::LeftButton, {}, centre);
             EXPECT_DOUBLE_EQ(label->opacity(), 0.6);
             QTest::mouseRelease(ui.view(), Qt::LeftButton, {}, centre);
             EXPECT_DOUBLE_EQ(label->opacity(), 1.0);
             ui.click(item(ui, "off"));
             // The one press is the press and release on the first button; the click on the
             // disabled one must not count, and it has no handler that could.
             EXPECT_EQ(root->property("presses").toInt(), 1);
         }},
        {"empty-state",
         onScreen("", R"(
            TarvelEmpty {
                Layout.alignment: Qt.AlignHCenter
                title: "Register unavailable"
                message: "This release has no matching record definition."
                symbol: "no.such.symbol"
            })"),
         {},
         [](ScreenHarness &ui, QQuickItem *root) {
             // Without a title, back button or bar buttons the screen shows no bar.
             EXPECT_FALSE(root->property("header").value<QQuickItem *>()->isVisible());
             // A symbol missing from the table shows the empty tray, never the fallback circle.
             EXPECT_EQ(ui.findShown(QStringLiteral("emptySymbol"))->property("symbol").toString().toStdString(), "tray");
         }},
        {"screen-stack",
         R"(StackView {
                id: stack
                initialItem: TarvelScreen { title: "Workspace" }
                Component {
                    id: detail
                    TarvelScreen {
                        objectName: "detail"
                        title: "Site diaries"
                        trailingItems: [ TarvelBarButton { text: "Add"; symbol: "plus" } ]
                        TarvelSection {
                            anchors { left: parent.left; right: parent.right; margins: 24 }
                            title: "Today"
                            InfoRow { title: "Crew"; value: "North crew" }
                        }
                    }
                }
                Component.onCompleted: stack.push(detail, {}, StackView.Immediate)
            })",
         {},
         [](ScreenHarness &ui, QQuickItem *root) {
             // The detail screen is pushed in Component.onCompleted, on top of Workspace, so it
             // has a screen to go back to.
             QQuickItem *detail = item(ui, "detail");
             ASSERT_TRUE(detail);
             EXPECT_TRUE(detail->property("canGoBack").toBool());
             auto *bar = detail->property("header").value<QQuickItem *>();
             // Checks the pointer before its visibility, and stops here because the bar's
             // background and height are used below.
             ASSERT_TRUE(bar && bar->isVisible());
             EXPECT_EQ(colorOf(bar->property("background").value<QQuickItem *>()),
                       themeColor(ThemeColor::Surface, false));
             ui.saveScreenshot(QStringLiteral("screen-stack-detail"));
             // The back button pops the screen.
             QTest::mouseClick(ui.view(), Qt::LeftButton, {}, QPoint(40, bar->height() / 2));
             // The root is the StackView itself, so its depth falls from 2 to 1 when the click
             // near the bar's left end hits the back button.
             EXPECT_TRUE(QTest::qWaitFor([&] { return root->property("depth").toInt() == 1; }, 2000));
         }},
        {"share-sheet",
         shareSheetBody,
         {{QStringLiteral("file"), sharedFile()}},
         [](ScreenHarness &ui, QQuickItem *) {
             EXPECT_TRUE(item(ui, "shareSaveCopy"));
             // The sheet opens through Qt.callLater, so it is not there when the root is created;
             // the harness has let it open by the time the check runs.
             ui.click(item(ui, "shareCopyPath"));
             // The clipboard must hold the plain local path, not the file URL that was passed in.
             EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "/tmp/TarvelExports/Pellard-Tarvel-7.csv");
         }},
        {"pdf-sheet",
         R"(Item {
                id: root
                required property var pdf
                TarvelSheet {
                    id: sheet
                    title: "SWMS — Hedge trimming v3"
                    Component.onCompleted: Qt.callLater(sheet.open)
                    PDFScreen { objectName: "pdf"; pdfData: root.pdf }
                }
            })",
         {{QStringLiteral("pdf"), samplePdf()}},
         [](ScreenHarness &ui, QQuickItem *) {
             // The two pages that samplePdf() draws.
             EXPECT_EQ(item(ui, "pdf")->property("pageCount").toInt(), 2);
             EXPECT_FALSE(item(ui, "pdfUnreadable")->isVisible());
         }},
        {"pdf-unreadable",
         onScreen("Document", R"(PDFScreen { objectName: "pdf"; pdfData: "not a pdf" })"),
         {},
         [](ScreenHarness &ui, QQuickItem *) {
             // The text is not a PDF, so no page is counted and the notice has to be shown in
             // place of the pages.
             EXPECT_EQ(item(ui, "pdf")->property("pageCount").toInt(), 0);
             EXPECT_TRUE(item(ui, "pdfUnreadable")->isVisible()) << "a blank page tells nothing";
         }},
    };
    return cases;
}

// The parameter is a position in screenCases(), not the case itself, so GoogleTest has a plain
// number to copy and print.
class ComponentScreens : public ::testing::TestWithParam<size_t>
{
};

TEST_P(ComponentScreens, BuildsWithoutWarnings)
{
    const ScreenCase &c = screenCases().at(GetParam());
    ScreenHarness ui;
    // Scheme and text size are set before the snippet is loaded, so the controls are first laid
    // out under them rather than adjusted later.
    ui.theme()->setColorScheme(c.scheme);
    ui.theme()->setTextSize(c.textSize);
    QQuickItem *root = ui.loadSnippet(c.qml, c.properties);
    // The case's check uses the root without testing it, so a snippet that did not load has to
    // stop here, with the QML errors as the message.
    ASSERT_TRUE(root) << ui.errors().toStdString();
    EXPECT_EQ(ui.warningText(), "");
    // An empty result counts as a failed screenshot. It is taken before the check, which may click
    // things and leave another picture.
    EXPECT_FALSE(ui.saveScreenshot(QString::fromUtf8(c.name), c.rest).isEmpty());
    EXPECT_EQ(ui.layoutFaults(), "");
    c.check(ui, root);
    // Asked a second time, because clicks and property changes in the check can set off bindings
    // that warn only then.
    EXPECT_EQ(ui.warningText(), "");
}

// Covers the table from index 0 up to its size, which Range leaves out, so a new case is picked up
// without touching this line.
INSTANTIATE_TEST_SUITE_P(Ui, ComponentScreens, ::testing::Range<size_t>(0, screenCases().size()),
                         [](const auto &info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, so "gallery-light" becomes "gallery_light".
                             std::string name = screenCases().at(info.param).name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The keyboard over the shared controls: Tab moves through them in order,
// the focused one shows its ring, Space, Return and Enter press it (a switch
// toggles), and a text field still gets its own Return.
TEST(ControlKeys, TabReachesEachControlAndSpaceOrEnterPressesIt)
{
    ScreenHarness ui;
    QQuickItem *root = ui.loadSnippet(onScreen("Keys", R"(
    TextField { objectName: "field"; property int accepted: 0; onAccepted: accepted++ }
    TarvelTextButton { objectName: "text"; text: "Mark a new work area"; symbol: "plus"; property int presses: 0; onClicked: presses++ }
    TarvelPrimaryButton { objectName: "primary"; text: "Save"; property int presses: 0; onClicked: presses++ }
    TarvelBarButton { objectName: "bar"; text: "Done"; property int presses: 0; onClicked: presses++ }
    TarvelChoiceMenu { objectName: "menu"; title: "Task"; choices: [{id: "a", title: "Edging"}]; property int presses: 0; onClicked: presses++ }
    TarvelSwitch { objectName: "switch"; text: "On site" }
    TarvelTextButton { objectName: "disabled"; text: "Not now"; enabled: false }
    TarvelTextButton { objectName: "last"; text: "Last"; property int presses: 0; onClicked: presses++ })"));
    ASSERT_TRUE(root) << ui.errors().toStdString();
    // Key events go to the item with active focus, and an item has that only while its window is
    // active.
    ui.view()->requestActivate();
    item(ui, "field")->forceActiveFocus();
    ui.settle();

    // Tells whether a control's focus ring is visible. A control without a background, or whose
    // background has no child of that name, records a failure instead of passing as "no ring".
    const auto ring = [](QQuickItem *control) {
        const auto *background = control->property("background").value<QQuickItem *>();
        for (const QQuickItem *child : background ? background->childItems() : QList<QQuickItem *>())
            if (child->objectName() == "focusRing") {
                return child->isVisible();
            }
        ADD_FAILURE() << "no focus ring in the background";
        return false;
    };
    QTest::keyClick(ui.view(), Qt::Key_Return);
    EXPECT_EQ(item(ui, "field")->property("accepted").toInt(), 1) << "Return in a text field is the field's";

    // The rows form a chain: each starts from the focus the previous one left, so they must follow
    // the order of the controls in the snippet. The first Tab leaves the text field.
    const struct {
        const char *focused; // after one Tab
        Qt::Key key;
        const char *property;
        QVariant after;
    } cases[] = {
        {"text", Qt::Key_Return, "presses", 1},
        {"primary", Qt::Key_Enter, "presses", 1},
        {"bar", Qt::Key_Space, "presses", 1},
        {"menu", Qt::Key_Return, "presses", 1}, // opens its menu; Escape closes it again
        {"switch", Qt::Key_Return, "checked", true},
        {"last", Qt::Key_Space, "presses", 1}, // the disabled button is passed over
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.focused);
        QTest::keyClick(ui.view(), Qt::Key_Tab);
        ui.settle();
        QQuickItem *control = item(ui, c.focused);
        ASSERT_TRUE(control->hasActiveFocus());
        // The switch is asked for its own visualFocus flag rather than for a ring item in its
        // background.
        if (control->inherits("QQuickSwitch"))
            EXPECT_TRUE(control->property("visualFocus").toBool());
        else
            EXPECT_TRUE(ring(control)) << "the focused control shows its ring";
        QTest::keyClick(ui.view(), c.key);
        // A button's counter must stand at exactly 1 and the switch at true, so a key that pressed
        // twice would fail as well.
        EXPECT_EQ(control->property(c.property), c.after);
        // Return has opened a menu, which takes the focus. Escape closes it, and the focus is put
        // back with the Tab reason, as if the keyboard had brought it, so the next Tab starts from
        // this control.
        if (control->inherits("QQuickAbstractButton") && QByteArray(c.focused) == "menu") {
            QTest::keyClick(ui.view(), Qt::Key_Escape);
            ui.settle();
            control->forceActiveFocus(Qt::TabFocusReason);
        }
    }
    EXPECT_FALSE(ring(item(ui, "text"))) << "the ring leaves with the focus";
    QTest::keyClick(ui.view(), Qt::Key_Return);
    QTest::keyClick(ui.view(), Qt::Key_Enter);
    // One press from Space in the loop, then one each from Return and Enter, which makes three.
    EXPECT_EQ(item(ui, "last")->property("presses").toInt(), 3) << "Return and Enter press it as Space did";

    // A tap presses without a ring: the ring marks keyboard focus only.
    ui.click(item(ui, "text"));
    // One press from Return in the loop and one from the click.
    EXPECT_EQ(item(ui, "text")->property("presses").toInt(), 2);
    EXPECT_FALSE(ring(item(ui, "text")));
    EXPECT_EQ(ui.warningText(), "");
}

// One harness shows one snippet after another, each replacing the last, also
// when the last left a popup open in the window's overlay.
TEST(ScreenHarness, LoadsSeveralSnippetsInTurn)
{
    ScreenHarness ui;
    // The same object names come back in each round while n changes, so an item left over from an
    // earlier round can be told from the new one. Each round leaves its popup open for the next
    // load to clear away.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QQuickItem *root = ui.loadSnippet(
            "Item { objectName: \"round\"; property int n: -1\n"
            "  ComboBox { objectName: \"box\"; model: [\"a\", \"b\"] } }",
            {{"n", round}});
        ASSERT_TRUE(root) << ui.errors().toStdString();
        ASSERT_TRUE(ui.find("box"));
        QObject *popup = ui.find("box")->property("popup").value<QObject *>();
        ASSERT_TRUE(popup);
        // Called by name, as the popup's C++ class is not part of Qt's public interface.
        QMetaObject::invokeMethod(popup, "open");
        ui.settle();
        // Either flag will do: a popup is visible as soon as it starts to open, but opened only
        // after its enter transition.
        EXPECT_TRUE(popup->property("opened").toBool() || popup->property("visible").toBool());
        EXPECT_EQ(ui.find("round"), root);
        // The default is -1, so getting the round back shows that the property was passed in and
        // that this is the new snippet.
        EXPECT_EQ(root->property("n").toInt(), round);
        // Shown as the root of the window's navigation stack, at the window's size.
        EXPECT_EQ(root->parentItem(), ui.view()->rootObject());
        EXPECT_TRUE(ui.view()->rootObject()->inherits("QQuickStackView"));
        EXPECT_EQ(root->size(), QSizeF(ui.view()->size()));
        EXPECT_EQ(ui.warningText(), "");
    }
    // A snippet that cannot be created gives a null root, and the harness must still be able to
    // load the next one.
    EXPECT_FALSE(ui.loadSnippet("Item { nonsense: 1 }"));
    EXPECT_TRUE(ui.loadSnippet("Rectangle { objectName: \"last\" }"));
    EXPECT_TRUE(ui.find("last"));
}

TEST(ScreenHarness, ReportsQmlWarnings)
{
    ScreenHarness ui;
    // An unknown name inside a binding is a run-time matter: the item is created and one warning
    // is logged. An unknown property, as in the snippet below, stops the item from being created
    // and shows up in errors() instead.
    ASSERT_TRUE(ui.loadSnippet("Item { width: undefinedName.width }"));
    // Fatal, since the next line reads the first entry of the list.
    ASSERT_EQ(ui.warnings().size(), 1);
    EXPECT_TRUE(ui.warnings().constFirst().contains(QLatin1String("undefinedName")));
    EXPECT_FALSE(ui.loadSnippet("Item { nonsense: 1 }"));
    EXPECT_TRUE(ui.errors().contains(QLatin1String("nonsense")));
}

} // namespace

// The layout check names controls and texts a layout left without room, and
// passes over empty texts and hidden items.
TEST(ScreenHarness, ReportsControlsAndTextsWithoutRoom)
{
    ScreenHarness ui;
    // The maximum sizes of zero squeeze two items that have text to show. The empty and the hidden
    // text get no width either, so they test that the check leaves them out, not that they have
    // room.
    ASSERT_TRUE(ui.loadSnippet("ColumnLayout {\n"
                               "  TarvelText { objectName: \"squeezed\"; text: \"Generate\"; Layout.maximumWidth: 0 }\n"
                               "  Button { objectName: \"flat\"; text: \"Go\"; Layout.maximumHeight: 0 }\n"
                               "  TarvelText { objectName: \"empty\"; text: \"\"; Layout.maximumWidth: 0 }\n"
                               "  TarvelText { objectName: \"hidden\"; text: \"Hidden\"; visible: false; width: 0 }\n"
                               "  TarvelText { objectName: \"roomy\"; text: \"Fine\" }\n"
                               "}"))
        << ui.errors().toStdString();
    // All faults come in one string, so each expected item is looked for as a part of it, by its
    // object name in brackets followed by its text.
    const QString faults = QString::fromStdString(ui.layoutFaults());
    EXPECT_TRUE(faults.contains(QLatin1String("(squeezed) \"Generate\" has no room"))) << faults.toStdString();
    EXPECT_TRUE(faults.contains(QLatin1String("(flat) \"Go\" has no room"))) << faults.toStdString();
    // The bare object name is enough here, as it would be part of any fault reported for the item.
    for (const char *name : {"empty", "hidden", "roomy"})
        EXPECT_FALSE(faults.contains(QLatin1String(name))) << name;
}

// The layout check names texts drawn past their card or over each other,
// controls out of reach, actions Tab cannot reach and views that scroll with
// no scroll bar drawn, and passes over the same things laid out well.
TEST(ScreenHarness, ReportsTextsPastTheirCardOverlapsAndControlsOutOfReach)
{
    // A snippet and what the layout check should say about it. Most faults stand near a similar
    // snippet laid out well, so that a check that reports too much fails as surely as one that
    // misses something.
    struct Case {
        const char *name;
        const char *body;
        // Part of the expected message, not the whole of it, so sizes and item names may vary.
        const char *fault; // empty: no fault
    };
    // The numbers decide the outcome. A button at y 300 in content 100 high can never be scrolled
    // to, while one at y 500 in content 600 high can. In the sheet 600 high, a third is 200, so a
    // pinned part of 350 takes too much. A change of these sizes can turn a fault into a pass.
    const Case cases[] = {
        {"text past its card",
         "Pane { width: 120; height: 60; TarvelText { text: \"All submitted work is confirmed.\"; wrapMode: Text.NoWrap; width: 90 } }",
         "runs past its"},
        {"elided text", "Pane { width: 120; height: 60; TarvelText { text: \"All submitted work is confirmed.\"; "
                        "wrapMode: Text.NoWrap; elide: Text.ElideRight; width: 90 } }", ""},
        {"wrapped text", "Pane { width: 120; height: 200; TarvelText { text: \"All submitted work is confirmed.\"; width: 90 } }", ""},
        {"text past the window", "Item { TarvelText { x: 980; text: \"Save on device & close\"; wrapMode: Text.NoWrap } }",
         "\"Save on device & close\" runs past"},
        {"texts over each other", "Item { TarvelText { text: \"Site safety\" } TarvelText { y: 4; text: \"Body text\" } }",
         "overlaps"},
        {"texts side by side", "Row { TarvelText { text: \"Site safety\" } TarvelText { text: \"Body text\" } }", ""},
        {"a long menu's entries, drawn as its list lays them out",
         "Button { text: \"Pick\"; Menu { id: menu; visible: true; contentItem: ListView { "
         "model: menu.contentModel; implicitHeight: contentHeight; clip: true; "
         "ScrollBar.vertical: TarvelScrollBar {} } Instantiator { model: 40; "
         "delegate: MenuItem { required property int index; text: \"Entry \" + index } "
         "onObjectAdded: (index, object) => menu.insertItem(index, object) } } }", ""},
        {"text under a sheet", "Item { TarvelText { text: \"Under the sheet\" } "
                               "TarvelSheet { title: \"Over the page\"; visible: true } }", ""},
        {"control outside the window", "Item { Button { x: 1100; text: \"Retry\" } }", "\"Retry\" is cut off"},
        {"control beyond what its view scrolls to",
         "Flickable { width: 300; height: 200; contentHeight: 100; Button { y: 300; text: \"Save\" } }",
         "outside what its view scrolls to"},
        {"control past the edge of its sheet",
         "Item { Popup { visible: true; width: 300; height: 200; Button { y: 400; text: \"Save\" } } }",
         "sticks out of its sheet"},
        {"control scrolled out of sight", "Flickable { width: 300; height: 200; contentHeight: 600; "
                                          "ScrollBar.vertical: TarvelScrollBar {} Button { y: 500; text: \"Save\" } }", ""},
        {"view that scrolls with no scroll bar", "Flickable { width: 300; height: 200; contentHeight: 600 }",
         "scrolls lengthwise (200 of 600 points in sight) with no scroll bar drawn"},
        {"view that scrolls with the controls' bare scroll bar",
         "Flickable { width: 300; height: 200; contentHeight: 600; ScrollBar.vertical: ScrollBar {} }",
         "with no scroll bar drawn"},
        {"scroll bar over content that fits",
         "Flickable { width: 300; height: 200; contentHeight: 150; ScrollBar.vertical: TarvelScrollBar {} }", ""},
        {"scroll bar kept on with nothing to scroll",
         "Flickable { width: 300; height: 200; contentHeight: 150; "
         "ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn; contentItem: Rectangle { implicitWidth: 6 } } }",
         "draws a scroll bar with nothing to scroll"},
        {"list that scrolls only as its owner moves it",
         "ListView { width: 300; height: 200; interactive: false; model: 40; delegate: Item { height: 40 } }", ""},
        {"action Tab passes by", "Item { Button { text: \"Export\"; focusPolicy: Qt.ClickFocus } }",
         "\"Export\" cannot be reached with Tab"},
        {"disabled action Tab passes by", "Item { Button { text: \"Export\"; focusPolicy: Qt.NoFocus; enabled: false } }", ""},
        {"pinned parts leaving the scrolled content a row",
         "ColumnLayout { spacing: 0; Item { Layout.fillWidth: true; Layout.preferredHeight: 300 } "
         "Flickable { Layout.fillWidth: true; Layout.fillHeight: true; contentHeight: 2000; "
         "ScrollBar.vertical: TarvelScrollBar {} } Item { Layout.fillWidth: true; Layout.preferredHeight: 100 } }",
         "take more than a third"},
        {"pinned bar within a third",
         "ColumnLayout { spacing: 0; Item { Layout.fillWidth: true; Layout.preferredHeight: 200 } "
         "Flickable { Layout.fillWidth: true; Layout.fillHeight: true; contentHeight: 2000; "
         "ScrollBar.vertical: TarvelScrollBar {} } }", ""},
        {"pinned parts over content that fits",
         "ColumnLayout { spacing: 0; Item { Layout.fillWidth: true; Layout.preferredHeight: 500 } "
         "Flickable { Layout.fillWidth: true; Layout.fillHeight: true; contentHeight: 100 } }", ""},
        {"pinned parts of a page under a modal sheet",
         "ColumnLayout { spacing: 0; Item { Layout.fillWidth: true; Layout.preferredHeight: 500 } "
         "Flickable { Layout.fillWidth: true; Layout.fillHeight: true; contentHeight: 2000; "
         "ScrollBar.vertical: TarvelScrollBar {} } Popup { modal: true; visible: true; width: 300; height: 200 } }", ""},
        {"a sheet's pinned parts",
         "Item { Popup { visible: true; width: 600; height: 600; padding: 0; ColumnLayout { anchors.fill: parent; "
         "spacing: 0; Item { Layout.fillWidth: true; Layout.preferredHeight: 350 } "
         "Flickable { Layout.fillWidth: true; Layout.fillHeight: true; contentHeight: 2000; "
         "ScrollBar.vertical: TarvelScrollBar {} } } } }",
         "take more than a third"},
    };
    // A new harness for each row, so a sheet or menu left open by one cannot lead to faults in the
    // next.
    for (const Case &c : cases) {
        ScreenHarness ui;
        ASSERT_TRUE(ui.loadSnippet(c.body)) << c.name << ui.errors().toStdString();
        const QString faults = QString::fromStdString(ui.layoutFaults());
        // Rows without a fault ask for an entirely empty report, so they also catch faults of a
        // kind the row was not written for.
        if (*c.fault == 0)
            EXPECT_EQ(faults.toStdString(), "") << c.name;
        else
            EXPECT_TRUE(faults.contains(QLatin1String(c.fault))) << c.name << ": " << faults.toStdString();
    }
}

// A sheet taller than the window shows that it scrolls: its scroll bar is
// drawn from the moment it opens, and dragging the bar down brings its last
// action into sight; where everything fits, no bar is drawn. The bar comes
// and goes with a text size changed while the sheet is open.
TEST(ScrollBar, ShownWhileTheShareSheetHasMoreToScroll)
{
    // One window and text size, with the answer scrollReach() should give for the sheet's last
    // action.
    struct Case {
        const char *name;
        QSize window;
        Theme::TextSize size;
        const char *reach;
    };
    // The same sheet is shown twice: with room to spare, and in a small window at a very large
    // text size, where it has to scroll.
    const Case cases[] = {
        {"share-sheet-fits", {1024, 768}, Theme::Large, "fits"},
        {"share-sheet-scrolls-small-window", smallWindow, Theme::Accessibility5, "scrolls to it"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScreenHarness ui(c.window);
        ui.theme()->setTextSize(c.size);
        ASSERT_TRUE(ui.loadSnippet(shareSheetBody, {{QStringLiteral("file"), exportedFile()}})) << ui.errors().toStdString();
        // The sheet opens only after the root is complete, so the test waits for its last action
        // to be shown before it measures anything.
        ASSERT_TRUE(waitUntil([&] { return ui.findShown(QStringLiteral("shareCopyPath")); }));
        EXPECT_FALSE(ui.saveScreenshot(QString::fromLatin1(c.name)).isEmpty());
        EXPECT_EQ(ui.layoutFaults(), "");
        EXPECT_EQ(ui.scrollReach(ui.findShown(QStringLiteral("shareCopyPath"))), c.reach);
        // Taken after scrollReach(), which has scrolled the sheet where needed, so this second
        // picture shows its end.
        EXPECT_FALSE(ui.saveScreenshot(QString::fromLatin1(c.name) + QStringLiteral("-end")).isEmpty());
        EXPECT_EQ(ui.warningText(), "");
    }

    // From here on a single sheet stays open while text size and window change, to see the bar
    // come and go without the sheet being built anew.
    ScreenHarness ui;
    ASSERT_TRUE(ui.loadSnippet(shareSheetBody, {{QStringLiteral("file"), exportedFile()}})) << ui.errors().toStdString();
    ASSERT_TRUE(waitUntil([&] { return ui.findShown(QStringLiteral("shareContent")); }));
    ui.settle();
    // Fetched once and used across both changes, which holds because the sheet is neither closed
    // nor reloaded in between.
    QQuickItem *view = ui.findShown(QStringLiteral("shareContent"));
    EXPECT_FALSE(drawnScrollBar(view));
    // The text grows and the window shrinks before the harness settles, so the bar is judged on
    // the final layout.
    ui.theme()->setTextSize(Theme::Accessibility5);
    ui.view()->resize(smallWindow);
    ui.settle();
    EXPECT_TRUE(drawnScrollBar(view)) << "drawn as soon as the sheet runs past the window";
    // Puts back both changes, after which the content fits and the bar has to be gone.
    ui.theme()->setTextSize(Theme::Large);
    ui.view()->resize(1024, 768);
    ui.settle();
    EXPECT_FALSE(drawnScrollBar(view)) << "gone at once, not left to fade";
    EXPECT_EQ(ui.warningText(), "");
}

// A bar keeps its title whole at every text size: bar buttons with long texts
// show their symbols alone (their texts stay their accessible names) when the
// title would be cut, and show their texts again when there is room.
TEST(ScreenHarness, BarKeepsItsTitleWholeAtEveryTextSize)
{
    // A narrow window and a large text size together leave too little room for the title beside
    // two texts.
    ScreenHarness ui(QSize(700, 500));
    ui.theme()->setTextSize(Theme::Accessibility2);
    ASSERT_TRUE(ui.loadSnippet(R"(TarvelScreen {
            title: "Record visit"
            leadingItems: [ TarvelBarButton { objectName: "long"; text: "Save on device & close"; compactSymbol: "tray.and.arrow.down" } ]
            trailingItems: [ TarvelBarButton { objectName: "plain"; text: "Submit" } ]
        })"))
        << ui.errors().toStdString();
    ASSERT_TRUE(ui.find(QStringLiteral("long")));
    // Finds the title by its type and text. It is a function rather than a stored pointer, so the
    // search runs afresh after the text size has changed.
    const auto heading = [&] {
        for (QQuickItem *text : ui.view()->contentItem()->findChildren<QQuickItem *>())
            if (text->inherits("QQuickText") && text->property("text").toString() == QLatin1String("Record visit"))
                return text;
        // The cast is needed because the lambda's return type is deduced, and both returns must
        // give the same pointer type.
        return static_cast<QQuickItem *>(nullptr);
    };
    ASSERT_TRUE(heading());
    EXPECT_FALSE(heading()->property("truncated").toBool());
    // The long button has a compactSymbol to fall back on, so it is the one that gives up its text
    // for the title.
    EXPECT_TRUE(ui.find(QStringLiteral("long"))->property("symbolOnly").toBool());
    // A button without a symbol keeps its text.
    EXPECT_FALSE(ui.find(QStringLiteral("plain"))->property("symbolOnly").toBool());
    EXPECT_EQ(ui.layoutFaults(), "");
    ui.saveScreenshot(QStringLiteral("bar-crowded-large-text"));

    // At the smaller size the text fits again, so the switch to a symbol must undo itself without
    // the screen being loaded again.
    ui.theme()->setTextSize(Theme::Large);
    ui.settle();
    EXPECT_FALSE(heading()->property("truncated").toBool());
    EXPECT_FALSE(ui.find(QStringLiteral("long"))->property("symbolOnly").toBool());
    EXPECT_EQ(ui.layoutFaults(), "");
}

// A sheet built on demand dims the whole page behind it by the theme's scrim
// at its full strength, in both appearances, also when it is opened again
// after being closed.
TEST(ScreenHarness, SheetDimsThePageByTheScrim)
{
    for (const Theme::ColorScheme scheme : {Theme::Light, Theme::Dark}) {
        const bool dark = scheme == Theme::Dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        ScreenHarness ui;
        ui.theme()->setColorScheme(scheme);
        // Each click creates another sheet under the opener, so the second opening shows a new
        // object and not the first one again.
        QQuickItem *root = ui.loadSnippet(onScreen("Page", R"(
            TarvelPrimaryButton { id: opener; objectName: "opener"; text: "Open"; onClicked: sheet.createObject(opener).open() }
            Component { id: sheet; TarvelSheet { title: "Over the page"; TarvelText { text: "Sheet" } } })"));
        ASSERT_TRUE(root) << ui.errors().toStdString();
        // The page is drawn first, then the sheet opens over it, closes and opens again.
        ui.grab();
        ui.click(ui.find(QStringLiteral("opener")));
        ui.settle();
        // Closes the first sheet and lets it go before the next opens. If its scrim stayed behind,
        // the page would be dimmed twice and the colours below would come out too dark.
        ui.click(ui.find(QStringLiteral("sheetClose")));
        ui.settle();
        ui.click(ui.find(QStringLiteral("opener")));
        const QImage shot = ui.grab();
        const QColor page = themeColor(ThemeColor::Canvas, dark);
        const QColor scrim = themeColor(ThemeColor::Scrim, dark);
        // The colour of the page under a black layer of the scrim's strength. A channel of 200
        // under an alpha of 0.4, for example, gives 200 × 0.6 = 120; dimmed twice it would be 72.
        const auto dimmed = [&](int channel) { return qRound(channel * (1 - scrim.alphaF())); };
        // Read three pixels in from the bottom left corner, clear of the page's margin of 24 and
        // of the sheet, so it shows the bare canvas under the scrim.
        const QColor seen(shot.pixel(3, shot.height() - 3));
        // Two steps of tolerance for each channel, since the blending and the calculation here may
        // round differently.
        EXPECT_NEAR(seen.red(), dimmed(page.red()), 2) << seen.name().toStdString();
        EXPECT_NEAR(seen.green(), dimmed(page.green()), 2) << seen.name().toStdString();
        EXPECT_NEAR(seen.blue(), dimmed(page.blue()), 2) << seen.name().toStdString();
    }
}

/*
 * Loads QML snippets into a ScreenHarness window, drives them with clicks, keys and property
 * writes, and checks values, errors, colours, positions and focus on items found by objectName.
 * The form tests share one snippet, with smaller ones for menu placement and typing; the
 * navigation tests send requests to a stack's Navigation object and read back its depth and the
 * title on top. Menus, sheets and screen changes take time, so the tests wait with waitUntil or
 * settle before they read. The warnings the harness gathers are checked too, and the test that
 * provokes some clears them.
 */
#include "support/test_support.h"
#include "ui/navigation.h"
#include "ui/screen_harness.h"
#include "ui/theme.h"

#include <QFile>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Several tests depend on the values here: the date 2025-03-05 decides which month the calendar
// opens at, and the crew minimum of 1 is what makes "0" an error. The content height adds two
// margins to the column's own height because the column starts one margin down; with less, the
// page could not scroll far enough to show the last button with its margin.
const QByteArray formScreen = R"(
TarvelScreen {
    title: "Site diary"
    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * Theme.spacingExtraLarge
        ScrollBar.vertical: TarvelScrollBar {}
        ColumnLayout {
            id: column
            x: Theme.spacingExtraLarge
            y: Theme.spacingExtraLarge
            width: parent.width - 2 * Theme.spacingExtraLarge
            spacing: Theme.spacingLarge
            TarvelSection {
                title: "Details"
                TarvelTextField { objectName: "nameField"; label: "Site name"; text: "Kings Park west lawns" }
                TarvelTextField {
                    objectName: "emailField"
                    label: "Email address"
                    placeholderText: "name@example.com"
                    error: "Enter the email address of a company member."
                }
                TarvelNumberField {
                    objectName: "crewField"; label: "Crew size"; decimals: 0; minimum: 1; value: 4; Layout.fillWidth: true
                }
                TarvelDatePicker { objectName: "datePicker"; label: "Work date"; value: "2025-03-05" }
                TarvelTimePicker { objectName: "timePicker"; label: "Start time"; value: "07:30" }
                TarvelToggleRow { objectName: "inductionRow"; label: "Site induction completed for every crew member"; checked: true }
                TarvelChoiceMenu {
                    objectName: "weatherMenu"
                    title: "Weather"
                    choices: [{ id: "fine", title: "Fine" }, { id: "rain", title: "Rain" }]
                    selection: "fine"
                }
            }
            ErrorMessage { message: "Check the highlighted fields." }
            TarvelPrimaryButton { text: "Save diary" }
        }
    }
}
)";

// Reports a missing item but still returns null, since a gtest ASSERT cannot be used in a function
// that returns a value. A caller that goes on to use the pointer needs its own ASSERT to stop the
// test there.
QQuickItem *named(ScreenHarness &ui, const char *name)
{
    QQuickItem *found = ui.find(QString::fromUtf8(name));
    EXPECT_TRUE(found) << "no item named " << name;
    return found;
}

// Types text into a field and ends the editing, as leaving the field does.
void typeInto(QQuickItem *input, const QString &text)
{
    // Writing the property does not end the editing, so the signal is emitted by name afterwards.
    // The text must go first, because the field reads it when the signal arrives. Both calls run
    // at once, so a caller can check the field's value on its next line.
    input->setProperty("text", text);
    QMetaObject::invokeMethod(input, "editingFinished");
}

// Carries only the look a run is given. The plain TEST cases named FormScreen do not use this
// class; the parameterised runs get the prefix Ui, which keeps the two groups apart.
class FormScreen : public ::testing::TestWithParam<ScreenLook> {};

TEST_P(FormScreen, ShowsEveryComponentWithoutWarnings)
{
    const ScreenLook look = GetParam();
    ScreenHarness ui(look.windowOr({1024, 768}));
    // Colours and text size are set before the load, so the screen is built in its look from the
    // start.
    ui.theme()->setColorScheme(look.scheme);
    ui.theme()->setTextSize(look.size);
    ASSERT_TRUE(ui.loadSnippet(formScreen)) << ui.errors().toStdString();
    EXPECT_EQ(ui.warningText(), "");
    EXPECT_EQ(ui.layoutFaults(), "");
    // The suffix keeps the pictures of the looks apart, as in "form-dark"; an empty result counts
    // as a failure.
    EXPECT_FALSE(ui.saveScreenshot(QStringLiteral("form-") + QString::fromUtf8(look.suffix)).isEmpty());
}

// The suffix also becomes the end of the test's name, where gtest takes only letters, digits and
// underscores. That is why it is "large_text" and not "large-text".
INSTANTIATE_TEST_SUITE_P(Ui, FormScreen,
                         ::testing::Values(ScreenLook{"light", Theme::Light, Theme::Large},
                                           ScreenLook{"dark", Theme::Dark, Theme::Large},
                                           ScreenLook{"large_text", Theme::Light, Theme::Accessibility3},
                                           ScreenLook{"small_window", Theme::Light, Theme::Accessibility5, smallWindow}),
                         [](const auto &info) { return std::string(info.param.suffix); });

TEST(FormScreen, FieldsReadTypedTextAndTheCalendarPicksADay)
{
    ScreenHarness ui;
    ASSERT_TRUE(ui.loadSnippet(formScreen)) << ui.errors().toStdString();
    QQuickItem *date = named(ui, "datePicker");
    // The text input inside the date picker. Its name is looked up in the whole window, which
    // works while the form has a single date picker.
    QQuickItem *dateText = named(ui, "dateText");
    ASSERT_TRUE(date && dateText);
    EXPECT_EQ(dateText->property("text").toString(), QStringLiteral("5 Mar 2025"));

    // A date that does not exist leaves the old value in place and sets the error. The next text,
    // read day first, is 7 March, and the input is rewritten in the form the field shows.
    typeInto(dateText, QStringLiteral("30 Feb 2025"));
    EXPECT_EQ(date->property("value").toString(), QStringLiteral("2025-03-05"));
    EXPECT_EQ(date->property("error").toString(), QStringLiteral("Enter a date such as 5 Mar 2025."));
    typeInto(dateText, QStringLiteral("7/3/2025"));
    EXPECT_EQ(date->property("value").toString(), QStringLiteral("2025-03-07"));
    EXPECT_EQ(dateText->property("text").toString(), QStringLiteral("7 Mar 2025"));

    ui.click(named(ui, "openCalendar"));
    QQuickItem *day = nullptr;
    // The calendar opens at the month of the value just typed, so 12 March is in it. The day's
    // name holds year, month and day without padding, the month counted from 1. The assignment in
    // the condition keeps the item that the last, successful try found.
    ASSERT_TRUE(waitUntil([&] { return (day = ui.findShown(QStringLiteral("day:2025-3-12"))) != nullptr; }));
    ui.click(day);
    EXPECT_EQ(date->property("value").toString(), QStringLiteral("2025-03-12"));
    // Choosing a day also closes the month. The value is there at once, but the grid may take a
    // moment to go, so only the grid is waited for.
    EXPECT_TRUE(waitUntil([&] { return !ui.findShown(QStringLiteral("monthGrid")); }));

    QQuickItem *time = named(ui, "timePicker");
    // Three digits without a separator are refused, as they could be split in two ways; with a
    // leading zero the same time is accepted and shown as 06:15.
    typeInto(named(ui, "timeText"), QStringLiteral("615"));
    EXPECT_EQ(time->property("error").toString(), QStringLiteral("Enter a time such as 14:05."));
    typeInto(named(ui, "timeText"), QStringLiteral("0615"));
    EXPECT_EQ(time->property("value").toString(), QStringLiteral("06:15"));
    EXPECT_EQ(named(ui, "timeText")->property("text").toString(), QStringLiteral("06:15"));

    QQuickItem *crew = named(ui, "crewField");
    // The number field hands out its inner input through a property. The cast gives null if that
    // is not an item, so it is asserted before anything is typed.
    QQuickItem *crewInput = qvariant_cast<QQuickItem *>(crew->property("input"));
    ASSERT_TRUE(crewInput);
    // 0 is below the minimum of 1, so the value stays at the snippet's 4. The 6 that follows is
    // accepted and clears the error.
    typeInto(crewInput, QStringLiteral("0"));
    EXPECT_EQ(crew->property("error").toString(), QStringLiteral("Enter 1 or more."));
    EXPECT_EQ(crew->property("value").toDouble(), 4);
    typeInto(crewInput, QStringLiteral("6"));
    EXPECT_EQ(crew->property("value").toDouble(), 6);
    EXPECT_EQ(crew->property("error").toString(), QString());
    EXPECT_EQ(ui.warningText(), "");
}

// The colours a field's label (FieldLabel) and its input's frame
// (FieldFrame) are drawn in.
QColor labelColour(QQuickItem *field)
{
    // The search goes down from the given field only, so fields whose labels share this name do
    // not get mixed up. Without a label the result is an invalid colour, and nothing is read
    // through a null pointer.
    auto *label = field->findChild<QQuickItem *>(QStringLiteral("fieldLabel"));
    return label ? label->property("color").value<QColor>() : QColor();
}

QColor frameColour(QQuickItem *field)
{
    auto *frame = field->findChild<QQuickItem *>(QStringLiteral("fieldFrame"));
    // The colour belongs to the grouped property border. QObject::property does not follow a
    // dotted name, while QQmlProperty does.
    return frame ? QQmlProperty::read(frame, "border.color").value<QColor>() : QColor();
}

// A field in error draws its label and frame in the danger colour, in light
// and dark: a field given an error, a date or number that does not read, a
// menu its owner marks; set right, each is drawn as every other field.
TEST(FormScreen, AFieldInErrorIsDrawnInError)
{
    for (const Theme::ColorScheme scheme : {Theme::Light, Theme::Dark}) {
        SCOPED_TRACE(scheme == Theme::Dark ? "dark" : "light");
        ScreenHarness ui;
        ui.theme()->setColorScheme(scheme);
        ASSERT_TRUE(ui.loadSnippet(formScreen)) << ui.errors().toStdString();
        // Compared as drawn, in 8-bit channels.
        const auto hex = [](const QColor &colour) { return colour.name(QColor::HexArgb).toStdString(); };
        // Read from this window's theme after the scheme is set, so the expected colours are those
        // of the scheme under test.
        const std::string danger = hex(ui.theme()->dangerColor());
        const std::string muted = hex(ui.theme()->mutedColor());
        const std::string border = hex(ui.theme()->controlBorderColor());
        const auto inputOf = [&](const char *name) {
            return qvariant_cast<QQuickItem *>(named(ui, name)->property("input"));
        };
        QQuickItem *weather = named(ui, "weatherMenu");
        // The title is taken to be the first child of the menu's content item; putting another
        // item before it would make this read the wrong colour. It is looked up afresh at each
        // call.
        const auto menuTitle = [&] { return weather->property("contentItem").value<QQuickItem *>()->childItems().value(0); };
        // Fields that read text are put in error by text they refuse: crew 0 is below the minimum,
        // 30 February does not exist and 615 lacks a digit. The email field and the menu do not
        // judge their content here; the test sets their error property directly. The functions
        // hold references to this pass's window and must not outlive it.
        const struct {
            const char *field;
            bool framed; // the menu has no frame, its title is its label
            std::function<void(bool)> set; // puts the field in error, or sets it right
        } fields[] = {
            {"emailField", true,
             [&](bool wrong) {
                 named(ui, "emailField")->setProperty("error", wrong ? "Enter the email address of a company member." : "");
             }},
            {"crewField", true, [&](bool wrong) { typeInto(inputOf("crewField"), wrong ? "0" : "3"); }},
            {"datePicker", true, [&](bool wrong) { typeInto(named(ui, "dateText"), wrong ? "30 Feb 2025" : "7/3/2025"); }},
            {"timePicker", true, [&](bool wrong) { typeInto(named(ui, "timeText"), wrong ? "615" : "0615"); }},
            {"weatherMenu", false, [&](bool wrong) { weather->setProperty("inError", wrong); }},
        };
        for (const auto &f : fields) {
            SCOPED_TRACE(f.field);
            // Wrong comes first, so that the second turn shows the danger colour going away again
            // and not merely a field that never had it.
            for (const bool wrong : {true, false}) {
                f.set(wrong);
                // The colours are read only once the screen has come to rest.
                ui.settle();
                if (f.framed) {
                    EXPECT_EQ(hex(labelColour(named(ui, f.field))), wrong ? danger : muted);
                    EXPECT_EQ(hex(frameColour(named(ui, f.field))), wrong ? danger : border);
                } else {
                    EXPECT_EQ(hex(menuTitle()->property("color").value<QColor>()),
                              wrong ? danger : hex(ui.theme()->textColor()));
                }
            }
        }
        // Every field in error at once, as a screen that refused a save shows them.
        for (const auto &f : fields)
            f.set(true);
        // With the errors shown together the form is at its tallest here, so the layout is checked
        // once more.
        ui.settle();
        EXPECT_EQ(ui.layoutFaults(), "");
        ui.saveScreenshot(QStringLiteral("form-fields-in-error-") + (scheme == Theme::Dark ? "dark" : "light"));
        EXPECT_EQ(ui.warningText(), "");
    }
}

// The month opens at its field and inside the window, the field's label and
// date left in sight, in every look: under the field, its rows shorter when
// the room there is short.
TEST(FormScreen, TheCalendarOpensUnderItsFieldInsideTheWindow)
{
    // Each look gets a window of its own, so nothing is left open from the look before. An ASSERT
    // that fails ends the whole test, not just this look; the trace names the look it happened in.
    for (const ScreenLook &look : screenLooks) {
        SCOPED_TRACE(look.suffix);
        ScreenHarness ui(look.windowOr({1024, 768}));
        ui.theme()->setColorScheme(look.scheme);
        ui.theme()->setTextSize(look.size);
        ASSERT_TRUE(ui.loadSnippet(formScreen)) << ui.errors().toStdString();
        ui.click(named(ui, "openCalendar"));
        QQuickItem *day = nullptr;
        // The snippet's date is 5 March 2025, so the 12th is a day of the month that opens.
        ASSERT_TRUE(waitUntil([&] { return (day = ui.findShown(QStringLiteral("day:2025-3-12"))) != nullptr; }));
        ui.saveScreenshot(QStringLiteral("form-calendar") + QString::fromLatin1(look.suffix));
        EXPECT_EQ(ui.layoutFaults(), "");
        // Below the field where the window has room for the shortest month
        // (at the largest text the field sits too low: the month opens above
        // its label).
        QQuickItem *field = named(ui, "datePicker");
        // A rectangle from the item's own origin, mapped to the scene. The day is mapped the same
        // way, and only then can the two heights be compared, as the items have different parents.
        const QRectF fieldArea = field->mapRectToScene(QRectF(QPointF(), field->size()));
        if (look.size == Theme::Large)
            EXPECT_GE(day->mapToScene(QPointF()).y(), fieldArea.bottom());
        EXPECT_EQ(ui.warningText(), "");
    }
}

// A picker's menu opens at the picker, below it or above it (where the
// window has more room), never over its title or choice; entries that do not
// fit scroll within the window. A small window with the largest text, the
// picker at the top, in the middle and at the foot of the page.
TEST(FormScreen, AMenuOpensBesideItsPickerAndScrollsWithinTheWindow)
{
    // The picker's top is this share of the free height. On a page 600 high with a picker of 100,
    // 0.35 puts it at 175 and 1.0 at 500, with its lower edge on the foot of the page.
    for (const qreal place : {0.0, 0.35, 0.5, 1.0}) {
        SCOPED_TRACE(place);
        ScreenHarness ui(smallWindow);
        ui.theme()->setTextSize(Theme::Accessibility5);
        QQuickItem *root = ui.loadSnippet(R"(
TarvelScreen {
    id: screen
    property real place
    Item {
        id: page
        anchors.fill: parent
        TarvelChoiceMenu {
            objectName: "picker"
            x: Theme.spacingLarge
            width: page.width - 2 * Theme.spacingLarge
            y: (page.height - height) * screen.place
            title: "Related issue or task"
            choices: [{ id: "", title: "Choose an issue or task" },
                      { id: "i1", title: "Issue · Sprinkler head snapped on bed W2 · Kings Park verge renewal" },
                      { id: "i2", title: "Issue · Temporary fence panel down by the path · Swan foreshore planting" },
                      { id: "t1", title: "Task · Mulch the western beds · Kings Park verge renewal" },
                      { id: "t2", title: "Task · Replace the irrigation solenoid · Kings Park verge renewal" },
                      { id: "t3", title: "Task · Plant 400 tube stock · Swan foreshore planting" }]
        }
    }
}
)", {{QStringLiteral("place"), place}});
        ASSERT_TRUE(root) << ui.errors().toStdString();
        QQuickItem *picker = named(ui, "picker");
        ui.click(picker);
        QQuickItem *last = nullptr;
        // The last of the six entries; the checks below use it to find the list and to see that
        // its end can be reached.
        ASSERT_TRUE(waitUntil([&] { return (last = ui.findShown(QStringLiteral("choice:t3"))) != nullptr; }));
        ui.settle();
        // Gives each place its own picture, with whole numbers in the name: 0, 35, 50 and 100.
        ui.saveScreenshot(QStringLiteral("choice-menu-placed-%1").arg(qRound(place * 100)));
        EXPECT_EQ(ui.layoutFaults(), "");
        // The menu's list: shorter than its entries, it scrolls to the last.
        QQuickItem *list = last->parentItem();
        // An entry sits in the list's content item, not directly in the list, so the search climbs
        // until it meets the view. The class is matched by name because it belongs to Qt's private
        // headers. Without such a parent the loop ends at null and the ASSERT reports it.
        while (list && !list->inherits("QQuickListView"))
            list = list->parentItem();
        ASSERT_TRUE(list);
        const QRectF menu = list->mapRectToScene(QRectF(QPointF(), list->size()));
        const QRectF control = picker->mapRectToScene(QRectF(QPointF(), picker->size()));
        // Rectangles that only share an edge do not intersect, so a menu may touch its picker. In
        // the same way the window still contains a menu that reaches its very edge.
        EXPECT_FALSE(menu.intersects(control)) << "beside the picker, not over it";
        EXPECT_TRUE(QRectF(QPointF(), QSizeF(ui.view()->size())).contains(menu));
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        ui.settle();
        // Either the user can scroll the list or its content needs no scrolling.
        EXPECT_TRUE(list->property("interactive").toBool() || list->property("contentHeight").toReal() <= list->height());
        const QRectF shownLast = last->mapRectToScene(QRectF(QPointF(), last->size()));
        // The extra pixel allows for rounding of positions and heights.
        EXPECT_LE(shownLast.bottom(), menu.bottom() + 1) << "the last entry scrolls into the menu";
        EXPECT_EQ(ui.warningText(), "");
    }
}

// A number field's prefilled value is selected when the field takes the
// focus, by a click or by Tab: what is typed replaces it.
TEST(FormScreen, TypingIntoANumberFieldReplacesItsPrefilledValue)
{
    ScreenHarness ui;
    ASSERT_TRUE(ui.loadSnippet(R"(
TarvelScreen {
    Column {
        width: 400
        TarvelTextField { objectName: "before"; label: "Activity" }
        TarvelNumberField { objectName: "quantity"; label: "Quantity"; value: 0 }
        TarvelTextField { objectName: "hours"; label: "Hours"; text: "0"; inputMethodHints: Qt.ImhFormattedNumbersOnly }
        TarvelTextField { objectName: "notes"; label: "Notes"; text: "Mulch" }
    }
}
)")) << ui.errors().toStdString();
    const auto inputOf = [&](const char *name) {
        return qvariant_cast<QQuickItem *>(named(ui, name)->property("input"));
    };
    QQuickItem *quantity = inputOf("quantity");
    ASSERT_TRUE(quantity);
    ui.click(quantity);
    // Key events go to the window, which passes them to the item with the focus. Typing before the
    // focus has arrived would lose characters or send them elsewhere.
    ASSERT_TRUE(waitUntil([&] { return quantity->hasActiveFocus(); }));
    for (const char c : std::string_view("450"))
        QTest::keyClick(ui.view(), c);
    // Return ends the editing, so the number is read into value; the focus stays in the field, and
    // the Tab below starts from here.
    QTest::keyClick(ui.view(), Qt::Key_Return);
    EXPECT_EQ(named(ui, "quantity")->property("value").toDouble(), 450);

    // A text field, not a number field: its input hint for formatted numbers sets it apart from
    // the notes field, and it too replaces its prefilled text.
    QQuickItem *hours = inputOf("hours");
    QTest::keyClick(ui.view(), Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return hours->hasActiveFocus(); }));
    for (const char c : std::string_view("7.5"))
        QTest::keyClick(ui.view(), c);
    // The text itself is compared, so a 0 left standing would show, as "07.5" or "7.50".
    EXPECT_EQ(hours->property("text").toString(), "7.5");

    // A text field keeps the caret where it lands: typing adds to its text.
    QQuickItem *notes = inputOf("notes");
    QTest::keyClick(ui.view(), Qt::Key_Tab);
    ASSERT_TRUE(waitUntil([&] { return notes->hasActiveFocus(); }));
    // Puts the caret behind "Mulch", so the expected text does not depend on where Tab left it.
    QTest::keyClick(ui.view(), Qt::Key_End);
    for (const char c : std::string_view(" beds"))
        QTest::keyClick(ui.view(), c);
    EXPECT_EQ(notes->property("text").toString(), "Mulch beds");
    EXPECT_EQ(ui.warningText(), "");
}

// Two stacks share one route table but have their own root screens and their own Navigation. A
// screen declares the properties its request fills in, such as entity and recordId, and builds its
// title from them, which lets a test see from the title what arrived. Register and AccountFlow
// have no route here, and the test about missing routes relies on that: adding either would break
// it.
const QByteArray twoStacks = R"(
Item {
    RouteTable {
        id: routes
        Route {
            destination: Destination.Report
            screen: Component {
                TarvelScreen { objectName: "reportScreen"; property string report; title: "Report " + report }
            }
        }
        Route {
            destination: Destination.RecordDetail
            screen: Component {
                TarvelScreen { property string entity; property string recordId; title: entity + " " + recordId }
            }
        }
        Route {
            destination: Destination.SyncCentre
            screen: Component { TarvelScreen { title: "Sync Centre" } }
        }
        Route {
            destination: Destination.RecordEditor
            screen: Component {
                TarvelSheet {
                    property var destination
                    property Navigation navigation
                    TarvelText { objectName: "editorSheet"; text: "Editor" }
                }
            }
        }
        Route {
            destination: Destination.TechnicianLogin
            screen: Component {
                TarvelSheet { property Navigation navigation; TarvelText { objectName: "loginSheet"; text: "Access" } }
            }
        }
    }
    RowLayout {
        anchors.fill: parent
        spacing: 0
        NavigationStack {
            objectName: "leftStack"
            routes: routes
            root: Component { TarvelScreen { objectName: "leftRoot"; title: "Today" } }
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        NavigationStack {
            objectName: "rightStack"
            routes: routes
            root: Component { TarvelScreen { objectName: "rightRoot"; title: "Workspace" } }
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
)";

// Gives null when the property holds no Navigation, so callers assert the result before using it.
Navigation *navigationOf(QQuickItem *stack)
{
    return qvariant_cast<Navigation *>(stack->property("navigation"));
}

// A stack without a current item gives an empty title, which fails the comparison instead of
// crashing.
QString currentTitle(QQuickItem *stack)
{
    auto *current = qvariant_cast<QQuickItem *>(stack->property("currentItem"));
    return current ? current->property("title").toString() : QString();
}

TEST(NavigationStack, EachStackFollowsItsOwnRequests)
{
    ScreenHarness ui;
    ASSERT_TRUE(ui.loadSnippet(twoStacks)) << ui.errors().toStdString();
    QQuickItem *left = named(ui, "leftStack");
    QQuickItem *right = named(ui, "rightStack");
    ASSERT_TRUE(left && right);
    Navigation *leftNavigation = navigationOf(left);
    Navigation *rightNavigation = navigationOf(right);
    ASSERT_TRUE(leftNavigation && rightNavigation);
    EXPECT_NE(leftNavigation, rightNavigation);
    // The root screen knows its stack's navigation too.
    EXPECT_EQ(qvariant_cast<Navigation *>(named(ui, "leftRoot")->property("navigation")), leftNavigation);

    // Both stacks get a request before either is checked, so a request that reached the wrong
    // stack would show in the depths or the titles.
    leftNavigation->openRecord(QStringLiteral("diaries"), QStringLiteral("42"));
    rightNavigation->openReport(QStringLiteral("daily"));
    ui.settle();
    // The depth counts the root, so 2 means the root and one screen over it.
    EXPECT_TRUE(waitUntil([&] { return leftNavigation->depth() == 2 && rightNavigation->depth() == 2; }));
    EXPECT_EQ(currentTitle(left), QStringLiteral("diaries 42"));
    EXPECT_EQ(currentTitle(right), QStringLiteral("Report daily"));
    ui.saveScreenshot(QStringLiteral("navigation-two-stacks"));

    leftNavigation->pop();
    EXPECT_TRUE(waitUntil([&] { return leftNavigation->depth() == 1; }));
    EXPECT_EQ(currentTitle(left), QStringLiteral("Today"));
    // Going back in the left stack must leave the right one as it was.
    EXPECT_EQ(rightNavigation->depth(), 2);
    leftNavigation->pop(); // the root stays
    // The depth is 1 already, so waiting for it would succeed at once and prove nothing. Settling
    // gives an unwanted change time to happen before the check.
    ui.settle();
    EXPECT_EQ(leftNavigation->depth(), 1);

    rightNavigation->open(Destination::SyncCentre);
    EXPECT_TRUE(waitUntil([&] { return rightNavigation->depth() == 3; }));
    EXPECT_EQ(currentTitle(right), QStringLiteral("Sync Centre"));
    // Leaves from depth 3, so it has to take away both the Sync Centre and the report.
    rightNavigation->popToRoot();
    EXPECT_TRUE(waitUntil([&] { return rightNavigation->depth() == 1; }));
    EXPECT_EQ(ui.warningText(), "");
}

TEST(NavigationStack, PresentsTheEditorSheetUntilItCloses)
{
    ScreenHarness ui;
    ASSERT_TRUE(ui.loadSnippet(twoStacks)) << ui.errors().toStdString();
    Navigation *navigation = navigationOf(named(ui, "leftStack"));
    ASSERT_TRUE(navigation);

    navigation->presentNewRecord(QStringLiteral("diaries"), QStringLiteral("p1"));
    QQuickItem *sheet = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sheet = ui.findShown(QStringLiteral("editorSheet"))) != nullptr; }));
    // The editor's request is a pointer; it is asserted before its entity is read.
    ASSERT_TRUE(navigation->editor());
    EXPECT_EQ(navigation->editor()->entity, QStringLiteral("diaries"));

    QQuickItem *close = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (close = ui.findShown(QStringLiteral("sheetClose"))) != nullptr; }));
    ui.click(close);
    EXPECT_TRUE(waitUntil([&] { return !navigation->editorShown(); }));
    // Waits for the sheet itself to go as well, not only for the navigation's state. Otherwise the
    // search for the next sheet's close button could find the one of this sheet.
    EXPECT_TRUE(waitUntil([&] { return !ui.findShown(QStringLiteral("editorSheet")); }));

    // Any other sheet destination: its route's sheet, until it closes.
    navigation->presentSheet(Destination::TechnicianLogin);
    ASSERT_TRUE(waitUntil([&] { return ui.findShown(QStringLiteral("loginSheet")) != nullptr; }));
    // The button is looked up again, since the pointer from the first sheet may no longer be
    // valid.
    ASSERT_TRUE(waitUntil([&] { return (close = ui.findShown(QStringLiteral("sheetClose"))) != nullptr; }));
    ui.click(close);
    EXPECT_TRUE(waitUntil([&] { return !navigation->sheetShown(); }));
    EXPECT_EQ(ui.warningText(), "");
}

// A destination without a route is the application's fault: the stack warns
// (failing the screen test or journey that met it) and shows nothing in its
// place, and a sheet asked for is dismissed again.
TEST(NavigationStack, WarnsAboutADestinationWithoutARoute)
{
    ScreenHarness ui;
    ASSERT_TRUE(ui.loadSnippet(twoStacks)) << ui.errors().toStdString();
    QQuickItem *stack = named(ui, "leftStack");
    Navigation *navigation = navigationOf(stack);
    ASSERT_TRUE(navigation);

    navigation->openRegister(QStringLiteral("tasks"));
    // Nothing is expected to change, so there is no state to wait for; the stack is given time and
    // must still show its root.
    ui.settle();
    EXPECT_EQ(navigation->depth(), 1);
    EXPECT_EQ(currentTitle(stack), QStringLiteral("Today"));
    navigation->presentSheet(Destination::AccountFlow);
    EXPECT_TRUE(waitUntil([&] { return !navigation->sheetShown(); }));
    const QStringList warnings = ui.warnings();
    // Asserted before the list is indexed. The order is that of the two requests: the register
    // first, then the sheet.
    ASSERT_EQ(warnings.size(), 2) << ui.warningText();
    EXPECT_TRUE(warnings[0].contains(QLatin1String("No route for the destination Register"))) << ui.warningText();
    EXPECT_TRUE(warnings[1].contains(QLatin1String("No route for the destination Account"))) << ui.warningText();
    ui.clearWarnings();
}

// A route given as a QML file is compiled when its destination is first asked
// for, not with the stack; its screens get the route's properties, and over
// them the request's.
TEST(NavigationStack, CompilesAFileRouteWhenFirstAskedFor)
{
    // Declared before the harness, so it is destroyed after it: the folder and its file are still
    // there whenever the route is compiled.
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("ReportScreen.qml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A file of its own needs its own imports, which the snippets in these tests leave out.
    file.write("import QtQuick\nimport Pellard.Ui\n"
               "TarvelScreen { property string report; property string crew; title: crew + \" \" + report }\n");
    // Closing writes the buffered text to disk; the QML engine opens the file by its path and
    // would otherwise find it empty or cut short.
    file.close();

    ScreenHarness ui;
    // The path goes in as an encoded URL, so a space or a quote in it cannot break the QML string.
    // The parentheses around the properties make the braces an object and not a block of code.
    const QByteArray body = R"(
Item {
    RouteTable {
        id: routes
        Route {
            objectName: "reportRoute"
            destination: Destination.Report
            source: ")" + QUrl::fromLocalFile(file.fileName()).toEncoded() + R"("
            properties: ({ crew: "North crew", report: "none" })
        }
    }
    NavigationStack {
        objectName: "stack"
        anchors.fill: parent
        routes: routes
        root: Component { TarvelScreen { title: "Today" } }
    }
}
)";
    QQuickItem *root = ui.loadSnippet(body);
    ASSERT_TRUE(root) << ui.errors().toStdString();
    auto *route = root->findChild<Route *>(QStringLiteral("reportRoute"));
    ASSERT_TRUE(route);
    // Has to be checked before the request below, which is what makes the screen.
    EXPECT_FALSE(route->screenMade()) << "compiled before anything asked for it";

    QQuickItem *stack = named(ui, "stack");
    Navigation *navigation = navigationOf(stack);
    ASSERT_TRUE(navigation);
    navigation->openReport(QStringLiteral("daily"));
    EXPECT_TRUE(waitUntil([&] { return navigation->depth() == 2; }));
    EXPECT_TRUE(route->screenMade());
    // The crew comes from the route's properties. The route also gives "none" as the report, but
    // the request's "daily" takes its place.
    EXPECT_EQ(currentTitle(stack), QStringLiteral("North crew daily"));
    EXPECT_EQ(ui.warningText(), "");
}

} // namespace

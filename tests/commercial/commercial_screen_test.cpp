// The commercial screens drawn over the sample company in light, dark and
// large text: no QML warning, nothing sticking out of its layout, and the
// content each state is about.

#include "commercial_fixture.h"

#include "commercial/commercial_form.h"
#include "commercial/commercial_settings.h"
#include "ui/screen_harness.h"
#include "ui/theme.h"

#include <QFile>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QTest>
#include <QTemporaryDir>
#include <functional>


namespace {

// Both modules go to loadSnippet in one argument, a line for each. The snippets below carry no
// imports of their own, so a type from another module needs its import added here.
const QByteArray imports = "import Pellard.Commercial\nimport Pellard.Workspace";

// Adds a window to the commercial fixture. The table's load and check functions are plain lambdas,
// not members: they are handed the harness as an argument, and textOf is public so that they can
// call it.
class CommercialScreens : public CommercialTest {
protected:
    void SetUp() override
    {
        CommercialTest::SetUp();
        // The default window is tall enough for most checks; a test that needs another size
        // replaces the harness with a new one.
        ui = std::make_unique<ScreenHarness>(QSize(720, 1100));
    }
    void TearDown() override
    {
        // The window goes first: its items hold plain pointers to the model and the workspace,
        // which the base fixture looks after, so they must not outlive them.
        ui.reset();
        CommercialTest::TearDown();
    }

public:
    // Gives a marker instead of an empty text when the item isn't shown. A failed comparison then
    // tells a missing item from a blank one, and a check can expect "<not shown>" to say that the
    // item must be absent.
    QString textOf(const char *name) const
    {
        QQuickItem *item = ui->findShown(QString::fromLatin1(name));
        return item ? item->property("text").toString() : QStringLiteral("<not shown>");
    }

protected:
    std::unique_ptr<ScreenHarness> ui;
};

// One screen in one state: load builds it and returns its root, or null when it couldn't be built,
// and check looks at it once it has settled.
struct ScreenCase {
    // Names the screenshot, and with its dashes turned to underscores the test too, so two rows
    // must not share a name.
    const char *name;
    // Loads the screen over the signed-in manager's workspace and model.
    std::function<QQuickItem *(CommercialScreens &, ScreenHarness &, Workspace &, CommercialModel &)> load;
    // An ASSERT in here leaves the lambda, not the test: the screenshot and the layout and warning
    // checks still run after it.
    std::function<void(CommercialScreens &, ScreenHarness &)> check;
};

// The document screen over a model the test keeps hold of, so a test can change a record through
// that model while the screen is up and watch the screen answer. The result is null when the
// snippet doesn't load.
QQuickItem *detail(ScreenHarness &ui, CommercialModel &m, const char *id)
{
    return ui.loadSnippet("CommercialDetail {}",
                          {{"model", QVariant::fromValue<QObject *>(&m)}, {"documentID", QString::fromLatin1(id)}},
                          imports);
}

// Opens the form as a sheet over an empty host item. The request reaches the form through the
// host's properties, and the sheet is found by its object name and opened by method name, as no
// C++ type for it is used here. What comes back is the host, not the sheet.
QQuickItem *form(ScreenHarness &ui, CommercialModel &m, const CommercialFormRequest &request)
{
    QQuickItem *root = ui.loadSnippet(R"(
Item {
    id: host
    property CommercialModel model
    property commercialFormRequest request
    CommercialForm {
        model: host.model
        request: host.request
    }
})",
                                      {{"model", QVariant::fromValue<QObject *>(&m)}, {"request", QVariant::fromValue(request)}},
                                      imports);
    // The sheet opens once its host is in the window.
    if (QObject *sheet = root ? root->findChild<QObject *>("CommercialForm") : nullptr)
        QMetaObject::invokeMethod(sheet, "open");
    return root;
}

// Seven screens, drawn in the four looks below: 28 tests. They are addressed by index, so a new
// row is picked up without another edit and brings four tests with it.
const ScreenCase screens[] = {
    {"commercial-register",
     [](CommercialScreens &, ScreenHarness &ui, Workspace &w, CommercialModel &) {
         // The register is given the workspace instead of the loaded model, so its rows arrive
         // later by its own load. That is why its check first waits for a document.
         return ui.loadSnippet("CommercialView {}", {{"workspace", QVariant::fromValue<QObject *>(&w)}}, imports);
     },
     [](CommercialScreens &t, ScreenHarness &ui) {
         ASSERT_TRUE(waitUntil([&] { return ui.findShown("document:doc-q1") != nullptr; }));
         ui.settle();
         EXPECT_TRUE(ui.findShown("newCommercialDocument"));
         // With no section chosen the register opens on quotes: the button offers a quote, both
         // quotes are listed and the invoice is not.
         EXPECT_EQ(t.textOf("newCommercialDocument"), "New quote");
         EXPECT_TRUE(ui.findShown("document:doc-q2"));
         EXPECT_FALSE(ui.findShown("document:doc-i1"));
     }},
    {"commercial-draft-quote",
     [](CommercialScreens &, ScreenHarness &ui, Workspace &, CommercialModel &m) { return detail(ui, m, "doc-q1"); },
     [](CommercialScreens &t, ScreenHarness &ui) {
         EXPECT_EQ(t.textOf("documentHeading"), "Western beds renewal");
         // A draft can be issued but not shared as a PDF; the issued invoice in the next case is
         // the other way round.
         EXPECT_TRUE(ui.findShown("issueCommercialDocument"));
         EXPECT_EQ(t.textOf("issueCommercialDocument"), "Issue quote");
         EXPECT_FALSE(ui.findShown("action:Share PDF"));
         EXPECT_EQ(t.textOf("barAmount"), "$2,629.20");
     }},
    {"commercial-issued-invoice",
     [](CommercialScreens &, ScreenHarness &ui, Workspace &, CommercialModel &m) { return detail(ui, m, "doc-i1"); },
     [](CommercialScreens &t, ScreenHarness &ui) {
         EXPECT_TRUE(ui.findShown("action:Record payment"));
         EXPECT_TRUE(ui.findShown("action:Share PDF"));
         EXPECT_FALSE(ui.findShown("issueCommercialDocument"));
         // The bar shows what is still owed, not the total: $3,144.24 less $2,000.00 paid leaves
         // $1,144.24.
         EXPECT_EQ(t.textOf("barAmount"), "$1,144.24");
     }},
    {"commercial-form-new-quote",
     [](CommercialScreens &, ScreenHarness &ui, Workspace &, CommercialModel &m) {
         return form(ui, m, CommercialFormRequest::make("create_quote"));
     },
     [](CommercialScreens &, ScreenHarness &ui) {
         EXPECT_TRUE(ui.findShown("saveCommercialForm"));
         EXPECT_TRUE(ui.findShown("customerPicker"));
         EXPECT_TRUE(ui.findShown("addLine"));
         // No customer was picked, so the title read here is the one the form chose by itself when
         // it opened.
         QQuickItem *customer = ui.findShown("customerPicker");
         ASSERT_TRUE(customer);
         EXPECT_EQ(customer->property("selectedTitle").toString(), "City of Perth");
     }},
    {"commercial-form-payment",
     [](CommercialScreens &, ScreenHarness &ui, Workspace &, CommercialModel &m) {
         // A payment belongs to a document that exists, so the request carries the invoice, and
         // the check expects no customer picker.
         return form(ui, m, CommercialFormRequest::make("payment", m.document("doc-i1")));
     },
     [](CommercialScreens &t, ScreenHarness &ui) {
         EXPECT_TRUE(ui.findShown("paymentAmount"));
         EXPECT_FALSE(ui.findShown("customerPicker"));
         EXPECT_EQ(t.textOf("commercialFormError"), "<not shown>");
     }},
    {"commercial-settings",
     [](CommercialScreens &, ScreenHarness &ui, Workspace &, CommercialModel &m) {
         return ui.loadSnippet("CommercialSettings {}", {{"model", QVariant::fromValue<QObject *>(&m)}}, imports);
     },
     [](CommercialScreens &t, ScreenHarness &ui) {
         EXPECT_EQ(t.textOf("connectionStatus"), "Status: Action needed");
         EXPECT_TRUE(ui.findShown("connectProvider"));
         // The connect button must be shown and disabled, not left out; the business details
         // beside it can be edited.
         EXPECT_FALSE(ui.findShown("connectProvider")->isEnabled());
         EXPECT_TRUE(ui.findShown("businessDetails")->isEnabled());
         EXPECT_FALSE(ui.findShown("logoError"));
     }},
    // A logo over 300 KB: the refusal stands under "Choose business logo",
    // both in sight, and not at the foot of the screen.
    {"commercial-settings-logo-refused",
     [](CommercialScreens &, ScreenHarness &ui, Workspace &, CommercialModel &m) {
         QQuickItem *root
             = ui.loadSnippet("CommercialSettings {}", {{"model", QVariant::fromValue<QObject *>(&m)}}, imports);
         // The controller is found by its type inside the loaded screen, so the logo goes to the
         // one the screen draws from and its refusal shows up there.
         auto *settings = root ? root->findChild<CommercialSettingsController *>() : nullptr;
         // The folder and its file vanish when this lambda returns. That suits importLogo, whose
         // refusal the check later reads from the screen without needing the file.
         QTemporaryDir folder;
         QFile logo(folder.filePath("logo.png"));
         // The null is cast because a lambda without a stated return type needs the same type from
         // each of its returns, and the other one gives a QQuickItem pointer.
         if (!settings || !logo.open(QIODevice::WriteOnly))
             return static_cast<QQuickItem *>(nullptr);
         // One byte over the limit: 300,000 bytes are still taken. Closing the file writes out
         // what is buffered, so that the import meets the full size.
         logo.write(QByteArray(300001, 'x'));
         logo.close();
         settings->importLogo(QUrl::fromLocalFile(logo.fileName()));
         return root;
     },
     [](CommercialScreens &t, ScreenHarness &ui) {
         EXPECT_EQ(t.textOf("logoError"), "Choose a logo under 300 KB.");
         // The refusal belongs to the logo button, so the general message of the screen must stay
         // away.
         EXPECT_EQ(t.textOf("commercialMessage"), "<not shown>");
         QQuickItem *error = ui.findShown("logoError");
         QQuickItem *button = ui.findShownText("Choose business logo");
         QQuickItem *form = ui.findShown("CommercialSettings");
         ASSERT_TRUE(error && button && form);
         // The items have different parents, so their own coordinates can't be compared; in scene
         // coordinates they can.
         const auto inScene = [](QQuickItem *item) { return item->mapRectToScene(QRectF(QPointF(), item->size())); };
         // The part of the form that lies inside the window. An error scrolled out of the form or
         // hanging over the window's edge isn't contained in it.
         const QRectF view = inScene(form) & QRectF(QPointF(), QSizeF(ui.view()->size()));
         EXPECT_TRUE(view.contains(inScene(error))) << "the refusal is scrolled into sight";
         EXPECT_LT(inScene(error).top() - inScene(button).bottom(), 2 * Theme::spacingSmall()) << "right under its button";
         // Together with the line above this holds the error to a narrow band: it may start at
         // most one pixel above the button's lower edge, which leaves room for rounding, and less
         // than two small spacings below it.
         EXPECT_GE(inScene(error).top(), inScene(button).bottom() - 1);
     }},
};

using Look = ScreenLook;
// The suffix is added to the screen's name; the plain look has none. Only the last row names a
// window of its own, the others keep the harness's size.
constexpr Look looks[] = {{"", Theme::Light, Theme::Large},
                          {"-dark", Theme::Dark, Theme::Large},
                          {"-large-text", Theme::Light, Theme::Accessibility3},
                          {"-small-window", Theme::Light, Theme::Accessibility5, smallWindow}};

// The parameter is a pair of indexes, first into screens and then into looks.
class CommercialScreenStates : public CommercialScreens,
                               public ::testing::WithParamInterface<std::tuple<size_t, size_t>> {};

} // namespace

TEST_P(CommercialScreenStates, DrawWithoutWarnings)
{
    const ScreenCase &c = screens[std::get<0>(GetParam())];
    const Look &look = looks[std::get<1>(GetParam())];
    // Scheme, text size and window are set before the screen is loaded, so it is built in the look
    // under test and not switched to it afterwards.
    ui->theme()->setColorScheme(look.scheme);
    ui->theme()->setTextSize(look.size);
    ui->view()->resize(look.windowOr(ui->view()->size()));
    CommercialModel &m = loaded();
    QQuickItem *root = c.load(*this, *ui, *workspace, m);
    ASSERT_TRUE(root) << ui->errors().toStdString();
    ui->settle();
    c.check(*this, *ui);
    // An empty result means that no picture was saved. The picture is taken after the check, so it
    // shows the state the check has seen.
    EXPECT_FALSE(ui->saveScreenshot(QString::fromLatin1(c.name) + QString::fromLatin1(look.suffix)).isEmpty());
    // Faults and warnings are compared with an empty text instead of tested for presence, so a
    // failure prints what they were. The warnings come last and so cover loading, checking and
    // drawing.
    EXPECT_EQ(ui->layoutFaults(), "");
    EXPECT_EQ(ui->warningText(), "");
}

// Range leaves out its end, so the indexes run from 0 to 6 for the screens and from 0 to 3 for the
// looks.
INSTANTIATE_TEST_SUITE_P(Commercial, CommercialScreenStates,
                         ::testing::Combine(::testing::Range<size_t>(0, std::size(screens)),
                                            ::testing::Range<size_t>(0, std::size(looks))),
                         [](const auto &info) {
                             // GoogleTest takes only letters, digits and underscores in these
                             // names: "commercial-register" with "-dark" becomes
                             // "commercial_register_dark".
                             std::string name = std::string(screens[std::get<0>(info.param)].name)
                                                + looks[std::get<1>(info.param)].suffix;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST_F(CommercialScreens, TheRegisterOpensDocumentsTheFormAndTheSettings)
{
    loaded();
    // A small stack with the register as its root and one route. The detail screen is declared
    // without a model or a document, so both have to reach it through the navigation.
    QQuickItem *root = ui->loadSnippet(R"(
NavigationStack {
    id: stack
    property Workspace workspace
    root: Component { CommercialView { workspace: stack.workspace } }
    routes: RouteTable {
        Route {
            destination: Destination.CommercialDocument
            screen: Component { CommercialDetail {} }
        }
    }
})",
                                       {{"workspace", QVariant::fromValue<QObject *>(workspace.get())}}, imports);
    ASSERT_TRUE(root) << ui->errors().toStdString();
    ASSERT_TRUE(waitUntil([&] { return ui->findShown("document:doc-q2") != nullptr; }));
    ui->settle();
    ui->click(ui->findShown("document:doc-q2"));
    // Depth 2 is the register with the document on top. Waiting for busy to end as well keeps the
    // next lookups from running in the middle of the transition.
    ASSERT_TRUE(waitUntil([&] { return root->property("depth").toInt() == 2 && !root->property("busy").toBool(); }));
    ui->settle();
    EXPECT_EQ(textOf("documentHeading"), "Foreshore planting, stage one");
    // The view shares the register's model: a form opened from it reads its customers.
    // The button lies below the fold: it is pressed through its signal.
    QQuickItem *staged = ui->findShown("action:Create staged invoice");
    ASSERT_TRUE(staged);
    QMetaObject::invokeMethod(staged, "clicked");
    ASSERT_TRUE(waitUntil([&] { return ui->findShown("saveCommercialForm") != nullptr; }));
    ui->settle();
    EXPECT_FALSE(ui->saveScreenshot("commercial-form-staged-invoice").isEmpty());
    EXPECT_EQ(ui->warningText(), "");
}

TEST_F(CommercialScreens, TheRegisterOpensTheFormForANewDocument)
{
    loaded();
    QQuickItem *root = ui->loadSnippet("CommercialView {}",
                                       {{"workspace", QVariant::fromValue<QObject *>(workspace.get())}}, imports);
    ASSERT_TRUE(root) << ui->errors().toStdString();
    // A listed document shows that the register's model has loaded. Pressing the button sooner
    // would open the form before there are customers to fill it with.
    ASSERT_TRUE(waitUntil([&] { return ui->findShown("document:doc-q2") != nullptr; }));
    ui->settle();
    QQuickItem *add = ui->findShown("newCommercialDocument");
    ASSERT_TRUE(add);
    QMetaObject::invokeMethod(add, "clicked");
    ASSERT_TRUE(waitUntil([&] { return ui->findShown("saveCommercialForm") != nullptr; }));
    EXPECT_EQ(ui->warningText(), "");
}

TEST_F(CommercialScreens, IssuingADraftFromItsScreenShowsTheNumberedDocument)
{
    CommercialModel &m = loaded();
    // The fields of a new quote as the service takes them: customer and project stand beside the
    // body, and quantity and price are texts. Ten at 12.50 make 125.00, and GST of 12.50 brings
    // that to the $137.50 expected below.
    const Record data{{"kind", "quote"},
                      {"customer_id", "cu-hillarys"},
                      {"project_id", ""},
                      {"body", Record{{"title", "Harbour lawns"},
                                      {"lines", QJsonArray{Record{{"id", "l1"},
                                                                  {"description", "Turf"},
                                                                  {"quantity", "10"},
                                                                  {"unit", "m²"},
                                                                  {"unit_price", "12.5"},
                                                                  {"tax", "gst"}}}}}}};
    // Nothing exists yet to act on, so no document goes with the action; the id comes back in the
    // reply and is used to open the screen.
    const std::optional<JSONValue> created = runTask(m.perform(commercialActionBody("create", data, std::nullopt)));
    ASSERT_TRUE(created) << m.error().toStdString();
    const QString id = json::text(json::lookup(*created, "id"));
    QQuickItem *root = ui->loadSnippet("CommercialDetail {}",
                                       {{"model", QVariant::fromValue<QObject *>(&m)}, {"documentID", id}}, imports);
    ASSERT_TRUE(root) << ui->errors().toStdString();
    EXPECT_EQ(root->property("title").toString(), "Draft document");
    EXPECT_EQ(textOf("barAmount"), "$137.50");
    QQuickItem *issue = ui->findShown("issueCommercialDocument");
    ASSERT_TRUE(issue);
    ui->click(issue);
    // The number is given out when the quote is issued, so the test waits for its prefix and
    // doesn't depend on how many quotes were numbered before.
    ASSERT_TRUE(waitUntil([&] { return root->property("title").toString().startsWith("Q-"); }))
        << m.error().toStdString();
    ui->settle();
    EXPECT_EQ(textOf("commercialMessage"), "Saved.");
    EXPECT_FALSE(ui->findShown("issueCommercialDocument"));
    EXPECT_TRUE(ui->findShown("action:Share PDF"));
    EXPECT_EQ(ui->warningText(), "");
}

namespace {

// The sheet's field input of a labelled row: the control its frame is drawn around.
QQuickItem *inputOf(QQuickItem *row)
{
    // The frame is found by its object name, and its visual parent is the control to click. A
    // missing row or frame gives null instead of a crash.
    QQuickItem *frame = row ? row->findChild<QQuickItem *>("fieldFrame") : nullptr;
    return frame ? frame->parentItem() : nullptr;
}

// Types the text into the window's focused control, key by key.
void typeKeys(ScreenHarness &ui, const char *text)
{
    // Stops at the terminating zero and sends one char per key, so the text has to be plain ASCII.
    // The control must have been clicked first to have the focus.
    for (const char *key = text; *key; ++key)
        QTest::keyClick(ui.view(), *key);
}

// Whether the item lies wholly inside the window.
bool inWindow(ScreenHarness &ui, QQuickItem *item)
{
    return item && item->isVisible()
           && QRectF(QPointF(), QSizeF(ui.view()->size())).contains(item->mapRectToScene(QRectF(QPointF(), item->size())));
}

} // namespace

// "Record payment" and "Reverse payment" open on an invoice whose last
// change the model confirmed: the sheet shows none of the model's earlier
// messages. A refused amount is drawn in error under its field, in sight
// however far the sheet was scrolled, at any window and text size; a change
// the service refuses says why in the sheet, in the danger colour.
TEST_F(CommercialScreens, PaymentSheetsShowOnlyTheirOwnRefusalsInSight)
{
    CommercialModel &m = loaded();
    // This change is made for its "Saved." alone. The assertion on the notice matters: without a
    // message in the model, a sheet that shows none would prove nothing.
    const std::optional<JSONValue> saved = runTask(m.perform(commercialActionBody("close_checkout", {}, m.document("doc-i1"))));
    ASSERT_TRUE(saved) << m.error().toStdString();
    ASSERT_EQ(m.notice(), "Saved.");
    // This list hides the looks of the same name above; its rows carry their own window and need
    // no suffix.
    const struct {
        const char *name;
        QSize window;
        Theme::TextSize size;
    } looks[] = {
        {"commercial-payment-refused", {720, 1100}, Theme::Large},
        {"commercial-payment-refused-1024x768", {1024, 768}, Theme::Accessibility2},
        {"commercial-payment-refused-small-window", smallWindow, Theme::Accessibility5},
    };
    for (const auto &look : looks) {
        SCOPED_TRACE(look.name);
        // Reset comes first because the assignment alone would build the new window while the old
        // one is still there. The model is shared by the three rounds and outlives their windows.
        ui.reset();
        ui = std::make_unique<ScreenHarness>(look.window);
        ui->theme()->setTextSize(look.size);
        QQuickItem *root = detail(*ui, m, "doc-i1");
        ASSERT_TRUE(root) << ui->errors().toStdString();
        ui->settle();
        ui->click(ui->findShown("action:Record payment"));
        ASSERT_TRUE(waitUntil([&] { return ui->findShown("paymentAmount") != nullptr; }));
        ui->settle();
        EXPECT_FALSE(ui->findShown("commercialFormError")) << "no earlier \"Saved.\" in the new sheet";

        // "0" typed, the sheet scrolled to its end, then Save.
        QQuickItem *amount = ui->findShown("paymentAmount");
        ui->click(inputOf(amount));
        typeKeys(*ui, "0");
        ui->settle();
        // Climbs from the amount's parent to the nearest flickable around it. The class is matched
        // by name, since Qt keeps its header private.
        QQuickItem *form = qobject_cast<QQuickItem *>(amount->parentItem());
        while (form && !form->inherits("QQuickFlickable"))
            form = form->parentItem();
        ASSERT_TRUE(form);
        // The furthest scroll position, held at 0 for content that fits: 900 high in a view of 600
        // gives 300, while 500 in 600 gives 0 and not -100.
        form->setProperty("contentY", std::max(0.0, form->property("contentHeight").toDouble() - form->height()));
        ui->settle();
        ui->click(ui->findShown("saveCommercialForm"));
        // Looked up with findChild, which also finds a hidden item, so the same pointer serves for
        // the wait here and for the check that the sentence goes away again.
        QQuickItem *line = amount->findChild<QQuickItem *>("errorMessage");
        ASSERT_TRUE(line);
        ASSERT_TRUE(waitUntil([&] { return line->isVisible(); }));
        EXPECT_EQ(line->property("text").toString(), "Enter a positive payment amount.");
        const QRgb danger = ui->theme()->dangerColor().rgba();
        EXPECT_EQ(amount->findChild<QQuickItem *>("fieldLabel")->property("color").value<QColor>().rgba(), danger);
        // border.color is a property inside a group, which QObject::property doesn't resolve from
        // a dotted name; QQmlProperty does.
        EXPECT_EQ(QQmlProperty::read(amount->findChild<QQuickItem *>("fieldFrame"), "border.color").value<QColor>().rgba(), danger);
        EXPECT_TRUE(waitUntil([&] { return inWindow(*ui, amount); })) << "the amount and its sentence in sight";
        EXPECT_FALSE(ui->findShown("commercialFormError")) << "said once, under the amount";
        EXPECT_EQ(m.error(), "") << "nothing left for the screen behind once the sheet is gone";
        EXPECT_FALSE(ui->saveScreenshot(look.name).isEmpty());
        EXPECT_EQ(ui->layoutFaults(), "");

        // A valid amount takes the sentence away.
        ui->click(inputOf(amount));
        // The amount is typed but not saved: the sentence has to go on typing alone, and the
        // invoice stays unpaid by it, so the next round starts from the same figures.
        typeKeys(*ui, "125.5");
        ui->settle();
        EXPECT_FALSE(line->isVisible());
        EXPECT_EQ(ui->warningText(), "");
    }

    // "Reverse payment" on the manual payment: no earlier message either; the
    // payment reversed meanwhile elsewhere, its Save is refused with the
    // service's sentence in the sheet.
    ui.reset();
    ui = std::make_unique<ScreenHarness>(smallWindow);
    ui->theme()->setTextSize(Theme::Accessibility5);
    ASSERT_TRUE(detail(*ui, m, "doc-i1"));
    ui->settle();
    ui->click(ui->findShownText("Reverse payment"));
    ASSERT_TRUE(waitUntil([&] { return ui->findShown("saveCommercialForm") != nullptr; }));
    ui->settle();
    EXPECT_FALSE(ui->findShown("commercialFormError"));
    EXPECT_TRUE(inWindow(*ui, ui->findShownText("Reason"))) << "the sheet's one field shows";
    // A reversal names the payment by its id but keeps the other fields of the invoice, its
    // updated_at among them. Sent through the model while the sheet is open, it leaves the sheet
    // with a payment that is already reversed.
    Record reversal = *m.document("doc-i1");
    reversal.insert("id", "pay-1");
    ASSERT_TRUE(runTask(m.perform(commercialActionBody("reverse_payment", {}, reversal)))) << m.error().toStdString();
    ui->click(ui->findShown("saveCommercialForm"));
    ASSERT_TRUE(waitUntil([&] { return ui->findShown("commercialFormError") != nullptr; }));
    QQuickItem *message = ui->findShown("commercialFormError");
    EXPECT_EQ(message->property("text").toString(), "This payment has already been reversed.");
    EXPECT_EQ(message->property("color").value<QColor>().rgba(), ui->theme()->dangerColor().rgba());
    EXPECT_TRUE(waitUntil([&] { return inWindow(*ui, message); }));
    EXPECT_FALSE(ui->saveScreenshot("commercial-reverse-payment-refused-small-window").isEmpty());
    EXPECT_EQ(ui->layoutFaults(), "");
    EXPECT_EQ(ui->warningText(), "");
}

// The payment sheet at 800×600 with the largest text runs past the window: it
// draws its scroll bar from the moment it opens, and dragging the bar down
// brings the reference box, its last control, into sight. In a tall window
// it fits and draws no bar.
TEST_F(CommercialScreens, PaymentSheetShowsThatItScrolls)
{
    CommercialModel &m = loaded();
    // The last value is the answer expected from scrollReach: the tall window has room for the
    // whole sheet, the small one has to be scrolled to reach the reference box.
    for (const auto &[suffix, window, size, reach] :
         {std::tuple{"-fits", QSize(720, 1100), Theme::Large, "fits"},
          std::tuple{"-scrolls-small-window", smallWindow, Theme::Accessibility5, "scrolls to it"}}) {
        SCOPED_TRACE(suffix);
        ui.reset();
        ui = std::make_unique<ScreenHarness>(window);
        ui->theme()->setTextSize(size);
        ASSERT_TRUE(form(*ui, m, CommercialFormRequest::make("payment", m.document("doc-i1")))) << ui->errors().toStdString();
        ASSERT_TRUE(waitUntil([&] { return ui->findShown("paymentReference"); }));
        ui->settle();
        EXPECT_FALSE(ui->saveScreenshot(QStringLiteral("commercial-payment-sheet") + QString::fromLatin1(suffix)).isEmpty());
        EXPECT_EQ(ui->layoutFaults(), "");
        // This call comes between the two pictures: the first shows the sheet as it opened, the
        // second, ending in "-end", where the scrolling left it.
        EXPECT_EQ(ui->scrollReach(ui->findShown("paymentReference")), reach);
        EXPECT_FALSE(ui->saveScreenshot(QStringLiteral("commercial-payment-sheet") + QString::fromLatin1(suffix) + "-end")
                         .isEmpty());
        EXPECT_EQ(ui->warningText(), "");
    }
}

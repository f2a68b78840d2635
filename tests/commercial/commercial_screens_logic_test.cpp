// The controllers of the commercial screens against the stand-in service:
// the document view's rows and files, the form's preparation, the invoicing
// settings' save, connection and fee statement, and the register's filter.

#include "commercial_fixture.h"

#include "commercial/commercial_detail.h"
#include "commercial/commercial_form.h"
#include "commercial/commercial_money.h"
#include "commercial/commercial_record.h"
#include "ui/row_model.h"
#include "commercial/commercial_settings.h"
#include "commercial/commercial_view.h"
#include "foundation/model/dates.h"

#include <QFile>
#include <QSignalSpy>
#include <sys/stat.h>

namespace {

// The moment that counts as now in these tests. It is 10 May both in UTC and in Australian time,
// so the dates expected below don't turn on the machine's time zone. It is a plain function so
// that it can be set as the clock.
QDateTime fixedNow()
{
    return QDateTime::fromString(QStringLiteral("2024-05-10T02:00:00Z"), Qt::ISODate);
}

// Reads one role from the rows, top to bottom, as texts. Comparing the whole list checks the
// number of rows and their order along with the values.
QStringList column(const RowModel *rows, const QString &role)
{
    QStringList values;
    for (int i = 0; i < rows->count(); ++i)
        values.append(rows->value(i, role).toString());
    return values;
}

class CommercialScreenTest : public CommercialTest {
protected:
    void SetUp() override
    {
        CommercialTest::SetUp();
        // Set before a test makes its controllers, so the dates they work out are counted from the
        // fixed moment.
        setBusinessClock(fixedNow);
    }
    void TearDown() override
    {
        // The clock is shared by the whole process: left in place, it would give the fixed date to
        // tests of other fixtures too.
        setBusinessClock(nullptr);
        CommercialTest::TearDown();
    }
};

TEST_F(CommercialScreenTest, AnInvoiceShowsItsLinesTotalsActionsAndHistory)
{
    CommercialModel &m = loaded();
    CommercialDetailController detail;
    detail.setModel(&m);
    detail.setDocumentID("doc-i1");
    ASSERT_TRUE(detail.found());
    EXPECT_EQ(detail.title(), "INV-0007");
    EXPECT_EQ(detail.barLabel(), "Outstanding");
    // 1,382.40 + 1,476.00 with GST = 3,144.24; 2,000.00 paid.
    EXPECT_EQ(detail.facts().total, "$3,144.24");
    EXPECT_EQ(detail.facts().paid, "$2,000.00");
    EXPECT_EQ(detail.barAmount(), "$1,144.24");
    // The unit price is shown as it was entered, 1476 without decimals beside 1382.40, while the
    // amounts in the next check are formatted as money.
    EXPECT_EQ(column(detail.lines(), "pricing"), QStringList({"1 item × 1382.40 ex GST", "1 item × 1476 ex GST"}));
    // GST is a tenth of the line: 1,382.40 gives 138.24, and together they make 1,520.64.
    EXPECT_EQ(column(detail.lines(), "amounts").first(), "GST $138.24 · Total $1,520.64");
    // Both rows have the role but leave it empty: the note on earlier invoicing is for the lines
    // of a quote.
    EXPECT_EQ(column(detail.lines(), "invoiced"), QStringList({"", ""}));
    // Order counts as well as content. Reversing a payment isn't among the actions: it is offered
    // on the payment's own row in the history.
    EXPECT_EQ(column(detail.actions(), "label"),
              QStringList({"Share PDF", "Email document", "Create customer link", "Revoke customer links",
                           "Record payment", "Create credit note", "Reconcile / close checkout", "Cancel document"}));
    EXPECT_EQ(column(detail.history(), "group"), QStringList({"delivery", "payment", "payment"}));
    EXPECT_EQ(column(detail.history(), "text"),
              QStringList({"Email delivered · works@vicpark.example", "2024-05-06 · manual · $1,500.00",
                           "2024-05-08 · online · $500.00"}));
    // Row 1 is the manual payment and can be reversed; row 2 was paid online and can't.
    EXPECT_TRUE(detail.history()->value(1, "reversible").toBool());
    EXPECT_FALSE(detail.history()->value(2, "reversible").toBool());

    // Offline, only the PDF remains; reversing stays offered.
    WorkspaceTestAccess::setOnline(*workspace, false);
    // The same controller is read again without a reload, so its list of actions has to follow the
    // connection by itself.
    EXPECT_EQ(column(detail.actions(), "label"), QStringList({"Share PDF"}));
    EXPECT_TRUE(detail.history()->value(1, "reversible").toBool());

    QSignalSpy forms(&detail, &CommercialDetailController::formRequested);
    detail.reversePayment(1);
    ASSERT_EQ(forms.size(), 1);
    const auto request = forms.at(0).at(0).value<CommercialFormRequest>();
    EXPECT_EQ(request.action, "reverse_payment");
    // The request's document has the payment's id but the invoice's updated_at: it says what to
    // reverse and which state of the invoice the user was looking at.
    EXPECT_EQ(request.document->value("id"), JSONValue("pay-1"));
    EXPECT_EQ(request.document->value("updated_at"), m.document("doc-i1")->value("updated_at"));
    // Asking for the online payment does nothing: no second request is sent, so the count stays at
    // 1.
    detail.reversePayment(2);
    EXPECT_EQ(forms.size(), 1);
}

TEST_F(CommercialScreenTest, AQuoteShowsWhatWasInvoicedAndItsRelatedDocuments)
{
    CommercialModel &m = loaded();
    CommercialDetailController detail;
    detail.setModel(&m);
    detail.setDocumentID("doc-q2");
    EXPECT_EQ(detail.barLabel(), "Total AUD");
    // The amounts include GST and match the lines of the invoice made from this quote: 1,520.64
    // and 1,623.60 add up to its total of 3,144.24.
    EXPECT_EQ(column(detail.lines(), "invoiced"),
              QStringList({"Previously invoiced: $1,520.64 (before credits)",
                           "Previously invoiced: $1,623.60 (before credits)"}));
    const QStringList texts = column(detail.history(), "text");
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts.at(0), "accepted · Priya Shah · customer link\n2024-04-22T05:00:00Z\nApproved by council works committee.");
    EXPECT_EQ(texts.at(1), "INV-0007 · deposit");
    QSignalSpy opened(&detail, &CommercialDetailController::documentRequested);
    // The index is a row of the history. Row 1 is the related invoice, and the signal carries its
    // id, not its number.
    detail.openDocument(1);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).at(0).toString(), "doc-i1");

    // An id that the model doesn't know must empty the view. Rows and actions left over from the
    // quote would act on a document that isn't there.
    detail.setDocumentID("gone");
    EXPECT_FALSE(detail.found());
    EXPECT_EQ(detail.title(), "Draft document");
    EXPECT_EQ(detail.actions()->count(), 0);
}

TEST_F(CommercialScreenTest, APDFIsWrittenForTheShareSheetUnlessTheCompanyChanged)
{
    CommercialModel &m = loaded();
    CommercialDetailController detail;
    detail.setModel(&m);
    detail.setDocumentID("doc-i1");
    QSignalSpy shared(&detail, &CommercialDetailController::shareRequested);
    runTask(detail.exportPDF());
    ASSERT_EQ(shared.size(), 1);
    const QString path = detail.exportURL().toLocalFile();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("%PDF"));
    EXPECT_TRUE(path.endsWith(".pdf"));
    EXPECT_EQ(requestsTo("/api/commercial").last().target, "/api/commercial?pdf=doc-i1");
    // Removes the file and clears the address together, so that the address doesn't point to a
    // file that is gone. The last check of the test relies on it being empty.
    detail.removeExport();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(detail.exportURL().isEmpty());

    // The gate holds the reply back, which leaves time to switch the company while the export is
    // under way.
    const auto gate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply("/api/commercial", {.gate = gate});
    bool done = false;
    // The coroutine gets what it needs as parameters, not captures: the lambda is a temporary that
    // is gone after this statement, while its coroutine is still waiting. The controller and the
    // flag live on in the test.
    [](CommercialDetailController &d, bool &done) -> QCoro::Task<void> {
        co_await d.exportPDF();
        done = true;
    }(detail, done);
    // The switch has to come after the request has reached the service; made sooner, it wouldn't
    // test a reply that arrives late.
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    changeMember(QStringLiteral("manager"), QStringLiteral("c-harbourside"));
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // The count is still the 1 from the first export: the reply that came for the former company
    // is dropped and nothing is offered for sharing.
    EXPECT_EQ(shared.size(), 1);
    EXPECT_TRUE(detail.exportURL().isEmpty());
}

TEST_F(CommercialScreenTest, ANewQuoteStartsFromTheProfileTheCustomersAndTheSelectedSite)
{
    CommercialModel &m = loaded();
    // The site is selected before prepare, which reads it once to fill in the project.
    workspace->selectSite("p-kings-park");
    CommercialFormController form;
    form.setModel(&m);
    form.setRequest(CommercialFormRequest::make("create_quote"));
    form.prepare();
    EXPECT_EQ(form.title(), "Document draft");
    EXPECT_TRUE(form.showsPickers());
    EXPECT_EQ(form.fieldText("customer_id"), "cu-perth");
    EXPECT_EQ(form.fieldText("project_id"), "p-kings-park");
    EXPECT_EQ(form.fieldText("date"), "2024-05-10");
    // The profile's 30 days are counted from the fixed date: 10 May and 30 days is 9 June.
    EXPECT_EQ(form.fieldText("due_date"), "2024-06-09"); // quote_days 30
    EXPECT_EQ(form.fields().value("terms"), JSONValue("Payment within 14 days of invoice. Prices in AUD."));
    EXPECT_EQ(form.projectChoices().size(), 2); // "Not linked" and the selected site
    EXPECT_EQ(form.taxChoices().size(), 3);
    ASSERT_EQ(form.lines()->count(), 1);
    EXPECT_EQ(form.lines()->value(0, "tax"), "gst");
    // A document keeps at least one line, so a sole line can't be removed; adding another frees
    // the first.
    EXPECT_FALSE(form.lines()->value(0, "removable").toBool());
    form.addLine();
    EXPECT_TRUE(form.lines()->value(0, "removable").toBool());
    form.setLineText(1, "description", "second");
    form.removeLine(0);
    // Lines are numbered by position: once the first is gone, the second becomes number 1 and
    // keeps its text.
    EXPECT_EQ(form.lines()->value(0, "number"), 1);
    EXPECT_EQ(form.lines()->value(0, "description"), "second");

    const auto envelope = form.envelope();
    ASSERT_TRUE(envelope.body);
    const Record data = envelope.body->value("data").toObject();
    EXPECT_EQ(envelope.body->value("action"), JSONValue("create"));
    EXPECT_EQ(data.value("kind"), JSONValue("quote"));
    EXPECT_EQ(data.value("customer_id"), JSONValue("cu-perth"));
    // The customer goes beside the body, not in it, although the form keeps both among its fields.
    EXPECT_FALSE(data.value("body").toObject().contains("customer_id"));
    EXPECT_EQ(data.value("body").toObject().value("lines").toArray().size(), 1);
    // A reload leaves the prepared form alone.
    runTask(m.load());
    form.prepare();
    EXPECT_EQ(form.lines()->count(), 1);

    // A form is prepared once for its request, so the invoice gets a controller of its own.
    CommercialFormController invoice;
    invoice.setModel(&m);
    invoice.setRequest(CommercialFormRequest::make("create_invoice"));
    invoice.prepare();
    EXPECT_EQ(invoice.fieldText("due_date"), "2024-05-24"); // invoice_days 14
}

TEST_F(CommercialScreenTest, EditingADraftKeepsUntouchedValuesAndRecordsPrefillTheCustomer)
{
    CommercialModel &m = loaded();
    // A copy of the draft, so the edits made in the form can't reach the model's record.
    Record draft = *m.document("doc-q1");
    CommercialFormController form;
    form.setModel(&m);
    form.setRequest(CommercialFormRequest::make("save", draft));
    form.prepare();
    EXPECT_FALSE(form.showsPickers());
    EXPECT_EQ(form.lines()->count(), 3);
    // One text of one line is changed. The new quantity must turn up in the envelope, and the
    // other lines must go back untouched, with a number still a number and not a text.
    form.setLineText(0, "quantity", "13");
    const Record body = form.envelope().body->value("data").toObject().value("body").toObject();
    const QJsonArray lines = body.value("lines").toArray();
    EXPECT_EQ(lines.at(0).toObject().value("quantity"), JSONValue("13"));
    EXPECT_EQ(lines.at(1).toObject().value("tax_cents"), JSONValue(0.0)); // as the service sent it
    EXPECT_EQ(form.envelope().body->value("id"), JSONValue("doc-q1"));

    CommercialFormController decision;
    decision.setModel(&m);
    decision.setRequest(CommercialFormRequest::make("accept", *m.document("doc-q2")));
    decision.prepare();
    EXPECT_EQ(decision.mode(), "decision");
    EXPECT_EQ(decision.title(), "Commercial record");
    // The request has no email typed in; the form takes it from the quote's customer.
    EXPECT_EQ(decision.fieldText("email"), "works@vicpark.example");

    CommercialFormController credit;
    credit.setModel(&m);
    credit.setRequest(CommercialFormRequest::make("allocate", *m.document("doc-i1")));
    credit.prepare();
    EXPECT_EQ(credit.documentKind(), "invoice");
    // The stage was not typed either: it comes from the invoice, which is the deposit of its
    // quote.
    EXPECT_EQ(credit.envelope().body->value("data").toObject().value("stage"), JSONValue("deposit"));
}

TEST_F(CommercialScreenTest, SettingsSendDayCountsAsNumbersAndRefuseUnreadableOnes)
{
    CommercialModel &m = loaded();
    CommercialSettingsController settings;
    settings.setModel(&m);
    EXPECT_TRUE(settings.canEdit());
    EXPECT_EQ(settings.fieldTexts().quote_days, "30");
    EXPECT_EQ(settings.connectionStatus(), "Action needed");
    EXPECT_EQ(settings.requirements().size(), 2);

    // Each text fails in its own way: words after the number, infinity, a value too large for a
    // double, a word, a fraction, a negative, hexadecimal, and a whole number far beyond a count
    // of days.
    for (const char *typed : {"30 days", "inf", "1e999", "thirty", "7.5", "-2", "0x1A", "1e30"}) {
        settings.setFieldText("quote_days", typed);
        EXPECT_FALSE(runTask(settings.saveProfile())) << typed;
        EXPECT_EQ(m.error(), "Enter the quote validity as a whole number of days.") << typed;
    }
    settings.setFieldText("quote_days", "21");
    // The quote days are valid now, so the message has to name the other field.
    settings.setFieldText("invoice_days", "x");
    EXPECT_FALSE(runTask(settings.saveProfile()));
    EXPECT_EQ(m.error(), "Enter the invoice terms as a whole number of days.");
    // The refusals are made before anything is sent: after nine attempts the service has seen no
    // POST.
    EXPECT_TRUE(commercialRequests("POST").isEmpty());

    // An empty box is not an unreadable one: it is accepted, and 14 goes out for it, as checked
    // below.
    settings.setFieldText("invoice_days", "");
    settings.setFieldText("business_name", "Greenline Grounds");
    settings.setGSTRegistered(true);
    // Being registered and having confirmed it are separate: setting the first leaves the second
    // to the user.
    EXPECT_FALSE(settings.gstConfirmed());
    // Taken before the save, because the save replaces it. The request must name this version, the
    // one the edits were made on.
    const QString version = settings.version();
    ASSERT_TRUE(runTask(settings.saveProfile())) << m.error().toStdString();
    const Record sent = json::parseObject(commercialRequests("POST").last().body);
    EXPECT_EQ(sent.value("expected_updated_at"), JSONValue(version));
    EXPECT_FALSE(sent.contains("id"));
    const Record data = sent.value("data").toObject();
    EXPECT_EQ(data.value("quote_days"), JSONValue(21.0));
    EXPECT_EQ(data.value("invoice_days"), JSONValue(14.0));
    // The bank details were not edited. They are sent along as they were, so the save doesn't lose
    // them.
    EXPECT_EQ(data.value("bank_details"), m.state().toObject().value("profile").toObject().value("bank_details"));
    // The controller takes over the version from the reply; a second save with the old one would
    // no longer match the stored profile.
    EXPECT_NE(settings.version(), version);
    EXPECT_EQ(m.notice(), "Saved.");
    // The working copy keeps the typed texts.
    EXPECT_EQ(settings.fieldTexts().quote_days, "21");

    // The role changes within the same company, and the existing controller has to give up its
    // rights without being made again.
    changeMember(QStringLiteral("supervisor"), company);
    EXPECT_FALSE(settings.canEdit());
    EXPECT_FALSE(settings.managesPayments());
}

// A refusal is the logo button's own message (shown beside it, not in the
// commercial message at the foot of the screen): it stays while the logo
// before it stays, and goes once a logo is taken or removed.
TEST_F(CommercialScreenTest, ALogoIsReadUpTo300KBAsADataAddress)
{
    CommercialModel &m = loaded();
    CommercialSettingsController settings;
    settings.setModel(&m);
    EXPECT_FALSE(settings.hasLogo());
    // Writes a file of the given size and returns its address; the file is closed when the helper
    // returns, so its bytes are on disk before the import. They are no real picture: the image
    // type comes from the name's extension, in capitals or not.
    const auto logoFile = [&](const char *name, qint64 size) {
        const QString path = storeFolder.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        return QUrl::fromLocalFile(path);
    };
    const QString refused = "Choose a logo under 300 KB.";
    // The rows run in order on one controller, as each result depends on the logo before it.
    // 300,000 bytes are taken, and one more is refused and leaves the PNG in place. The JPEG
    // replaces it, and the last refusal keeps the JPEG although the refused file is named .png.
    const struct {
        const char *name;
        qint64 size;
        const char *prefix; // the logo afterwards; none for the one before
        QString error;
    } cases[] = {{"logo.PNG", 300000, "data:image/png;base64,", {}},
                 {"logo.png", 300001, "data:image/png;base64,", refused},
                 {"logo.jpg", 10, "data:image/jpeg;base64,", {}},
                 {"huge.png", 300001, "data:image/jpeg;base64,", refused}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        settings.importLogo(logoFile(c.name, c.size));
        EXPECT_TRUE(settings.fieldTexts().logo.startsWith(c.prefix));
        EXPECT_EQ(settings.logoError(), c.error);
        // The refusal stays with the controller; the model's error is for the message at the foot
        // of the screen.
        EXPECT_EQ(m.error(), "");
    }
    // The last row left a refusal standing, so this also shows that removing the logo clears the
    // message and not just the picture.
    settings.removeLogo();
    EXPECT_FALSE(settings.hasLogo());
    EXPECT_EQ(settings.logoError(), "");

    settings.importLogo(logoFile("again.png", 300001));
    EXPECT_EQ(settings.logoError(), refused);
    settings.loadProfile();
    EXPECT_EQ(settings.logoError(), "") << "a fresh profile has no refusal of its own";
}

// A logo that is no regular file is refused before it is opened: a pipe that
// no one writes to, whose open would wait for ever, has no size to judge it by.
TEST_F(CommercialScreenTest, ALogoFromAPipeIsRefused)
{
    CommercialModel &m = loaded();
    CommercialSettingsController settings;
    settings.setModel(&m);
    // Zero means that the pipe was made. Without this check a failure here would leave a missing
    // file, which is refused for another reason.
    ASSERT_EQ(::mkfifo(QFile::encodeName(storeFolder.filePath("logo.png")).constData(), 0600), 0);
    settings.importLogo(QUrl::fromLocalFile(storeFolder.filePath("logo.png")));
    EXPECT_FALSE(settings.hasLogo());
    // The message names the file without its folder.
    EXPECT_EQ(settings.logoError(), "The file “logo.png” couldn’t be opened because it isn’t a regular file.");
}

TEST_F(CommercialScreenTest, ConnectingOpensOnlyTheProvidersSetupAddress)
{
    CommercialModel &m = loaded();
    CommercialSettingsController settings;
    settings.setModel(&m);
    QList<QUrl> opened;
    // Stands in for the browser: the addresses are collected in a list instead of being opened,
    // and its size shows whether a later attempt got through.
    settings.setOpener([&](const QUrl &url) { opened.append(url); });

    // Refused with the user's own omission: the fee isn't accepted yet, and no address is opened.
    // The same call goes through once it is.
    EXPECT_FALSE(runTask(settings.connectTask()));
    EXPECT_EQ(m.error(), "Accept the Tarvel payment fee to connect online payments.");
    settings.setAccepted(true);
    ASSERT_TRUE(runTask(settings.connectTask()));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).host(), "connect.stripe.com");
    EXPECT_EQ(settings.connectionStatus(), "Setup started");

    // Three near misses: the right host without https, the bare domain without its subdomain, and
    // another domain that merely ends in the same letters. A check of the ending alone would let
    // the last one through.
    for (const char *url : {"http://connect.stripe.com/x", "https://stripe.com/x", "https://evilstripe.com/x"}) {
        service->scriptReply("/api/commercial",
                             {.status = 200, .body = QByteArray(R"({"url": ")") + url + "\"}", .contentType = "application/json"});
        EXPECT_FALSE(runTask(settings.connectTask())) << url;
        // The notice is still "Saved.": the service answered the request well, and it is just the
        // address in the answer that is turned down.
        EXPECT_EQ(m.notice(), "Saved.");
    }
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(CommercialScreenTest, TheFeeStatementIsWrittenOnlyForTheSameCompanyAndAManagingMember)
{
    CommercialModel &m = loaded();
    // Held by pointer so that the test can destroy the controller at its end and look at what
    // becomes of the file.
    auto settings = std::make_unique<CommercialSettingsController>();
    settings->setModel(&m);
    QSignalSpy shared(settings.get(), &CommercialSettingsController::shareRequested);
    runTask(settings->exportFeesTask());
    ASSERT_EQ(shared.size(), 1);
    const QString path = settings->exportURL().toLocalFile();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The row is the invoice's online payment of 8 May: 50000 cents are its $500.00, and the fee
    // of 250 cents is half a percent of that.
    EXPECT_TRUE(file.readAll().startsWith("date,document,payment_cents,fee_cents\n2024-05-08,INV-0007,50000,250"));
    EXPECT_EQ(requestsTo("/api/commercial").last().target, "/api/commercial?fees=csv");
    EXPECT_EQ(requestsTo("/api/commercial").last().header("X-Company-ID"), "c-greenline");

    const struct {
        const char *name;
        QString role;
        QString company;
    } late[] = {{"company switched", "manager", "c-harbourside"}, {"role lost", "supervisor", company}};
    for (const auto &c : late) {
        // The case before has left the member in another company or role, so each one starts again
        // as a manager of the first company.
        changeMember("manager", company);
        const auto gate = std::make_shared<standin::ReleaseGate>();
        service->scriptReply("/api/commercial", {.gate = gate});
        bool done = false;
        [](CommercialSettingsController &s, bool &done) -> QCoro::Task<void> {
            co_await s.exportFeesTask();
            done = true;
        }(*settings, done);
        // The request is sent while the member may still read the statement; the change falls
        // between it and the reply.
        ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; })) << c.name;
        changeMember(c.role, c.company);
        gate->open();
        ASSERT_TRUE(waitUntil([&] { return done; })) << c.name;
        EXPECT_EQ(shared.size(), 1) << c.name;
        // The first statement's address is still there: a dropped reply neither replaces it nor
        // clears it.
        EXPECT_EQ(settings->exportURL().toLocalFile(), path) << c.name;
    }
    // Leaving the screen removes the statement.
    settings.reset();
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(CommercialScreenTest, TheRegisterFiltersBySectionSiteAndSearch)
{
    Workspace &w = signIn(manager);
    CommercialViewController view;
    view.setWorkspace(&w);
    // The view loads a model of its own once it has a workspace; that the model can write shows
    // that the load is done.
    ASSERT_TRUE(waitUntil([&] { return view.model()->canWrite(); }));
    EXPECT_TRUE(column(view.documents(), "number").contains("Draft"));
    EXPECT_TRUE(view.showsNewDocument());
    EXPECT_EQ(view.newDocumentLabel(), "New quote");
    view.setSection("invoice");
    // Just the first two rows are compared, so further invoices in the sample company don't matter
    // here.
    EXPECT_EQ(column(view.documents(), "number").mid(0, 2), QStringList({"INV-0007", "INV-0006"}));
    EXPECT_EQ(view.documents()->value(0, "subtitle"), "Town of Victoria Park · part paid");
    // Typed in small letters against a number in capitals: the search doesn't mind the case.
    view.setSearch("inv-0006");
    EXPECT_EQ(column(view.documents(), "number"), QStringList({"INV-0006"}));
    view.setSearch("");
    w.selectSite("p-hillarys-maintenance");
    // The site narrows the section that is already chosen: of the invoices, one belongs to this
    // site. The search was emptied before, so it has no part in the result.
    EXPECT_EQ(column(view.documents(), "number"), QStringList({"INV-0006"}));
    view.setSection("credit");
    // Credits aren't started from the register, so this section has no button for a new document.
    EXPECT_FALSE(view.showsNewDocument());
    view.setSection("customer");
    EXPECT_GE(view.customers()->count(), 3);
    EXPECT_EQ(view.customerRequest(0).document->value("id"), JSONValue("cu-perth"));
    EXPECT_EQ(view.customerRequest(0).action, "customer");
    // Two requests for a new customer carry no record to tell them apart, so each gets an id of
    // its own and the second isn't taken for the first.
    EXPECT_NE(view.newCustomerRequest().id, view.newCustomerRequest().id);

    // The member's company changes: the register loads for the new one.
    service->clearRequests();
    changeMember("manager", "c-harbourside");
    ASSERT_TRUE(waitUntil([&] { return !commercialRequests("GET").isEmpty(); }));
    EXPECT_EQ(commercialRequests("GET").first().header("X-Company-ID"), "c-harbourside");
}

} // namespace

// The commercial model against the stand-in service: who may load, the
// idempotency key of a change across retries, replies that arrive after the
// member's company or role changed, the service's pricing in cents, and a
// form saved once until it changes.

#include "commercial_fixture.h"

#include "commercial/commercial_form.h"
#include "commercial/commercial_money.h"
#include "commercial/commercial_record.h"
#include "support/one_shot.h"
#include "ui/theme.h"

#include <QJsonDocument>
#include <cmath>

namespace {

// Runs the model, and in some tests a form on top of it, through whole calls, then checks both
// what the model shows and what the service logged. The fixture's loaded() signs in, loads the
// state and empties the request log, so later counts cover only what the test itself sends. Calls
// mostly run to their end in runTask; the two tests that change the member mid-call start a
// coroutine by hand and hold its reply at a gate. A scripted reply replaces one answer, after
// which the service answers as usual. This helper turns literal JSON into a Record.
Record object(const char *text)
{
    return json::parseObject(QByteArray(text));
}

TEST_F(CommercialTest, LoadsForAdministratorsAndManagersOfTheCompany)
{
    for (const QString &email : {manager, admin}) {
        // The local model hides the fixture's member of the same name, so each role starts from a
        // fresh model with nothing left from the pass before.
        CommercialModel model;
        model.setWorkspace(&signIn(email));
        service->clearRequests();
        runTask(model.load());
        const auto gets = commercialRequests("GET");
        ASSERT_EQ(gets.size(), 1) << email.toStdString();
        EXPECT_EQ(gets.at(0).header("X-Company-ID"), "c-greenline");
        EXPECT_TRUE(model.canWrite()) << model.error().toStdString();
        EXPECT_FALSE(model.documents().isEmpty());
        EXPECT_EQ(model.companyID(), company);
        EXPECT_EQ(model.error(), "");
        EXPECT_EQ(model.notice(), "");
    }
}

TEST_F(CommercialTest, RefusesOtherRolesAndOfflineWithoutSending)
{
    CommercialModel &m = loaded(owner);
    EXPECT_TRUE(commercialRequests("GET").isEmpty());
    EXPECT_EQ(m.error(), "Connect to manage quotes and invoices.");
    EXPECT_EQ(m.state(), JSONValue(QJsonObject()));

    // loaded() replaces the fixture's model and destroys the old one, so m dangles from here on
    // and must not be used again.
    CommercialModel &managing = loaded(manager);
    ASSERT_FALSE(managing.documents().isEmpty());
    // The state is known to hold documents at this point, so finding it empty after the refused
    // load proves that the load cleared it.
    WorkspaceTestAccess::setOnline(*workspace, false);
    runTask(managing.load());
    EXPECT_TRUE(commercialRequests("GET").isEmpty());
    EXPECT_EQ(managing.state(), JSONValue(QJsonObject()));
    EXPECT_EQ(managing.error(), "Connect to manage quotes and invoices.");
    // Nor does a change go out, and it leaves the error alone.
    managing.reportError("earlier");
    // perform() yields an optional, and an empty one means the change did not go through.
    EXPECT_FALSE(runTask(managing.perform(commercialActionBody("refresh_connection", {}, std::nullopt))));
    EXPECT_EQ(managing.error(), "earlier");
    EXPECT_TRUE(commercialRequests("POST").isEmpty());
}

TEST_F(CommercialTest, TheServiceRefusesRolesOtherThanAdministratorAndManager)
{
    CommercialModel &m = loaded(owner);
    // Past the model's own check (the device believes the owner manages), the
    // service still says no.
    changeMember(QStringLiteral("manager"), company);
    runTask(m.load());
    // This wording differs from the model's own "Connect to manage" refusal, which shows that the
    // request got as far as the service.
    EXPECT_EQ(m.error(), "Quotes and invoices are available to administrators and managers.");
    EXPECT_EQ(m.state(), JSONValue(QJsonObject()));
}

TEST_F(CommercialTest, AnUnchangedRetryRepeatsTheKeyAndAConfirmedChangeRenewsIt)
{
    CommercialModel &m = loaded();
    const Record first = object(R"({"action": "customer", "data": {"name": "Retry Pty Ltd", "email": "a@b.example"}})");
    // The same body, its members in another order.
    const Record reordered = object(R"({"data": {"email": "a@b.example", "name": "Retry Pty Ltd"}, "action": "customer"})");
    // Only the next request gets this 503. The retry below reaches the ordinary service and
    // succeeds.
    service->scriptReply("/api/commercial", {.status = 503, .body = R"({"error": "Try again shortly."})",
                                             .contentType = "application/json"});
    EXPECT_FALSE(runTask(m.perform(first)));
    EXPECT_EQ(m.error(), "Try again shortly.");
    EXPECT_EQ(m.notice(), "");
    EXPECT_FALSE(m.busy());
    EXPECT_TRUE(runTask(m.perform(reordered)));
    EXPECT_EQ(m.notice(), "Saved.");
    EXPECT_EQ(m.error(), "");
    // The body is the same as before, but the change was confirmed in between, so this counts as a
    // new change and not as a retry.
    EXPECT_TRUE(runTask(m.perform(first)));

    const auto posts = commercialRequests("POST");
    ASSERT_EQ(posts.size(), 3);
    // The three posts carry keys A, A, B: the failure kept the key for the retry, and the success
    // before the third post retired it.
    EXPECT_EQ(posts.at(0).header("Idempotency-Key"), posts.at(1).header("Idempotency-Key"));
    EXPECT_NE(posts.at(1).header("Idempotency-Key"), posts.at(2).header("Idempotency-Key"));
    EXPECT_EQ(posts.at(0).header("Content-Type"), "application/json");
    EXPECT_EQ(posts.at(0).header("X-Company-ID"), "c-greenline");
    // Members go out in sorted order, so first and reordered produce the same bytes although they
    // were written differently.
    EXPECT_EQ(posts.at(0).body, json::sorted(JSONValue(first)));
    // A different body after a failure takes a new key too.
    service->scriptReply("/api/commercial", {.status = 503, .body = "{}", .contentType = "application/json"});
    EXPECT_FALSE(runTask(m.perform(commercialActionBody("customer", object(R"({"name": "A"})"), std::nullopt))));
    // Read before the next perform(), which takes a new key for its different body.
    const QString failedKey = m.requestKey();
    EXPECT_TRUE(runTask(m.perform(commercialActionBody("customer", object(R"({"name": "B"})"), std::nullopt))));
    EXPECT_NE(commercialRequests("POST").last().header("Idempotency-Key"), failedKey.toUtf8());
}

TEST_F(CommercialTest, AChangeWhoseAnswerWasLostIsAppliedOnceWhenRetried)
{
    CommercialModel &m = loaded();
    const qsizetype before = m.customers().size();
    const Record body = commercialActionBody("customer", object(R"({"name": "Lost Answer Gardens"})"), std::nullopt);
    // With afterService the service handles the change first and only then is its answer replaced
    // by the 502. The customer therefore already exists when the first perform() reports failure.
    service->scriptReply("/api/commercial", {.status = 502, .body = "{}", .contentType = "application/json",
                                             .afterService = true});
    EXPECT_FALSE(runTask(m.perform(body)));
    EXPECT_TRUE(runTask(m.perform(body)));
    // One more customer, not two: the retry repeats the key, so the service recognises the change
    // it has already applied.
    EXPECT_EQ(m.customers().size(), before + 1);
    EXPECT_EQ(commercialRequests("POST").last().header("Idempotency-Key"),
              commercialRequests("POST").first().header("Idempotency-Key"));
}

TEST_F(CommercialTest, NumbersJSONCannotCarryAreRefusedBeforeSending)
{
    CommercialModel &m = loaded();
    Record data;
    // JSON has no way to write NaN, so the body cannot be encoded. The model has to stop there,
    // report it and drop its busy flag without posting.
    data.insert("quote_days", std::nan(""));
    EXPECT_FALSE(runTask(m.perform(commercialActionBody("settings", data, std::nullopt))));
    EXPECT_EQ(m.error(), "The data couldn’t be written because it isn’t in the correct format.");
    EXPECT_FALSE(m.busy());
    EXPECT_TRUE(commercialRequests("POST").isEmpty());
}

TEST_F(CommercialTest, EmailEndsWithTheDeliverySentence)
{
    CommercialModel &m = loaded();
    // This copy keeps the updated_at it had before the email. The second perform() below reuses it
    // on purpose, so that it sends an expected_updated_at the service no longer holds.
    const std::optional<Record> invoice = m.document("doc-i2");
    ASSERT_TRUE(invoice);
    const qsizetype deliveries = m.rows("deliveries").size();
    EXPECT_TRUE(runTask(m.perform(commercialActionBody("email", {}, invoice))));
    EXPECT_EQ(m.notice(), "Email queued. Check delivery history.");
    EXPECT_EQ(m.rows("deliveries").size(), deliveries + 1);
    // A stale "expected_updated_at" is the service's to refuse.
    EXPECT_FALSE(runTask(m.perform(commercialActionBody("email", {}, invoice))));
    EXPECT_EQ(m.error(), "This record was changed by someone else. Reload it and try again.");
    // The next change cleared the earlier success.
    EXPECT_EQ(m.notice(), "");
}

TEST_F(CommercialTest, ALoadAnsweredAfterACompanySwitchLeavesTheStateEmpty)
{
    CommercialModel &m = loaded();
    ASSERT_FALSE(m.documents().isEmpty());
    const auto gate = std::make_shared<standin::ReleaseGate>();
    // The service holds this reply until the gate opens, which leaves time to switch company while
    // the load is under way.
    service->scriptReply("/api/commercial", {.gate = gate});
    bool done = false;
    // The model and the flag are parameters, not captures. The lambda object is gone at the end of
    // this statement, while the coroutine goes on running; its parameters live in the coroutine
    // frame, but captures would dangle.
    [](CommercialModel &m, bool &done) -> QCoro::Task<void> {
        co_await m.load();
        done = true;
    }(m, done);
    // Waits until the request is held at the service. Switching company any earlier could hit the
    // check made before sending instead of the one made on the reply.
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    changeMember(QStringLiteral("manager"), QStringLiteral("c-harbourside"));
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(m.state(), JSONValue(QJsonObject()));
    EXPECT_TRUE(m.documents().isEmpty());
}

TEST_F(CommercialTest, AChangeAnsweredAfterTheRoleWasLostIsDropped)
{
    CommercialModel &m = loaded();
    const auto gate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply("/api/commercial", {.gate = gate});
    // The outer optional tells whether the coroutine has finished, the inner one is what perform()
    // returned. A dropped change gives a set outer value holding an empty inner one.
    std::optional<std::optional<JSONValue>> result;
    [](CommercialModel &m, std::optional<std::optional<JSONValue>> &result) -> QCoro::Task<void> {
        result = co_await m.perform(commercialActionBody("refresh_connection", {}, std::nullopt));
    }(m, result);
    // True straight away, since the coroutine runs up to its first suspension inside the call that
    // starts it.
    EXPECT_TRUE(m.busy());
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    changeMember(QStringLiteral("supervisor"), company);
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(m.state(), JSONValue(QJsonObject()));
    // A dropped answer is neither a failure nor a success to the member, so no message of either
    // kind may appear.
    EXPECT_EQ(m.error(), "");
    EXPECT_EQ(m.notice(), "");
    EXPECT_FALSE(m.busy());
    // Dropping the answer must not set off a reload either, as the member may no longer read this
    // state.
    EXPECT_TRUE(commercialRequests("GET").isEmpty());
}

TEST_F(CommercialTest, TheServicePricesMixedTaxTreatmentsInWholeCents)
{
    CommercialModel &m = loaded();
    // The seeded draft: 12 × 68.50 with GST, 400 × 3.95 GST-free, 145 without GST.
    const std::optional<Record> seeded = m.document("doc-q1");
    ASSERT_TRUE(seeded);
    EXPECT_EQ(centsOf(*seeded, "tax_cents"), 8220);
    // GST is a tenth of the first line alone: 82200 gives 8220. With the two untaxed lines the
    // total is 262920 cents.
    EXPECT_EQ(centsOf(*seeded, "total_cents"), 82200 + 8220 + 158000 + 14500);

    CommercialFormController form;
    // Each form in these tests is set up in this order: model, request, prepare(), and only then
    // the typed fields.
    form.setModel(&m);
    form.setRequest(CommercialFormRequest::make("create_quote"));
    form.prepare();
    form.setFieldText("title", "Mixed treatments");
    form.setLineText(0, "quantity", "3");
    form.setLineText(0, "unit_price", "33.33"); // 99.99 net, GST 9.999 rounds to 10.00
    form.addLine();
    form.setLineText(1, "quantity", "2.5");
    form.setLineText(1, "unit_price", "10.01"); // 25.025 rounds half up to 25.03
    form.setLineText(1, "tax", "gst_free");
    form.addLine();
    // No quantity is typed for this line. Its total of 5 cents below shows that a new line starts
    // with a quantity of 1.
    form.setLineText(2, "unit_price", "0.05");
    form.setLineText(2, "tax", "no_gst");
    ASSERT_TRUE(runTask(form.saveForm())) << m.error().toStdString();
    std::optional<Record> created;
    // The title occurs in no other document the test relies on, so it picks out the one just
    // created.
    for (const Record &doc : m.documents())
        if (commercial::bodyText(doc, "title") == "Mixed treatments")
            created = doc;
    ASSERT_TRUE(created);
    const QList<Record> lines = commercial::lines(*created);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(centsOf(lines.at(0), "tax_cents"), 1000);
    EXPECT_EQ(centsOf(lines.at(0), "total_cents"), 10999);
    EXPECT_EQ(centsOf(lines.at(1), "tax_cents"), 0);
    EXPECT_EQ(centsOf(lines.at(1), "total_cents"), 2503);
    EXPECT_EQ(centsOf(lines.at(2), "total_cents"), 5);
    EXPECT_EQ(centsOf(*created, "tax_cents"), 1000);
    // The sum of the rounded lines: 10999 + 2503 + 5 = 13507. Rounding happens per line, not on
    // the document's total.
    EXPECT_EQ(centsOf(*created, "total_cents"), 13507);
    EXPECT_EQ(fieldText(*created, "status"), "draft");
}

TEST_F(CommercialTest, APaymentIsSentInCentsOrRefusedWithoutSending)
{
    CommercialModel &m = loaded();
    const std::optional<Record> invoice = m.document("doc-i2");
    ASSERT_TRUE(invoice);
    const qint64 balance = centsOf(*invoice, "balance_cents");
    for (const char *typed : {"", "1,500", "20 dollars", "$20", "0", "-5", "0.004", "abc"}) {
        CommercialFormController form;
        form.setModel(&m);
        form.setRequest(CommercialFormRequest::make("payment", invoice));
        form.prepare();
        form.setFieldText("amount", typed);
        // Empties the model's error before each try, so that any text found afterwards must come
        // from this save.
        m.clearError();
        EXPECT_FALSE(runTask(form.saveForm())) << typed;
        // The form's own refusal, under its amount: not the model's, which
        // the screen behind would go on showing once the form is gone.
        EXPECT_EQ(form.amountError(), "Enter a positive payment amount.") << typed;
        EXPECT_EQ(m.error(), "") << typed;
        EXPECT_EQ(form.error(), "") << typed;
    }
    EXPECT_TRUE(commercialRequests("POST").isEmpty());

    CommercialFormController form;
    form.setModel(&m);
    form.setRequest(CommercialFormRequest::make("payment", invoice));
    form.prepare();
    // 123456.5 cents, which rounds away from zero to 123457. The typed text travels beside the
    // rounded amount unchanged.
    form.setFieldText("amount", "1234.565");
    form.setFieldText("reference", "EFT 42");
    bool closed = false;
    QObject::connect(&form, &CommercialFormController::closed, [&] { closed = true; });
    ASSERT_TRUE(runTask(form.saveForm())) << m.error().toStdString();
    EXPECT_TRUE(closed);
    const Record sent = json::parseObject(commercialRequests("POST").last().body);
    const Record data = sent.value("data").toObject();
    EXPECT_EQ(data.value("amount_cents"), JSONValue(123457.0));
    EXPECT_EQ(data.value("amount"), JSONValue("1234.565"));
    EXPECT_EQ(data.value("reference"), JSONValue("EFT 42"));
    // The test typed neither this nor the stage: the form sends their starting values along with
    // the payment.
    EXPECT_EQ(data.value("percentage"), JSONValue("100"));
    EXPECT_EQ(data.value("stage"), JSONValue("deposit"));
    EXPECT_EQ(sent.value("id"), JSONValue("doc-i2"));
    EXPECT_EQ(sent.value("expected_updated_at"), invoice->value("updated_at"));
    // Looks the invoice up again, because the copy taken at the start still has the old balance.
    // It must fall by the rounded cents.
    EXPECT_EQ(centsOf(*m.document("doc-i2"), "balance_cents"), balance - 123457);
}

// A form's Save pressed twice in a row and again after its success sends one
// change; an edit of the form makes the next press a new change. (A payment's
// sheet closes once saved: the next payment is another form.)
TEST_F(CommercialTest, EachFormIsSavedOncePerForm)
{
    CommercialModel &m = loaded();
    struct Form {
        const char *name;
        const char *action;
        std::optional<Record> document;
        const char *field;
        const char *first;
        // Null for a form that closes once saved, where no edit can follow.
        const char *second;
    };
    const Form forms[] = {
        {"payment", "payment", m.document("doc-i2"), "amount", "25.00", nullptr},
        {"new customer", "customer", std::nullopt, "name", "Once Only Gardens", "Twice Gardens"},
    };
    for (const Form &each : forms) {
        // A new form for each row over the one shared model, so what a form remembers of its save
        // cannot carry over to the next row.
        CommercialFormController form;
        form.setModel(&m);
        form.setRequest(CommercialFormRequest::make(each.action, each.document));
        form.prepare();
        form.setFieldText(each.field, each.first);
        // press calls save(), which does not hand back a task to wait for, so busy reports the
        // form and the model together to tell when a save is over.
        expectSentOncePerForm({
            .name = each.name,
            .press = [&form] { form.save(); },
            .busy = [&form, &m] { return form.busy() || m.busy(); },
            .error = [&m] { return m.error(); },
            .sent = [this, &each] {
                // The log holds the posts of both rows, so the action inside the body decides
                // which belong to this form.
                QList<standin::LoggedRequest> found;
                for (const standin::LoggedRequest &request : commercialRequests("POST"))
                    if (json::parseObject(request.body).value("action").toString() == each.action)
                        found.append(request);
                return found;
            },
            .afterSuccess = {},
            .edit = each.second ? std::function<void()>([&form, &each] { form.setFieldText(each.field, each.second); })
                                : std::function<void()>(),
        });
    }
    // One payment recorded.
    const QList<Record> payments = commercial::rows(m.state(), "payments");
    // 25.00 is stored as 2500, and fieldText reads it as text. The count covers every payment in
    // the state, so the sample data must hold no other payment of exactly this amount.
    EXPECT_EQ(std::count_if(payments.begin(), payments.end(),
                            [](const Record &payment) { return fieldText(payment, "amount_cents") == "2500"; }),
              1);
}

} // namespace

TEST(CommercialTint, LinksReadOnTheCanvasAndCardsOfBothStyles)
{
    EXPECT_EQ(commercialTintIn(false), commercialTint);
    // Two styles times three backgrounds. 4.5 to 1 is the WCAG AA minimum contrast for text of
    // normal size.
    for (const bool dark : {false, true})
        for (const ThemeColor background : {ThemeColor::Canvas, ThemeColor::Card, ThemeColor::Surface})
            EXPECT_GE(contrastRatio(commercialTintIn(dark), themeColor(background, dark)), 4.5)
                << int(background) << (dark ? " (dark)" : " (light)");
}

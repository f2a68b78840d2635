// The site operations screen against the stand-in service: the lists it takes
// from the synced data, the bodies of sign-ins, roll calls and alerts, the
// one sender's keys, replies and gates, and each form sent once.

#include "ui/row_model.h"
#include "safety/site_safety_operations_controller.h"
#include "support/one_shot.h"
#include "workspace/workspace_fixture.h"
#include "ui/row_columns.h"

#include <gtest/gtest.h>

namespace {

// Drives one screen controller against a signed-in workspace and a service that logs its requests.
// Each test opens the screen on a site, fills the form fields, runs a task to its end, then
// compares two things: the POST bodies and headers in the log, and what the controller shows
// afterwards. Most rows come from the seeded workspace, while the tests on "p-site" put their own
// data in its place. Values that a request must echo, such as an update time or a revision, are
// read before the task runs, because the refresh after a success changes them.
const QString manager = QStringLiteral("manager@greenline.example");
const QString viewer = QStringLiteral("viewer@greenline.example");
const QString kingsPark = QStringLiteral("p-kings-park");
// Takes the actions "in" and "out"; the roll call and alert actions all go to the other path. Both
// paths are byte arrays for the request log, so scriptReply needs them converted to QString.
const QByteArray attendance = "/api/site-attendance";
const QByteArray operations = "/api/site-safety-ops";

} // namespace

class SiteSafetyOperationsTest : public WorkspaceTest {
protected:
    // The site is selected before the controller is given the workspace, so the screen starts on
    // that site. The returned reference is valid until the next open() or TearDown, since the
    // fixture owns the screen.
    SiteSafetyOperationsController &open(const QString &email, const QString &site)
    {
        Workspace &w = signIn(email);
        w.selectSite(site);
        screen = std::make_unique<SiteSafetyOperationsController>();
        screen->setWorkspace(&w);
        return *screen;
    }
    // Keeps the order of the log, so last() is the newest POST and an index counts from the start
    // of the test. Requests with other methods on the same path are left out, which lets the tests
    // check exact counts.
    QList<standin::LoggedRequest> posts(const QByteArray &path) const
    {
        QList<standin::LoggedRequest> found;
        for (const standin::LoggedRequest &request : requestsTo(path))
            if (request.method == "POST")
                found.append(request);
        return found;
    }
    // Needs at least one POST on the path, because last() must not be called on an empty list.
    // After a task that may have sent nothing, check the count first, or this reads the body of an
    // earlier request.
    Record lastBody(const QByteArray &path) const { return json::parseObject(posts(path).last().body); }
    void TearDown() override
    {
        // The screen was handed a plain pointer to the workspace, so it is destroyed before the
        // base fixture tears down what it points to.
        screen.reset();
        WorkspaceTest::TearDown();
    }

    std::unique_ptr<SiteSafetyOperationsController> screen;
};

// The first attempt fails and the second succeeds with the form untouched in between, so the two
// POSTs must look like one entry to the service. The sign-outs that follow are entries of their
// own.
TEST_F(SiteSafetyOperationsTest, SignInsRetryWithTheSameKeyAndClearBothForms)
{
    SiteSafetyOperationsController &ops = open(manager, kingsPark);
    // Open sign-ins of this site only, in workspace order.
    EXPECT_EQ(column(ops.signIns(), "rowId").mid(0, 3), (QStringList{"sign-kp-1", "sign-kp-2", "sign-kp-3"}));
    EXPECT_FALSE(column(ops.signIns(), "rowId").contains("sign-kp-4"));
    EXPECT_FALSE(column(ops.signIns(), "rowId").contains("sign-sf-1"));
    EXPECT_EQ(ops.signIns()->value(0, "signOutLabel").toString(), "Sign out Ava Brooks");

    // Spaces and a line break alone count as no name. The trimming serves this check only: the
    // padded name set next is sent and later listed with its spaces.
    ops.setPerson(" \n ");
    ops.setOrganisation("Tree Co");
    EXPECT_FALSE(ops.canRecordSignIn());
    ops.setPerson("  Rosa Diaz ");
    EXPECT_TRUE(ops.canRecordSignIn());
    EXPECT_TRUE(ops.canAddPerson()) << "the roll call's form shares the fields";

    // Answers one request only. The retry below reaches the service's own handler, which stores
    // the sign-in, and so the name can appear in the list after the refresh.
    service->scriptReply(QString::fromLatin1(attendance),
                         {.status = 503, .body = R"({"error":"The workspace is busy."})", .contentType = "application/json"});
    runTask(ops.recordSignInTask());
    EXPECT_EQ(ops.error(), "The workspace is busy.");
    EXPECT_FALSE(ops.busy());
    EXPECT_EQ(ops.person(), "  Rosa Diaz ");
    runTask(ops.recordSignInTask());
    EXPECT_EQ(ops.error(), "");
    ASSERT_EQ(posts(attendance).size(), 2);
    // The key must survive the failure: a service that had already stored the first attempt could
    // then recognise the second as a repeat and not sign the person in twice.
    EXPECT_EQ(posts(attendance)[0].header("Idempotency-Key"), posts(attendance)[1].header("Idempotency-Key"));
    EXPECT_EQ(posts(attendance)[1].header("X-Company-ID"), "c-greenline");
    EXPECT_EQ(posts(attendance)[1].header("Content-Type"), "application/json");
    // Comparing bytes works because QJsonObject keeps its keys sorted: action, organisation,
    // person_name, project_id. The same sorting gives the order of out.keys() further down.
    EXPECT_EQ(posts(attendance)[1].body,
              R"({"action":"in","organisation":"Tree Co","person_name":"  Rosa Diaz ","project_id":"p-kings-park"})");
    EXPECT_EQ(ops.person(), "");
    EXPECT_EQ(ops.organisation(), "");
    EXPECT_TRUE(column(ops.signIns(), "name").contains("  Rosa Diaz ")) << "listed after the refresh";

    // Signing out sends the row's own times and a known source, else "manual".
    const QString firstKey = QString::fromUtf8(posts(attendance)[1].header("Idempotency-Key"));
    runTask(ops.signOutTask("sign-kp-3"));
    const Record out = lastBody(attendance);
    EXPECT_EQ(out.value("source").toString(), "manual");
    EXPECT_EQ(out.value("id").toString(), "sign-kp-3");
    EXPECT_EQ(out.keys(), (QStringList{"action", "id", "project_id", "signed_in_at", "source"}));
    // Index 2 counts through the company's seeded sign-ins and has to stay sign-kp-3. Inserting a
    // record before it in the fixture would compare the times of two different rows.
    EXPECT_EQ(out.value("signed_in_at").toString(),
              service->records("c-greenline", "site_sign_ins").at(2).toObject().value("signed_in_at").toString());
    EXPECT_NE(QString::fromUtf8(posts(attendance).last().header("Idempotency-Key")), firstKey);
    // This row's stored source is one the screen knows, so "visitor" passes through unchanged,
    // whereas sign-kp-3 above fell back to "manual".
    runTask(ops.signOutTask("sign-kp-2"));
    EXPECT_EQ(lastBody(attendance).value("source").toString(), "visitor");
    EXPECT_FALSE(column(ops.signIns(), "rowId").contains("sign-kp-2"));
}

// A roll call from start to close on a site that has none open: each body,
// the close confirmed only by the refreshed data.
TEST_F(SiteSafetyOperationsTest, RollCallBodiesFromStartToClose)
{
    SiteSafetyOperationsController &ops = open(manager, QStringLiteral("p-hillarys-maintenance"));
    // The later steps all depend on starting from no open roll call, so the test stops here if the
    // seeded data has one.
    ASSERT_FALSE(ops.rollCallOpen());
    ops.setReason("Fire drill");
    runTask(ops.startRollCallTask());
    ASSERT_EQ(ops.error(), "");
    EXPECT_EQ(posts(operations).last().body,
              R"({"action":"start","project_id":"p-hillarys-maintenance","reason":"Fire drill"})");
    EXPECT_EQ(ops.reason(), "");
    ASSERT_TRUE(ops.rollCallOpen());
    EXPECT_EQ(ops.rollCallHeading(), "Open · Fire drill");
    EXPECT_EQ(ops.people()->count(), 0);
    // The service made this ID, so it can only be read back from the refreshed data. Dereferencing
    // openEvacuation() relies on the assertion above that a roll call is open.
    const QString rollCall = recordID(*ops.openEvacuation());

    ops.setPerson("Jordan Reid");
    ops.setOrganisation("Coastal Welding");
    runTask(ops.addMissingPersonTask());
    // Compares parsed objects, not bytes, so the line breaks and indentation in the expected text
    // do not matter.
    EXPECT_EQ(lastBody(operations),
              fixture::object(QStringLiteral(R"({"action":"add","evacuation_id":"%1","organisation":"Coastal Welding",
                                                 "person_name":"Jordan Reid","project_id":"p-hillarys-maintenance"})")
                                  .arg(rollCall).toUtf8().constData()));
    EXPECT_EQ(ops.person(), "");
    ASSERT_EQ(ops.people()->count(), 1);
    EXPECT_EQ(ops.people()->value(0, "heading").toString(), "Jordan Reid · Coastal Welding");
    EXPECT_EQ(ops.people()->value(0, "state").toString(), "Unconfirmed");
    // The button of the current state is off, the other two on.
    const QVariantList marks = ops.people()->value(0, "marks").toList();
    ASSERT_EQ(marks.size(), 3);
    EXPECT_EQ(marks[0].toMap().value("label").toString(), "Accounted for · Jordan Reid");
    EXPECT_TRUE(marks[0].toMap().value("enabled").toBool());
    EXPECT_TRUE(marks[1].toMap().value("enabled").toBool());
    EXPECT_FALSE(marks[2].toMap().value("enabled").toBool());

    const QString person = ops.people()->value(0, "rowId").toString();
    // Read before the mark is sent: the request must carry the time of the row as the screen
    // showed it, and the refresh afterwards may bring a newer one.
    const QString updated = fieldText(*workspace->record("evacuation_people", person), "updated_at");
    runTask(ops.markPersonTask(person, "Accounted for"));
    EXPECT_EQ(lastBody(operations),
              fixture::object(QStringLiteral(R"({"action":"mark","evacuation_id":"%1","expected_updated_at":"%2",
                                                 "note":"","person_id":"%3","project_id":"p-hillarys-maintenance",
                                                 "state":"Accounted for"})")
                                  .arg(rollCall, updated, person).toUtf8().constData()));
    EXPECT_EQ(ops.people()->value(0, "state").toString(), "Accounted for");

    ops.setOutcome(" \n");
    EXPECT_FALSE(ops.canCloseRollCall());
    ops.setOutcome("All accounted for. ");
    // Has to be read while the roll call is still open, since openEvacuation() has nothing to give
    // once the close is confirmed.
    const double revision = fieldNumber(*ops.openEvacuation(), "revision");
    runTask(ops.closeRollCallTask());
    ASSERT_EQ(ops.error(), "");
    const Record close = lastBody(operations);
    EXPECT_EQ(close.value("note").toString(), "All accounted for. ");
    EXPECT_TRUE(close.value("expected_revision").isDouble());
    EXPECT_EQ(close.value("expected_revision").toDouble(), revision);
    EXPECT_EQ(ops.outcome(), "");
    EXPECT_FALSE(ops.rollCallOpen());
}

// Each form and row action is pressed twice in a row and again after its
// success: one request. Each success holds only its own action: every next
// one goes through. A form its success emptied, filled with the same words
// again, is a new entry.
TEST_F(SiteSafetyOperationsTest, EachActionIsSentOnceAndHoldsOnlyItself)
{
    SiteSafetyOperationsController &ops = open(manager, QStringLiteral("p-hillarys-maintenance"));
    // Builds the description of one action for the shared one-shot check. Row actions pass no
    // "enabled" function, as the controller has no form gate for them, and leave it empty.
    const auto action = [&](std::string name, const QByteArray &path, const QString &verb, std::function<void()> fill,
                            std::function<void()> press, std::function<bool()> enabled = {}) {
        return OneShotAction{
            .name = std::move(name),
            .press = std::move(press),
            .busy = [&ops] { return ops.busy(); },
            .error = [&ops] { return ops.error(); },
            .sent = [this, path, verb] {
                // Six of the eight actions share the operations path, so requests are counted by
                // the verb in their body. Counting by path alone would charge the "start" request
                // to "add" as well.
                QList<standin::LoggedRequest> found;
                for (const standin::LoggedRequest &request : posts(path))
                    if (json::parseObject(request.body).value("action").toString() == verb)
                        found.append(request);
                return found;
            },
            .fill = std::move(fill),
            .enabled = std::move(enabled),
        };
    };
    const auto person = [&ops] {
        ops.setPerson("Rosa Diaz");
        ops.setOrganisation("Tree Co");
    };
    const auto alert = [&ops] {
        ops.setTitle("Trip hazard");
        ops.setMessage("Hoses across path 4");
    };
    // A row's action acts on the row its fill found.
    const auto rowOf = [](RowModel *rows, const char *role, const QString &text) {
        for (int row = 0; row < rows->count(); ++row)
            if (rows->value(row, role).toString() == text)
                return rows->value(row, "rowId").toString();
        return QString();
    };
    // These IDs are not known until the rows exist. Each fill writes its ID and the matching press
    // reads it later from another lambda, so both share one string; a copy taken now would stay
    // empty.
    auto signIn = std::make_shared<QString>();
    auto missing = std::make_shared<QString>();
    auto alertID = std::make_shared<QString>();

    OneShotAction signingIn = action("sign-in", attendance, "in", person, [&ops] { ops.recordSignIn(); },
                                     [&ops] { return ops.canRecordSignIn(); });
    // Gives the shared check a way to type the same words again after a success. It is set only
    // for the sign-in and the alert.
    signingIn.edit = person;
    OneShotAction publishing = action("alert", operations, "alert", alert, [&ops] { ops.publishAlert(); },
                                      [&ops] { return ops.canPublishAlert(); });
    publishing.edit = alert;
    // In order: the roll call is started, gains a person who is marked, and
    // is closed; the sign-in and the alert are closed from their rows.
    expectEachActionOnItsOwn({
        signingIn,
        publishing,
        action("start roll call", operations, "start", [&ops] { ops.setReason("Fire drill"); },
               [&ops] { ops.startRollCall(); }, [&ops] { return ops.canStartRollCall(); }),
        action("add person", operations, "add", person, [&ops] { ops.addMissingPerson(); },
               [&ops] { return ops.canAddPerson(); }),
        action("mark person", operations, "mark",
               [&] { *missing = rowOf(ops.people(), "heading", "Rosa Diaz · Tree Co"); },
               [&ops, missing] { ops.markPerson(*missing, "Accounted for"); }),
        action("close roll call", operations, "close", [&ops] { ops.setOutcome("All out"); },
               [&ops] { ops.closeRollCall(); }, [&ops] { return ops.canCloseRollCall(); }),
        action("sign out", attendance, "out", [&] { *signIn = rowOf(ops.signIns(), "name", "Rosa Diaz"); },
               [&ops, signIn] { ops.signOut(*signIn); }),
        action("close alert", operations, "close_alert",
               [&] { *alertID = rowOf(ops.alerts(), "title", "Trip hazard"); },
               [&ops, alertID] { ops.closeAlert(*alertID); }),
    });
    // An empty ID here means that a fill found no row, so its action was pressed on nothing. These
    // checks show that the three row actions had real targets.
    EXPECT_FALSE(signIn->isEmpty());
    EXPECT_FALSE(missing->isEmpty());
    EXPECT_FALSE(alertID->isEmpty());
}

// Which roll call, people and alerts the screen lists, and what it sends for
// rows with missing or odd values.
TEST_F(SiteSafetyOperationsTest, ListsFollowTheSiteAndReadOddRows)
{
    SiteSafetyOperationsController &ops = open(manager, QStringLiteral("p-site"));
    // Starts from a copy of the synced data, so lists that are not replaced below keep their
    // seeded rows.
    QJsonObject data = workspace->data();
    // Only e-1 and e-2 are both open and on this site, and the first in the list wins. Its
    // revision is the text "7", to be sent as a number later.
    data.insert("evacuations", QJsonArray{
        fixture::object(R"({"id":"e-closed","project_id":"p-site","reason":"Old","closed_at":"x"})"),
        fixture::object(R"({"id":"e-other","project_id":"p-elsewhere","reason":"Other"})"),
        fixture::object(R"({"id":"e-1","project_id":"p-site","reason":"Smoke","revision":"7"})"),
        fixture::object(R"({"id":"e-2","project_id":"p-site","reason":"Second"})"),
    });
    // ep-2 belongs to the second open roll call and must not be listed with e-1. ep-3 has an empty
    // state, which matches none of the three buttons, so all of them stay on.
    data.insert("evacuation_people", QJsonArray{
        fixture::object(R"({"id":"ep-1","evacuation_id":"e-1","person_name":"Ava","organisation":"Greenline","state":"Needs assistance"})"),
        fixture::object(R"({"id":"ep-2","evacuation_id":"e-2","person_name":"Noah"})"),
        fixture::object(R"({"id":"ep-3","evacuation_id":"e-1","person_name":"Lena","state":""})"),
    });
    // a-2 shows that a filled closed_at closes an alert even if it is not a date: "yesterday" is
    // enough. a-4 has no title but is still listed.
    data.insert("site_alerts", QJsonArray{
        fixture::object(R"({"id":"a-1","project_id":"p-site","title":"Bees","message":"Gate 3"})"),
        fixture::object(R"({"id":"a-2","project_id":"p-site","title":"Old","closed_at":"yesterday"})"),
        fixture::object(R"({"id":"a-3","project_id":"p-elsewhere","title":"Tide"})"),
        fixture::object(R"({"id":"a-4","project_id":"p-site","message":"No title"})"),
    });
    data.insert("projects", QJsonArray{fixture::object(R"({"id":"p-site","name":"Site"})")});
    WorkspaceTestAccess::setData(*workspace, data);

    EXPECT_EQ(ops.rollCallHeading(), "Open · Smoke");
    EXPECT_EQ(column(ops.people(), "rowId"), (QStringList{"ep-1", "ep-3"}));
    const QVariantList assisted = ops.people()->value(0, "marks").toList();
    EXPECT_FALSE(assisted[1].toMap().value("enabled").toBool());
    for (const QVariant &mark : ops.people()->value(1, "marks").toList())
        EXPECT_TRUE(mark.toMap().value("enabled").toBool()) << "a state none of the three";
    EXPECT_EQ(column(ops.alerts(), "rowId"), (QStringList{"a-1", "a-4"}));
    // A missing value leaves out its separator too.
    EXPECT_EQ(column(ops.alerts(), "closeLabel"), (QStringList{"Close alert · Bees", "Close alert"}));
    EXPECT_EQ(column(ops.people(), "heading"), (QStringList{"Ava · Greenline", "Lena"}));
    EXPECT_EQ(ops.people()->value(1, "marks").toList().first().toMap().value("label").toString(), "Accounted for · Lena");

    // The service knows no such site: each request is refused, which is
    // enough to read what was sent.
    ops.setOutcome("Done");
    runTask(ops.closeRollCallTask());
    EXPECT_EQ(lastBody(operations).value("expected_revision").toDouble(), 7) << "a numeric text is sent as its number";
    EXPECT_EQ(lastBody(operations).value("evacuation_id").toString(), "e-1");
    EXPECT_EQ(ops.outcome(), "Done") << "kept after a failure";
    EXPECT_FALSE(ops.error().isEmpty());
    runTask(ops.closeAlertTask("a-1"));
    // Alert a-1 has no update time, and the body says so with an empty text; the member itself is
    // still sent.
    EXPECT_EQ(lastBody(operations),
              fixture::object(R"({"action":"close_alert","alert_id":"a-1","expected_updated_at":"","project_id":"p-site"})"));

    // Offline every action is off and nothing is sent.
    WorkspaceTestAccess::setOnline(*workspace, false);
    ops.setTitle("Wind");
    ops.setMessage("Stop lifting");
    EXPECT_FALSE(ops.canWrite());
    EXPECT_FALSE(ops.canPublishAlert());
    for (const QVariant &mark : ops.people()->value(1, "marks").toList())
        EXPECT_FALSE(mark.toMap().value("enabled").toBool());
    const qsizetype sent = posts(operations).size();
    // Runs the task directly, past the disabled button, so the task itself must refuse to send
    // while offline.
    runTask(ops.publishAlertTask());
    EXPECT_EQ(posts(operations).size(), sent);
}

// The revision sent when a roll call is closed: read as a number, 0 only for
// a roll call without one; a revision that is there but is not a number is
// never sent as 0: nothing is sent and the screen says why.
TEST_F(SiteSafetyOperationsTest, ARollCallRevisionThatCannotBeReadIsNotSentAsZero)
{
    SiteSafetyOperationsController &ops = open(manager, QStringLiteral("p-site"));
    // Texts are read as numbers, so "12" gives 12, and true gives 1. The text "1e999" is beyond
    // the range of a double and counts as unreadable, like "x". A JSON null is a value that is
    // there, so unlike a missing member it does not become 0.
    const struct {
        const char *revision; // the member's JSON; nullptr: no member
        std::optional<double> sent;
    } cases[] = {
        {"3", 3}, {"\"12\"", 12}, {"true", 1}, {nullptr, 0},
        {"\"1e999\"", std::nullopt}, {"\"x\"", std::nullopt}, {"null", std::nullopt}, {"{}", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.revision ? c.revision : "missing");
        Record rollCall = fixture::object(R"({"id":"e-1","project_id":"p-site","reason":"Smoke"})");
        if (c.revision)
            rollCall.insert("revision", json::parse(QByteArray(c.revision)));
        // Each round replaces the whole list with one roll call, so the revision of the case
        // before cannot be picked up.
        QJsonObject data = workspace->data();
        data.insert("evacuations", QJsonArray{rollCall});
        data.insert("projects", QJsonArray{fixture::object(R"({"id":"p-site","name":"Site"})")});
        WorkspaceTestAccess::setData(*workspace, data);
        const qsizetype before = posts(operations).size();
        ops.setOutcome("All out"); // each success empties it
        runTask(ops.closeRollCallTask());
        if (c.sent) {
            // Stops before lastBody() if nothing was sent, which would otherwise read the request
            // of an earlier case.
            ASSERT_EQ(posts(operations).size(), before + 1);
            // Comparing JSON values checks the type too: the text "12" would not equal the number
            // 12.
            EXPECT_EQ(lastBody(operations).value("expected_revision"), QJsonValue(*c.sent));
        } else {
            EXPECT_EQ(posts(operations).size(), before) << "nothing is sent";
            EXPECT_EQ(ops.error(), "This roll call’s revision cannot be read. Refresh Safety before closing it.");
        }
    }
}

// Both publish attempts get scripted replies, so the service never stores the new alert and the
// seeded one stays the only row. This is why closing it leaves an empty list at the end.
TEST_F(SiteSafetyOperationsTest, AlertsArePublishedAsTypedAndClosed)
{
    SiteSafetyOperationsController &ops = open(manager, kingsPark);
    EXPECT_EQ(column(ops.alerts(), "rowId"), QStringList{"alert-kp-bees"});
    ops.setTitle(" ");
    ops.setMessage("Hoses across path 4");
    EXPECT_FALSE(ops.canPublishAlert());
    ops.setTitle(" Trip hazard ");
    ASSERT_TRUE(ops.canPublishAlert());
    // An empty reply counts as confirmed; a reply that is not JSON does not.
    service->scriptReply(QString::fromLatin1(operations), {.status = 200, .body = "done", .contentType = "text/plain"});
    runTask(ops.publishAlertTask());
    EXPECT_FALSE(ops.error().isEmpty());
    EXPECT_EQ(ops.title(), " Trip hazard ");
    service->scriptReply(QString::fromLatin1(operations), {.status = 204});
    runTask(ops.publishAlertTask());
    EXPECT_EQ(ops.error(), "");
    EXPECT_EQ(ops.title(), "");
    EXPECT_EQ(ops.message(), "");
    ASSERT_EQ(posts(operations).size(), 2);
    EXPECT_EQ(posts(operations)[0].header("Idempotency-Key"), posts(operations)[1].header("Idempotency-Key"));
    EXPECT_EQ(posts(operations)[1].body,
              R"({"action":"alert","message":"Hoses across path 4","project_id":"p-kings-park","title":" Trip hazard "})");

    // Taken before the close, as the row leaves the screen's list afterwards and the request must
    // name the version that was shown.
    const QString updated = fieldText(*workspace->record("site_alerts", "alert-kp-bees"), "updated_at");
    runTask(ops.closeAlertTask("alert-kp-bees"));
    ASSERT_EQ(ops.error(), "");
    EXPECT_EQ(lastBody(operations).value("expected_updated_at").toString(), updated);
    EXPECT_NE(posts(operations)[2].header("Idempotency-Key"), posts(operations)[1].header("Idempotency-Key"));
    EXPECT_EQ(ops.alerts()->count(), 0);
}

// A viewer gets the same lists as a manager, but a task run directly sends nothing even with its
// form filled in.
TEST_F(SiteSafetyOperationsTest, ViewersReadWithoutChanging)
{
    SiteSafetyOperationsController &ops = open(viewer, kingsPark);
    EXPECT_TRUE(ops.readOnly());
    EXPECT_FALSE(ops.canWrite());
    EXPECT_GT(ops.signIns()->count(), 0);
    ops.setReason("Drill");
    runTask(ops.startRollCallTask());
    EXPECT_TRUE(posts(operations).isEmpty());

    // Without a site the lists are emptied and do not fall back to the rows of the whole company.
    workspace->selectSite(QString());
    EXPECT_FALSE(ops.siteChosen());
    EXPECT_EQ(ops.signIns()->count(), 0);
}

// The timesheet and issue forms over Ava's sample day on the stand-in
// service: the records they send, online and queued offline, and the lists
// they read from the profile, and each form sent once until it changes.

#include "foundation/model/dates.h"
#include "store/technician_flow_fixture.h"
#include "support/one_shot.h"
#include "technician/screens/technician_forms.h"
#include "technician/screens/technician_menu.h"
#include "technician/screens/saved_work.h"
#include "ui/row_columns.h"

#include <QVariantList>

using namespace flow;

namespace {

// Collects one field of a choice list as text. A choice lacking the key adds an empty string, so
// the result keeps the length and order of the choices.
QStringList field(const QVariantList &choices, const char *key)
{
    QStringList values;
    for (const QVariant &choice : choices)
        values.append(choice.toMap().value(QString::fromLatin1(key)).toString());
    return values;
}

// 17:30 UTC on 1 March: still 1 March on a device in Los Angeles, already
// 01:30 on 2 March in Perth.
QDateTime eveningInstant() { return QDateTime::fromString(QStringLiteral("2026-03-01T17:30:00Z"), Qt::ISODate); }

// The device in Los Angeles and the clock at eveningInstant() while it lives.
class DeviceInLosAngeles {
public:
    // The previous TZ is captured before it is overwritten, so the destructor can put the process
    // back as it was.
    DeviceInLosAngeles() : m_zone(qgetenv("TZ"))
    {
        // Time zone and business clock change together: the zone makes the device's own day differ
        // from the business day, and the fixed clock makes the expected values exact.
        qputenv("TZ", "America/Los_Angeles");
        setBusinessClock(eveningInstant);
    }
    ~DeviceInLosAngeles()
    {
        setBusinessClock(nullptr);
        // A null array means TZ was not set at all, so it is removed again; a variable that was
        // set but empty is not null and is restored as empty.
        if (m_zone.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_zone);
    }

private:
    QByteArray m_zone;
};

} // namespace

class TechnicianForms : public TechnicianFlowTest {
protected:
    // The records POSTed to the worker endpoint with this action.
    QList<Record> posted(const QString &action)
    {
        QList<Record> records;
        for (const standin::LoggedRequest &request : requestsTo("/api/worker")) {
            // Requests other than POST become an empty record, whose action cannot match, so they
            // are passed over without a separate branch.
            const Record envelope = request.method == "POST" ? json::parseObject(request.body) : Record();
            // The action sits in the envelope and the form's fields in its "record"; the inner
            // record is what the tests compare.
            if (fieldText(envelope, "action") == action)
                records.append(envelope.value("record").toObject());
        }
        return records;
    }
};

TEST_F(TechnicianForms, TimesheetSendsTheBusinessDayAndUntrimmedNotesThenKeepsTheForm)
{
    TechnicianWorkspace &w = logIn();
    std::unique_ptr<TechnicianTimesheetsController> sheet;
    {
        // The form is built while the device is in Los Angeles, because the constructor takes the
        // default day and times. At 17:30 UTC the device reads 09:30 on 1 March and Perth 01:30 on
        // 2 March, and the record sent later must carry the Perth values.
        DeviceInLosAngeles device;
        sheet = std::make_unique<TechnicianTimesheetsController>();
    }
    sheet->setWorkspace(&w);
    EXPECT_TRUE(sheet->linked());
    EXPECT_EQ(sheet->submitLabel(), "Submit timesheet");
    EXPECT_FALSE(sheet->submitEnabled()); // no site yet
    EXPECT_EQ(field(sheet->taskChoices(), "title"), QStringList({"No task"}));
    EXPECT_EQ(field(sheet->siteChoices(), "title").first(), "Select a site");
    EXPECT_TRUE(field(sheet->siteChoices(), "id").contains(kingsPark));

    // The task follows the site: a new site resets it.
    sheet->setSite(kingsPark);
    // Entry 0 is "No task", so the list must hold more than one entry before entry 1 can serve as
    // a real task of this site.
    const QVariantList tasks = sheet->taskChoices();
    ASSERT_GT(tasks.size(), 1);
    const QString task = tasks.at(1).toMap().value("id").toString();
    sheet->setTask(task);
    sheet->setSite(QStringLiteral("p-swan-foreshore"));
    EXPECT_EQ(sheet->task(), "");
    EXPECT_FALSE(field(sheet->taskChoices(), "id").contains(task));
    // Going back to the first site does not bring the earlier task back, so it is chosen again for
    // the submission below.
    sheet->setSite(kingsPark);
    sheet->setTask(task);

    // The stepper's range.
    for (const auto &[set, held] : {std::pair{-5, 0}, {735, 720}, {45, 45}}) {
        // Values outside 0 to 720 are clamped and not refused: -5 gives 0 and 735 gives 720. The
        // 45 comes last on purpose, since the label and the sent record below expect it.
        sheet->setBreakMinutes(set);
        EXPECT_EQ(sheet->breakMinutes(), held) << set;
    }
    EXPECT_EQ(sheet->breakLabel(), "Unpaid break: 45 min");
    // The blanks and the line break around the text must reach the service unchanged.
    sheet->setNotes(QStringLiteral("  Mowed the verge \n"));

    service->clearRequests();
    runTask(sheet->submitTimesheet());
    EXPECT_EQ(sheet->error(), "");
    const QList<Record> sent = posted(QStringLiteral("submit_timesheet"));
    ASSERT_EQ(sent.size(), 1);
    // The whole record is compared, so an extra or missing field fails as well. Start and finish
    // are equal because both defaults come from the same fixed instant and neither was edited.
    EXPECT_EQ(sent.first(), json::parseObject(QStringLiteral(R"({"project_id":"p-kings-park","task_id":"%1",
        "date":"2026-03-02","start_time":"01:30","finish_time":"01:30","break_minutes":45,
        "notes":"  Mowed the verge \n"})").arg(task).toUtf8()));

    // The notes are emptied; everything else stays for the next timesheet.
    EXPECT_EQ(sheet->notes(), "");
    EXPECT_EQ(sheet->site(), kingsPark);
    EXPECT_EQ(sheet->task(), task);
    EXPECT_EQ(sheet->day(), "2026-03-02");
    EXPECT_EQ(sheet->breakMinutes(), 45);
    // The refreshed profile lists it.
    EXPECT_TRUE(column(sheet->timesheets(), "line").join('|').contains("2 Mar 2026 · 01:30–01:30 · Submitted"))
        << column(sheet->timesheets(), "line").join('|').toStdString();

    // "No task" is sent as the empty text, never left out.
    sheet->setTask(QString());
    service->clearRequests();
    runTask(sheet->submitTimesheet());
    ASSERT_EQ(posted(QStringLiteral("submit_timesheet")).size(), 1);
    // A missing key would read as an undefined value, which is not equal to an empty string, so
    // this tells "sent empty" from "left out".
    EXPECT_EQ(posted(QStringLiteral("submit_timesheet")).first().value("task_id"), QJsonValue(QString()));
}

TEST_F(TechnicianForms, IssueSendsTheBusinessReviewDateAndKeepsItsChoices)
{
    TechnicianWorkspace &w = logIn();
    std::unique_ptr<TechnicianIssuesController> issue;
    {
        DeviceInLosAngeles device;
        // As with the timesheet, the default review date is taken during construction, so just
        // this step runs under the Los Angeles zone.
        issue = std::make_unique<TechnicianIssuesController>();
    }
    issue->setWorkspace(&w);
    EXPECT_EQ(issue->category(), "Safety observation");
    EXPECT_EQ(issue->priority(), "Normal");
    EXPECT_EQ(issue->submitLabel(), "Submit issue");

    // Each of site, description and details is needed; white space alone is none.
    issue->setName(QStringLiteral("  Loose paver"));
    // The name already has text, so with a site set the blank details alone keep Submit off.
    issue->setDetails(QStringLiteral(" \n "));
    issue->setSite(kingsPark);
    EXPECT_FALSE(issue->submitEnabled());
    issue->setDetails(QStringLiteral("Cordon it off\n"));
    EXPECT_TRUE(issue->submitEnabled());
    issue->setSite(QString());
    EXPECT_FALSE(issue->submitEnabled());
    issue->setSite(kingsPark);
    issue->setCategory(QStringLiteral("Equipment defect"));
    issue->setPriority(QStringLiteral("Urgent"));
    issue->setPriority(QStringLiteral("Whenever")); // not offered: ignored

    service->clearRequests();
    runTask(issue->submitIssue());
    EXPECT_EQ(issue->error(), "");
    const QList<Record> sent = posted(QStringLiteral("report_issue"));
    ASSERT_EQ(sent.size(), 1);
    // The details travel as "action" and the review date as "due_date". White space decides
    // whether a field counts as filled, but the text itself is sent untrimmed.
    EXPECT_EQ(sent.first(), json::parseObject(R"({"project_id":"p-kings-park","name":"  Loose paver",
        "category":"Equipment defect","priority":"Urgent","due_date":"2026-03-02","action":"Cordon it off\n"})"));
    // The two texts are emptied, which also switches Submit off; site, category, priority and date
    // stay for the next issue.
    EXPECT_EQ(issue->name(), "");
    EXPECT_EQ(issue->details(), "");
    EXPECT_EQ(issue->site(), kingsPark);
    EXPECT_EQ(issue->category(), "Equipment defect");
    EXPECT_EQ(issue->priority(), "Urgent");
    EXPECT_EQ(issue->due(), "2026-03-02");
    EXPECT_TRUE(column(issue->issues(), "title").contains("  Loose paver"));
    // "Open" was not part of the record sent, so this line can come only from the profile fetched
    // after the submission.
    EXPECT_TRUE(column(issue->issues(), "line").contains("Kings Park verge renewal · Open · Urgent"));
}

// Submit pressed twice in a row and again after its success sends one
// command; a change of the form makes the next press a new command, and a
// retry after a failure carries the key of the failed attempt.
TEST_F(TechnicianForms, EachFormIsSubmittedOnceUntilItChanges)
{
    TechnicianWorkspace &w = logIn();
    TechnicianTimesheetsController sheet;
    sheet.setWorkspace(&w);
    sheet.setSite(kingsPark);
    TechnicianIssuesController issue;
    issue.setWorkspace(&w);
    issue.setSite(kingsPark);
    // Doubles as the first filling and as the edit step. A successful submission empties both
    // texts, so typing the same words again already counts as a change.
    const auto fillIssue = [&issue] {
        issue.setName(QStringLiteral("Loose paver"));
        issue.setDetails(QStringLiteral("Cordon it off"));
    };
    fillIssue();

    // Returns a callable that reads the log afresh on every call, so counts taken later include
    // later requests. The action is captured by value because the inner function outlives the
    // outer call.
    const auto sentOf = [this](const QString &action) {
        return [this, action] {
            QList<standin::LoggedRequest> found;
            // Whole requests are gathered here, and not just records as posted() does, because the
            // checks below compare their headers.
            for (const standin::LoggedRequest &request : requestsTo("/api/worker"))
                if (request.method == "POST" && fieldText(json::parseObject(request.body), "action") == action)
                    found.append(request);
            return found;
        };
    };
    // Adds the form's own submit state to the shared one-shot action, so one loop can drive two
    // unrelated controllers.
    struct Form {
        OneShotAction action;
        std::function<bool()> enabled;
    };
    // The functions refer to the two controllers above by reference, so this table must not
    // outlive them.
    const Form forms[] = {
        {{.name = "timesheet",
          .press = [&sheet] { sheet.submit(); },
          .busy = [&sheet] { return sheet.busy(); },
          .error = [&sheet] { return sheet.error(); },
          .sent = sentOf(QStringLiteral("submit_timesheet")),
          .afterSuccess = {},
          .edit = [&sheet] { sheet.setBreakMinutes(sheet.breakMinutes() + 5); }},
         [&sheet] { return sheet.submitEnabled(); }},
        {{.name = "issue",
          .press = [&issue] { issue.submit(); },
          .busy = [&issue] { return issue.busy(); },
          .error = [&issue] { return issue.error(); },
          .sent = sentOf(QStringLiteral("report_issue")),
          .afterSuccess = {},
          .edit = fillIssue},
         [&issue] { return issue.submitEnabled(); }},
    };
    for (const Form &form : forms) {
        expectSentOncePerForm(form.action);
        EXPECT_FALSE(form.enabled()) << form.action.name << ": disabled once sent";

        // Changed again, then refused once: the retry is the same request.
        form.action.edit();
        // The next press meets a 503 and the one after it reaches the service normally, which
        // gives a failed attempt followed by a retry with nothing edited in between.
        service->scriptReply(QStringLiteral("/api/worker"),
                             {.status = 503, .body = R"({"error":"Try again."})", .contentType = "application/json"});
        form.action.press();
        ASSERT_TRUE(waitUntil([&] { return !form.action.busy(); }));
        EXPECT_EQ(form.action.error(), "Try again.");
        // A failed send must leave the form open for another press; were it marked as sent, the
        // retry could not happen.
        ASSERT_TRUE(form.enabled()) << form.action.name;
        form.action.press();
        ASSERT_TRUE(waitUntil([&] { return !form.action.busy(); }));
        EXPECT_EQ(form.action.error(), "");
        const QList<standin::LoggedRequest> sent = form.action.sent();
        // Entries 0 and 1 were sent inside expectSentOncePerForm, entry 2 is the refused attempt
        // and entry 3 its retry. The retry shares entry 2's key, so the service can recognise a
        // repeat, and entry 2's key differs from entry 1's because the form was edited between
        // them.
        ASSERT_EQ(sent.size(), 4) << form.action.name;
        EXPECT_EQ(sent[3].header("Idempotency-Key"), sent[2].header("Idempotency-Key")) << form.action.name;
        EXPECT_NE(sent[2].header("Idempotency-Key"), sent[1].header("Idempotency-Key")) << form.action.name;
    }

    // The start moved an hour on and back (Hour + and Hour −) is the form as
    // it was sent: Submit stays off and sends nothing.
    const QString start = sheet.start();
    const QTime time = QTime::fromString(start, QStringLiteral("HH:mm"));
    ASSERT_TRUE(time.isValid()) << start.toStdString();
    // Adding 3600 seconds to a QTime wraps at midnight, so a start of 23:30 becomes 00:30 and the
    // text stays a valid time whenever the test runs.
    sheet.setStart(time.addSecs(3600).toString(QStringLiteral("HH:mm")));
    EXPECT_TRUE(sheet.submitEnabled()) << "another hour is another timesheet";
    sheet.setStart(start);
    // The comparison is with the contents last sent and not with a flag raised by an edit, so
    // undoing a change closes the form again.
    EXPECT_FALSE(sheet.submitEnabled());
    sheet.submit();
    ASSERT_TRUE(waitUntil([&] { return !sheet.busy(); }));
    // Still the four requests counted in the loop: pressing Submit on an unchanged form added
    // none.
    EXPECT_EQ(forms[0].action.sent().size(), 4);
}

TEST_F(TechnicianForms, OfflineBothFormsQueueOnTheDeviceUntilTheAccessEnds)
{
    // The downloaded packet is what holds queued entries, so it has to be there before the
    // connection goes.
    TechnicianWorkspace &w = logInWithPacket();
    TechnicianTabsController tabs;
    tabs.setWorkspace(&w);
    goOffline(w);

    TechnicianTimesheetsController sheet;
    sheet.setWorkspace(&w);
    TechnicianIssuesController issue;
    issue.setWorkspace(&w);
    // The label follows the connection, telling the worker before pressing that the entry will
    // stay on the device.
    EXPECT_EQ(sheet.submitLabel(), "Save timesheet on device");
    EXPECT_EQ(issue.submitLabel(), "Save issue on device");

    sheet.setSite(kingsPark);
    sheet.setNotes(QStringLiteral(" late start "));
    ASSERT_TRUE(sheet.submitEnabled());
    runTask(sheet.submitTimesheet());
    issue.setSite(kingsPark);
    issue.setName(QStringLiteral("Gate latch broken"));
    issue.setDetails(QStringLiteral("Replace the latch"));
    ASSERT_TRUE(issue.submitEnabled());
    runTask(issue.submitIssue());
    EXPECT_EQ(sheet.error(), "");
    EXPECT_EQ(issue.error(), "");
    // With no connection the submissions must go straight to the queue, without first trying the
    // worker endpoint.
    EXPECT_TRUE(requestsTo("/api/worker").isEmpty());

    // The packet is optional, so it is checked before it is read through.
    ASSERT_TRUE(w.offlinePacket().has_value());
    const QList<WorkerPendingCommand> pending = w.offlinePacket()->pending;
    ASSERT_EQ(pending.size(), 2);
    // Entries are kept in the order they were submitted, timesheet first, and with the notes'
    // blanks intact.
    EXPECT_EQ(pending.at(0).action, "submit_timesheet");
    EXPECT_EQ(fieldText(pending.at(0).record, "notes"), " late start ");
    EXPECT_EQ(pending.at(1).action, "report_issue");
    EXPECT_EQ(fieldText(pending.at(1).record, "name"), "Gate latch broken");
    EXPECT_EQ(tabs.statusText(), "Waiting to sync · 2 saved entries");
    // Saving on the device counts as success for the forms, which clear their texts as they do
    // after an online send.
    EXPECT_EQ(sheet.notes(), "");
    EXPECT_EQ(issue.name(), "");

    // Past the downloaded access nothing more can be kept on the device.
    clock = w.offlinePacket()->expiresAt.addSecs(1);
    // The clock stands one second past the packet's expiry. A new form is used because the earlier
    // one was already sent and would be disabled for that reason too.
    TechnicianTimesheetsController late;
    late.setWorkspace(&w);
    late.setSite(kingsPark);
    EXPECT_EQ(late.submitLabel(), "Save timesheet on device");
    // Choosing a site is enough to enable a fresh timesheet, as earlier tests show, so expiry is
    // what holds Submit off here.
    EXPECT_FALSE(late.submitEnabled());
    // The texts were cleared by the save while the site stayed, so filling these two completes the
    // form and leaves expiry as the reason it is refused.
    issue.setName(QStringLiteral("Another"));
    issue.setDetails(QStringLiteral("More"));
    EXPECT_FALSE(issue.submitEnabled());
}

TEST_F(TechnicianForms, ProfileListsLinkingAndDemonstrationMarks)
{
    TechnicianWorkspace &w = create();
    TechnicianTimesheetsController sheet;
    sheet.setWorkspace(&w);
    TechnicianIssuesController issue;
    issue.setWorkspace(&w);
    // No profile: not linked, nothing listed.
    EXPECT_FALSE(sheet.linked());
    EXPECT_EQ(sheet.timesheets()->count(), 0);
    EXPECT_EQ(issue.issues()->count(), 0);
    EXPECT_EQ(field(issue.siteChoices(), "title"), QStringList({"Select a site"}));

    // The text "Yes" and the boolean true link the worker; lower-case "yes" does not, so the text
    // is compared exactly.
    for (const auto &[linked, expected] : {std::pair{R"("Yes")", true}, {"true", true}, {R"("No")", false},
                                           {"false", false}, {R"("yes")", false}}) {
        // The controllers were created before the profile and are not told of the change, so
        // linked() must follow the workspace.
        TechnicianTestAccess::setProfile(w, json::parseObject(QStringLiteral(R"({"schedule_linked":%1})").arg(linked).toUtf8()));
        EXPECT_EQ(sheet.linked(), expected) << linked;
    }

    // The demo field comes as 1, 2 and "Yes" to pin down which value earns the mark: the number 1
    // does, and the other two leave the title plain.
    TechnicianTestAccess::setProfile(w, json::parseObject(R"({
        "sites":[{"id":12,"name":"Verge","demo":1},{"id":"s2","name":"Park","demo":"Yes"},"odd"],
        "tasks":[{"id":"t1","name":"Mow","project_id":12},{"id":"t0","name":"Loose","project_id":""}],
        "timesheets":[{"id":"ts1","project_name":"Verge","demo":1,"date":"2026-03-02","start_time":"07:00",
                       "finish_time":"15:30","status":"Pending"}],
        "issues":[{"id":"i1","name":"Leak","demo":1,"project_name":"Verge","status":"Open","priority":"High",
                   "action":"Shut the valve"},{"id":"i2","name":"Rut","demo":2},{"id":"i3","name":"Hole","demo":"Yes"}]})"));
    // The stray "odd" still takes a place in the list, named "Record" and with an empty id.
    EXPECT_EQ(field(sheet.siteChoices(), "title"), QStringList({"Select a site", "Verge · Demo", "Park", "Record"}));
    EXPECT_EQ(field(sheet.siteChoices(), "id"), QStringList({"", "12", "s2", ""}));
    // With no site, only tasks without a site are offered.
    EXPECT_EQ(field(sheet.taskChoices(), "id"), QStringList({"", "t0"}));
    // The site is chosen by the text "12" while task t1 holds the number 12, so ids have to match
    // across both forms. The task "Loose", which has no site, is then no longer offered.
    sheet.setSite(QStringLiteral("12"));
    EXPECT_EQ(field(sheet.taskChoices(), "title"), QStringList({"No task", "Mow"}));
    EXPECT_EQ(column(sheet.timesheets(), "title"), QStringList({"Verge · Demo"}));
    EXPECT_EQ(column(sheet.timesheets(), "line"), QStringList({"2 Mar 2026 · 07:00–15:30 · Pending"}));
    EXPECT_EQ(column(issue.issues(), "title"), QStringList({"Leak · Demo", "Rut", "Hole"}));
    EXPECT_EQ(column(issue.issues(), "line").first(), "Verge · Open · High");
    EXPECT_EQ(column(issue.issues(), "action").first(), "Shut the valve");
}

TEST_F(TechnicianForms, DiaryListFiltersByTheWorkingSiteAndMarksWhatCanBeContinued)
{
    TechnicianWorkspace &w = logInWithPacket();
    // Sixty characters in which the first 40 are "c" and the rest "x", so a single "x" in the
    // label would show the cut in the wrong place.
    const QString conditions = QString(40, QLatin1Char('c')) + QString(20, QLatin1Char('x'));
    runTask(w.saveFieldDraft(QStringLiteral("diary"), json::parseObject(QStringLiteral(
        R"({"id":"b","project_id":12,"date":"2026-03-02","conditions":"%1","_quick":true})").arg(conditions).toUtf8())));
    // Here "_quick" is the text "true" and not the boolean, and the list reports such a draft as
    // not quick.
    runTask(w.saveFieldDraft(QStringLiteral("diary"), json::parseObject(R"({"id":"a","project_id":"s2","_quick":"true"})")));
    // A draft of another kind on the same site, which must not turn up among the diaries.
    runTask(w.saveFieldDraft(QStringLiteral("swms"), json::parseObject(R"({"id":"c","project_id":12})")));
    // d1 is editable by a boolean and d2 by a text, and d1's site id is a number while d2's is a
    // text. The first pair tests the "Continue draft" mark, the second the site filter.
    TechnicianTestAccess::setProfile(w, json::parseObject(R"({"field":{"diaries":[
        {"id":"d1","project_id":12,"project_name":"Verge","date":"2026-03-01","editable":true},
        {"id":"d2","project_id":"12","project_name":"Verge","date":"2026-02-28","editable":"true"},
        {"id":"d3","project_id":"s2","project_name":"Park"},"odd"]}})"));
    TechnicianTestAccess::setSelectedSite(w, QString());

    TechnicianDiariesController list;
    list.setWorkspace(&w);
    // Without a working site the lists show everything, but a new diary cannot be started.
    EXPECT_FALSE(list.recordEnabled());
    // Keys join the draft's kind and id. Draft a comes before b although b was saved first.
    EXPECT_EQ(column(list.drafts(), "key"), QStringList({"diary:a", "diary:b"}));
    EXPECT_EQ(column(list.drafts(), "label"),
              QStringList({"Continue diary · —", "Continue diary · 2 Mar 2026 · " + QString(40, QLatin1Char('c'))}));
    EXPECT_EQ(column(list.drafts(), "quick"), QStringList({"false", "true"}));
    // Just d1 reads "Continue draft", since "editable" must be the boolean true. The non-record
    // "odd" keeps a row with a dash for its missing date.
    EXPECT_EQ(column(list.diaries(), "label"),
              QStringList({"Continue draft · 1 Mar 2026 · Verge", "28 Feb 2026 · Verge", "— · Park", "—"}));
    EXPECT_EQ(column(list.diaries(), "editable"), QStringList({"true", "false", "false", "false"}));

    // A working site keeps its own drafts and diaries; a numeric id matches its text.
    TechnicianTestAccess::setSelectedSite(w, QStringLiteral("12"));
    // Choosing a site allows recording, and the same controller narrows its lists without being
    // set up again.
    EXPECT_TRUE(list.recordEnabled());
    EXPECT_EQ(column(list.drafts(), "key"), QStringList({"diary:b"}));
    EXPECT_EQ(column(list.diaries(), "key"), QStringList({"d1", "d2"}));

    // Without a profile nothing is listed from the server.
    TechnicianTestAccess::setProfile(w, std::nullopt);
    EXPECT_EQ(list.diaries()->count(), 0);

    // The notes are cut after 40 characters as a reader counts them, never inside one.
    const struct {
        QString conditions;
        QString shown;
    } cuts[] = {
        {QString(39, QLatin1Char('c')) + QStringLiteral("🌿 mulch"), QString(39, QLatin1Char('c')) + QStringLiteral("🌿")},
        {QString(39, QLatin1Char('c')) + QStringLiteral("e\u0301 and more"), QString(39, QLatin1Char('c')) + QStringLiteral("e\u0301")},
        {QStringLiteral("🌿").repeated(41), QStringLiteral("🌿").repeated(40)},
    };
    // The leaf is one character but two UTF-16 units, and "e" with its combining accent is also
    // two. In the first two cases 39 letters plus that character make 40 characters in 41 units,
    // so a cut at 40 units would split it. The third keeps 40 leaves, 80 units, out of 41.
    for (const auto &cut : cuts) {
        // The working site is still 12, so the draft needs that project id to be listed at all.
        Record draft{{"id", "cut"}, {"project_id", 12}, {"date", "2026-03-02"}, {"conditions", cut.conditions}};
        runTask(w.saveFieldDraft(QStringLiteral("diary"), draft));
        // Draft b is listed beside this one, so the label is looked for anywhere in the column and
        // not at a fixed row.
        EXPECT_TRUE(column(list.drafts(), "label").contains("Continue diary · 2 Mar 2026 · " + cut.shown)) << cut.shown.toStdString();
    }
}

TEST_F(TechnicianForms, ServerListsDiariesAndTimesheetsNewestFirstAndTheScreensKeepItsOrder)
{
    TechnicianWorkspace &w = logIn();
    // A timesheet of an older day sent now still takes its place by date.
    TechnicianTimesheetsController sheet;
    sheet.setWorkspace(&w);
    sheet.setSite(kingsPark);
    // Sent last but dated five days back, so a list in order of arrival would put it in a
    // different place from a list in order of date.
    sheet.setDay(QDate::currentDate().addDays(-5).toString(Qt::ISODate));
    runTask(sheet.submitTimesheet());
    ASSERT_EQ(sheet.error(), "");
    // With a working site set, the diary screen would filter its rows and could not be compared
    // with the server's full list.
    TechnicianTestAccess::setSelectedSite(w, QString());
    TechnicianDiariesController diaries;
    diaries.setWorkspace(&w);

    // Read after the submission, so the list already includes the timesheet just sent.
    const JSONValue profile = w.profileValue();
    const struct {
        const char *name;
        QJsonArray list;
        const RowModel *rows;
    } cases[] = {
        {"diaries", json::lookup(json::lookup(profile, "field"), "diaries").toArray(), diaries.diaries()},
        {"timesheets", json::lookup(profile, "timesheets").toArray(), sheet.timesheets()},
    };
    for (const auto &[name, list, rows] : cases) {
        // Fewer than three entries would make the order check nearly meaningless.
        ASSERT_GE(list.size(), 3) << name;
        QStringList ids;
        QStringList days;
        for (const QJsonValue &value : list) {
            ids.append(recordID(value.toObject()));
            // Date and start time are joined so that two timesheets on one day are ordered by
            // their start. Both are written largest unit first with fixed widths, so comparing the
            // texts compares the times.
            days.append(fieldText(value.toObject(), "date") + u' ' + fieldText(value.toObject(), "start_time"));
        }
        QStringList newestFirst = days;
        // Sorting a copy in descending order and comparing it with the original checks the
        // server's order without relying on particular sample dates.
        std::sort(newestFirst.begin(), newestFirst.end(), std::greater<>());
        EXPECT_EQ(days, newestFirst) << name;
        // The ids are compared and not the days, so two swapped entries with the same day and
        // start would still be noticed.
        EXPECT_EQ(column(rows, "key"), ids) << name << ": the screen keeps the server's order";
    }
}

TEST_F(TechnicianForms, MoreMenuSignsTheWorkerOut)
{
    TechnicianWorkspace &w = logIn();
    TechnicianMoreController more;
    more.setWorkspace(&w);
    // Login traffic is removed first, so the count below covers the sign-out alone.
    service->clearRequests();
    more.signOut();
    // signOut() returns before the work is done; the profile disappearing from the workspace is
    // the sign that it has finished.
    ASSERT_TRUE(waitUntil([&] { return !w.hasProfile(); }));
    // Signing out is itself a command to the worker endpoint, and it must be sent exactly once.
    EXPECT_EQ(posted(QStringLiteral("logout")).size(), 1);
}

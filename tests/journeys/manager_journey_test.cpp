// A company manager's day in the assembled application, with the mouse and
// the keyboard: sign in, find and change a record, run and share a report,
// write a site diary, keep working while the server does not answer, correct
// a change the server refused, open a site's plan, take a payment and invite
// a person.

#include "app_driver.h"
#include "workspace/workspace_fixture.h"

#include <QWheelEvent>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

class ManagerJourney : public JourneyTest {
protected:
    // Opens a tool of the Workspace tab through its search, as a person who
    // knows its name would.
    void openTool(const QString &search, const QString &entry)
    {
        // Starting from the menu makes this usable from whatever screen the previous step left
        // open. The entry is the part of the object name after "menu:", so "tasks" clicks
        // "menu:tasks"; the search text is what a person types and may differ from it, as with
        // "Performance" and "analytics".
        backToTab(QStringLiteral("Workspace"), QStringLiteral("WorkspaceMenu"));
        // A failed ASSERT inside backToTab() returns from that helper alone, so without this check
        // the typing would go on in the wrong screen. The flag covers the whole test and stays set
        // once a fatal failure has happened.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(type(QStringLiteral("workspaceSearch"), search));
        ASSERT_TRUE(click(QStringLiteral("menu:") + entry));
    }
    // Reads the service's own records, not the screen, and compares the whole name. Each call
    // fetches the records again, which is what lets it be polled inside waitUntil().
    bool serverHasTask(const QString &name)
    {
        // Kept in a local so that begin() and end() belong to the same array; two separate calls
        // could give iterators of two different arrays.
        const QJsonArray tasks = service().records(QStringLiteral("c-greenline"), QStringLiteral("tasks"));
        return std::any_of(tasks.begin(), tasks.end(),
                           [&](const QJsonValue &task) { return task[QStringLiteral("name")] == name; });
    }

    void signIn()
    {
        ASSERT_TRUE(type(QStringLiteral("loginEmail"), QStringLiteral("manager@greenline.example")));
        ASSERT_TRUE(type(QStringLiteral("loginPassword"), QStringLiteral("greenline-manager-24")));
        shotInEveryLook(QStringLiteral("sign-in"), {QStringLiteral("signInForm")});
        ASSERT_TRUE(click(QStringLiteral("signInButton")));
        // The manager works for two companies and picks one.
        ASSERT_TRUE(click(QStringLiteral("choice:a-manager-greenline")));
        ASSERT_TRUE(waitFor(QStringLiteral("TodayView"), 40000));
        shotInEveryLook(QStringLiteral("today"));
    }

    // Renames task t-1 through the search, the detail and the editor. saveWhileOffline() later
    // renames the same task, while the refused changes use t-7 and t-2, so the scenarios do not
    // disturb each other's names.
    void changeATask()
    {
        openTool(QStringLiteral("Tasks"), QStringLiteral("tasks"));
        ASSERT_TRUE(waitFor(QStringLiteral("RegisterView")));
        ASSERT_TRUE(type(QStringLiteral("registerSearch"), QStringLiteral("western beds")));
        // The search has taken effect once a task that does not match has left the list. Waiting
        // for t-1 would prove nothing, since it can be there before the filter runs.
        ASSERT_TRUE(waitGone(QStringLiteral("record:t-2")));
        shotInEveryLook(QStringLiteral("tasks-search"), {QStringLiteral("record:t-1")});
        ASSERT_TRUE(click(QStringLiteral("record:t-1")));
        ASSERT_TRUE(waitFor(QStringLiteral("RecordDetail")));
        shotInEveryLook(QStringLiteral("task"));
        ASSERT_TRUE(click(QStringLiteral("editRecord")));
        ASSERT_TRUE(type(QStringLiteral("entry_name"), QStringLiteral("Mulch the western beds and paths")));
        shotInEveryLook(QStringLiteral("task-editor"), {QStringLiteral("entry_name")});
        ASSERT_TRUE(click(QStringLiteral("saveRecord")));
        ASSERT_TRUE(waitGone(QStringLiteral("RecordEditor")));
        ASSERT_TRUE(waitForText(QStringLiteral("Mulch the western beds and paths")));
        // The new name on the screen says nothing about the service, which may get the change
        // later than the editor closes, so the server's records are polled separately.
        ASSERT_TRUE(waitUntil([&] { return serverHasTask(QStringLiteral("Mulch the western beds and paths")); }))
            << "the change reached the server";
        shot(QStringLiteral("task-saved"));
    }

    // Reports & exports also opens from the screens whose figures it
    // details, ready to run.
    void openReportsFromTheirScreens()
    {
        // One row of the loop below. The first row, for example, searches "diaries", opens
        // "menu:diaries", presses "weeklyReport" and expects the report chooser to stand on
        // "Weekly project report".
        struct Route {
            const char *search;
            const char *entry;
            const char *button;
            const char *report; // the report the screen opens on
        };
        for (const Route &route : {Route{"diaries", "diaries", "weeklyReport", "Weekly project report"},
                                   Route{"Performance", "analytics", "productivityReport", "Labour productivity"}}) {
            // Both routes run the same lines, so a failure is reported with the button's name to
            // tell which of them broke.
            SCOPED_TRACE(route.button);
            openTool(QString::fromLatin1(route.search), QString::fromLatin1(route.entry));
            ASSERT_TRUE(click(QString::fromLatin1(route.button)));
            QQuickItem *reports = waitFor(QStringLiteral("ReportsView"));
            ASSERT_TRUE(reports);
            // Looked up inside the reports view that has just opened. The title is then read as a
            // property by name, and a property that does not exist would read as an empty string
            // and fail the comparison.
            QQuickItem *choice = reports->findChild<QQuickItem *>(QStringLiteral("reportChoice"));
            ASSERT_TRUE(choice);
            EXPECT_EQ(choice->property("selectedTitle").toString(), QString::fromLatin1(route.report));
            // The report is generated without touching the chooser, so this also shows that the
            // preselected report can run as it stands.
            ASSERT_TRUE(click(QStringLiteral("generateReport")));
            ASSERT_TRUE(waitFor(QStringLiteral("reportShare")));
            // The entry becomes part of the picture's name, giving "report-from-diaries" and
            // "report-from-analytics", so the second route does not take the name of the first.
            shotInEveryLook(QStringLiteral("report-from-") + QString::fromLatin1(route.entry),
                            {QStringLiteral("reportRecords")});
        }
    }

    void runAndShareAReport()
    {
        openTool(QStringLiteral("Reports"), QStringLiteral("reports"));
        ASSERT_TRUE(waitFor(QStringLiteral("ReportsView")));
        shotInEveryLook(QStringLiteral("reports"));
        ASSERT_TRUE(click(QStringLiteral("generateReport")));
        ASSERT_TRUE(waitFor(QStringLiteral("reportShare")));
        shotInEveryLook(QStringLiteral("report"), {QStringLiteral("reportRecords")});
        ASSERT_TRUE(click(QStringLiteral("shareCSV")));
        ASSERT_TRUE(waitFor(QStringLiteral("shareCopyPath")));
        shotInEveryLook(QStringLiteral("share-sheet"), {QStringLiteral("shareCopyPath")});
        ASSERT_TRUE(click(QStringLiteral("shareCopyPath")));
        // Copying the path is not relied on to close the sheet: Escape does that, and the wait
        // makes sure it is gone before the next step looks for its own controls.
        key(Qt::Key_Escape);
        ASSERT_TRUE(waitGone(QStringLiteral("shareCopyPath")));
    }

    void writeASiteDiary()
    {
        // The editor is walked in stages: crew, work, photographs, safety and review. "nextStage"
        // is pressed four times, and something of the new stage is waited for or clicked after
        // each press, so a stage that does not open fails at its own place.
        openTool(QStringLiteral("diaries"), QStringLiteral("diaries"));
        ASSERT_TRUE(click(QStringLiteral("addRecord")));
        ASSERT_TRUE(waitFor(QStringLiteral("RecordEditor")));
        // The crew: the people scheduled for the day, each with a break.
        ASSERT_TRUE(click(QStringLiteral("importScheduledCrew")));
        ASSERT_TRUE(click(QStringLiteral("addScheduledPeople")));
        // The fields of repeated rows carry the row's index in their names. Index 0 is the first
        // person here, and the first activity and the first photograph further down.
        ASSERT_TRUE(type(QStringLiteral("crewBreak0"), QStringLiteral("30")));
        shotInEveryLook(QStringLiteral("diary-crew"), {QStringLiteral("crewBreak0")});
        ASSERT_TRUE(click(QStringLiteral("nextStage")));
        // The work: one activity on a task of the site.
        ASSERT_TRUE(click(QStringLiteral("addWorkActivity")));
        ASSERT_TRUE(click(QStringLiteral("activityTask0")));
        // The choices depend on which tasks are offered, so no fixed id is used: the first one
        // with the prefix is taken, and an empty name means that there was none to choose.
        const QString task = firstNamed(QStringLiteral("choice:t-"));
        ASSERT_FALSE(task.isEmpty());
        ASSERT_TRUE(click(task));
        ASSERT_TRUE(type(QStringLiteral("activityQuantity0"), QStringLiteral("450")));
        ASSERT_TRUE(type(QStringLiteral("activityHours0"), QStringLiteral("3")));
        shotInEveryLook(QStringLiteral("diary-work"), {QStringLiteral("activityHours0")});
        ASSERT_TRUE(click(QStringLiteral("nextStage")));
        // The photographs, chosen from the Pictures folder.
        ASSERT_TRUE(click(QStringLiteral("chooseDiaryPhotographs")));
        ASSERT_TRUE(chooseFile(photograph()));
        // The caption field belongs to the photograph's row, so the row has to appear first.
        // Taking in the file gets a longer limit of its own.
        ASSERT_TRUE(waitFor(QStringLiteral("diaryPhoto0"), 40000));
        ASSERT_TRUE(type(QStringLiteral("photoCaption0"), QStringLiteral("Western beds after mulching")));
        shotInEveryLook(QStringLiteral("diary-photos"), {QStringLiteral("photoCaption0")});
        ASSERT_TRUE(click(QStringLiteral("nextStage")));
        ASSERT_TRUE(waitFor(QStringLiteral("diarySafety")));
        shotInEveryLook(QStringLiteral("diary-safety"), {QStringLiteral("diarySafety")});
        ASSERT_TRUE(click(QStringLiteral("nextStage")));
        ASSERT_TRUE(waitFor(QStringLiteral("diaryReview")));
        shotInEveryLook(QStringLiteral("diary-review"), {QStringLiteral("diaryReview")});
        // Counted just before submitting, so the test does not depend on how many diaries the
        // service already holds. With 3 before, the wait below ends when 4 are there.
        const int diaries = service().records(QStringLiteral("c-greenline"), QStringLiteral("diaries")).size();
        ASSERT_TRUE(click(QStringLiteral("submitDiary")));
        // The streamed text is evaluated only when the assertion fails, so the editor's error is
        // read at that moment and tells why it stayed open.
        ASSERT_TRUE(waitGone(QStringLiteral("RecordEditor"), 40000)) << textOf("editorError").toStdString();
        ASSERT_TRUE(waitUntil([&] {
            return service().records(QStringLiteral("c-greenline"), QStringLiteral("diaries")).size() > diaries;
        })) << "the diary reached the server";
        shot(QStringLiteral("diary-submitted"));
    }

    void saveWhileOffline()
    {
        // Work kept on the device belongs to a site downloaded for offline work.
        backToTab(QStringLiteral("Today"), QStringLiteral("TodayView"));
        ASSERT_FALSE(HasFatalFailure());
        // The scope chosen here outlasts this step; recordAPayment() sets it back to the whole
        // company before it looks for its invoice.
        ASSERT_TRUE(click(QStringLiteral("siteScope")));
        ASSERT_TRUE(click(QStringLiteral("siteOption:p-kings-park")));
        ASSERT_TRUE(click(QStringLiteral("downloadOfflineSite")));
        // Both conditions are needed: a site may be counted while its download still runs, and
        // "not downloading" alone is also true before the download has begun.
        ASSERT_TRUE(waitUntil([&] { return app().workspace().offlineSiteCount() > 0 && !app().workspace().downloading(); },
                              40000))
            << textOf(QStringLiteral("workspaceMessage")).toStdString();
        // The screen has caught up: the download is over there too.
        ASSERT_TRUE(waitFor(QStringLiteral("downloadOfflineSite")));
        EXPECT_EQ(textOf(QStringLiteral("downloadOfflineSite")), QStringLiteral("Download site for offline work"));
        shotInEveryLook(QStringLiteral("site-downloaded"), {QStringLiteral("downloadOfflineSite")});

        // The application has been open a while: its offline clock, unused
        // while online, still reads the time it started.
        WorkspaceTestAccess::setOfflineNow(app().workspace(), QDateTime::currentDateTimeUtc().addSecs(-3600));

        // The server stops answering: every connection closes unanswered.
        standin::ScriptedReply silence;
        // Dropping with no limit on the number of times covers repeated attempts too. The silence
        // lasts until clearScripts() further down, so what is done in between has to work without
        // an answer.
        silence.drop = true;
        silence.times = standin::ScriptedReply::always;
        service().scriptReply(QStringLiteral("*"), silence);

        openTool(QStringLiteral("Tasks"), QStringLiteral("tasks"));
        ASSERT_TRUE(click(QStringLiteral("record:t-1")));
        ASSERT_TRUE(click(QStringLiteral("editRecord")));
        ASSERT_TRUE(type(QStringLiteral("entry_name"), QStringLiteral("Mulch the western beds, kept offline")));
        shot(QStringLiteral("offline-editor"));
        ASSERT_TRUE(click(QStringLiteral("saveRecord")));
        ASSERT_TRUE(waitGone(QStringLiteral("RecordEditor"), 40000)) << textOf("editorError").toStdString();
        // The editor closing does not tell where the change went. The count of submissions shows
        // that the workspace has kept it.
        ASSERT_TRUE(waitUntil([&] { return app().workspace().submissionCount() > 0; }))
            << "kept on the device: " << app().workspace().message().toStdString();
        // Checked after the submission is known to be kept. Before that, the name would be missing
        // from the server simply because nothing had been saved yet.
        EXPECT_FALSE(serverHasTask(QStringLiteral("Mulch the western beds, kept offline")));
        // The manager stays on the task, which shows the change as waiting.
        ASSERT_TRUE(waitFor(QStringLiteral("RecordDetail")));
        ASSERT_TRUE(waitFor(QStringLiteral("pendingSection")));
        // find() is used without waiting because the detail is already on the screen: the menu
        // must be absent at this point, or saving has led the manager away from the task.
        EXPECT_FALSE(find(QStringLiteral("WorkspaceMenu")));
        EXPECT_TRUE(showsText(QStringLiteral("Mulch the western beds, kept offline")));
        shotInEveryLook(QStringLiteral("kept-offline"), {QStringLiteral("pendingSection")});

        // A second change of the same task starts from the first and keeps it.
        ASSERT_TRUE(click(QStringLiteral("editRecord")));
        ASSERT_TRUE(waitFor(QStringLiteral("RecordEditor")));
        // The server still has the older name, so this value can come only from the change kept on
        // the device.
        EXPECT_EQ(textOf(QStringLiteral("entry_name")), QStringLiteral("Mulch the western beds, kept offline"));
        ASSERT_TRUE(type(QStringLiteral("entry_unit"), QStringLiteral("m2 of beds")));
        ASSERT_TRUE(click(QStringLiteral("saveRecord")));
        ASSERT_TRUE(waitGone(QStringLiteral("RecordEditor"), 40000)) << textOf("editorError").toStdString();
        // The second save must become a submission of its own beside the first, so the count has
        // to pass 1 and not merely stay above 0.
        ASSERT_TRUE(waitUntil([&] { return app().workspace().submissionCount() > 1; }));
        ASSERT_TRUE(waitFor(QStringLiteral("RecordDetail")));
        EXPECT_TRUE(showsText(QStringLiteral("Mulch the western beds, kept offline")));
        EXPECT_TRUE(showsText(QStringLiteral("m2 of beds")));
        shot(QStringLiteral("kept-offline-twice"));
        backToTab(QStringLiteral("Today"), QStringLiteral("TodayView"));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(click(QStringLiteral("openSyncCentre")));
        ASSERT_TRUE(waitFor(QStringLiteral("SyncCentre")));
        // At least two submissions wait by now and the first row shown is enough. Its name is kept
        // so that the same row can be seen to disappear after the sync.
        const QString submission = firstNamed(QStringLiteral("submission:"));
        ASSERT_FALSE(submission.isEmpty()) << "the Sync Centre shows the kept change";
        shotInEveryLook(QStringLiteral("sync-centre-pending"), {submission});

        // The silence has to be lifted before the sync is started, or its connections would be
        // dropped like the earlier ones.
        service().clearScripts();
        ASSERT_TRUE(click(QStringLiteral("syncNow")));
        ASSERT_TRUE(waitFor(QStringLiteral("allConfirmed"), 60000));
        ASSERT_TRUE(waitGone(submission));
        // The name comes from the first change and the unit from the second. Finding both on the
        // server shows that sending the second did not put the old name back.
        EXPECT_TRUE(serverHasTask(QStringLiteral("Mulch the western beds, kept offline")));
        for (const QJsonValue &task : service().records(QStringLiteral("c-greenline"), QStringLiteral("tasks")))
            if (task[QStringLiteral("id")] == QStringLiteral("t-1")) {
                EXPECT_EQ(task[QStringLiteral("unit")], QStringLiteral("m2 of beds")) << "the second change too";
            }
        shot(QStringLiteral("sync-centre-confirmed"));
    }

    // The control of that name in a Sync Centre row, or null when the row is
    // not shown.
    QQuickItem *controlOf(const QString &row, const QString &name) const
    {
        // Searches the row's visual children level by level. Taking the row puts its children a
        // and b in the list, and taking a puts its own children behind b, so the match nearest to
        // the row wins. Child items are followed because a visual child need not be a QObject
        // child. A row that is not shown enters the list as null, is skipped below and leads to
        // the null result.
        QList<QQuickItem *> items{find(row)};
        while (!items.isEmpty()) {
            QQuickItem *item = items.takeFirst();
            if (!item)
                continue;
            if (item->objectName() == name)
                return item;
            items += item->childItems();
        }
        return nullptr;
    }
    // Null when the row or its button is not there, so callers assert the result before they ask
    // whether it is enabled.
    QQuickItem *retryOf(const QString &row) const { return controlOf(row, QStringLiteral("retry")); }

    // Change requests of the submission that reached the service after the
    // first `from` requests.
    qsizetype commandsOf(const QString &submission, qsizetype from)
    {
        // With 40 requests logged before an action, passing 40 leaves just those that came after
        // it. The shortened copy is held in a local so that both iterators below belong to it.
        const QList<standin::LoggedRequest> requests = service().requests().mid(from);
        return std::count_if(requests.begin(), requests.end(), [&](const standin::LoggedRequest &request) {
            // The submission's id travels as the idempotency key, which ties a request to one
            // submission. Sending the same submission twice would count as 2, so the count can
            // show that a change was sent once.
            return request.path() == "/api/offline/commands" && request.header("Idempotency-Key") == submission.toUtf8();
        });
    }

    // A refused change is corrected, and the correction is discarded before
    // it was sent: the change goes back to the manager as it was, with its
    // own message and Retry, and after a restart Retry lands it once.
    void discardACorrection()
    {
        QString original;
        // Leaves the application in the Sync Centre with the refused change shown, and its row
        // name in `original`. That name holds the submission's id and is used again after the
        // restart.
        refuseATaskChange(QStringLiteral("t-7"), QStringLiteral("Flush the drip lines of zones 1 to 6"),
                          QStringLiteral("Say which zones are still blocked."), original);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(click(QStringLiteral("reviewSubmission")));
        ASSERT_TRUE(click(QStringLiteral("reviewAgainstCurrent")));
        ASSERT_TRUE(waitFor(QStringLiteral("RecordEditor")));
        ASSERT_TRUE(type(QStringLiteral("entry_name"), QStringLiteral("Flush the drip lines; zone 5 still blocked")));
        // The service holds every change back for now: the correction waits.
        service().scriptReply(QStringLiteral("/api/offline/commands"),
                              {.status = 429, .body = R"({"error":"Try again shortly."})",
                               .contentType = "application/json", .times = standin::ScriptedReply::always});
        // The 429 reply is in force before this save. Without it the correction could be confirmed
        // at once, and there would be nothing left to discard.
        ASSERT_TRUE(click(QStringLiteral("saveRecord")));
        ASSERT_TRUE(waitGone(QStringLiteral("RecordEditor"), 40000)) << textOf("editorError").toStdString();

        // Back in the Sync Centre, the correction is discarded.
        backToTab(QStringLiteral("Today"), QStringLiteral("TodayView"));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(click(QStringLiteral("openSyncCentre")));
        ASSERT_TRUE(waitFor(original));
        QString correction;
        // The correction's id is not known from the screen, so it is found among the workspace's
        // submissions. Confirmed ones from earlier steps are passed over, and so is the original,
        // whose row name is "submission:" followed by its id.
        for (const LocalSubmission &s : app().workspace().submissions())
            if (s.state != SubmissionState::confirmed && QStringLiteral("submission:") + s.id != original)
                correction = QStringLiteral("submission:") + s.id;
        ASSERT_FALSE(correction.isEmpty()) << "the correction waits";
        ASSERT_TRUE(waitFor(correction));
        // Searched inside the correction's row, because a control of the same name in the
        // original's row would discard the wrong change.
        QQuickItem *discard = controlOf(correction, QStringLiteral("discard"));
        ASSERT_TRUE(discard);
        clickItem(discard);
        ASSERT_TRUE(click(QStringLiteral("confirmDiscard")));
        ASSERT_TRUE(waitGone(correction));
        // Cleared only after the correction's row has gone. Lifting the hold earlier could let the
        // correction reach the service before it was discarded.
        service().clearScripts();
        EXPECT_TRUE(waitForText(QStringLiteral("Say which zones are still blocked.")));
        // This is the start of the line that expectHeldBehindItsCorrection() looks for. With the
        // correction discarded, nothing holds the original any longer.
        EXPECT_FALSE(showsText(QStringLiteral("A correction of this submission was saved")));
        shot(QStringLiteral("correction-discarded"));

        // Quit and started again: Retry sends the change, which lands once.
        restart();
        ASSERT_TRUE(waitFor(QStringLiteral("TodayView"), 40000));
        backToTab(QStringLiteral("Today"), QStringLiteral("TodayView"));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(click(QStringLiteral("openSyncCentre")));
        ASSERT_TRUE(waitFor(original));
        // Looked up anew, since items found before the restart belong to the interface that was
        // closed. The row's name still fits because the submission keeps its id.
        QQuickItem *retry = retryOf(original);
        ASSERT_TRUE(retry);
        // The button may be there before it can be used, and a press on a disabled one would send
        // nothing, so the test waits for it to be enabled.
        ASSERT_TRUE(waitUntil([&] { return retry->isEnabled(); }, 40000)) << "Retry is offered";
        // Taken right before the press, so the counts below leave out what was sent earlier, the
        // refused first attempt included.
        const qsizetype before = service().requests().size();
        clickItem(retry);
        ASSERT_TRUE(waitGone(original, 40000)) << "the change is confirmed";
        EXPECT_TRUE(serverHasTask(QStringLiteral("Flush the drip lines of zones 1 to 6")));
        // Cutting off the prefix turns "submission:abc" into "abc", the form in which the id is
        // sent as the key. One request is expected for the original and none for the discarded
        // correction.
        EXPECT_EQ(commandsOf(original.mid(QStringLiteral("submission:").size()), before), 1);
        EXPECT_EQ(commandsOf(correction.mid(QStringLiteral("submission:").size()), before), 0);
        EXPECT_FALSE(serverHasTask(QStringLiteral("Flush the drip lines; zone 5 still blocked")));
        shot(QStringLiteral("discarded-correction-original-landed"));
    }

    // The Sync Centre shows the refused original held by its saved correction:
    // the hold line, and no Retry to press.
    void expectHeldBehindItsCorrection(const QString &row)
    {
        // Comes in through the Today tab each time, so it works both straight after the correction
        // and after a restart.
        backToTab(QStringLiteral("Today"), QStringLiteral("TodayView"));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(click(QStringLiteral("openSyncCentre")));
        ASSERT_TRUE(waitFor(row));
        EXPECT_TRUE(showsText(QStringLiteral("A correction of this submission was saved, so it will not be sent.")));
        QQuickItem *retry = retryOf(row);
        // The button has to exist and be disabled. Without this check, a missing row or button
        // would leave the next line with a null pointer.
        ASSERT_TRUE(retry);
        EXPECT_FALSE(retry->isEnabled()) << "no Retry for an original held by its correction";
    }

    // Renames the task; the service refuses the change with the message,
    // which the Sync Centre then shows in the change's row.
    void refuseATaskChange(const QString &task, const QString &name, const QString &message, QString &row)
    {
        // The row's name is handed back through the last parameter because gtest's fatal
        // assertions need a function that returns void. Callers check HasFatalFailure() before
        // they use it.
        openTool(QStringLiteral("Tasks"), QStringLiteral("tasks"));
        ASSERT_TRUE(click(QStringLiteral("record:") + task));
        ASSERT_TRUE(click(QStringLiteral("editRecord")));
        ASSERT_TRUE(type(QStringLiteral("entry_name"), name));
        // `times` is left at its default here, unlike in the replies meant to last:
        // correctARefusedChange() expects its correction to get through without a clearScripts()
        // in between.
        standin::ScriptedReply refusal;
        refusal.status = 422;
        refusal.body = json::sorted(Record{{QStringLiteral("error"), message}});
        refusal.contentType = "application/json";
        // Scripted for the path that carries the changes, and set before saving so that the
        // refusal is ready when the change arrives.
        service().scriptReply(QStringLiteral("/api/offline/commands"), refusal);
        ASSERT_TRUE(click(QStringLiteral("saveRecord")));
        ASSERT_TRUE(waitGone(QStringLiteral("RecordEditor"), 40000)) << textOf("editorError").toStdString();

        backToTab(QStringLiteral("Today"), QStringLiteral("TodayView"));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(click(QStringLiteral("openSyncCentre")));
        ASSERT_TRUE(waitForText(message));
        // Takes the first submission row as the refused one, which holds as long as no other
        // submission stands above it. The wait for the message makes sure the row has been filled
        // in.
        row = firstNamed(QStringLiteral("submission:"));
        ASSERT_FALSE(row.isEmpty());
    }

    // A change the service refuses is corrected against the task as it is
    // now. Once the correction is confirmed, the refused original is held
    // behind it, after a restart of the application too, and never undoes it.
    void correctARefusedChange()
    {
        QString row;
        refuseATaskChange(QStringLiteral("t-2"), QStringLiteral("Replace the solenoid at gate 3"),
                          QStringLiteral("Name the zone the solenoid serves."), row);
        ASSERT_FALSE(HasFatalFailure());
        shotInEveryLook(QStringLiteral("change-refused"), {row});
        ASSERT_TRUE(click(QStringLiteral("reviewSubmission")));
        ASSERT_TRUE(waitFor(QStringLiteral("SubmissionReview")));
        shotInEveryLook(QStringLiteral("refused-change-review"));
        ASSERT_TRUE(click(QStringLiteral("reviewAgainstCurrent")));
        ASSERT_TRUE(waitFor(QStringLiteral("RecordEditor")));
        EXPECT_EQ(textOf(QStringLiteral("entry_name")), QStringLiteral("Replace the solenoid at gate 3"))
            << "the correction starts from the refused values";
        ASSERT_TRUE(type(QStringLiteral("entry_name"), QStringLiteral("Replace the zone 4 solenoid at gate 3")));
        ASSERT_TRUE(click(QStringLiteral("saveRecord")));
        ASSERT_TRUE(waitGone(QStringLiteral("RecordEditor"), 40000)) << textOf("editorError").toStdString();
        ASSERT_TRUE(waitUntil([&] { return serverHasTask(QStringLiteral("Replace the zone 4 solenoid at gate 3")); }))
            << "the correction is confirmed";

        // Run once now and once after the restart, so the hold is shown to be stored with the
        // submission and not just remembered by the running application.
        expectHeldBehindItsCorrection(row);
        ASSERT_FALSE(HasFatalFailure());
        shotInEveryLook(QStringLiteral("refused-change-held"), {row});

        // Quit and started again: still held, and a sync sends nothing over
        // the correction.
        restart();
        ASSERT_TRUE(waitFor(QStringLiteral("TodayView"), 40000));
        expectHeldBehindItsCorrection(row);
        ASSERT_FALSE(HasFatalFailure());
        // The mark is set after the restart, so requests made while starting up are not taken for
        // those of the sync.
        const qsizetype before = service().requests().size();
        ASSERT_TRUE(click(QStringLiteral("syncNow")));
        // The workspace is also idle before the sync has begun, so idleness alone could end the
        // wait at once. A new request in the log shows that it started, and the two flags show
        // that it is over.
        ASSERT_TRUE(waitUntil([&] {
            return service().requests().size() > before && !app().workspace().refreshing()
                && !app().workspace().flushing();
        }, 40000)) << "the sync ends";
        for (const standin::LoggedRequest &request : service().requests().mid(before))
            EXPECT_NE(request.path(), "/api/offline/commands") << "nothing is sent";
        // The correction must still stand, and the refused name must not have come back over it.
        EXPECT_TRUE(serverHasTask(QStringLiteral("Replace the zone 4 solenoid at gate 3")));
        EXPECT_FALSE(serverHasTask(QStringLiteral("Replace the solenoid at gate 3")));
        shot(QStringLiteral("refused-change-held-after-restart"));
    }

    void openASitePlan()
    {
        ASSERT_TRUE(clickText(QStringLiteral("Sites")));
        ASSERT_TRUE(type(QStringLiteral("registerSearch"), QStringLiteral("Kings")));
        ASSERT_TRUE(click(QStringLiteral("record:p-kings-park")));
        ASSERT_TRUE(waitFor(QStringLiteral("siteOverviewPage")));
        shotInEveryLook(QStringLiteral("site"));
        ASSERT_TRUE(click(QStringLiteral("siteMapShortcut")));
        // The shortcut may open the plan directly or leave a plan to be chosen, so the plan is
        // clicked only when its detail is not already open.
        if (!find(QStringLiteral("SiteMapDetail"))) {
            ASSERT_TRUE(click(QStringLiteral("plan:m-kp-1")));
        }
        ASSERT_TRUE(waitFor(QStringLiteral("planSurface")));
        shotInEveryLook(QStringLiteral("plan"));
        const QString area = firstNamed(QStringLiteral("area:"));
        ASSERT_FALSE(area.isEmpty()) << "the plan has work areas";
        ASSERT_TRUE(click(area));
        ASSERT_TRUE(waitFor(QStringLiteral("areaSurface")));
        shotInEveryLook(QStringLiteral("work-area"));
        // A change made and then thrown away on leaving.
        ASSERT_TRUE(type(QStringLiteral("areaName"), QStringLiteral("Bed W2 planting, north end")));
        ASSERT_TRUE(click(QStringLiteral("areaClose")));
        ASSERT_TRUE(waitFor(QStringLiteral("leaveDialog")));
        shot(QStringLiteral("work-area-leave"));
        // Leaving with an unsaved name brings up the dialog. Discarding closes the editor and
        // returns to the plan, from which markANewWorkArea() starts.
        ASSERT_TRUE(click(QStringLiteral("discardDeviceDraft")));
        ASSERT_TRUE(waitGone(QStringLiteral("areaEditor")));
        markANewWorkArea();
        ASSERT_FALSE(HasFatalFailure());
        // The tabs are still there to be used.
        backToTab(QStringLiteral("Today"), QStringLiteral("TodayView"));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(clickText(QStringLiteral("Sites")));
        // No site or plan is chosen again after returning to the Sites tab, so the plan showing
        // here means that the tab has kept its place.
        ASSERT_TRUE(waitFor(QStringLiteral("planSurface")));
    }

    // A new area starts marking; the form below the plan still moves with the
    // wheel and with Tab, as a person reaches the handover fields.
    void markANewWorkArea()
    {
        ASSERT_TRUE(click(QStringLiteral("markNewArea")));
        ASSERT_TRUE(waitFor(QStringLiteral("areaSurface")));
        QQuickItem *form = waitFor(QStringLiteral("areaForm"));
        ASSERT_TRUE(form);
        ASSERT_TRUE(find(QStringLiteral("drawReplacement"))->property("checked").toBool());
        // A point in the middle of the form, 20 above its lower edge, in window coordinates. A
        // form of 400 by 300 placed at (0, 500) gives (200, 280) inside the form and (200, 780) in
        // the window.
        const QPoint below = form->mapToScene(QPointF(form->width() / 2, form->height() - 20)).toPoint();
        // An angle delta of 120 is one notch of an ordinary wheel, so -240 is two notches towards
        // the user, which moves the content up and raises contentY. The pixel delta is left empty,
        // as with a plain mouse.
        QWheelEvent wheel(below, window()->mapToGlobal(below), {}, {0, -240}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window(), &wheel);
        EXPECT_TRUE(waitUntil([&] { return form->property("contentY").toReal() > 0; })) << "the wheel scrolls the form";
        shot(QStringLiteral("new-work-area-scrolled"));
        QQuickItem *notes = waitFor(QStringLiteral("completedNotesInput"));
        ASSERT_TRUE(notes);
        // The limit of 60 presses turns a focus that never arrives into a failure at the assertion
        // below, not an endless loop.
        for (int step = 0; step < 60 && !notes->hasActiveFocus(); ++step)
            key(Qt::Key_Tab);
        ASSERT_TRUE(notes->hasActiveFocus()) << "Tab reaches the handover notes";
        // Both rectangles are mapped to the scene on each call, so the check follows the form
        // while it scrolls. The whole field must fit: with the form from 500 to 800, a field from
        // 780 to 820 is not in sight, while one from 740 to 780 is.
        const auto inSight = [&] {
            return form->mapRectToScene(QRectF(QPointF(), form->size()))
                .contains(notes->mapRectToScene(QRectF(QPointF(), notes->size())));
        };
        EXPECT_TRUE(waitUntil(inSight)) << "Tab brings the field into sight";
        // No field is named here: the keys go to whatever has the focus, so this also shows that
        // the field reached by Tab can be typed into.
        typeKeys(QStringLiteral("Mulched bed W3"));
        shotInEveryLook(QStringLiteral("new-work-area"), {QStringLiteral("completedNotesInput")});
        // The new area is thrown away, so it adds nothing to the plan that the caller returns to.
        ASSERT_TRUE(click(QStringLiteral("areaClose")));
        ASSERT_TRUE(click(QStringLiteral("discardDeviceDraft")));
        ASSERT_TRUE(waitGone(QStringLiteral("areaEditor")));
    }

    void recordAPayment()
    {
        // The invoice is of another site: the whole company is shown again.
        backToTab(QStringLiteral("Today"), QStringLiteral("TodayView"));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(click(QStringLiteral("siteScope")));
        // The option with no id after the colon stands for the whole company. It replaces the
        // choice of p-kings-park made in saveWhileOffline().
        ASSERT_TRUE(click(QStringLiteral("siteOption:")));
        openTool(QStringLiteral("invoices"), QStringLiteral("commercial"));
        ASSERT_TRUE(waitFor(QStringLiteral("CommercialView")));
        ASSERT_TRUE(click(QStringLiteral("commercialSection")));
        ASSERT_TRUE(click(QStringLiteral("choice:invoice")));
        ASSERT_TRUE(click(QStringLiteral("document:doc-i1")));
        ASSERT_TRUE(waitFor(QStringLiteral("CommercialDetail")));
        shotInEveryLook(QStringLiteral("invoice"));
        ASSERT_TRUE(click(QStringLiteral("action:Record payment")));
        ASSERT_TRUE(type(QStringLiteral("paymentAmount"), QStringLiteral("100")));
        shotInEveryLook(QStringLiteral("payment"), {QStringLiteral("paymentAmount")});
        ASSERT_TRUE(click(QStringLiteral("saveCommercialForm")));
        ASSERT_TRUE(waitGone(QStringLiteral("CommercialForm"), 40000)) << textOf("commercialMessage").toStdString();
        shot(QStringLiteral("payment-recorded"));
    }

    // A PDF published into the document library goes once: pressed again,
    // the button is disabled until the form changes, and nothing is sent.
    void publishAPDFOnce()
    {
        // In the documents folder, where the chooser opens.
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // mkpath() also succeeds when the folder is already there, so an earlier run does no harm.
        ASSERT_TRUE(QDir().mkpath(documents));
        const QString pdf = QDir(documents).filePath(QStringLiteral("mower-checks.pdf"));
        {
            // The file object lives in a block of its own, and its destructor closes the file. The
            // contents are therefore written out before the chooser picks it.
            QFile file(pdf);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("%PDF-1.4\n% Mower checks\n%%EOF\n");
        }
        openTool(QStringLiteral("safety"), QStringLiteral("fieldSafety"));
        ASSERT_TRUE(click(QStringLiteral("publishDocument")));
        ASSERT_TRUE(waitFor(QStringLiteral("FieldDocumentPublisher")));
        ASSERT_TRUE(type(QStringLiteral("publisherTitle"), QStringLiteral("Mower checks")));
        ASSERT_TRUE(click(QStringLiteral("choosePDF")));
        ASSERT_TRUE(chooseFile(pdf));
        ASSERT_TRUE(waitForText(QStringLiteral("mower-checks.pdf")));
        // Counts the publish requests in the whole log; each comparison that holds adds 1. The log
        // may already contain some, so the result is compared with the count taken before the
        // press and not with a fixed number.
        const auto published = [this] {
            int posts = 0;
            for (const standin::LoggedRequest &request : service().requests())
                posts += request.method == "POST" && request.path() == "/api/field-work";
            return posts;
        };
        const int before = published();
        ASSERT_TRUE(click(QStringLiteral("publishPDF")));
        // The first publish has to be finished before the second press, so that the button is
        // tested in its published state and not while the upload is still running.
        ASSERT_TRUE(waitForText(QStringLiteral("PDF version published. Refresh Safety to see the latest library."), 40000));
        QQuickItem *button = find(QStringLiteral("publishPDF"));
        ASSERT_TRUE(button);
        EXPECT_FALSE(button->isEnabled()) << "published: disabled until the form changes";
        // Presses the disabled button all the same, since its look alone does not prove that a
        // press sends nothing. settle() comes before the count because a second request might not
        // be logged at once.
        clickItem(button);
        settle();
        EXPECT_EQ(published(), before + 1) << "one press, one publish";
        shotInEveryLook(QStringLiteral("pdf-published"), {QStringLiteral("publisherMessage")});
        // A change of the form makes it a new publish.
        ASSERT_TRUE(type(QStringLiteral("publisherTitle"), QStringLiteral(" v2")));
        EXPECT_TRUE(button->isEnabled());
    }

    void inviteAPerson()
    {
        openTool(QStringLiteral("People"), QStringLiteral("peopleAccess"));
        ASSERT_TRUE(waitFor(QStringLiteral("PeopleAccessView")));
        shotInEveryLook(QStringLiteral("people"));
        ASSERT_TRUE(click(QStringLiteral("inviteCompanyPerson")));
        ASSERT_TRUE(type(QStringLiteral("inviteName"), QStringLiteral("Harper Lane")));
        ASSERT_TRUE(type(QStringLiteral("inviteEmail"), QStringLiteral("harper.lane@greenline.example")));
        // The site's id sits in the middle of the name, between "inviteSite:" and "Switch". This
        // one gives the person access to p-kings-park.
        ASSERT_TRUE(click(QStringLiteral("inviteSite:p-kings-parkSwitch")));
        shotInEveryLook(QStringLiteral("invitation"), {QStringLiteral("createInvitation")});
        ASSERT_TRUE(click(QStringLiteral("createInvitation")));
        ASSERT_TRUE(waitFor(QStringLiteral("invitationLink"), 40000));
        shot(QStringLiteral("invitation-created"), {QStringLiteral("invitationLink")});
        // The link's dialog is closed and seen to go, so that it does not cover the screen when
        // the next step starts.
        ASSERT_TRUE(clickText(QStringLiteral("Close")));
        ASSERT_TRUE(waitGone(QStringLiteral("invitationLink")));
    }
};

TEST_F(ManagerJourney, RunsTheDay)
{
    start(QStringLiteral("manager"));
    ASSERT_TRUE(waitFor(QStringLiteral("signIn"), 40000));
    // The order matters in places: signing in opens the application for the rest, and the offline
    // step picks the site that the payment step later widens to the whole company. A new step
    // should leave no dialog open and no scripted reply in force for the one after it.
    runParts({
        {"sign in", [this] { signIn(); }},
        {"change a task", [this] { changeATask(); }},
        {"save while offline", [this] { saveWhileOffline(); }},
        {"discard a correction", [this] { discardACorrection(); }},
        {"correct a refused change", [this] { correctARefusedChange(); }},
        {"open a site plan", [this] { openASitePlan(); }},
        {"record a payment", [this] { recordAPayment(); }},
        {"publish a PDF once", [this] { publishAPDFOnce(); }},
        {"invite a person", [this] { inviteAPerson(); }},
        {"write a site diary", [this] { writeASiteDiary(); }},
        {"run and share a report", [this] { runAndShareAReport(); }},
        {"open reports from their screens", [this] { openReportsFromTheirScreens(); }},
    });
}

} // namespace

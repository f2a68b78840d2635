// A field technician's visit in the assembled application: in through a site
// link, to the day's planned visit, signed in on site, a diary with a
// photograph and its conditions, an issue typed while a refresh hangs, and an
// issue kept on the device while the server is out of reach.

#include "app_driver.h"
#include "technician/field/diary_condition_labels.h"
#include "technician/store/technician_workspace.h"

namespace {

class TechnicianJourney : public JourneyTest {
protected:
    // Whether the stand-in has received a request carrying `text`.
    bool serverReceived(const QByteArray &text)
    {
        // The list is kept in a local so that begin() and end() below belong to the same snapshot
        // of the log, and so that the log's entries stay alive while the lambdas hold references
        // into it.
        const QList<standin::LoggedRequest> requests = service().requests();
        // The match is an exact, case-sensitive byte search, so a caller passes text that stands
        // in the request just as written here. One match anywhere since the log began is enough,
        // which is why the steps use wordings that do not repeat.
        return std::any_of(requests.begin(), requests.end(), [&](const standin::LoggedRequest &request) {
            if (request.body.contains(text))
                return true;
            // In a multipart request, such as one with a photograph, the text may sit in one of
            // the parts, so these are searched when the body does not contain it.
            return std::any_of(request.parts.begin(), request.parts.end(),
                               [&](const standin::LoggedRequest::Part &part) { return part.content.contains(text); });
        });
    }

    void openTheSiteLink()
    {
        // start() has only just launched the application, so the first page gets a much longer
        // wait than the pages opened by a click.
        ASSERT_TRUE(waitFor(QStringLiteral("signIn"), 40000));
        ASSERT_TRUE(click(QStringLiteral("helpSigningIn")));
        ASSERT_TRUE(click(QStringLiteral("openTechnicianAccess")));
        ASSERT_TRUE(waitFor(QStringLiteral("technicianLogin")));
        ASSERT_TRUE(type(QStringLiteral("technicianLink"), service().origin() + "/worker?site=p-kings-park"));
        ASSERT_TRUE(type(QStringLiteral("technicianEmail"), QStringLiteral("ava.brooks@greenline.example")));
        ASSERT_TRUE(type(QStringLiteral("technicianPassword"), QStringLiteral("greenline-worker-24")));
        // The picture is taken before the click, because a sign-in that succeeds replaces this
        // page with Today.
        shotInEveryLook(QStringLiteral("site-link"), {QStringLiteral("technicianSignIn")});
        ASSERT_TRUE(click(QStringLiteral("technicianSignIn")));
        ASSERT_TRUE(waitFor(QStringLiteral("technicianToday"), 40000));
        shotInEveryLook(QStringLiteral("today"));
    }

    // Starts on Today, where openTheSiteLink ends, and leaves the visit page again through Back.
    void visitTheSite()
    {
        // The visit's object name ends in an id the test does not know, so it is found by its
        // prefix. An empty result means that no visit is listed, and is reported as that rather
        // than as a failed click.
        const QString visit = firstNamed(QStringLiteral("technicianVisit-"));
        ASSERT_FALSE(visit.isEmpty()) << "a visit is planned today";
        ASSERT_TRUE(click(visit));
        ASSERT_TRUE(waitFor(QStringLiteral("technicianVisitPage")));
        shotInEveryLook(QStringLiteral("visit"));
        ASSERT_TRUE(click(QStringLiteral("siteSignIn")));
        ASSERT_TRUE(waitFor(QStringLiteral("siteAttendance")));
        // The text is read before the click and the wait below looks for any change from it, so
        // the test does not depend on the wording. Read after the click, it could already be the
        // new text and the wait would run out.
        const QString away = textOf(QStringLiteral("presenceText"));
        ASSERT_TRUE(click(QStringLiteral("siteAttendance")));
        ASSERT_TRUE(waitUntil([&] { return textOf(QStringLiteral("presenceText")) != away; }))
            << "still " << away.toStdString();
        shotInEveryLook(QStringLiteral("signed-in-on-site"), {QStringLiteral("presenceText")});
        ASSERT_TRUE(clickText(QStringLiteral("Back")));
    }

    // The sites list opens from Today and from More, and a site from it.
    void browseTheSites()
    {
        // One way to the sites list: the tab's caption, the object name of the page that tab
        // opens, and the link on that page.
        struct Route {
            const char *tab;
            const char *root;
            const char *link;
        };
        for (const Route &route : {Route{"Today", "technicianToday", "allSites"},
                                   Route{"More", "technicianMore", "moreSites"}}) {
            SCOPED_TRACE(route.link);
            backToTab(QString::fromLatin1(route.tab), QString::fromLatin1(route.root));
            // A fatal failure inside backToTab returns from that helper alone. Without this check
            // the step would go on clicking on the wrong page and bury the first cause under later
            // failures.
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(click(QString::fromLatin1(route.link)));
            ASSERT_TRUE(waitFor(QStringLiteral("technicianSites")));
            // The link is part of the picture's name, giving sites-allSites and sites-moreSites,
            // so the second round does not use the first one's name.
            shotInEveryLook(QStringLiteral("sites-") + QString::fromLatin1(route.link),
                            {QStringLiteral("site-p-kings-park")});
            ASSERT_TRUE(click(QStringLiteral("site-p-kings-park")));
            ASSERT_TRUE(waitFor(QStringLiteral("technicianSiteOverview")));
        }
        // The second round leaves the site's page open, so a single set of pictures after the loop
        // is enough for both routes.
        shotInEveryLook(QStringLiteral("site"));
    }

    // Fills in the short form first and then the full one, since the crew, work and condition
    // fields are reached through toggleFullMode and conditionsToggle. The editor has to close
    // before the request log is examined.
    void writeTheDiary()
    {
        ASSERT_TRUE(click(QStringLiteral("recordVisit")));
        ASSERT_TRUE(waitFor(QStringLiteral("TechnicianDiaryEditor")));
        ASSERT_TRUE(type(QStringLiteral("fieldDiaryNotes"), QStringLiteral("Western beds mulched; two heads replaced.")));
        ASSERT_TRUE(click(QStringLiteral("chooseDiaryPhotographs")));
        // The file is chosen after the button has asked for one. The caption typed next belongs to
        // the first photograph, index 0, so it needs this choice to have succeeded.
        ASSERT_TRUE(chooseFile(photograph()));
        ASSERT_TRUE(type(QStringLiteral("photoCaption-0"), QStringLiteral("Western beds after mulching")));
        shot(QStringLiteral("diary-caption"));
        // The crew planned for the visit and the work they did.
        ASSERT_TRUE(click(QStringLiteral("toggleFullMode")));
        ASSERT_TRUE(click(QStringLiteral("addCrewMember")));
        // The choices carry ids as well, so the first name with the prefix is taken while the menu
        // is open and used for the pick further down, after the menu's position has been checked.
        const QString member = firstNamed(QStringLiteral("crewChoice:"));
        ASSERT_FALSE(member.isEmpty()) << "the crew menu offers people";
        {
            // The menu opens at its button, inside the window, and closes on a pick.
            QQuickItem *button = find(QStringLiteral("addCrewMember"));
            QQuickItem *entry = find(QStringLiteral("crewMenuFrame"));
            ASSERT_TRUE(button && entry);
            // Both rectangles start at 0,0 in their own item's coordinates. They are mapped to the
            // scene so that they can be compared with one another and with the window.
            const QRectF at = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
            const QRectF shown = entry->mapRectToScene(QRectF(0, 0, entry->width(), entry->height()));
            const QRectF window(QPointF(0, 0), button->window()->size());
            EXPECT_TRUE(window.contains(shown)) << "the menu lies inside the window";
            // The left edges may lie less than 48 apart: for a button at 100, a menu starting
            // anywhere between 52 and 148 passes, which leaves room for one nudged sideways to
            // stay in the window.
            EXPECT_LT(std::abs(shown.left() - at.left()), 48) << "the menu opens at its button";
            // The menu may open below or above, with 1 allowed for rounding. For a button from 200
            // to 240, a menu whose top is at 239 or lower down passes, and so does one whose
            // bottom is at 201 or higher up.
            EXPECT_TRUE(shown.top() >= at.bottom() - 1 || shown.bottom() <= at.top() + 1)
                << "the menu opens beside its button, not over it";
        }
        ASSERT_TRUE(click(member));
        EXPECT_TRUE(waitGone(QStringLiteral("crewMenuFrame"))) << "a pick closes the menu";
        // The -0 fields belong to the row that the pick has just added, so they are filled in
        // after it.
        ASSERT_TRUE(type(QStringLiteral("crewStart-0"), QStringLiteral("07:00")));
        ASSERT_TRUE(type(QStringLiteral("crewFinish-0"), QStringLiteral("12:30")));
        ASSERT_TRUE(type(QStringLiteral("crewBreak-0"), QStringLiteral("30")));
        ASSERT_TRUE(click(QStringLiteral("addWorkActivity")));
        ASSERT_TRUE(click(QStringLiteral("activityTask-0")));
        // Choices are named "choice:" plus an id, as in choice:p-kings-park for a site. The longer
        // prefix t- picks out a task and passes over entries with other ids.
        const QString task = firstNamed(QStringLiteral("choice:t-"));
        ASSERT_FALSE(task.isEmpty()) << "the site's tasks are offered";
        ASSERT_TRUE(click(task));
        ASSERT_TRUE(type(QStringLiteral("activityHours-0"), QStringLiteral("2")));
        shotInEveryLook(QStringLiteral("diary"), {QStringLiteral("activityHours-0")});
        // Each condition and the handover carry their label.
        ASSERT_TRUE(click(QStringLiteral("conditionsToggle")));
        // The loop runs over the application's own table, so a condition added there is checked
        // here without a change to the test. A key "weather" gives the field condition-weather and
        // its caption condition-weatherLabel.
        for (const DiaryConditionLabel &condition : diaryConditionLabels) {
            const QString field = QStringLiteral("condition-") + QLatin1String(condition.key);
            ASSERT_TRUE(waitFor(field)) << condition.key;
            EXPECT_EQ(textOf(field + QStringLiteral("Label")), QLatin1String(condition.label)) << condition.key;
        }
        ASSERT_TRUE(type(QStringLiteral("condition-weather"), QStringLiteral("Clear and dry")));
        ASSERT_TRUE(type(QStringLiteral("condition-tomorrow"), QStringLiteral("Finish the eastern beds")));
        shotInEveryLook(QStringLiteral("diary-conditions"), {QStringLiteral("condition-tomorrow")});
        ASSERT_TRUE(click(QStringLiteral("submitDiary")));
        // The editor closing is the sign that the diary was accepted. If it stays open, the
        // message collects the errors shown for the submission, the crew, the work and the
        // photograph, so the log tells which part was refused.
        ASSERT_TRUE(waitGone(QStringLiteral("TechnicianDiaryEditor"), 40000))
            << textOf("submissionError").toStdString() << " crew: " << textOf("crewError").toStdString()
            << " work: " << textOf("activitiesError").toStdString()
            << " photo: " << textOf("photoError-0").toStdString();
        // The request may be logged a little after the editor closes, so the notes are waited for.
        // The two condition texts are then looked up without a further wait.
        ASSERT_TRUE(waitUntil([&] { return serverReceived("Western beds mulched"); }));
        EXPECT_TRUE(serverReceived("Clear and dry")) << "the weather reached its own field";
        EXPECT_TRUE(serverReceived("Finish the eastern beds"));
        shot(QStringLiteral("diary-submitted"));
    }

    // A refresh of the workspace's own that hangs moves nothing on the page:
    // the field being typed in stays where it was and keeps its text.
    void typeThroughAHungRefresh()
    {
        ASSERT_TRUE(clickText(QStringLiteral("More")));
        ASSERT_TRUE(click(QStringLiteral("moreIssues")));
        ASSERT_TRUE(waitFor(QStringLiteral("technicianIssues")));
        ASSERT_TRUE(type(QStringLiteral("workerIssueName"), QStringLiteral("Gate")));
        // The item is kept so that the later position checks measure the same field as this first
        // one.
        QQuickItem *name = waitFor(QStringLiteral("workerIssueName"));
        ASSERT_TRUE(name);
        // Movement caused by opening the page and typing has to end before the position is taken,
        // or it would be blamed on the refresh.
        settle();
        const QPointF before = name->mapToScene(QPointF(0, 0));

        // The gate is shared: the scripted reply holds it to keep the request hanging, and the
        // test holds it to see how many requests wait and to open it later.
        auto gate = std::make_shared<standin::ReleaseGate>();
        standin::ScriptedReply hang;
        hang.gate = gate;
        service().scriptReply(QStringLiteral("/api/worker"), hang);
        TechnicianWorkspace *workspace = app().technician().technicianWorkspace();
        ASSERT_TRUE(workspace);
        // The refresh is started but not waited for, because it cannot finish while the gate is
        // shut. The step follows it through gate->waiting() and workspace->refreshing().
        auto refresh = workspace->refresh();
        // The application's own refresh loop may hold the service first.
        ASSERT_TRUE(waitUntil([&] { return gate->waiting() > 0; }, 60000)) << "a refresh hangs at the service";
        settle();
        // With the request known to be hanging, neither a shifted page nor a refresh indicator may
        // show.
        EXPECT_EQ(name->mapToScene(QPointF(0, 0)), before);
        EXPECT_FALSE(find(QStringLiteral("refreshIndicator")));
        // These keys name no field, so they reach whatever has the focus and add to its text:
        // "Gate" becomes "Gate latch". A refresh that took the focus or refilled the field would
        // give another result.
        typeKeys(QStringLiteral(" latch"));
        settle();
        EXPECT_EQ(textOf(QStringLiteral("workerIssueName")), QStringLiteral("Gate latch"));
        EXPECT_EQ(name->mapToScene(QPointF(0, 0)), before);
        shot(QStringLiteral("issue-during-a-hung-refresh"));

        gate->open();
        // The answer's arrival is the second moment at which the page could jump or lose the typed
        // text, so position and text are checked again once the refresh has ended.
        ASSERT_TRUE(waitUntil([&] { return !workspace->refreshing(); }, 30000));
        settle();
        EXPECT_EQ(name->mapToScene(QPointF(0, 0)), before);
        EXPECT_EQ(textOf(QStringLiteral("workerIssueName")), QStringLiteral("Gate latch"));
        shot(QStringLiteral("issue-after-the-refresh"));
        // Leaves the application on a tab's first page, from where reportAnIssueOffline opens the
        // issues afresh.
        backToTab(QStringLiteral("More"), QStringLiteral("technicianMore"));
    }

    // Opens the diary kept on the device under that row (named by the
    // diary's id, so its screenshot is named for the row).
    bool openDraft(const QString &row)
    {
        QQuickItem *item = waitFor(row);
        // The result is returned instead of asserted, since ASSERT_ works only in functions that
        // return void. The callers assert it.
        if (!item)
            return false;
        clickItem(item);
        shot(QStringLiteral("click-diary-draft"));
        return true;
    }

    // The device draft row of the diary whose site notes read `notes`.
    QString draftRowOf(const QString &notes)
    {
        TechnicianWorkspace *workspace = app().technician().technicianWorkspace();
        // Until the workspace has a packet with drafts there is nothing to search. The empty name
        // tells the caller so.
        if (!workspace || !workspace->offlinePacket() || !workspace->offlinePacket()->fieldDrafts)
            return {};
        const QMap<QString, Record> &drafts = *workspace->offlinePacket()->fieldDrafts;
        // The notes typed in the form are stored under "conditions" and are compared whole. The
        // first match in key order wins, so the text has to be unique among the drafts. The row is
        // named by the diary's id, which lets the name be used again after a restart.
        for (auto it = drafts.begin(); it != drafts.end(); ++it)
            if (json::text(it.value().value(QStringLiteral("conditions"))) == notes)
                return QStringLiteral("draft-") + it.key();
        return {};
    }

    // A diary saved online, changed with the server out of reach, and opened
    // again after a restart while the change waits (read-only). Once the
    // server answers, the change is confirmed, the form can be edited again,
    // and what is typed next is saved over it: the worker's own confirmed
    // change is never taken for someone else's.
    void changeTheDiaryAfterItsOfflineChangeIsConfirmed()
    {
        // The three texts differ right after their common start, at "path." against "path;" and
        // "bagged." against "bagged and", so none is contained in another. A search of the request
        // log for one cannot be satisfied by a request that carried another.
        const QString online = QStringLiteral("Hedges trimmed along the north path.");
        const QString offline = QStringLiteral("Hedges trimmed along the north path; clippings bagged.");
        const QString more = QStringLiteral("Hedges trimmed along the north path; clippings bagged and taken away.");
        ASSERT_TRUE(clickText(QStringLiteral("Diaries")));
        ASSERT_TRUE(click(QStringLiteral("recordVisit")));
        ASSERT_TRUE(waitFor(QStringLiteral("TechnicianDiaryEditor")));
        ASSERT_TRUE(type(QStringLiteral("fieldDiaryNotes"), online));
        ASSERT_TRUE(click(QStringLiteral("saveDraft")));
        ASSERT_TRUE(waitGone(QStringLiteral("TechnicianDiaryEditor"), 40000)) << textOf("submissionError").toStdString();
        ASSERT_TRUE(waitUntil([&] { return serverReceived(online.toUtf8()); }));
        // The row is looked up while the notes still read `online`. After the offline change this
        // search would find nothing, so the name is kept for both later openings.
        const QString row = draftRowOf(online);
        ASSERT_FALSE(row.isEmpty()) << "the diary is kept on the device";

        // The server stops answering; the change waits on the device.
        standin::ScriptedReply silence;
        silence.drop = true;
        // The script has to outlast the save, the restart and whatever the application retries
        // meanwhile, so it stays in force until clearScripts().
        silence.times = standin::ScriptedReply::always;
        service().scriptReply(QStringLiteral("*"), silence);
        ASSERT_TRUE(openDraft(row));
        ASSERT_TRUE(waitFor(QStringLiteral("TechnicianDiaryEditor")));
        ASSERT_TRUE(type(QStringLiteral("fieldDiaryNotes"), offline));
        ASSERT_TRUE(click(QStringLiteral("saveDraft")));
        // No request gets an answer now, so the editor can close only because the change was
        // stored on the device.
        ASSERT_TRUE(waitGone(QStringLiteral("TechnicianDiaryEditor"), 60000)) << textOf("submissionError").toStdString();
        EXPECT_EQ(textOf(QStringLiteral("fieldDraftStatus")), QStringLiteral("Saved on this device · Waiting to sync"));

        // The scripts are still in force over the restart. Otherwise the waiting change could be
        // sent at once and the locked form would not be seen.
        restart();
        // The site link is not opened a second time: the sign-in has to survive the restart, and
        // the Diaries tab shows that it did.
        ASSERT_TRUE(waitUntil([&] { return findButton(QStringLiteral("Diaries")); }, 40000));
        ASSERT_TRUE(clickText(QStringLiteral("Diaries")));
        ASSERT_TRUE(openDraft(row));
        ASSERT_TRUE(waitFor(QStringLiteral("diaryLockedReason")));
        EXPECT_EQ(textOf(QStringLiteral("fieldDiaryNotes")), offline);
        shot(QStringLiteral("diary-waiting-to-sync"));

        service().clearScripts();
        // Nothing is pressed to send the change. The application has to notice by itself that the
        // server answers again, hence the longest wait of this step, and the form has to unlock
        // while it stays open.
        ASSERT_TRUE(waitGone(QStringLiteral("diaryLockedReason"), 90000)) << "the change was confirmed";
        EXPECT_EQ(textOf(QStringLiteral("fieldDiaryNotes")), offline);
        shot(QStringLiteral("diary-confirmed-while-open"));
        ASSERT_TRUE(type(QStringLiteral("fieldDiaryNotes"), more));
        ASSERT_TRUE(click(QStringLiteral("saveDraft")));
        ASSERT_TRUE(waitGone(QStringLiteral("TechnicianDiaryEditor"), 40000)) << textOf("submissionError").toStdString();
        EXPECT_TRUE(serverReceived(more.toUtf8()));
        EXPECT_EQ(textOf(QStringLiteral("fieldDraftStatus")), QStringLiteral("Confirmed by server"));
        // "Needs review" is what a save taken for a conflict would show.
        EXPECT_FALSE(app().technician().technicianWorkspace()->statusText().startsWith(QStringLiteral("Needs review")));
        shot(QStringLiteral("diary-saved-over-its-confirmed-change"));
    }

    void reportAnIssueOffline()
    {
        // The server stops answering: every connection closes unanswered.
        standin::ScriptedReply silence;
        silence.drop = true;
        silence.times = standin::ScriptedReply::always;
        service().scriptReply(QStringLiteral("*"), silence);

        ASSERT_TRUE(clickText(QStringLiteral("More")));
        ASSERT_TRUE(click(QStringLiteral("moreIssues")));
        ASSERT_TRUE(waitFor(QStringLiteral("technicianIssues")));
        // The button's caption changes once the form has noticed the silence. The form is filled
        // in after that, so that the issue is kept on the device and not attempted as an online
        // one.
        ASSERT_TRUE(waitUntil([&] { return findButton(QStringLiteral("Save issue on device")); }, 60000))
            << "the form knows the server is out of reach";
        ASSERT_TRUE(click(QStringLiteral("workerIssueSite")));
        ASSERT_TRUE(click(QStringLiteral("choice:p-kings-park")));
        ASSERT_TRUE(type(QStringLiteral("workerIssueName"), QStringLiteral("Broken sprinkler head by the gate")));
        ASSERT_TRUE(type(QStringLiteral("workerIssueDetails"), QStringLiteral("Water pooling on the path.")));
        shotInEveryLook(QStringLiteral("issue"), {QStringLiteral("submitIssue")});
        ASSERT_TRUE(click(QStringLiteral("submitIssue")));
        // The name field is emptied when the issue has been taken over, so an empty field marks
        // success.
        ASSERT_TRUE(waitUntil([&] { return textOf("workerIssueName").isEmpty(); }, 60000))
            << "the issue was kept on the device";
        shot(QStringLiteral("issue-kept-on-device"));
        // This has to be checked before clearScripts(), because afterwards the issue is meant to
        // go out.
        EXPECT_FALSE(serverReceived("Broken sprinkler head"));

        service().clearScripts();
        ASSERT_TRUE(clickText(QStringLiteral("Today")));
        ASSERT_TRUE(waitUntil([&] { return serverReceived("Broken sprinkler head"); }, 60000))
            << "the kept issue was sent once the server answered";
        // The issue shows as sent once the server has confirmed it.
        ASSERT_TRUE(waitUntil([&] { return textOf(QStringLiteral("technicianStatus")) == QStringLiteral("Connected"); },
                              60000))
            << textOf(QStringLiteral("technicianStatus")).toStdString();
        shot(QStringLiteral("issue-sent"), {QStringLiteral("technicianStatus")});
    }
};

TEST_F(TechnicianJourney, VisitsASite)
{
    start(QStringLiteral("technician"));
    // The order matters. The hung refresh ends on the More page, the offline report clears its
    // script again so that the last part has an answering server, and browsing begins with
    // backToTab, so it does not depend on the page left open.
    runParts({
        {"open the site link", [this] { openTheSiteLink(); }},
        {"visit the site", [this] { visitTheSite(); }},
        {"write the diary", [this] { writeTheDiary(); }},
        {"type through a hung refresh", [this] { typeThroughAHungRefresh(); }},
        {"report an issue offline", [this] { reportAnIssueOffline(); }},
        {"browse the sites", [this] { browseTheSites(); }},
    });
}

// A timesheet submitted and its button pressed again: the server receives
// one timesheet, and the button stays off until the form changes.
TEST_F(TechnicianJourney, SubmitsATimesheetOnce)
{
    start(QStringLiteral("technician-timesheet"));
    const QByteArray notes = "Verge edged along the north fence";
    // Counts the requests that carry both the command and these notes, so that other traffic, or
    // another timesheet, does not change the number.
    const auto received = [&] {
        const QList<standin::LoggedRequest> requests = service().requests();
        return std::count_if(requests.begin(), requests.end(), [&](const standin::LoggedRequest &request) {
            return request.body.contains("submit_timesheet") && request.body.contains(notes);
        });
    };
    runParts({
        {"open the site link", [this] { openTheSiteLink(); }},
        {"submit a timesheet twice", [&] {
             ASSERT_TRUE(clickText(QStringLiteral("More")));
             ASSERT_TRUE(click(QStringLiteral("moreTimesheets")));
             ASSERT_TRUE(waitFor(QStringLiteral("technicianTimesheets")));
             ASSERT_TRUE(click(QStringLiteral("timesheetSite")));
             ASSERT_TRUE(click(QStringLiteral("choice:p-kings-park")));
             ASSERT_TRUE(type(QStringLiteral("timesheetNotes"), QString::fromUtf8(notes)));
             ASSERT_TRUE(click(QStringLiteral("submitTimesheet")));
             // The emptied notes field shows that the first submission has finished. Pressing
             // before that would test a button that is busy rather than one that has already sent.
             ASSERT_TRUE(waitUntil([&] { return textOf(QStringLiteral("timesheetNotes")).isEmpty(); }, 40000))
                 << "the timesheet went";
             QQuickItem *submit = find(QStringLiteral("submitTimesheet"));
             ASSERT_TRUE(submit);
             EXPECT_FALSE(submit->isEnabled()) << "sent: off until the form changes";
             // The item is pressed although it is off, and settle() gives a second request the
             // time to reach the log before the count is taken.
             clickItem(submit);
             settle();
             shot(QStringLiteral("timesheet-sent"));
             EXPECT_EQ(received(), 1);
             // The same button has to come back on when the form is typed in. This second
             // timesheet is not submitted.
             ASSERT_TRUE(type(QStringLiteral("timesheetNotes"), QStringLiteral("Second visit")));
             EXPECT_TRUE(submit->isEnabled()) << "the form changed";
         }},
    });
}

// The worker's own change of a diary, confirmed while the diary is open
// again, is no conflict for the next save.
TEST_F(TechnicianJourney, SavesADiaryAgainOnceItsOfflineChangeIsConfirmed)
{
    start(QStringLiteral("technician-diary-versions"));
    runParts({
        {"open the site link", [this] { openTheSiteLink(); }},
        {"change the diary after its offline change is confirmed",
         [this] { changeTheDiaryAfterItsOfflineChangeIsConfirmed(); }},
    });
}

} // namespace

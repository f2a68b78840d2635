// The technician screens' controllers over Ava's sample day on the stand-in
// service: online, with the work packet downloaded, and with it expired.

#include "foundation/model/dates.h"
#include "store/technician_flow_fixture.h"
#include "technician/screens/saved_work.h"
#include "technician/screens/technician_login.h"
#include "technician/screens/technician_plans.h"
#include "technician/screens/technician_sites.h"
#include "technician/screens/technician_today.h"
#include "ui/row_columns.h"

#include <QSignalSpy>
#include <QTimeZone>

using namespace flow;

namespace {

// The name reappears in the title of the saved entry, "Issue: Loose paver near gate 2", so change
// both together.
const Record reportIssue = record(R"({"project_id":"p-kings-park","name":"Loose paver near gate 2"})");

} // namespace

// Works on the fixture's own clock. expirePacket() reads the packet without checking for one, so
// log in with a packet first; the added second puts the time past the expiry and not exactly on
// it.
class TechnicianControllers : public TechnicianFlowTest {
protected:
    // Moves the workspace's clock past the packet's expiry (offline, the
    // downloaded access has ended).
    void expirePacket(TechnicianWorkspace &w) { clock = w.offlinePacket()->expiresAt.addSecs(1); }
};

TEST_F(TechnicianControllers, TodayListsAvasVisitsAndWorkAndStartsATask)
{
    TechnicianWorkspace &w = logIn();
    TechnicianTodayController today;
    today.setWorkspace(&w);

    EXPECT_EQ(column(today.visits(), "key"), QStringList({"sh-kp-today", "sh-sf-today"}));
    EXPECT_EQ(column(today.visits(), "taskLine"), QStringList({"Edge and mulch the verge beds", "Site visit"}));
    // Parts of the spoken name can be missing, as the second visit has no task. A missing part
    // must take its separator with it, or a screen reader meets an empty pause.
    for (const QString &spoken : column(today.visits(), "spokenName"))
        EXPECT_FALSE(spoken.contains(", , ") || spoken.startsWith(", ") || spoken.endsWith(", ")) << spoken.toStdString();
    EXPECT_FALSE(today.scheduleNoteShown());
    EXPECT_TRUE(today.visitsTitle().endsWith(" · All your sites"));
    // Tomorrow's task is listed because one of today's visits is for it.
    EXPECT_TRUE(column(today.work(), "key").contains("t-kp-edges"));
    EXPECT_FALSE(column(today.work(), "key").contains("sh-kp-next"));

    // indexOf gives -1 for a task that is not listed, so the assertion below guards the row
    // lookups.
    const int row = int(column(today.work(), "key").indexOf("t-kp-pressure"));
    ASSERT_GE(row, 0);
    // This copy keeps the task's version from before the start. It is sent again at the end of the
    // test to provoke a refusal.
    const Record task = today.work()->at(row).value("task").toJsonObject();
    EXPECT_TRUE(today.work()->at(row).value("canStart").toBool());
    EXPECT_TRUE(today.startEnabled());
    // Login and loading have already made requests; clearing them lets the count below cover the
    // start alone.
    service->clearRequests();
    runTask(today.startTaskOf(today.work()->at(row).value("task").toJsonObject()));
    EXPECT_EQ(today.error(), "");
    EXPECT_FALSE(today.busy());

    QList<standin::LoggedRequest> posts;
    // The same address also serves reads, so only the POSTs are counted. Exactly one means the
    // press was not sent twice.
    for (const standin::LoggedRequest &request : requestsTo("/api/worker"))
        if (request.method == "POST")
            posts.append(request);
    ASSERT_EQ(posts.size(), 1);
    const Record envelope = json::parseObject(posts.first().body);
    EXPECT_EQ(fieldText(envelope, "action"), "start_task");
    const Record body = envelope.value("record").toObject();
    // The body carries these three fields and nothing else of the task. keys() returns them
    // sorted, whatever order they were added in.
    EXPECT_EQ(body.keys(), QStringList({"expected_updated_at", "project_id", "task_id"}));
    EXPECT_EQ(fieldText(body, "task_id"), "t-kp-pressure");
    EXPECT_EQ(fieldText(body, "project_id"), "p-kings-park");
    // The version the start is based on. The service compares it with its own to notice a change
    // made in between.
    EXPECT_FALSE(fieldText(body, "expected_updated_at").isEmpty());
    // The refreshed profile shows the task started: no Start button any more.
    const int started = int(column(today.work(), "key").indexOf("t-kp-pressure"));
    // The row was looked up afresh, since the refreshed list need not keep the task in its old
    // place.
    EXPECT_FALSE(today.work()->at(started).value("canStart").toBool());

    // A refused start shows the service's sentence; the next press clears it.
    // Starting it again from the old version is refused with the service's sentence.
    runTask(today.startTaskOf(task));
    // The first start gave the task a new version on the service, so the older copy no longer
    // matches.
    EXPECT_EQ(today.error(), "This task was changed by someone else. Refresh and try again.");
    EXPECT_FALSE(today.busy());
}

// A work area's line is its date, " · " and its crew, the separator kept when
// either is missing.
TEST_F(TechnicianControllers, WorkAreaLineJoinsDateAndCrewAsWritten)
{
    TechnicianWorkspace &w = create();
    // "a2" has an empty crew while "a4" has no crew field, and both must read alike. "a5" belongs
    // to another plan and must not be listed.
    TechnicianTestAccess::setProfile(w, json::parseObject(R"({"field":{"map_areas":[
        {"id":"a1","map_id":"mp","name":"Both","work_date":"2026-03-02","crew":"Ava Brooks"},
        {"id":"a2","map_id":"mp","name":"No crew","work_date":"2026-03-02","crew":""},
        {"id":"a3","map_id":"mp","name":"No date","crew":"Ava Brooks"},
        {"id":"a4","map_id":"mp","name":"Neither"},
        {"id":"a5","map_id":"other","name":"Another plan's","crew":"Noah Patel"}]}})"));
    TechnicianMapDetailController plan;
    plan.setWorkspace(&w);
    plan.setMap(json::parseObject(R"({"id":"mp","project_id":"p-kings-park","source_type":"geojson"})"));
    // A missing date shows as a dash but a missing crew as nothing, so a line without a crew ends
    // in a space after the separator.
    EXPECT_EQ(column(plan.areas(), "dateCrew"),
              QStringList({"2 Mar 2026 · Ava Brooks", "2 Mar 2026 · ", "— · Ava Brooks", "— · "}));
}

TEST_F(TechnicianControllers, TodaysDateIsTheBusinessDayWhateverTheDeviceZone)
{
    // Kept for the end of the test, where a null value means that TZ was not set and has to be
    // removed again.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "America/Los_Angeles");
    // 17:30 UTC on 1 March: still 1 March on the device, already 2 March in Perth.
    setBusinessClock([] { return QDateTime::fromString(QStringLiteral("2026-03-01T17:30:00Z"), Qt::ISODate); });
    TechnicianWorkspace &w = create();
    // Each list has one entry for Perth's day and one for another. "due-later" is due tomorrow and
    // no visit today is for it, so it stays out of the work list.
    TechnicianTestAccess::setProfile(w, json::parseObject(R"({"shifts":[
        {"id":"perth-day","date":"2026-03-02","start_time":"07:00"},
        {"id":"device-day","date":"2026-03-01","start_time":"07:00"}],
        "tasks":[{"id":"due-perth","name":"A","due_date":"2026-03-02","status":"Outstanding"},
                 {"id":"due-later","name":"B","due_date":"2026-03-03","status":"Outstanding"}]})"));
    TechnicianTodayController today;
    today.setWorkspace(&w);
    EXPECT_EQ(column(today.visits(), "key"), QStringList({"perth-day"}));
    EXPECT_EQ(column(today.work(), "key"), QStringList({"due-perth"}));
    EXPECT_EQ(column(today.work(), "dueLine"), QStringList({"Due 2 Mar 2026 · Outstanding"}));
    EXPECT_EQ(today.visitsTitle(), "2 Mar 2026 · All your sites");
    // The profile says nothing about a linked schedule, which counts as not linked.
    EXPECT_TRUE(today.scheduleNoteShown());
    // Clock and zone are put back by hand. Use only EXPECT checks above: a failing ASSERT would
    // return before this point and leave both in place for later tests.
    setBusinessClock(nullptr);
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
}

TEST_F(TechnicianControllers, ScreensOfflineWithThePacketAndAfterItExpires)
{
    // The packet has to be downloaded before the connection goes; the first half of the test lives
    // on it.
    TechnicianWorkspace &w = logInWithPacket();
    goOffline(w);
    {
        // These controllers live only in this block. The second half builds new ones, so it tests
        // screens opened after the expiry, not screens that were open when it passed.
        TechnicianTodayController today;
        today.setWorkspace(&w);
        EXPECT_EQ(today.visits()->count(), 2);
        EXPECT_TRUE(today.startEnabled()); // queued on the device
        EXPECT_EQ(today.workspaceError(), ""); // hidden while offline
        TechnicianSitesController sites;
        sites.setWorkspace(&w);
        EXPECT_EQ(column(sites.sites(), "planLine"),
                  QStringList({"1 site plan · maps & handover", "1 site plan · maps & handover"}));
        TechnicianSiteOverviewController site;
        site.setWorkspace(&w);
        site.setProject(kingsPark);
        EXPECT_TRUE(site.inAccess());
        EXPECT_EQ(site.title(), "Kings Park verge renewal");
        TechnicianOfflineWorkController saved;
        saved.setWorkspace(&w);
        // Only the opening words are compared, as the rest of the line depends on when the packet
        // expires.
        EXPECT_TRUE(saved.accessLine().startsWith("Downloaded access expires "));
        // Downloading needs a connection, so it is not offered here even though the packet is
        // still valid.
        EXPECT_FALSE(saved.canDownload());
        EXPECT_FALSE(saved.online());
        TechnicianMapDetailController plan;
        plan.setWorkspace(&w);
        plan.setMap(w.sitePlans(kingsPark).first());
        EXPECT_TRUE(plan.inAccess());
        // The plan loads asynchronously, and its error is settled only once loading has ended.
        ASSERT_TRUE(waitUntil([&] { return !plan.loading(); }));
        // The packet lists the plan and gives access to it, but the plan itself was not saved. The
        // page therefore opens and then explains why there is nothing to draw.
        EXPECT_EQ(plan.error(), "Download this site plan while connected before opening it offline.");
    }

    // The workspace is still offline, and from here on nothing in the packet may be used.
    expirePacket(w);
    TechnicianTodayController today;
    today.setWorkspace(&w);
    // Offline, a start can only be queued under a valid packet, so the expiry switches it off.
    EXPECT_FALSE(today.startEnabled());
    TechnicianSitesController sites;
    sites.setWorkspace(&w);
    // The sites themselves remain listed; only their plans are gone.
    EXPECT_EQ(column(sites.sites(), "planLine"), QStringList({"No site plan uploaded", "No site plan uploaded"}));
    TechnicianOfflineWorkController saved;
    saved.setWorkspace(&w);
    // An expired packet reads the same as having none: the line asks for a download and does not
    // mention the old expiry.
    EXPECT_EQ(saved.accessLine(),
              "Download your work while connected to save task updates, timesheets, issues and photos offline.");
    TechnicianSitePlansController plans;
    plans.setWorkspace(&w);
    plans.setProject(kingsPark);
    EXPECT_EQ(plans.plans()->count(), 0);
    TechnicianMapShortcutController card;
    card.setWorkspace(&w);
    card.setProject(kingsPark);
    EXPECT_FALSE(card.hasPlan());
    // With no plan the card falls back to its choosing text with a count of 0. With exactly one
    // plan it says "Open site plan" instead.
    EXPECT_EQ(card.openLine(), "Choose from 0 site plans");
}

TEST_F(TechnicianControllers, SavedWorkCountsStatesAndDiscardsARefusedEntry)
{
    TechnicianWorkspace &w = logInWithPacket();
    // Both controllers are attached once, before anything is saved, and must follow each later
    // change of the workspace without being set again.
    TechnicianTabsController tabs;
    tabs.setWorkspace(&w);
    TechnicianOfflineWorkController saved;
    saved.setWorkspace(&w);
    EXPECT_EQ(tabs.statusText(), "Connected");
    goOffline(w);
    EXPECT_EQ(tabs.statusText(), "Offline · check saved work");

    // Offline, submit() stores the entry on the device and sends nothing yet.
    runTask(w.submit(QStringLiteral("report_issue"), reportIssue));
    // Left without expected_updated_at on purpose: it is accepted into the queue, but the service
    // will refuse it when it is sent.
    runTask(w.submit(QStringLiteral("start_task"), record(R"({"project_id":"p-kings-park","task_id":"t-kp-edges"})")));
    EXPECT_EQ(tabs.statusText(), "Waiting to sync · 2 saved entries");
    EXPECT_EQ(saved.countLine(), "2 saved on this device · not yet confirmed by the server.");
    // Entries keep the order in which they were saved. An issue shows its own name, a task update
    // only a general title.
    EXPECT_EQ(column(saved.entries(), "title"), QStringList({"Issue: Loose paver near gate 2", "Task update"}));
    EXPECT_EQ(column(saved.entries(), "stateLine"), QStringList({"Waiting to sync", "Waiting to sync"}));

    // The issue is confirmed; the task update (no version) is refused.
    runTask(w.refresh());
    // The refresh sent both entries and the confirmed one left the list. A refused entry outranks
    // "Connected" in the status until someone deals with it.
    EXPECT_EQ(tabs.statusText(), "Needs review · 1 saved entries");
    // Must hold before row 0 is read below.
    ASSERT_EQ(saved.entries()->count(), 1);
    EXPECT_EQ(column(saved.entries(), "stateLine"),
              QStringList({"Needs review · This task was changed by someone else. Refresh and try again."}));
    EXPECT_TRUE(saved.entries()->at(0).value("needsReview").toBool());

    const QString id = saved.entries()->at(0).value("key").toString();
    // Discarding takes two steps. The request only remembers which entry is meant, cancelling
    // forgets it and keeps the entry, and discardTask() alone removes it.
    saved.requestDiscard(id);
    EXPECT_EQ(saved.discardID(), id);
    saved.cancelDiscard();
    EXPECT_EQ(saved.discardID(), "");
    EXPECT_EQ(saved.entries()->count(), 1);
    saved.requestDiscard(id);
    runTask(saved.discardTask(saved.discardID()));
    EXPECT_EQ(saved.entries()->count(), 0);
    // The remembered id is cleared with the entry, so no question stays open about something that
    // is gone.
    EXPECT_EQ(saved.discardID(), "");
    EXPECT_EQ(tabs.statusText(), "Connected");

    // Discarding what is not refused keeps it and says why.
    runTask(saved.discardTask(QStringLiteral("unknown")));
    EXPECT_EQ(saved.error(), "This saved item cannot be discarded here.");
}

TEST_F(TechnicianControllers, LoginFromSiteAndInvitationLinks)
{
    const QString origin = service->origin();
    const QString invitation = origin + QStringLiteral("/worker#invite=");
    // Each case must fail, with the sentence in its last field. An empty sentence, as for the
    // wrong password, accepts any wording as long as there is some.
    const struct {
        const char *name;
        QString companyOrigin;
        QString link;
        bool joining;
        QString email;
        QString error;
    } failures[] = {
        {"foreign host", origin, QStringLiteral("https://elsewhere.example/worker?site=p-kings-park"), false, ava,
         QStringLiteral("Use a worker invitation or site link from your company.")},
        {"no site", origin, origin + QStringLiteral("/worker"), false, ava,
         QStringLiteral("Use the site sign-in link supplied by your supervisor.")},
        {"39-character token", origin, invitation + QString(39, u'a'), true, {},
         QStringLiteral("This worker invitation link is incomplete.")},
        {"plain origin", QStringLiteral("http://127.0.0.1"), siteLink(kingsPark), false, ava,
         QStringLiteral("Use an HTTPS server address without a path, password or query.")},
        {"wrong password", origin, siteLink(kingsPark), false, QStringLiteral("nobody@greenline.example"), {}},
    };
    for (const auto &c : failures) {
        SCOPED_TRACE(c.name);
        TechnicianWorkspace &w = create();
        TechnicianLoginController form;
        form.setWorkspace(&w);
        // setProperty() finds the property by its name at run time. After a renaming it would
        // still compile but add a new dynamic property, leaving the real one unset.
        form.setProperty("companyOrigin", c.companyOrigin);
        form.setJoining(c.joining);
        form.setLink(c.link);
        form.setEmail(c.email);
        // The same password goes into every case, so that its survival can be checked after the
        // refusal.
        form.setPassword(QStringLiteral("not-the-password-24"));
        QSignalSpy finished(&form, &TechnicianLoginController::finished);
        runTask(form.submitTask());
        if (c.error.isEmpty())
            EXPECT_FALSE(form.error().isEmpty());
        else
            EXPECT_EQ(form.error(), c.error);
        // A refused login changes nothing: the form does not finish, keeps the typed password for
        // another try, can be pressed again and leaves the workspace without a profile.
        EXPECT_EQ(finished.count(), 0);
        EXPECT_EQ(form.password(), "not-the-password-24");
        EXPECT_FALSE(form.busy());
        EXPECT_FALSE(w.hasProfile());
    }

    // A received site link fills the form; the e-mail is matched however typed.
    TechnicianWorkspace &w = create();
    // The link has to be in the workspace before prefill(), which reads it from there.
    w.setIncomingLink(QUrl(siteLink(kingsPark)));
    TechnicianLoginController form;
    form.setWorkspace(&w);
    form.setProperty("companyOrigin", origin);
    form.prefill();
    EXPECT_FALSE(form.joining());
    EXPECT_EQ(form.link(), siteLink(kingsPark));
    // The link alone is not enough: the password is still missing, and once that is set, the
    // e-mail.
    EXPECT_FALSE(form.canSubmit());
    form.setPassword(avaPassword);
    EXPECT_FALSE(form.canSubmit());
    form.setJoining(true);
    EXPECT_TRUE(form.canSubmit()); // no e-mail in invitation mode
    form.setJoining(false);
    // Spaces around it and capitals inside it, as a phone keyboard might leave them; the request
    // checked below must carry the plain lower-case address.
    form.setEmail(QStringLiteral("  Ava.Brooks@GreenLine.example "));
    // Makes the login the first request in the log, which is where it is looked for further down.
    service->clearRequests();
    QSignalSpy finished(&form, &TechnicianLoginController::finished);
    runTask(form.submitTask());
    EXPECT_EQ(form.error(), "");
    EXPECT_EQ(finished.count(), 1);
    EXPECT_TRUE(w.hasProfile());
    // Success clears the password from the form and uses up the received link, so a later form is
    // not filled from it again.
    EXPECT_EQ(form.password(), "");
    EXPECT_TRUE(w.incomingLink().isEmpty());
    const Record login = json::parseObject(requestsTo("/api/worker").first().body).value("record").toObject();
    EXPECT_EQ(fieldText(login, "email"), ava);

    // An invitation link selects the invitation mode.
    w.setIncomingLink(QUrl(invitation + QString(40, u'b')));
    // A new form without a company origin: the link alone decides the mode, and the button and
    // password label follow from it.
    TechnicianLoginController invited;
    invited.setWorkspace(&w);
    invited.prefill();
    EXPECT_TRUE(invited.joining());
    EXPECT_EQ(invited.buttonText(), "Create worker access");
    EXPECT_EQ(invited.passwordLabel(), "New password · at least 12 characters");
}

TEST_F(TechnicianControllers, VisitAndSitePagesChooseTheWorkingSite)
{
    TechnicianWorkspace &w = logIn();
    // Starts on the other site, so that opening the Kings Park visit has a working site to change.
    runTask(w.selectSite(QStringLiteral("p-swan-foreshore")));
    TechnicianTodayController today;
    today.setWorkspace(&w);
    TechnicianVisitController visit;
    visit.setWorkspace(&w);
    visit.setVisit(today.visits()->at(0).value("visit").toJsonObject());
    EXPECT_EQ(visit.siteName(), "Kings Park verge renewal");
    EXPECT_EQ(visit.timeSpan(), "07:00–12:30");
    EXPECT_EQ(visit.lines().size(), 3);
    // Setting the visit only shows it. Its site links stay off until appear() has made the visit's
    // site the working one.
    EXPECT_FALSE(visit.siteLinksEnabled());
    visit.appear();
    EXPECT_TRUE(visit.siteLinksEnabled());

    // The diary's id is taken when the member asks, never by a redraw.
    const Record diary = visit.beginDiary();
    // Emitted by hand to stand for a redraw. The record already taken keeps its id, and only
    // asking again gives another.
    emit w.profileChanged();
    EXPECT_NE(recordID(visit.beginDiary()), recordID(diary));
    // The new diary starts with the supervisor filled in and carries the visit it was begun from.
    EXPECT_EQ(fieldText(diary, "supervisor"), "Sienna Cole");
    EXPECT_EQ(diary.value("_visit").toObject().value("id").toString(), "sh-kp-today");

    TechnicianSiteOverviewController site;
    site.setWorkspace(&w);
    site.setProject(kingsPark);
    site.appear();
    // appear() starts loading the alerts and returns, so the count has to be waited for before the
    // title is read.
    ASSERT_TRUE(waitUntil([&] { return site.alerts()->count() == 1; }));
    EXPECT_EQ(site.alertsTitle(), "Current site alerts · 1");
    EXPECT_TRUE(site.safetyEnabled());
    // filter() keeps the labels that contain the text, so this counts the drafts and ignores other
    // diary rows.
    EXPECT_EQ(column(site.siteDiaries(), "label").filter("Continue draft · ").size(), 1);
    // The address is one query value, so its commas and spaces must be encoded; FullyEncoded keeps
    // toString() from turning them back.
    EXPECT_EQ(site.directions().toString(QUrl::FullyEncoded),
              "https://maps.google.com/maps?daddr=Fraser%20Ave%2C%20Kings%20Park%20WA%206005");

    // This project is not among Ava's sites. Being logged in is not enough: the page must report
    // that it lies outside her access.
    TechnicianSiteOverviewController outside;
    outside.setWorkspace(&w);
    outside.setProject(QStringLiteral("p-hillarys-maintenance"));
    EXPECT_FALSE(outside.inAccess());
}

TEST_F(TechnicianControllers, PlansOpenSaveAndListTheirWorkAreas)
{
    TechnicianWorkspace &w = logIn();
    TechnicianMapShortcutController card;
    card.setWorkspace(&w);
    card.setProject(kingsPark);
    // The site has a single plan, so the card opens it directly without a list to choose from.
    EXPECT_TRUE(card.opensPlan());
    EXPECT_EQ(card.openLine(), "Open site plan");
    EXPECT_EQ(card.savedLine(), "Plan not downloaded for offline use");
    EXPECT_TRUE(card.geojson());
    // The card fetches the plan to show it, which does not count as saving: the list below still
    // says it is not downloaded.
    ASSERT_TRUE(waitUntil([&] { return card.loaded(); }));

    TechnicianSitePlansController plans;
    plans.setWorkspace(&w);
    plans.setProject(kingsPark);
    EXPECT_EQ(column(plans.plans(), "savedLine"), QStringList({"Not downloaded for offline use"}));
    // After the download the same list must show the new state without being set up again.
    runTask(plans.downloadTask());
    EXPECT_EQ(plans.error(), "");
    EXPECT_EQ(column(plans.plans(), "savedLine"), QStringList({"Plan saved on this device"}));

    // Built after the download, so it finds the plan already saved.
    TechnicianMapDetailController plan;
    plan.setWorkspace(&w);
    plan.setMap(w.sitePlans(kingsPark).first());
    EXPECT_EQ(plan.savedLine(), "Plan saved on this device");
    EXPECT_EQ(column(plan.areas(), "title"), QStringList({"Bed W1", "Bed W2"}));
    // An area with no next step gives an empty text and not a missing entry, which keeps the
    // columns in line with the titles.
    EXPECT_EQ(column(plan.areas(), "next"), QStringList({"Finish edging along Fraser Ave.", ""}));
    // Loading is allowed to finish before the connection is cut, so the error below can only come
    // from the download.
    ASSERT_TRUE(waitUntil([&] { return plan.loaded(); }));

    // A refused download leaves the workspace's sentence and the button usable again.
    goOffline(w);
    runTask(plan.downloadTask());
    EXPECT_EQ(plan.error(), "Connect before downloading your work.");
    EXPECT_FALSE(plan.busy());
}

// The site page over Ava's sample sites on the stand-in service: the command
// records it sends, what the workspace's refresh then shows, the buttons'
// gates, the offline queue, the working site kept within the worker's access,
// and the texts it derives from the site detail.

#include "store/technician_flow_fixture.h"
#include "technician/screens/saved_work.h"
#include "technician/screens/technician_menu.h"
#include "technician/screens/technician_site_page.h"
#include "technician/screens/technician_today.h"
#include "ui/row_columns.h"

#include <QJsonDocument>

using namespace flow;

namespace {

// Finds the first row whose role, read as text, equals the value, and returns a copy of it. The
// copy does not follow the model, so callers look the row up again after each change. With no
// match the map is empty and its flags read as false: an expected true proves that the row exists,
// an expected false does not.
QVariantMap rowWith(const RowModel *rows, const char *role, const QString &value)
{
    for (const QVariantMap &row : rows->rows())
        if (row.value(QString::fromLatin1(role)).toString() == value)
            return row;
    return {};
}

} // namespace

class TechnicianSitePage : public TechnicianFlowTest {
protected:
    // Logged in at Kings Park with its detail loaded and the page over it.
    TechnicianSiteController &openPage(TechnicianWorkspace &w)
    {
        // The site is loaded before the page is attached, so the page has its detail at once and
        // hasDetail can be checked without waiting.
        runTask(w.selectSite(kingsPark));
        // The page is held by the fixture so that the returned reference stays valid for the whole
        // test. A second call would replace the page and leave the earlier reference dangling.
        page = std::make_unique<TechnicianSiteController>();
        page->setWorkspace(&w);
        EXPECT_TRUE(page->hasDetail()) << w.message().toStdString();
        service->clearRequests();
        return *page;
    }

    // The POSTs to the worker endpoint with this action: the record and the
    // request itself.
    QList<std::pair<Record, standin::LoggedRequest>> posted(const QString &action)
    {
        QList<std::pair<Record, standin::LoggedRequest>> sent;
        for (const standin::LoggedRequest &request : requestsTo("/api/worker")) {
            // Requests other than POST count as an empty record. Its action is empty text, which
            // matches none of the actions asked for, so plain reads of the same address drop out.
            const Record envelope = request.method == "POST" ? json::parseObject(request.body) : Record();
            if (fieldText(envelope, "action") == action)
                sent.append({envelope.value("record").toObject(), request});
        }
        return sent;
    }

    std::unique_ptr<TechnicianSiteController> page;
};

TEST_F(TechnicianSitePage, EachCommandSendsItsRecordAndShowsOnceRefreshed)
{
    TechnicianWorkspace &w = logIn();
    TechnicianSiteController &site = openPage(w);
    EXPECT_FALSE(site.signedIn());
    EXPECT_EQ(site.attendanceLabel(), "Sign in to site");
    EXPECT_EQ(column(site.alerts(), "read"), QStringList({"false"}));
    const QString induction = QStringLiteral("pub-kp-induction-3");
    // The confirmation switch is set ahead of the cases, because confirming an item whose switch
    // is off sends nothing and the last case would find no request.
    site.setConfirmation(induction, true);

    // One command: the call a button makes, the action and record that must be sent, and a test of
    // what the page shows afterwards.
    struct Case {
        const char *name;
        std::function<QCoro::Task<>()> tap;
        const char *action;
        const char *record;
        std::function<bool()> shown;
    };
    // The order matters for the first two. Both call signInOrOut, which chooses by the current
    // state, so "out" is sent only because the case before it has signed in.
    const Case cases[] = {
        {"sign in", [&] { return site.signInOrOut(); }, "attendance",
         R"({"action":"in","project_id":"p-kings-park"})", [&] { return site.signedIn(); }},
        {"sign out", [&] { return site.signInOrOut(); }, "attendance",
         R"({"action":"out","project_id":"p-kings-park"})", [&] { return !site.signedIn(); }},
        {"alert read", [&] { return site.acknowledgeAlert(QStringLiteral("al-kp-bees")); }, "acknowledge_alert",
         R"({"project_id":"p-kings-park","alert_id":"al-kp-bees","confirmed":true})",
         [&] { return rowWith(site.alerts(), "alertID", "al-kp-bees").value("read").toBool(); }},
        {"induction confirmed", [&] { return site.confirmItem(induction); }, "acknowledge",
         R"({"project_id":"p-kings-park","publication_id":"pub-kp-induction-3","confirmed":true})",
         [&] { return rowWith(site.training(), "itemID", induction).value("confirmed").toBool(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing before each tap is what lets the count below be exactly one. Anything left from
        // an earlier case would hide a command sent twice.
        service->clearRequests();
        // Waits for the whole command with the refresh that follows it, which is why the new state
        // can be checked at once.
        runTask(c.tap());
        EXPECT_EQ(site.error(), "");
        EXPECT_FALSE(site.busy());
        const auto sent = posted(QString::fromLatin1(c.action));
        ASSERT_EQ(sent.size(), 1);
        // Compared as JSON objects, so the order of keys does not matter, but an extra or missing
        // field fails.
        EXPECT_EQ(sent.first().first, record(c.record));
        // Each command must carry a key by which the service can recognise the same submission if
        // it is sent again.
        EXPECT_FALSE(sent.first().second.header("Idempotency-Key").isEmpty());
        EXPECT_TRUE(c.shown());
    }
    EXPECT_EQ(site.attendanceLabel(), "Sign in to site");
    EXPECT_EQ(site.presenceText(), "You are not currently signed in at this site.");
    // A confirmed item shows "Confirmed", never the newer-version note.
    EXPECT_FALSE(rowWith(site.training(), "itemID", induction).value("newerVersion").toBool());
}

TEST_F(TechnicianSitePage, ButtonsFollowBusyTheConnectionAndTheStatementSwitch)
{
    TechnicianWorkspace &w = logIn();
    TechnicianSiteController &site = openPage(w);
    const QString talk = QStringLiteral("pub-kp-bees-1");
    // Looks the row up afresh on every call, since rows are handed out as copies and an earlier
    // one would keep its old value.
    const auto confirmEnabled = [&] { return rowWith(site.training(), "itemID", talk).value("confirmEnabled").toBool(); };
    EXPECT_TRUE(site.commandsEnabled());
    EXPECT_FALSE(confirmEnabled());
    // Without the switch nothing is sent.
    runTask(site.confirmItem(talk));
    EXPECT_TRUE(posted("acknowledge").isEmpty());

    site.setConfirmation(talk, true);
    EXPECT_TRUE(confirmEnabled());
    site.setConfirmation(talk, false);
    EXPECT_FALSE(confirmEnabled());
    site.setConfirmation(talk, true);

    // While a command runs, every command button waits; the switch stays ticked.
    const auto gate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply("/api/worker", {.gate = gate});
    // Kept as a running task, because waiting for it here would block for good: its reply is held
    // until the gate is opened below.
    QCoro::Task<> running = site.signInOrOut();
    // One waiter at the gate means the request has reached the service, so the command is
    // certainly in progress when the busy state is checked.
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    EXPECT_TRUE(site.busy());
    EXPECT_FALSE(site.commandsEnabled());
    EXPECT_FALSE(confirmEnabled());
    gate->open();
    // The task is moved because runTask takes it over; running must not be used after this.
    runTask(std::move(running));
    EXPECT_TRUE(site.commandsEnabled());
    // The switch was ticked before the command and not touched since, so this also shows that the
    // refresh did not clear it.
    EXPECT_TRUE(confirmEnabled());

    // Offline, the site commands are off and send nothing.
    goOffline(w);
    EXPECT_FALSE(site.commandsEnabled());
    EXPECT_FALSE(confirmEnabled());
    runTask(site.signInOrOut());
    runTask(site.acknowledgeAlert(QStringLiteral("al-kp-bees")));
    // The sign-in above went to the same address, so this counts on goOffline having emptied the
    // request log. What remains to be shown is that the two calls after it sent nothing.
    EXPECT_TRUE(requestsTo("/api/worker").isEmpty());
    EXPECT_EQ(site.error(), "");
}

TEST_F(TechnicianSitePage, AConfirmationWaitsOnTheDeviceWhenTheConnectionDrops)
{
    TechnicianWorkspace &w = logInWithPacket();
    TechnicianSiteController &site = openPage(w);
    // The frame's controller is attached only to read the status line a worker would see, without
    // drawing any tab.
    TechnicianTabsController tabs;
    tabs.setWorkspace(&w);
    const QString induction = QStringLiteral("pub-kp-induction-3");
    site.setConfirmation(induction, true);

    // With the downloaded work ready, the confirmation is kept on the device
    // and sent from there; the connection is gone when it is sent.
    dropEverything();
    runTask(site.confirmItem(induction));
    EXPECT_EQ(site.error(), "");
    ASSERT_TRUE(w.offlinePacket());
    // An ASSERT, since the lines below read the first entry and would crash on an empty queue.
    ASSERT_EQ(w.offlinePacket()->pending.size(), 1);
    EXPECT_EQ(w.offlinePacket()->pending.first().action, "acknowledge");
    EXPECT_EQ(w.offlinePacket()->pending.first().record,
              record(R"({"project_id":"p-kings-park","publication_id":"pub-kp-induction-3","confirmed":true})"));
    EXPECT_EQ(w.offlinePacket()->pending.first().state, worker::stateWaiting);
    EXPECT_EQ(tabs.statusText(), "Waiting to sync · 1 saved entries");
    // Nobody called goOffline here: the failed send alone has to mark the workspace as offline and
    // switch the commands off.
    EXPECT_FALSE(site.commandsEnabled());

    // Sign-in is never kept on the device: with the connection gone it fails.
    TechnicianTestAccess::setOnline(w, true);
    runTask(site.signInOrOut());
    EXPECT_EQ(site.error(), "The server has not confirmed this change. Your draft is retained. Retry the same submission when connected.");
    // Still only the confirmation. A failed sign-in must not join the queue, where it would later
    // record a presence at the wrong time.
    EXPECT_EQ(w.offlinePacket()->pending.size(), 1);

    // Back online, the refresh sends the queue and the item reads confirmed.
    service->clearScripts();
    service->clearRequests();
    runTask(w.refresh());
    EXPECT_EQ(tabs.statusText(), "Connected");
    // Exactly one, so the queued confirmation was sent by the refresh and not repeated.
    EXPECT_EQ(posted("acknowledge").size(), 1);
    EXPECT_TRUE(rowWith(site.training(), "itemID", induction).value("confirmed").toBool());
}

TEST_F(TechnicianSitePage, TheWorkingSiteStaysWithinTheWorkersAccess)
{
    TechnicianWorkspace &w = logIn();
    runTask(w.selectSite(kingsPark));
    ASSERT_TRUE(w.siteData());
    TechnicianSiteChoiceController diaryChoice;
    diaryChoice.setWorkspace(&w);
    TechnicianSiteController site;
    site.setWorkspace(&w);

    // The service drops Kings Park from Ava's access: the next refresh leaves
    // no working site and no detail, in both pickers.
    Record profile = w.profile()->toObject();
    // Returns the list without the site of this id, keeping the others in order. It is needed
    // twice, as the profile names the sites both at its top level and in its field data.
    const auto without = [](const QJsonArray &sites, const QString &id) {
        QJsonArray kept;
        for (const QJsonValue &site : sites)
            if (site.toObject().value("id").toString() != id)
                kept.append(site);
        return kept;
    };
    const QJsonArray sites = profile.value("sites").toArray();
    profile.insert("sites", without(sites, kingsPark));
    Record field = profile.value("field").toObject();
    field.insert("sites", without(field.value("sites").toArray(), kingsPark));
    // field is a copy, as JSON values are in Qt, so the changed one has to be put back or the
    // scripted profile would still grant the site there.
    profile.insert("field", field);
    service->scriptReply("/api/worker", {200, QJsonDocument(profile).toJson(), "application/json"});
    runTask(w.refresh());
    EXPECT_EQ(w.selectedSite(), "p-swan-foreshore") << "the only site left becomes the working site";
    // The two pickers have no selection of their own to fall out of step; both must report the
    // workspace's.
    EXPECT_EQ(site.selectedSite(), diaryChoice.selection());
    service->clearScripts();

    // Where the two lists disagree, only a site both list can be the working
    // site, whichever picker chose it.
    TechnicianTestAccess::setProfile(w, json::parseObject(R"({
        "sites":[{"id":"a","name":"Both"},{"id":"b","name":"Profile only"}],
        "field":{"sites":[{"id":"a","name":"Both"},{"id":"c","name":"Field only"}]}})"));
    EXPECT_EQ(w.selectedSite(), "") << "p-swan-foreshore is in neither list";
    EXPECT_FALSE(w.siteData());
    for (const auto &[chosen, kept] : {std::pair{"b", ""}, {"c", ""}, {"a", "a"}, {"", ""}}) {
        service->clearRequests();
        // Starts from "x", which is in neither list, so that a choice that was merely ignored
        // would show up. After choosing "b" the site must be empty and not still "x".
        TechnicianTestAccess::setSelectedSite(w, QStringLiteral("x"));
        site.choose(QString::fromLatin1(chosen));
        EXPECT_EQ(w.selectedSite(), kept) << chosen;
        // A refused or empty choice must not ask the service for a site's detail, so the cleared
        // log has to stay empty.
        if (QString::fromLatin1(kept).isEmpty()) {
            EXPECT_TRUE(requestsTo("/api/worker").isEmpty()) << chosen;
        }
    }
    // A profile without field data keeps to its own list.
    TechnicianTestAccess::setProfile(w, json::parseObject(R"({"sites":[{"id":"b"}]})"));
    TechnicianTestAccess::setSelectedSite(w, QString());
    diaryChoice.choose(QStringLiteral("b"));
    EXPECT_EQ(w.selectedSite(), "b");
    TechnicianTestAccess::setProfile(w, json::parseObject(R"({"sites":[{"id":"a"}],"field":{"sites":[{"id":"a"}]}})"));
    // A new profile set this way only drops a site that is no longer allowed. Unlike the refresh
    // earlier in this test, it does not move on to the one site left.
    EXPECT_EQ(w.selectedSite(), "");
    EXPECT_EQ(worker::workingSites(w.profileValue()), QStringList({"a"}));
}

TEST_F(TechnicianSitePage, QueryValuesAndFilesTravelEncoded)
{
    TechnicianWorkspace &w = logIn();
    TechnicianSiteController &site = openPage(w);

    // A reference with "&" and "=" stays one value.
    runTask(site.fetchPreview(QStringLiteral("file&kind=x"), QStringLiteral("Odd.pdf")));
    EXPECT_EQ(service->requests().last().target, "/api/worker?file=file%26kind%3Dx");
    EXPECT_EQ(site.error(), "This file is not available to you.");
    EXPECT_FALSE(site.busy());
    EXPECT_FALSE(site.previewing());

    runTask(site.fetchPreview(QStringLiteral("file-kp-sds"), QStringLiteral("Glyphosate 360 SDS (2023).pdf")));
    EXPECT_EQ(site.error(), "");
    ASSERT_TRUE(site.previewing());
    EXPECT_EQ(site.pdf().name, "Glyphosate 360 SDS (2023).pdf");
    // PDF files begin with these characters, so this tells a real document from an error page or
    // JSON stored as one.
    EXPECT_TRUE(site.pdf().data.startsWith("%PDF-"));
    // The id is copied now, because the second fetch replaces the preview it belongs to.
    const QUuid first = site.pdf().id;
    runTask(site.fetchPreview(QStringLiteral("file-kp-sds"), QStringLiteral("Again.pdf")));
    EXPECT_NE(site.pdf().id, first) << "each opening is a preview of its own";
    site.closePreview();
    EXPECT_FALSE(site.previewing());

    // Open buttons still try offline and show the transport's failure.
    goOffline(w);
    dropEverything();
    // Opening a file is not held back by the offline state as the commands are: the request is
    // tried, and its failure must reach the page as an error.
    runTask(site.fetchPreview(QStringLiteral("file-kp-sds"), QStringLiteral("SDS.pdf")));
    EXPECT_EQ(site.error(), "Cannot reach your workspace. Check your connection and retry.");

    // A working site whose id holds "&" and "=" is asked for as one value.
    service->clearScripts();
    TechnicianTestAccess::setOnline(w, true);
    TechnicianTestAccess::setProfile(w, json::parseObject(R"({"sites":[{"id":"a&b=c"}]})"));
    // The message is emptied first, because the wait below takes any message as the sign that the
    // reply has come.
    w.setMessage(QString());
    service->clearRequests();
    // choose starts the loading and returns no task to run, so its end has to be awaited through
    // what it leaves behind: a request in the log and then a message on the workspace.
    site.choose(QStringLiteral("a&b=c"));
    ASSERT_TRUE(waitUntil([&] { return !requestsTo("/api/worker").isEmpty() && !w.message().isEmpty(); }));
    EXPECT_EQ(requestsTo("/api/worker").first().target, "/api/worker?site=a%26b%3Dc");
    EXPECT_EQ(site.workspaceError(), "This site is not assigned to you.");
    EXPECT_FALSE(site.hasDetail());
}

TEST_F(TechnicianSitePage, TextsDerivedFromTheSiteDetail)
{
    // The workspace is not logged in. Profile and site detail are put into it directly, which
    // allows odd values the sample service does not send.
    TechnicianWorkspace &w = create();
    TechnicianSiteController site;
    site.setWorkspace(&w);
    // No profile: only "Select a site".
    EXPECT_EQ(site.siteChoiceRows().size(), 1);
    EXPECT_FALSE(site.hasDetail());

    // The ids mix a number with texts, and the active list holds a plain string. The number must
    // match the selected site "12" as text, and the string must be passed over without harm.
    TechnicianTestAccess::setProfile(w, json::parseObject(R"({
        "sites":[{"id":12,"name":"Verge","demo":1},{"id":"s2","name":"Park"}],
        "active":[{"project_id":12},"odd"]})"));
    TechnicianTestAccess::setSelectedSite(w, QStringLiteral("12"));
    // Index 1, because row 0 is the "Select a site" entry that is there even without a profile.
    EXPECT_EQ(site.siteChoiceRows().at(1).toMap().value("title"), "Verge · Demo");
    EXPECT_TRUE(site.signedIn()) << "the number 12 is the site 12";
    EXPECT_EQ(site.attendanceLabel(), "Sign out of site");
    EXPECT_EQ(site.presenceText(), "You are recorded as on site.");

    // The detail of another site (or none) shows no sections.
    TechnicianTestAccess::setSiteData(w, json::parseObject(R"({"site":{"id":"s2"},"alerts":[{"id":"x"}]})"));
    EXPECT_FALSE(site.hasDetail());
    EXPECT_EQ(site.alerts()->count(), 0);

    // The first member is put into the JSON as it stands, so the entry with inner quotes is the
    // text "1" and the plain one is the number. Only true, 1 and "1" count as switched on; 2,
    // "yes" and null do not.
    for (const auto &[value, note] : std::initializer_list<std::pair<const char *, const char *>>{
             {"true", "Complete all configured checks before signing in."},
             {"1", "Complete all configured checks before signing in."},
             {R"("1")", "Complete all configured checks before signing in."},
             {"false", "These are recorded checks and do not automatically prevent sign-in."},
             {"2", "These are recorded checks and do not automatically prevent sign-in."},
             {R"("yes")", "These are recorded checks and do not automatically prevent sign-in."},
             {"null", "These are recorded checks and do not automatically prevent sign-in."}}) {
        TechnicianTestAccess::setSiteData(w, json::parseObject(
            QStringLiteral(R"({"site":{"id":12},"require_worker_checks":%1})").arg(QLatin1String(value)).toUtf8()));
        EXPECT_EQ(site.checksNote(), note) << value;
    }

    // The detail now gives the site's id as the text "12", where the loop above used the number;
    // both have to match the selection.
    TechnicianTestAccess::setSiteData(w, json::parseObject(R"({"site":{"id":"12"},
        "alerts":[],
        "readiness":{"checks":[{"kind":"Induction","name":"Site induction","reason":"Not confirmed"},"odd"]},
        "training":[
          {"id":"t1","title":"Induction","category":"Induction","version":4,"review_date":"2026-03-02",
           "review_due":"Yes","previous_acknowledged":1,"file_id":"f1","file_name":"Induction.pdf","safety_record_id":"s1"},
          {"id":"t2","title":"Briefing","version":"2","previous_acknowledged":1,"acknowledged_at":"2026-03-01",
           "safety_record_id":"s2"}],
        "documents":[{"title":"Plan","review_date":"","review_due":"yes","safety_record_id":"s3"}],
        "permits":[{"title":"Permit","review_date":"2026-03-05","details":"Hand dig","file_id":"f2","file_name":"Permit.pdf"}],
        "safety":[{"id":"s1","name":"Linked"},{"name":"No id"},{"id":"s4","name":"Talk","category":"Toolbox talk",
                   "status":"Current","due_date":"2026-04-01"},{"id":"s5","name":"Lower","category":"toolbox talk"}],
        "files":[{"id":"f9","filename":"Talk.pdf","safety_record_id":"s4"},{"id":"f8","filename":"Stray.pdf","safety_record_id":"s7"}]})"));
    EXPECT_TRUE(site.hasDetail());
    EXPECT_EQ(site.alerts()->count(), 0);
    // The entry "odd" is no object, yet it keeps its row with an empty line, so rows and entries
    // stay in step.
    EXPECT_EQ(column(site.checks(), "line"), QStringList({"Induction · Site induction: Not confirmed", ""}));

    // Parts that are missing leave no separator behind: t1 has a category and reads "Induction ·
    // Version 4 · Review 2 Mar 2026", t2 has none and starts at its version. Its missing review
    // date becomes a dash.
    EXPECT_EQ(column(site.training(), "caption"),
              QStringList({"Induction · Version 4 · Review 2 Mar 2026", "Version 2 · Review —"}));
    EXPECT_EQ(column(site.training(), "reviewDue"), QStringList({"true", "false"}));
    // Both items were confirmed in a previous version. t1 has no acknowledged_at, so it gets the
    // note; t2 has one, and the confirmation of the present version takes its place.
    EXPECT_EQ(column(site.training(), "newerVersion"), QStringList({"true", "false"}));
    EXPECT_EQ(column(site.training(), "confirmed"), QStringList({"false", "true"}));
    EXPECT_EQ(column(site.training(), "confirmLabel"), QStringList({"Confirm version 4", "Confirm version 2"}));
    EXPECT_EQ(column(site.training(), "openLabel").first(), "Open Induction.pdf");

    // Documents and permits share one list, documents first, so the second value in each column
    // below belongs to the permit.
    EXPECT_EQ(column(site.documents(), "title"), QStringList({"Plan", "Permit"}));
    EXPECT_EQ(column(site.documents(), "caption"), QStringList({"Review —", "Review 5 Mar 2026"}));
    EXPECT_EQ(column(site.documents(), "reviewDue"), QStringList({"false", "false"})) << "only the text \"Yes\"";
    EXPECT_EQ(column(site.documents(), "fileID"), QStringList({"", "f2"}));

    // Linked records are left out; as the permit links none, neither is a record without an id.
    EXPECT_EQ(column(site.otherSafety(), "name"), QStringList({"Talk", "Lower"}));
    EXPECT_EQ(column(site.otherSafety(), "caption").first(), "Toolbox talk · Current · Review 1 Apr 2026");
    // The category is compared with its capitals: "Toolbox talk" is flagged as unpublished,
    // "toolbox talk" is not.
    EXPECT_EQ(column(site.otherSafety(), "unpublished"), QStringList({"true", "false"}));
    const QVariantList files = site.otherSafety()->rows().first().value("files").toList();
    // Files are joined to records by safety_record_id. f9 names s4 and appears under Talk; f8
    // names s7, which is not among the records, and so appears nowhere.
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.first().toMap().value("openLabel"), "Open Talk.pdf");
    EXPECT_TRUE(site.otherSafety()->rows().last().value("files").toList().isEmpty());
}

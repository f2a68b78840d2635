// The Sync Centre's lists and actions over the queue of a signed-in
// supervisor with King's Park downloaded, against the stand-in service.

#include "editor/sync/sync_centre.h"
#include "sync_fixture.h"

#include <QSignalSpy>

namespace {

using Access = WorkspaceTestAccess;

// Reads the ids in row order, so comparing the result checks a list's order as well as its
// contents. It works for the submissions, confirmed and unreadable lists alike, because all three
// carry the submissionId role.
QStringList ids(const SyncRows *rows)
{
    QStringList found;
    for (const QVariant &id : rows->column("submissionId"))
        found.append(id.toString());
    return found;
}

// Adds nothing of its own; it gives these tests their own suite name while the queue helpers come
// from SyncFixture.
class SyncCentreTest : public SyncFixture {};

// What a model announced, one line a signal.
QStringList announcements(QAbstractItemModel &model, const std::function<void()> &change)
{
    // The lambdas below write to this local by reference, so they must be disconnected before the
    // function returns. A signal emitted later would otherwise write to a list that is gone.
    QStringList said;
    // These connections have no context object, so nothing but the model's own end would break
    // them. Their handles are kept so that they can be cut by hand.
    QList<QMetaObject::Connection> connections{
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [&](const QModelIndex &, int first, int last) { said << QStringLiteral("inserted %1-%2").arg(first).arg(last); }),
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [&](const QModelIndex &, int first, int last) { said << QStringLiteral("removed %1-%2").arg(first).arg(last); }),
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                         [&](const QModelIndex &, int from, int, const QModelIndex &, int to) {
                             // The target is numbered as Qt reports it: the row before which the
                             // moved one is placed, counted before the move. For a move up, as
                             // from 2 to 0, that equals the final row; for a move down it is one
                             // more.
                             said << QStringLiteral("moved %1 to %2").arg(from).arg(to);
                         }),
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex &top, const QModelIndex &bottom, const QList<int> &roles) {
                             // The roles are joined in the order the model sends them, so the
                             // expected texts depend on that order. An empty role list, which in
                             // Qt means that everything may have changed, gives no names and fails
                             // a test that expects some.
                             QStringList names;
                             for (int role : roles)
                                 names << QString::fromLatin1(model.roleNames().value(role));
                             said << QStringLiteral("changed %1-%2 %3").arg(top.row()).arg(bottom.row()).arg(names.join(u','));
                         }),
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { said << QStringLiteral("reset"); }),
    };
    // The slots run directly while the change emits, so what it announces after returning is
    // missed. A change that finishes later has to wait inside this callback.
    change();
    for (const QMetaObject::Connection &connection : connections)
        QObject::disconnect(connection);
    return said;
}

// A new list is matched to the shown one by key: each row that came, went,
// moved or changed is announced by itself, a changed row with just its
// changed roles, and never as a reset, so views keep their delegates.
TEST(SyncRowsTest, AnnouncesEachChangedRowByItself)
{
    // Builds rows from a short text: "a b:Uploading" gives a as Saved and b as Uploading. The
    // title is derived from the id, so a row that keeps its id can differ in its state alone. An
    // empty text gives no rows.
    const auto rows = [](const QString &listed) {
        QList<QVariantMap> list;
        for (const QString &item : listed.split(u' ', Qt::SkipEmptyParts)) {
            const QStringList parts = item.split(u':');
            list.append({{"id", parts[0]}, {"state", parts.value(1, "Saved")}, {"title", "Title " + parts[0]}});
        }
        return list;
    };
    // Row numbers hold at the moment of each signal. From "a b c d" to "a x d", b and c leave as
    // 1-2, which leaves "a d", and x then comes in at 1.
    const struct {
        const char *name, *before, *after;
        QStringList said;
    } cases[] = {
        {"nothing changed", "a b c", "a b c", {}},
        {"one state moves on", "a b c", "a b:Uploading c", {"changed 1-1 state"}},
        {"the newest is added on top", "a b", "n a b", {"inserted 0-0"}},
        {"one is confirmed and leaves", "a b c", "a c", {"removed 1-1"}},
        {"two leave and one comes", "a b c d", "a x d", {"removed 1-2", "inserted 1-1"}},
        {"one moves up", "a b c", "c a b", {"moved 2 to 0"}},
        {"a first list", "", "a b", {"inserted 0-1"}},
        {"all leave", "a b", "", {"removed 0-1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SyncRows model({"id", "title", "state"});
        // The first list is set before the spy and the listeners are attached, so filling the
        // model does not count towards what the case expects.
        model.setRows(rows(QString::fromLatin1(c.before)));
        QSignalSpy counted(&model, &SyncRows::countChanged);
        EXPECT_EQ(announcements(model, [&] { model.setRows(rows(QString::fromLatin1(c.after))); }), c.said);
        EXPECT_EQ(model.rows(), rows(QString::fromLatin1(c.after)));
        // The count signal is expected once for a whole new list, not once per insertion or
        // removal. Going from "a b c d" to "a x d" announces two row changes but one count change,
        // from 4 to 3; a move keeps the count and gives none.
        EXPECT_EQ(counted.size(), rows(QString::fromLatin1(c.before)).size() == model.rowCount() ? 0 : 1);
        // Finding a row by id has to follow the shifts: after "c a b", c must be found at 0 and a
        // at 1.
        for (int i = 0; i < model.rowCount(); ++i)
            EXPECT_EQ(model.indexOf(model.rows()[i].value("id").toString()), i);
    }
}

// The current time is passed in rather than read from the clock, so the edges of the access window
// can be tested to the second.
TEST(SyncCentreTexts, DownloadLinesInPerthTime)
{
    // Midnight UTC is 08:00 in Perth, which is eight hours ahead; hence "confirmed 08:00". The
    // eight-hour window ends at 08:00 UTC, shown as 16:00 on the same day.
    const QDateTime received = QDateTime::fromString("2024-05-01T00:00:00Z", Qt::ISODate);
    OfflineSite site = fixture::site("p-1", received, "supervisor", "write", 8 * 3600);
    site.mapIDs = {"m-1"};
    // Both edges are pinned. A clock up to 60 s behind the receipt still has access and one 61 s
    // behind does not; at the other end, the moment of expiry itself already counts as expired.
    const struct {
        const char *name;
        QDateTime now;
        const char *access;
    } cases[] = {
        {"in the window", received.addSecs(3600), "Available until 16:00 · 1 May 2024"},
        {"60 s before receipt", received.addSecs(-60), "Available until 16:00 · 1 May 2024"},
        {"received in the future", received.addSecs(-61), "Access expired · reconnect to check permissions"},
        {"at the expiry", received.addSecs(8 * 3600), "Access expired · reconnect to check permissions"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SyncCentreController::accessText(site, c.now), c.access) << c.name;
    EXPECT_EQ(SyncCentreController::plansText(site), "1 plans downloaded · confirmed 08:00");
    EXPECT_EQ(SyncCentreController::siteName(site), "Site") << "a packet without projects";
    // The name is read from the projects array inside the packet's data object; until that is
    // filled, the plain word "Site" stands in.
    site.packet = QJsonObject{{"data", QJsonObject{{"projects", QJsonArray{QJsonObject{{"name", "Kings Park"}}}}}}};
    EXPECT_EQ(SyncCentreController::siteName(site), "Kings Park");
}

TEST_F(SyncCentreTest, ListsFollowTheQueue)
{
    Workspace &w = ready();
    SyncCentreController centre;
    // The workspace is attached before anything is queued, so the rows checked below can only have
    // come from following its changes.
    centre.setWorkspace(&w);
    EXPECT_EQ(centre.submissionsHeading(), "Submissions");
    EXPECT_TRUE(centre.allConfirmed());
    EXPECT_EQ(centre.connectionText(), "Connected to your company");
    ASSERT_EQ(centre.sites()->rowCount(), 1);
    EXPECT_EQ(centre.sites()->rows()[0].value("siteId"), kingsPark);
    // This window runs from the fixture's own download, so just the fixed start of the sentence is
    // compared.
    EXPECT_TRUE(centre.sites()->rows()[0].value("access").toString().startsWith("Available until "));

    // The refused diary comes first because queueRefused flushes the queue: work queued before it
    // would take part in the same run and could take the scripted refusal.
    queueRefused(w, "diaries", site(R"({"notes":"Lists refused diary"})"), "lists-diary");
    queue(w, "tasks", site(R"({"name":"Lists task"})"), "lists-task");
    // The link names the task by its queue key, "lists-task" behind "local:". As the task is still
    // unconfirmed, the photo waits on it, which is why the photo can be reviewed although it was
    // not refused.
    queuePhoto(w, site(R"({"caption":"Lists photo","task_id":"local:lists-task"})"), "lists-photo");
    queue(w, "map_areas", site(R"({"name":"Lists area","map_id":"m-kp-1"})"), "lists-area");
    // Saved under another role: kept, only counted.
    storeCopy(w, "lists-task", "lists-other-role", [](LocalSubmission &s) { s.role = "manager"; });

    EXPECT_EQ(ids(centre.submissions()), (QStringList{"lists-area", "lists-photo", "lists-task", "lists-diary"}))
        << "newest first";
    // Five is the four listed rows plus the copy saved under the manager role.
    EXPECT_EQ(centre.submissionsHeading(), "5 awaiting confirmation") << "retained work counts";
    EXPECT_EQ(centre.retainedText(),
              "1 retained submissions require renewed site access before their contents can be opened.");
    EXPECT_FALSE(centre.allConfirmed());

    const QList<QVariantMap> &rows = centre.submissions()->rows();
    const struct {
        int row;
        const char *title, *kind, *state;
        bool canOpen, canReview;
    } expected[] = {
        {0, "Lists area", "Crew handover", "Saved on this device", false, false},
        {1, "Lists photo", "Photo evidence", "Saved on this device", false, true},
        {2, "Lists task", "Tasks", "Saved on this device", true, false},
        {3, "Diary", "Site diaries", "Needs review", true, true},
    };
    for (const auto &e : expected) {
        SCOPED_TRACE(e.row);
        EXPECT_EQ(rows[e.row].value("kind"), e.kind);
        EXPECT_EQ(rows[e.row].value("state"), e.state);
        EXPECT_EQ(rows[e.row].value("canOpen"), e.canOpen);
        EXPECT_EQ(rows[e.row].value("canReview"), e.canReview) << "needs review, or waits on other work";
        // The diary's title is left out here and compared with recordTitle below, so the "Diary"
        // in the table is not checked.
        if (e.row < 3) {
            EXPECT_EQ(rows[e.row].value("title"), e.title);
        }
    }
    EXPECT_EQ(rows[3].value("title"), recordTitle(find(w, "lists-diary").record));
    EXPECT_EQ(rows[3].value("error"), "Check the values and resubmit.");

    // Everything retained: no rows, no "all confirmed".
    Access::setOnline(w, false);
    // The member and company stay the same and the role changes. None of the five was saved as a
    // viewer, so all are retained, the manager's copy among them.
    Access::setUser(w, fixture::user("viewer", w.user()->id, w.user()->company_id));
    EXPECT_EQ(centre.submissions()->rowCount(), 0);
    EXPECT_EQ(centre.retainedCount(), 5);
    EXPECT_FALSE(centre.allConfirmed());
    EXPECT_EQ(centre.connectionText(), "Working from downloaded sites");
    EXPECT_EQ(centre.connectionSymbol(), "wifi.slash");
}

// A submission that moves on changes its own row alone; what the screen says
// about the connection and the running work leaves the rows alone.
TEST_F(SyncCentreTest, OnlyTheChangedSubmissionsRowIsAnnounced)
{
    Workspace &w = ready();
    queue(w, "tasks", site(R"({"name":"First"})"), "row-first");
    queue(w, "tasks", site(R"({"name":"Second"})"), "row-second");
    queue(w, "tasks", site(R"({"name":"Third"})"), "row-third");
    SyncCentreController centre;
    centre.setWorkspace(&w);
    ASSERT_EQ(ids(centre.submissions()), (QStringList{"row-third", "row-second", "row-first"}));

    // The list shows the queue newest first, so positions are reversed. Index 1 of three is the
    // middle either way, which makes it row 1 in the model too.
    QList<LocalSubmission> moved = w.submissions();
    moved[1].state = SubmissionState::uploading;
    // The whole queue is replaced, yet one row is announced, because the two unchanged submissions
    // match what is already shown.
    EXPECT_EQ(announcements(*centre.submissions(), [&] { Access::setSubmissions(w, moved); }),
              QStringList{"changed 1-1 state"});
    EXPECT_EQ(centre.submissions()->rows()[1].value("state"), SubmissionState::uploading);

    QSignalSpy changed(&centre, &SyncCentreController::changed);
    EXPECT_EQ(announcements(*centre.submissions(), [&] {
                  Access::setFlushing(w, true);
                  Access::setOnline(w, false);
              }),
              QStringList{});
    // At least one signal is expected for the flushing change and one for the connection change;
    // further ones are allowed.
    EXPECT_GE(changed.size(), 2);
    // The workspace is offline and flushing at once here, and the running work decides the
    // button's text.
    EXPECT_EQ(centre.syncButtonText(), "Checking submissions…");
}

// Work held for a correction, released, saved and discarded through the
// workspace: each change updates, inserts or removes that submission's row
// alone, and the list stays the one a Sync Centre opened afterwards shows.
TEST_F(SyncCentreTest, EachChangeOfOneSubmissionUpdatesItsRowAlone)
{
    Workspace &w = ready();
    queue(w, "tasks", site(R"({"name":"First"})"), "one-first");
    queue(w, "tasks", site(R"({"name":"Second"})"), "one-second");
    queue(w, "tasks", site(R"({"name":"Third"})"), "one-third");
    SyncCentreController centre;
    centre.setWorkspace(&w);
    // The steps build on each other, so every row number assumes the list left by the step before.
    // Releasing announces error and canRetry but not state or canReview, which therefore stay as
    // the hold left them.
    const struct {
        const char *name;
        std::function<void()> change;
        QStringList said, shown;
    } steps[] = {
        {"held for a correction", [&] { runTask(w.holdForCorrection("one-second")); },
         {"changed 1-1 state,error,canReview,canRetry"}, {"one-third", "one-second", "one-first"}},
        {"released from it", [&] { runTask(w.releaseFromCorrection("one-second")); }, {"changed 1-1 error,canRetry"},
         {"one-third", "one-second", "one-first"}},
        {"new work saved", [&] { queue(w, "tasks", site(R"({"name":"Fourth"})"), "one-fourth"); }, {"inserted 0-0"},
         {"one-fourth", "one-third", "one-second", "one-first"}},
        {"discarded",
         [&] {
             centre.requestDiscard("one-third");
             centre.confirmDiscard();
             // The discard finishes after confirmDiscard returns. Waiting here keeps the listeners
             // connected until the row is gone; otherwise its removal would go unrecorded.
             ASSERT_TRUE(waitUntil([&] { return centre.submissions()->rowCount() == 3; }));
         },
         {"removed 1-1"}, {"one-fourth", "one-second", "one-first"}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(announcements(*centre.submissions(), step.change), step.said);
        EXPECT_EQ(ids(centre.submissions()), step.shown);
        // A new controller builds its list from the workspace afresh. Equal rows show that the
        // step-by-step updates did not drift from a full build.
        SyncCentreController opened;
        opened.setWorkspace(&w);
        EXPECT_EQ(centre.submissions()->rows(), opened.submissions()->rows());
        EXPECT_EQ(centre.submissionsHeading(), opened.submissionsHeading());
        for (int i = 0; i < step.shown.size(); ++i)
            EXPECT_EQ(centre.submissions()->indexOf(step.shown[i]), i);
    }
    EXPECT_EQ(centre.discard(), "");
}

TEST_F(SyncCentreTest, RecentlyConfirmedShowsTheTwentyNewest)
{
    Workspace &w = ready();
    // The ids run from done-0 to done-24, the last being the newest. Twenty of 25 therefore end at
    // done-5, and done-4 to done-0 are left off.
    setTasks(w, 25, "done-", "Done", SubmissionState::confirmed);
    SyncCentreController centre;
    centre.setWorkspace(&w);
    const QStringList shown = ids(centre.confirmed());
    ASSERT_EQ(shown.size(), 20);
    EXPECT_EQ(shown.first(), "done-24");
    EXPECT_EQ(shown.last(), "done-5");
    EXPECT_EQ(centre.confirmed()->rows()[0].value("title"), "Done 24");
    EXPECT_EQ(centre.submissionsHeading(), "Submissions");
    EXPECT_TRUE(centre.allConfirmed());
}

// While an upload run works, retry and discard are refused, the progress
// says what is happening, and each confirmed submission moves across as the
// run confirms it.
TEST_F(SyncCentreTest, ARunningFlushShowsProgressAndMovesRowsAsTheyConfirm)
{
    Workspace &w = ready();
    queue(w, "tasks", site(R"({"title":"Flush first"})"), "flush-first");
    queue(w, "tasks", site(R"({"title":"Flush second"})"), "flush-second");
    SyncCentreController centre;
    centre.setWorkspace(&w);
    // Each gate holds back one scripted reply until it is opened, so the run can be stopped at a
    // known point. The first holds the reply to flush-first, the second that to flush-second.
    const auto gate = std::make_shared<standin::ReleaseGate>();
    const auto secondGate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply("/api/offline/commands", {.gate = gate});
    service->scriptReply("/api/offline/commands", {.gate = secondGate});

    // The task starts running at once and is kept rather than awaited, so the test can look at the
    // screen in the middle of the run.
    QCoro::Task<void> flush = w.flushSubmissions();
    ASSERT_TRUE(waitUntil([&] { return gate->waiting() == 1; }));
    EXPECT_EQ(centre.syncButtonText(), "Checking submissions…");
    centre.retry("flush-second");
    centre.requestDiscard("flush-second");
    // The refusal comes at the request itself: no submission is left waiting for the member to
    // confirm its discard.
    EXPECT_EQ(centre.discard(), "");
    EXPECT_TRUE(requestsTo("/api/offline/bootstrap").isEmpty()) << "no retry started";

    gate->open();
    // A request waiting at the second gate means that the first reply was handled and the second
    // command sent, so the lists can be compared without a race.
    ASSERT_TRUE(waitUntil([&] { return secondGate->waiting() == 1; }));
    EXPECT_EQ(ids(centre.confirmed()), QStringList{"flush-first"}) << "moved before the run ended";
    EXPECT_EQ(ids(centre.submissions()), QStringList{"flush-second"});
    EXPECT_EQ(centre.submissions()->rows()[0].value("state"), "Uploading");
    secondGate->open();
    // The task is awaited to its end before the checks; it is moved because a QCoro task cannot be
    // copied.
    runTask(std::move(flush));
    EXPECT_EQ(ids(centre.confirmed()), (QStringList{"flush-second", "flush-first"}));
    EXPECT_EQ(centre.syncButtonText(), "Sync now");
    // Sending goes oldest first, the reverse of the order in which the confirmed list shows the
    // same two.
    EXPECT_EQ(keysSentTo("/api/offline/commands"), (QStringList{"flush-first", "flush-second"}));
}

TEST_F(SyncCentreTest, RetryAndDiscardThroughTheWorkspace)
{
    Workspace &w = ready();
    // Refused before the photo is queued, as the flush inside queueRefused would otherwise include
    // the photo as well.
    queueRefused(w, "tasks", site(R"({"title":"Retried task"})"), "act-task");
    queuePhoto(w, site(R"({"caption":"Linked","task_id":"local:act-task"})"), "act-photo");
    SyncCentreController centre;
    centre.setWorkspace(&w);

    // A discard waits for confirmation; linked work refuses it.
    centre.requestDiscard("act-task");
    EXPECT_EQ(centre.discard(), "act-task");
    centre.confirmDiscard();
    EXPECT_EQ(centre.discard(), "") << "cleared at once";
    // The refusal arrives after confirmDiscard has returned, so the message is waited for; the
    // queue is checked after that, when the attempt is over.
    ASSERT_TRUE(waitUntil([&] { return centre.message() == "This work has linked submissions. Discard those first."; }));
    EXPECT_EQ(w.submissions().size(), 2);
    centre.requestDiscard("act-photo");
    centre.cancelDiscard();
    EXPECT_EQ(w.submissions().size(), 2);

    // Retry sends it once, and its photograph after it.
    centre.retry("act-task");
    // The photo is confirmed last, so its state stands for both. Waiting for the flush to end as
    // well keeps a running upload from disturbing the offline part below.
    ASSERT_TRUE(waitUntil([&] { return find(w, "act-photo").state == SubmissionState::confirmed && !w.flushing(); }));
    EXPECT_EQ(onService("tasks", "title", "Retried task").size(), 1);
    EXPECT_EQ(centre.submissions()->rowCount(), 0);

    // Offline, retry does nothing.
    queueRefused(w, "tasks", site(R"({"title":"Offline retry"})"), "act-offline");
    // The connection is dropped after the refusal has been set up, since that needs the service to
    // answer.
    Access::setOnline(w, false);
    centre.retry("act-offline");
    EXPECT_EQ(find(w, "act-offline").state, SubmissionState::needsReview);
    // The helper cleared the request log after its own flush, so an empty log here means that the
    // retry sent nothing.
    EXPECT_TRUE(service->requests().isEmpty());
}

TEST_F(SyncCentreTest, MessagesThatSendTheMemberHereAreLeftOut)
{
    Workspace &w = ready();
    SyncCentreController centre;
    centre.setWorkspace(&w);
    queue(w, "tasks", site(R"({"title":"Held task"})"), "held-task");
    EXPECT_EQ(w.message(), "Saved on this device. Open Sync Centre to check confirmation.");
    EXPECT_EQ(centre.message(), "");
    // Every other sentence of the workspace is shown; the saved sentence
    // comes and goes with the next save.
    QSignalSpy changed(&centre, &SyncCentreController::changed);
    w.setMessage(QStringLiteral("This work has linked submissions. Discard those first."));
    EXPECT_EQ(centre.message(), "This work has linked submissions. Discard those first.");
    // The message has no signal of its own in this check: the controller's general changed signal
    // has to fire for the screen to read it again.
    EXPECT_FALSE(changed.isEmpty());
    queue(w, "tasks", site(R"({"title":"Second task"})"), "second-task");
    EXPECT_EQ(centre.message(), "");
    EXPECT_EQ(w.message(), "Saved on this device. Open Sync Centre to check confirmation.");
}

TEST_F(SyncCentreTest, UnreadableWorkIsListedAndDiscarded)
{
    Workspace &w = ready();
    queue(w, "tasks", site(R"({"title":"Readable"})"), "keep-me");
    const WorkspaceUser user = *w.user();
    underLostKey(user, [&] {
        // The copy gets a new id, so the readable original stays in the store beside it and can be
        // shown to survive the discard.
        LocalSubmission lost = find(w, "keep-me");
        lost.id = "lost-work";
        runTask(store->saveCommand(lost, user, w.originText()));
    });
    // The copy was written straight to the store, so the workspace has to read its local work
    // again before it can list it.
    runTask(w.reloadLocalWork());
    SyncCentreController centre;
    centre.setWorkspace(&w);
    ASSERT_EQ(ids(centre.unreadable()), QStringList{"lost-work"});
    EXPECT_FALSE(centre.unreadable()->rows()[0].value("error").toString().isEmpty());
    // The workspace's sentence sends the member here; this screen lists the row instead.
    EXPECT_EQ(w.message(), "1 saved item on this device could not be read. Open Sync Centre to discard it.");
    EXPECT_EQ(centre.message(), "");

    centre.requestDiscard("lost-work");
    centre.confirmDiscard();
    ASSERT_TRUE(waitUntil([&] { return centre.unreadable()->rowCount() == 0; }));
    EXPECT_EQ(ids(centre.submissions()), QStringList{"keep-me"});
}

TEST_F(SyncCentreTest, RefreshDownloadShowsItsFailureUntilASuccess)
{
    Workspace &w = ready();
    SyncCentreController centre;
    centre.setWorkspace(&w);
    service->scriptReply("/api/offline/bootstrap",
                         {.status = 403, .body = R"({"error":"No access to this site."})", .contentType = "application/json"});
    runTask(centre.refreshDownloadTask(kingsPark));
    EXPECT_EQ(centre.error(), "No access to this site.");
    // An empty site id fails with its own sentence, which replaces the earlier refusal instead of
    // adding to it.
    runTask(centre.refreshDownloadTask(""));
    EXPECT_EQ(centre.error(), "Connect and choose a site to download it.");

    QSignalSpy progress(&w, &Workspace::downloadingChanged);
    runTask(centre.refreshDownloadTask(kingsPark));
    EXPECT_EQ(centre.error(), "") << "a success clears the earlier failure";
    EXPECT_GE(progress.size(), 2);
    // Downloading a site again updates its entry; a second row for the same site would be a
    // failure.
    EXPECT_EQ(centre.sites()->rowCount(), 1);
}

} // namespace

// The field safety page: its sections over the worker profile and over the
// company's field-work data, downloads read back offline, acknowledgements
// sent and queued (once per switch turned), and the file requests of manager
// mode.

#include "foundation/model/dates.h"
#include "foundation/transport/api_client.h"
#include "technician/field/field_safety.h"
#include "support/one_shot.h"
#include "technician/store/technician_flow_fixture.h"
#include "workspace/workspace_fixture.h"
#include "ui/row_columns.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace flow;

namespace {

RowModel *historyOf(const RowModel *model, int row)
{
    // The cell carries the nested model as a QObject pointer. A missing cell or another type gives
    // null, which is why callers assert the result before reading rows from it.
    return qobject_cast<RowModel *>(model->value(row, QStringLiteral("history")).value<QObject *>());
}

// The record of the last worker command sent with the action.
Record sentRecord(const QList<standin::LoggedRequest> &requests, const QString &action)
{
    // Stays empty when no request matches, so the callers' field comparisons fail instead of
    // reading a stale record. A later match overwrites an earlier one.
    Record found;
    for (const standin::LoggedRequest &request : requests) {
        // A body that is not a JSON object becomes an empty record. Its action reads as an empty
        // string and so does not match a named action.
        const Record envelope = QJsonDocument::fromJson(request.body).object();
        if (request.method == "POST" && envelope.value(QLatin1String("action")).toString() == action)
            found = envelope.value(QLatin1String("record")).toObject();
    }
    return found;
}

// The queued commands of the action.
QList<WorkerPendingCommand> queuedOf(const TechnicianWorkspace &w, const QString &action)
{
    QList<WorkerPendingCommand> found;
    for (const WorkerPendingCommand &command : w.offlinePacket()->pending)
        if (command.action == action)
            found.append(command);
    return found;
}

// Anchored at both ends: a time with milliseconds such as 02:15:30.250Z, or one with an offset
// such as +08:00 in place of Z, does not match.
const QRegularExpression wholeSecondsUTC(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)"));

} // namespace

class FieldSafetyTechnicianTest : public TechnicianFlowTest {
protected:
    FieldSafetyController &page(TechnicianWorkspace &w)
    {
        // Replaces the controller of an earlier call, so a reference returned before is dangling
        // after this.
        controller = std::make_unique<FieldSafetyController>();
        controller->setTechnician(&w);
        return *controller;
    }
    int rowOf(const RowModel *model, const QString &key)
    {
        // Gives -1 when the key is not listed, so tests assert that the row is at least 0 before
        // using it.
        return int(column(model, "key").indexOf(key));
    }
    void TearDown() override
    {
        // The controller was given a pointer to the workspace, so it has to be gone before the
        // base fixture tears down.
        controller.reset();
        TechnicianFlowTest::TearDown();
    }

    std::unique_ptr<FieldSafetyController> controller;
};

TEST_F(FieldSafetyTechnicianTest, SectionsFollowTheProfileAndTheWorkingSite)
{
    // The workspace starts without a login. Profile, offline packet and selected site are then put
    // in directly through TechnicianTestAccess, and the same controller is read again after each
    // change.
    TechnicianWorkspace &w = create();
    FieldSafetyController &safety = page(w);
    // Without a profile: nothing listed, nothing to complete.
    EXPECT_EQ(safety.swms()->count(), 0);
    EXPECT_EQ(safety.documents()->count(), 0);
    EXPECT_FALSE(safety.completeEnabled());

    // Dates are taken relative to the current instant, so the boundary between a review due today
    // and one due tomorrow holds on whatever day the test runs.
    const QString today = formatDateKey(currentInstant());
    const QString tomorrow = formatDateKey(currentInstant().addDays(1));
    // The data is uneven on purpose of the checks below: flags given as the text "Yes", ids that
    // are numbers in one place and strings in another, bare numbers among the records, and a
    // `versions` value that is not a list.
    Record profile = record(R"({"sites": [{"id": "p-a", "name": "Alpha"}, {"id": "p-b", "name": "Beta"}], "field": {"writable": "Yes",
      "swms": [
        {"id": "s1", "project_id": "p-a", "project_name": "Alpha", "status": "draft", "editable": "Yes"},
        {"id": "s2", "project_id": "p-a", "project_name": "Alpha", "status": "Draft", "editable": true, "body": {},
         "versions": [{"id": 12, "version": 3, "author_name": "Mia"}, {"id": "11", "version": 2, "author_name": "Ray"}],
         "acknowledgements": [{"version_id": "12", "worker_name": "Ava", "acknowledged_at": "today 7:02"},
                              {"version_id": 11, "worker_name": "Noah", "acknowledged_at": "last week"},
                              {"version_id": "99", "worker_name": "Nobody"}, 4]},
        {"id": "s3", "project_id": "p-b", "body": {"title": "Other site"}, "versions": "none", "editable": true},
        7],
      "documents": [
        {"id": "d1", "project_id": "", "title": "Company policy", "scope": "Company", "category": "Policy",
         "version": 1, "filename": "policy.pdf", "ref": "r1"},
        {"id": "d2", "project_id": "p-a", "title": "Published SWMS", "kind": "safety", "category": "SWMS",
         "version": 4, "filename": "swms.pdf", "ref": "r2", "details": "Read on site."},
        {"id": "d3", "project_id": "p-b", "title": "Elsewhere"},
        {"id": "d4", "project_id": "p-a", "kind": "safety", "category": "SWMS", "acknowledged": true, "title": "Done"}]}})");
    // Qt's JSON objects and arrays are values, so each level taken out here is a copy. A change
    // shows in the profile only after it is written back through document, array, field and
    // profile in turn.
    Record field = profile.value(QStringLiteral("field")).toObject();
    QJsonArray documents = field.value(QStringLiteral("documents")).toArray();
    Record reviewed = documents.at(0).toObject();
    reviewed.insert(QStringLiteral("review_date"), today);
    documents.replace(0, reviewed);
    Record later = documents.at(1).toObject();
    later.insert(QStringLiteral("review_date"), tomorrow);
    documents.replace(1, later);
    field.insert(QStringLiteral("documents"), documents);
    profile.insert(QStringLiteral("field"), field);
    TechnicianTestAccess::setProfile(w, JSONValue(profile));

    WorkerOfflinePacket packet;
    // Drafts of several kinds share this map, told apart by the prefix of the key. The diary draft
    // belongs to site p-a too, yet must not turn up among the SWMS drafts.
    packet.fieldDrafts = QMap<QString, Record>{
        {QStringLiteral("swms:b-draft"), record(R"({"id": "b-draft", "project_id": "p-a", "title": "Barrows"})")},
        {QStringLiteral("swms:a-draft"), record(R"({"id": "a-draft", "project_id": "p-a", "title": "Anchors"})")},
        {QStringLiteral("swms:c-draft"), record(R"({"id": "c-draft", "project_id": "p-b", "title": "Cones"})")},
        {QStringLiteral("diary:d-draft"), record(R"({"id": "d-draft", "project_id": "p-a"})")},
    };
    TechnicianTestAccess::setOfflinePacket(w, packet);

    // Every site: everything listed; nothing to complete without a site.
    EXPECT_EQ(column(safety.swms(), "key"), (QStringList{"s1", "s2", "s3", ""}));
    EXPECT_EQ(column(safety.documents(), "key"), (QStringList{"d1", "d2", "d3", "d4"}));
    EXPECT_EQ(column(safety.drafts(), "label"),
              (QStringList{"Continue device SWMS · Anchors", "Continue device SWMS · Barrows", "Continue device SWMS · Cones"}));
    EXPECT_FALSE(safety.completeEnabled());

    TechnicianTestAccess::setSelectedSite(w, QStringLiteral("p-a"));
    EXPECT_EQ(column(safety.swms(), "key"), (QStringList{"s1", "s2"}));
    // d1 has an empty project_id, which marks it as belonging to no single site. d3 of p-b is the
    // one left out.
    EXPECT_EQ(column(safety.documents(), "key"), (QStringList{"d1", "d2", "d4"})) << "company-wide documents stay";
    EXPECT_EQ(column(safety.drafts(), "swmsId"), (QStringList{"a-draft", "b-draft"}));
    // A site is now chosen, so what holds the button back is `writable`: the text "Yes" does not
    // count, and the boolean set at the end of the test does.
    EXPECT_FALSE(safety.completeEnabled()) << "\"writable\" given as text";
    // The argument is a row of the list as narrowed to the site, where a-draft is row 0 and
    // b-draft row 1.
    const QVariantMap draft = safety.continueDraft(1);
    EXPECT_EQ(draft.value("swmsId"), "b-draft");
    EXPECT_EQ(draft.value("source").toJsonObject().value("title"), "Barrows");
    const QVariantMap fresh = safety.newSWMS();
    EXPECT_EQ(fresh.value("siteId"), "p-a");
    EXPECT_EQ(fresh.value("swmsId"), "");
    EXPECT_EQ(fresh.value("manager"), false);
    EXPECT_FALSE(fresh.contains("source")) << "a new SWMS starts from an empty record";

    // The row models are fetched once and read again after the switches change, which relies on
    // the controller updating them in place rather than handing out new ones.
    const RowModel *items = safety.swms();
    // s1 has no `body` at all and gets the fallback text, while s2 has an empty one and gets an
    // empty heading.
    EXPECT_EQ(column(items, "heading"), (QStringList{"SWMS", ""}));
    EXPECT_EQ(column(items, "line"), (QStringList{"Alpha · draft", "Alpha · Draft"}));
    EXPECT_EQ(column(items, "editable"), (QStringList{"false", "true"})) << "\"editable\" given as text";
    // s1 has the status "draft" in lower case and a textual `editable`, and is offered an
    // amendment. s2 has "Draft" and a real true, and is offered its draft to continue.
    EXPECT_EQ(column(items, "editLabel"), (QStringList{"Create SWMS amendment", "Continue SWMS draft"}));
    EXPECT_EQ(column(items, "hasVersion"), (QStringList{"false", "true"}));
    EXPECT_EQ(items->value(1, "readLabel"), "Read completed SWMS · version 3");
    // The current version is the first in the list, id 12. The same id makes two file keys, one
    // with the prefix swms: and one with source:.
    EXPECT_EQ(items->value(1, "currentKey"), "swms:12");
    EXPECT_EQ(items->value(1, "sourceKey"), "source:12");
    EXPECT_EQ(items->value(1, "confirmShown"), true);
    EXPECT_EQ(items->value(1, "confirmLabel"), "Confirm SWMS version 3");
    const RowModel *history = historyOf(items, 1);
    ASSERT_TRUE(history);
    EXPECT_EQ(column(history, "label"), (QStringList{"Version 3 · Mia", "Version 2 · Ray"}));
    EXPECT_EQ(column(history, "fileKey"), (QStringList{"swms:12", "swms:11"}));
    EXPECT_EQ(column(history, "title"), (QStringList{"SWMS version 3", "SWMS version 2"}));
    // The acknowledgement names version "12" as a string while the version has the number 12, and
    // for version 11 it is the other way round. The one for "99" matches no version and the bare 4
    // is no record, so neither is listed.
    EXPECT_EQ(history->value(0, "confirmations").toStringList(), QStringList{"Ava · Confirmed today 7:02"});
    EXPECT_EQ(history->value(1, "confirmations").toStringList(), QStringList{"Noah · Confirmed last week"})
        << "ids compare as text";

    const RowModel *library = safety.documents();
    // Parts without a value are left out along with their separator: d2 has no scope and starts at
    // its category, and d4 has no version. The review part stays even without a date, shown as a
    // dash.
    EXPECT_EQ(column(library, "line"), (QStringList{"Company · Policy · Version 1 · Review " + displayDate(today),
                                                    "SWMS · Version 4 · Review " + displayDate(tomorrow),
                                                    "SWMS · Review —"}));
    // A review counts as due on its day itself, so d1 with today's date is due and d2 with
    // tomorrow's is not. d4 has no review date and is treated as due.
    EXPECT_EQ(column(library, "reviewDue"), (QStringList{"true", "false", "true"}));
    // d1 is a policy and asks for no confirmation, d2 is a SWMS still to be confirmed, and d4 is a
    // SWMS already acknowledged.
    EXPECT_EQ(column(library, "confirmShown"), (QStringList{"false", "true", "false"}));
    EXPECT_EQ(column(library, "confirmLabel").at(1), "Confirm published SWMS version 4");
    // d4 has neither a filename nor a `ref`, so there is nothing to open.
    EXPECT_EQ(column(library, "hasFile"), (QStringList{"true", "true", "false"}));
    EXPECT_EQ(column(library, "openLabel").at(0), "Open Company policy");
    EXPECT_EQ(column(library, "details").at(1), "Read on site.");
    EXPECT_EQ(column(library, "library"), (QStringList{"false", "false", "false"}));

    // The switches: the button waits for its switch; ids of both kinds share the set.
    EXPECT_EQ(items->value(1, "confirmEnabled"), false);
    // This is the id of the version, not of the SWMS s2, so a switch belongs to one version.
    safety.setConfirmed(QStringLiteral("12"), true);
    safety.setConfirmed(QStringLiteral("d2"), true);
    EXPECT_EQ(items->value(1, "confirmed"), true);
    EXPECT_EQ(items->value(1, "confirmEnabled"), true);
    EXPECT_EQ(library->value(1, "confirmEnabled"), true);
    safety.setConfirmed(QStringLiteral("12"), false);
    EXPECT_EQ(items->value(1, "confirmEnabled"), false);

    // Writable, with a site chosen.
    field.insert(QStringLiteral("writable"), true);
    profile.insert(QStringLiteral("field"), field);
    TechnicianTestAccess::setProfile(w, JSONValue(profile));
    EXPECT_TRUE(safety.completeEnabled());
}

TEST_F(FieldSafetyTechnicianTest, AcknowledgementRecords)
{
    // A time with an offset and milliseconds, to show both conversions: 10:15:30.250 at +08:00
    // becomes 02:15:30Z, moved to UTC and cut to whole seconds.
    const QDateTime at = QDateTime::fromString(QStringLiteral("2025-03-05T10:15:30.250+08:00"), Qt::ISODateWithMs);
    const Record item = record(R"({"project_id": "p-a"})");
    // The version id goes out with the JSON type it came in, here the number 12. A version that is
    // no record, such as 7, gives null rather than leaving the field out.
    EXPECT_EQ(json::sorted(FieldSafetyController::swmsAcknowledgement(item, record(R"({"id": 12})"), at)),
              R"({"captured_at":"2025-03-05T02:15:30Z","confirmed":true,"project_id":"p-a","version_id":12})");
    EXPECT_EQ(json::sorted(FieldSafetyController::swmsAcknowledgement(item, JSONValue(7), at)),
              R"({"captured_at":"2025-03-05T02:15:30Z","confirmed":true,"project_id":"p-a","version_id":null})")
        << "a version without an id";
    // Unlike a SWMS version, a publication's id is sent as text, 5 becoming "5". The record has no
    // project_id, which goes out as an empty string.
    EXPECT_EQ(json::sorted(FieldSafetyController::publicationAcknowledgement(record(R"({"id": 5})"), at)),
              R"({"captured_at":"2025-03-05T02:15:30Z","confirmed":true,"project_id":"","publication_id":"5"})");
}

TEST_F(FieldSafetyTechnicianTest, ConfirmsOnlineAndQueuesOfflineOnceTheDocumentIsOnTheDevice)
{
    TechnicianWorkspace &w = logInWithPacket();
    FieldSafetyController &safety = page(w);

    // Online: the current version's confirmation reaches the service, and the
    // refreshed profile marks it; the switch stays on.
    const int mulch = rowOf(safety.swms(), "swms-mulch");
    // Stops the test if the row is missing, as the -1 would otherwise be passed on to the task as
    // a row number.
    ASSERT_GE(mulch, 0);
    safety.setConfirmed(QStringLiteral("swv-mulch-2"), true);
    runTask(safety.acknowledgeSWMSTask(mulch));
    EXPECT_EQ(safety.error(), "");
    EXPECT_FALSE(safety.busy());
    const Record sent = sentRecord(requestsTo("/api/worker"), "acknowledge_swms");
    EXPECT_EQ(sent.value("project_id"), "p-kings-park");
    EXPECT_EQ(sent.value("version_id"), "swv-mulch-2");
    EXPECT_EQ(sent.value("confirmed"), true);
    // The capture time comes from the clock during the run, so its form is checked instead of its
    // value.
    EXPECT_TRUE(wholeSecondsUTC.match(sent.value("captured_at").toString()).hasMatch());
    EXPECT_EQ(safety.swms()->value(mulch, "acknowledged"), true);
    EXPECT_EQ(safety.swms()->value(mulch, "confirmed"), true);
    EXPECT_EQ(w.statusText(), "Connected");

    // Offline, a published SWMS whose file was never downloaded is refused.
    runTask(w.selectSite(QStringLiteral("p-swan-foreshore")));
    // Looked up after the site has changed, because selecting a site filters the list and moves
    // the rows.
    const int traffic = rowOf(safety.documents(), "pub-sf-traffic");
    ASSERT_GE(traffic, 0);
    EXPECT_EQ(safety.documents()->value(traffic, "confirmShown"), true);
    goOffline(w);
    EXPECT_FALSE(safety.downloadEnabled());
    safety.setConfirmed(QStringLiteral("pub-sf-traffic"), true);
    // The refusal comes before anything is queued, hence the empty queue below. It leaves the
    // switch on as well: the later attempt that succeeds does not set it again.
    runTask(safety.acknowledgePublicationTask(traffic));
    EXPECT_EQ(safety.error(), "Download this document while connected before opening it offline.");
    EXPECT_TRUE(queuedOf(w, "acknowledge").isEmpty());

    // Downloaded while connected, the document opens offline from the device
    // and its confirmation waits in the queue.
    runTask(w.refresh());
    // The download that follows needs the connection back, so the test stops here if the refresh
    // did not restore it.
    ASSERT_TRUE(w.online());
    EXPECT_TRUE(safety.downloadEnabled());
    runTask(safety.downloadTask());
    EXPECT_EQ(safety.error(), "");
    goOffline(w);
    // Files are asked for by their file key, doc-sf-traffic, which differs from the publication's
    // id, pub-sf-traffic. The second argument becomes the name of the preview.
    runTask(safety.openFileTask(QStringLiteral("doc-sf-traffic"), QStringLiteral("Traffic management plan")));
    EXPECT_EQ(safety.error(), "") << "a success clears the earlier error";
    ASSERT_TRUE(safety.previewing());
    EXPECT_EQ(safety.preview().name, "Traffic management plan");
    // The preview must show the very bytes stored in the offline packet under that file key.
    EXPECT_EQ(safety.preview().data, w.offlinePacket()->fieldDownloads->value("doc-sf-traffic"));
    safety.closePreview();
    EXPECT_FALSE(safety.previewing());

    runTask(safety.acknowledgePublicationTask(traffic));
    EXPECT_EQ(safety.error(), "");
    // The empty request log shows that the confirmation was put in the queue and not sent.
    EXPECT_TRUE(service->requests().isEmpty());
    const QList<WorkerPendingCommand> acknowledgements = queuedOf(w, "acknowledge");
    ASSERT_EQ(acknowledgements.size(), 1);
    const WorkerPendingCommand &queued = acknowledgements.first();
    EXPECT_EQ(queued.state, worker::stateWaiting);
    EXPECT_EQ(queued.record.value("publication_id"), "pub-sf-traffic");
    // The queued record carries its own site, so it can be sent later whichever site is selected
    // then.
    EXPECT_EQ(queued.record.value("project_id"), "p-swan-foreshore");
    EXPECT_EQ(w.statusText(), "Waiting to sync · 1 saved entries");
}

// A confirmation pressed twice in a row and again after its success goes
// once, and holds only itself: another confirmation whose switch is on goes
// as before. Its own switch turned off and on again is the same
// confirmation, which stays sent.
TEST_F(FieldSafetyTechnicianTest, EachConfirmationIsSentOncePerSwitchAndHoldsOnlyItself)
{
    TechnicianWorkspace &w = logIn();
    // No working site: the page lists the confirmations of every site.
    runTask(w.selectSite(QString()));
    FieldSafetyController &safety = page(w);
    const int mulch = rowOf(safety.swms(), "swms-mulch");
    const int traffic = rowOf(safety.documents(), "pub-sf-traffic");
    ASSERT_GE(mulch, 0);
    ASSERT_GE(traffic, 0);
    const QString version = QStringLiteral("swv-mulch-2");
    const QString document = QStringLiteral("pub-sf-traffic");
    // Describes one confirmation to the shared one-shot check: how to press it, turn its switch
    // on, see whether it is enabled or busy, and find what was sent. `safety` is held by
    // reference, so the result must not outlive this test.
    const auto confirmation = [&](std::string action, std::function<void()> press, const QString &id,
                                  std::function<bool()> enabled) {
        return OneShotAction{
            .name = action,
            .press = std::move(press),
            .busy = [&] { return safety.busy(); },
            .error = [&] { return safety.error(); },
            .sent = [this, action] {
                QList<standin::LoggedRequest> found;
                for (const standin::LoggedRequest &request : requestsTo("/api/worker"))
                    if (request.method == "POST"
                        && fieldText(json::parseObject(request.body), "action") == QString::fromStdString(action))
                        found.append(request);
                return found;
            },
            .fill = [&safety, id] { safety.setConfirmed(id, true); },
            .enabled = std::move(enabled),
        };
    };
    const auto swmsEnabled = [&] { return safety.swms()->value(mulch, "confirmEnabled").toBool(); };
    // Kept in a variable because its `sent` list is needed again after the shared check has run.
    const OneShotAction swms
        = confirmation("acknowledge_swms", [&] { safety.acknowledgeSWMS(mulch); }, version, swmsEnabled);
    // Both confirmations go in together, since the check has to show that sending one does not
    // hold back the other.
    expectEachActionOnItsOwn({
        swms,
        confirmation("acknowledge", [&] { safety.acknowledgePublication(traffic); }, document,
                     [&] { return safety.documents()->value(traffic, "confirmEnabled").toBool(); }),
    });

    // Counted after the shared check, so the comparison at the end concerns what the switch and
    // the further press add, which must be nothing.
    const qsizetype sent = swms.sent().size();
    safety.setConfirmed(version, false);
    safety.setConfirmed(version, true);
    EXPECT_FALSE(swmsEnabled());
    // Calls the task directly, past the disabled button, to show that the controller itself
    // refuses to send the same confirmation twice.
    runTask(safety.acknowledgeSWMSTask(mulch));
    EXPECT_EQ(swms.sent().size(), sent);
}

class FieldSafetyManagerTest : public WorkspaceTest {
protected:
    FieldSafetyController &page(const QString &email)
    {
        Workspace &w = signIn(email);
        controller = std::make_unique<FieldSafetyController>();
        controller->setManager(true);
        controller->setWorkspace(&w);
        // Cleared last, so that requests made by the sign-in or while setting up the controller do
        // not count in the tests that expect an exact number.
        service->clearRequests();
        return *controller;
    }
    void TearDown() override
    {
        controller.reset();
        WorkspaceTest::TearDown();
    }

    std::unique_ptr<FieldSafetyController> controller;
};

TEST_F(FieldSafetyManagerTest, ReadsTheCompanyFieldWorkWithDocumentHistory)
{
    FieldSafetyController &safety = page(QStringLiteral("manager@greenline.example"));
    runTask(safety.loadTask());
    ASSERT_EQ(requestsTo("/api/field-work").size(), 1);
    // The company is named in a header and not in the path, so the same endpoint serves whichever
    // company is signed in to.
    EXPECT_EQ(requestsTo("/api/field-work").first().header("X-Company-ID"), "c-greenline");
    EXPECT_EQ(safety.error(), "");

    // All sites: everything, nothing to complete; no confirmations in manager mode.
    EXPECT_EQ(column(safety.swms(), "key"), QStringList{"swms-kings-park-mowing"});
    EXPECT_EQ(column(safety.documents(), "key"),
              (QStringList{"ver-swms-template-2", "ver-chainsaw-3", "ver-foreshore-1"}));
    EXPECT_FALSE(safety.completeEnabled());
    EXPECT_EQ(column(safety.swms(), "confirmShown"), QStringList{"false"});
    EXPECT_EQ(column(safety.documents(), "confirmShown"), (QStringList{"false", "false", "false"}));
    EXPECT_EQ(column(safety.drafts(), "key"), QStringList{});
    // The publisher gets the whole field data rather than the rows on show, so the number stays
    // the same when a site narrows the list.
    EXPECT_EQ(safety.publisherArguments().value("field").toJsonObject().value("documents").toArray().size(), 3)
        << "the publisher is handed the page's data";

    // Each library document lists only its own versions, in the history's order.
    const RowModel *chainsaw = historyOf(safety.documents(), 1);
    // Row 1 is ver-chainsaw-3, by the order of keys checked above. In that order the foreshore
    // document is row 2.
    ASSERT_TRUE(chainsaw);
    EXPECT_EQ(column(chainsaw, "label"), (QStringList{"Open version 3 · chainsaw-procedure.pdf",
                                                      "Open version 2 · chainsaw-procedure-2025.pdf"}));
    EXPECT_EQ(column(chainsaw, "fileKey"), (QStringList{"library:ver-chainsaw-3", "library:ver-chainsaw-2"}));
    EXPECT_EQ(column(historyOf(safety.documents(), 2), "fileKey"), QStringList{"library:ver-foreshore-1"});

    const RowModel *versions = historyOf(safety.swms(), 0);
    // The expected date is worked out from the current instant, two days back, to keep pace with
    // test data that is dated relative to the day of the run.
    EXPECT_EQ(versions->value(0, "confirmations").toStringList(),
              QStringList{"Ava Brooks · Confirmed " + formatDateKey(currentInstant().addDays(-2))});

    // A chosen site narrows the lists and lets the SWMS be completed.
    workspace->selectSite(QStringLiteral("p-kings-park"));
    EXPECT_EQ(column(safety.documents(), "key"), (QStringList{"ver-swms-template-2", "ver-chainsaw-3"}));
    EXPECT_TRUE(safety.completeEnabled());
    const QVariantMap edit = safety.editSWMS(0);
    EXPECT_EQ(edit.value("siteId"), "p-kings-park");
    EXPECT_EQ(edit.value("swmsId"), "swms-kings-park-mowing");
    EXPECT_EQ(edit.value("manager"), true);
    EXPECT_EQ(edit.value("source").toJsonObject().value("id"), "swms-kings-park-mowing");
    // Still three documents although the list now shows two: the editor is handed the unfiltered
    // data, like the publisher.
    EXPECT_EQ(edit.value("field").toJsonObject().value("documents").toArray().size(), 3);

    // A document of the history opens through the file request.
    runTask(safety.openFileTask(QStringLiteral("library:ver-chainsaw-2"), QStringLiteral("Chainsaw safe work procedure")));
    EXPECT_EQ(safety.error(), "");
    ASSERT_TRUE(safety.previewing());
    EXPECT_EQ(safety.preview().name, "Chainsaw safe work procedure");
    EXPECT_TRUE(safety.preview().data.startsWith("%PDF"));
    // The colon of the file key is percent-encoded as %3A in the request target.
    EXPECT_EQ(requestsTo("/api/field-work").last().target, "/api/field-work?file=library%3Aver-chainsaw-2");
}

TEST_F(FieldSafetyManagerTest, FileKeysAreEncodedAndFailuresShown)
{
    // These keys hold characters that mean something in a URL. Left as it is, library:a&b=c would
    // be read as the file library:a and a second parameter b, a # would cut the query short, and a
    // plus is often decoded as a space.
    const struct {
        const char *key;
        const char *path;
    } cases[] = {
        {"library:a&b=c", "/api/field-work?file=library%3Aa%26b%3Dc"},
        {"swms:two words", "/api/field-work?file=swms%3Atwo%20words"},
        {"source:x?y#z+1", "/api/field-work?file=source%3Ax%3Fy%23z%2B1"},
    };
    for (const auto &entry : cases)
        EXPECT_EQ(FieldSafetyController::fileRequestPath(QString::fromUtf8(entry.key)), entry.path) << entry.key;

    FieldSafetyController &safety = page(QStringLiteral("manager@greenline.example"));
    // No document has this key, so the request shows two things: the key arrives intact after
    // decoding, and a refusal by the service ends in a message with no preview opened and the page
    // no longer busy.
    runTask(safety.openFileTask(QStringLiteral("library:a&b=c"), QStringLiteral("Odd")));
    ASSERT_EQ(requestsTo("/api/field-work").size(), 1);
    EXPECT_EQ(requestsTo("/api/field-work").first().target, "/api/field-work?file=library%3Aa%26b%3Dc");
    EXPECT_EQ(requestsTo("/api/field-work").first().query().queryItemValue("file", QUrl::FullyDecoded), "library:a&b=c");
    EXPECT_EQ(safety.error(), "This document is not available.");
    EXPECT_FALSE(safety.previewing());
    EXPECT_FALSE(safety.busy());
}

TEST_F(FieldSafetyManagerTest, LoadsKeepTheLastDataAndReportFailures)
{
    FieldSafetyController &safety = page(QStringLiteral("manager@greenline.example"));
    // An empty reply is an empty page without an error.
    service->scriptReply(QStringLiteral("/api/field-work"), {.status = 200, .body = ""});
    runTask(safety.loadTask());
    EXPECT_EQ(safety.error(), "");
    EXPECT_EQ(safety.swms()->count(), 0);
    EXPECT_EQ(safety.documents()->count(), 0);

    runTask(safety.loadTask());
    const int listed = safety.documents()->count();
    // The list must not be empty here, or the comparisons after the failed loads would hold even
    // if the data had been thrown away.
    ASSERT_GT(listed, 0);

    // An older service without the endpoint, then a reply that is not JSON:
    // the message shows and the lists stay.
    service->scriptReply(QStringLiteral("/api/field-work"), {.status = 404, .body = "Not Found", .contentType = "text/plain"});
    runTask(safety.loadTask());
    EXPECT_EQ(safety.error(), "This feature needs a newer workspace service. Contact support to finish the update; "
                              "your saved work is retained.");
    EXPECT_EQ(safety.documents()->count(), listed);
    // Status and content type both claim success, so the failure can come to light only when the
    // body is parsed. The wording of the message is left open and just its presence is checked.
    service->scriptReply(QStringLiteral("/api/field-work"),
                         {.status = 200, .body = "<html>", .contentType = "application/json"});
    runTask(safety.loadTask());
    EXPECT_NE(safety.error(), "");
    EXPECT_EQ(safety.documents()->count(), listed);
}

TEST_F(FieldSafetyManagerTest, OnlyAdministratorsAndManagersSeeThePublisher)
{
    const struct {
        const char *email;
        bool shown;
    } cases[] = {
        {"owner@greenline.example", false},     {"admin@greenline.example", true},
        {"manager@greenline.example", true},    {"supervisor@greenline.example", false},
        {"viewer@greenline.example", false},
    };
    // Every entry signs in again and gets a new controller in manager mode, so the role of the
    // account is what differs between the cases. The owner is expected not to see the publisher.
    for (const auto &entry : cases)
        EXPECT_EQ(page(QString::fromUtf8(entry.email)).publishShown(), entry.shown) << entry.email;
    controller->setManager(false);
    EXPECT_FALSE(controller->publishShown()) << "technician mode has no publisher";
}

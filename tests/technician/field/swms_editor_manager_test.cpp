// The SWMS editor of a company manager against the stand-in service: the
// field-work data it fetches, the save and publish requests with their
// idempotency keys, the refusal of a draft over a published SWMS, the reply
// rules and the source document read on the company session.

#include "foundation/transport/api_client.h"
#include "technician/field/swms_editor.h"
#include "workspace/workspace_fixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

const QString manager = QStringLiteral("manager@greenline.example");
// Loading and saving share this path, so the request log mixes GET and POST entries for it.
const QByteArray fieldWorkPath = "/api/field-work";

} // namespace

// The fixture holds one editor at a time with a spy on its finished signal. Tests open it through
// open() and read back what it posted through posts().
class SwmsManagerTest : public WorkspaceTest {
protected:
    void TearDown() override
    {
        // The editor was handed a plain pointer to the workspace, so it goes before the base
        // fixture's teardown runs.
        editor.reset();
        WorkspaceTest::TearDown();
    }

    // Returns a reference into the editor member. A second call replaces that editor, so
    // references from an earlier call must not be used afterwards, and the finished count starts
    // again from zero.
    FieldSWMSEditorController &open(Workspace &w, const QString &swmsId = {})
    {
        editor = std::make_unique<FieldSWMSEditorController>();
        // The lambda reads the fixture's clock at each call, so a test that moves the clock
        // changes the time an already open editor sees.
        editor->setClock([this] { return clock; });
        editor->setWorkspace(&w);
        editor->setManager(true);
        editor->setSiteId(QStringLiteral("p-kings-park"));
        editor->setSwmsId(swmsId);
        finished = std::make_unique<QSignalSpy>(editor.get(), &FieldSWMSEditorController::finished);
        // Runs the load to its end. A failed load does not stop here: each test checks loaded() or
        // error() as it needs.
        runTask(editor->loadTask());
        return *editor;
    }
    QList<standin::LoggedRequest> posts() const
    {
        // Kept in the order they were logged, so index 0 is the first save. The GETs of loading
        // and document reading are left out by the method check.
        QList<standin::LoggedRequest> found;
        for (const standin::LoggedRequest &request : requestsTo(fieldWorkPath))
            if (request.method == "POST")
                found.append(request);
        return found;
    }

    std::unique_ptr<FieldSWMSEditorController> editor;
    std::unique_ptr<QSignalSpy> finished;
};

TEST_F(SwmsManagerTest, RetriedSaveKeepsItsKeyAndAChangedOneGetsANewKey)
{
    Workspace &w = signIn(manager);
    FieldSWMSEditorController &e = open(w);
    ASSERT_TRUE(e.loaded()) << e.error().toStdString();
    EXPECT_EQ(e.closeLabel(), QStringLiteral("Close"));
    EXPECT_EQ(e.templateChoices().size(), 2) << "the company's published template";
    e.setText(QStringLiteral("template_ref"), QStringLiteral("library:ver-swms-template-2"));
    e.setText(QStringLiteral("title"), QStringLiteral("Tree removal near the playground"));

    // The scripted 503 answers the first two saves and is then used up, so the third one succeeds
    // without any further setup.
    service->scriptReply(QString::fromLatin1(fieldWorkPath),
                         {.status = 503, .body = R"({"error":"Field work is being updated."})",
                          .contentType = "application/json", .times = 2});
    runTask(e.save(false));
    // The message comes from the "error" field of the reply's JSON body, not from the status code.
    EXPECT_EQ(e.error(), QStringLiteral("Field work is being updated."));
    // Retried unchanged two seconds later: the same body and key.
    clock = clock.addSecs(2);
    // The clock has moved on, yet the body must stay the same, so the capture time of the first
    // attempt has to be kept for an unchanged form.
    runTask(e.save(false));
    EXPECT_EQ(e.error(), QStringLiteral("Field work is being updated."));
    // Changed, then saved: a new capture time and key.
    e.setText(QStringLiteral("work"), QStringLiteral("Fell and chip the dead jacaranda"));
    runTask(e.save(false));
    EXPECT_EQ(e.error(), QString());
    EXPECT_EQ(finished->count(), 1);

    const QList<standin::LoggedRequest> sent = posts();
    ASSERT_EQ(sent.size(), 3);
    // An unchanged key marks the second request as a repeat of the first, and it may only be
    // reused while the body is the same too.
    EXPECT_EQ(sent[0].header("Idempotency-Key"), sent[1].header("Idempotency-Key"));
    EXPECT_EQ(sent[0].body, sent[1].body);
    EXPECT_NE(sent[1].header("Idempotency-Key"), sent[2].header("Idempotency-Key"));
    EXPECT_EQ(sent[2].header("X-Company-ID"), "c-greenline");
    EXPECT_EQ(sent[2].header("Content-Type"), "application/json");
    // The expected body is the form's own record plus the two values set for a save: the status,
    // and the capture time, which is 02:00:00 plus the two seconds the clock moved.
    Record record = e.recordWithSteps();
    record.insert(QStringLiteral("status"), QStringLiteral("Draft"));
    record.insert(QStringLiteral("captured_at"), QStringLiteral("2025-03-05T02:00:02Z"));
    // Bodies are compared as bytes, so the expected one needs its keys in sorted order as well.
    EXPECT_EQ(sent[2].body, json::sorted(Record{{QStringLiteral("action"), QStringLiteral("save_swms")},
                                                {QStringLiteral("record"), record}}));
    EXPECT_TRUE(json::parseObject(sent[0].body).value("record").toObject().value("captured_at")
                == QJsonValue(QStringLiteral("2025-03-05T02:00:00Z")));
}

TEST_F(SwmsManagerTest, PublishedSwmsTakesAmendmentsOnlyAsAPublish)
{
    Workspace &w = signIn(manager);
    FieldSWMSEditorController &e = open(w, QStringLiteral("swms-kings-park-mowing"));
    ASSERT_TRUE(e.loaded());
    EXPECT_EQ(e.title(), QStringLiteral("Verge mowing near traffic"));
    EXPECT_EQ(e.steps().size(), 2);
    EXPECT_FALSE(e.confirmed()) << "a published SWMS is confirmed again before it is republished";
    // A plain save of a published SWMS is refused before a request is made: the log stays empty
    // and finished is not emitted.
    runTask(e.save(false));
    EXPECT_EQ(e.error(), QStringLiteral("Publish this amendment when ready; the previous version remains current."));
    EXPECT_TRUE(posts().isEmpty());
    EXPECT_EQ(finished->count(), 0);

    e.setStepText(1, QStringLiteral("controls"), QStringLiteral("Catcher fitted; spotter on the kerb side"));
    // Confirmed after the step edit, because an edit withdraws the confirmation and the publish
    // below needs it.
    e.setConfirmed(true);
    // A reply that is not JSON is no success.
    service->scriptReply(QString::fromLatin1(fieldWorkPath), {.status = 200, .body = "saved", .contentType = "text/plain"});
    runTask(e.save(true));
    EXPECT_FALSE(e.error().isEmpty());
    EXPECT_EQ(finished->count(), 0);
    // An empty reply is one.
    service->scriptReply(QString::fromLatin1(fieldWorkPath), {.status = 200, .body = "", .contentType = "application/json"});
    // Nothing was edited since the failed attempt and the clock stands still, so this is a retry
    // and must carry the first attempt's key although that attempt got a 200.
    runTask(e.save(true));
    EXPECT_EQ(e.error(), QString());
    EXPECT_EQ(finished->count(), 1);
    const QList<standin::LoggedRequest> sent = posts();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].header("Idempotency-Key"), sent[1].header("Idempotency-Key"));
    const Record posted = json::parseObject(sent[1].body).value("record").toObject();
    EXPECT_EQ(posted.value("status"), QJsonValue(QStringLiteral("Published")));
    EXPECT_EQ(posted.value("confirmed"), QJsonValue(true));
    // The publish names the server version it was based on, which lets a change made in between be
    // noticed.
    EXPECT_FALSE(fieldText(posted, QStringLiteral("expected_updated_at")).isEmpty());
    EXPECT_EQ(posted.value("steps").toArray().at(1).toObject().value("controls"),
              QJsonValue(QStringLiteral("Catcher fitted; spotter on the kerb side")));

    // The service takes the same publish and lists the new version.
    FieldSWMSEditorController &again = open(w, QStringLiteral("swms-kings-park-mowing"));
    // The reopened editor starts unconfirmed again. Opening it also destroyed the editor behind e,
    // so only again may be used from here on.
    again.setConfirmed(true);
    runTask(again.save(true));
    ASSERT_EQ(again.error(), QString());
    RequestHeaders headers;
    headers.companyID = w.user()->company_id;
    // Read back with a request of the test's own, so the result does not depend on what the editor
    // believes it saved.
    const Record data = json::parseObject(
        runTask(w.client()->send(QStringLiteral("/api/field-work"), QStringLiteral("GET"), std::nullopt, headers)).body);
    const Record item = data.value("swms").toArray().first().toObject();
    EXPECT_EQ(item.value("status"), QJsonValue(QStringLiteral("Published")));
    EXPECT_EQ(item.value("versions").toArray().size(), 3);
}

TEST_F(SwmsManagerTest, SourceDocumentIsReadOnTheCompanySession)
{
    Workspace &w = signIn(manager);
    FieldSWMSEditorController &e = open(w, QStringLiteral("swms-kings-park-mowing"));
    runTask(e.readSourceTask());
    EXPECT_EQ(e.error(), QString());
    EXPECT_EQ(e.preview().name, QStringLiteral("Source SWMS"));
    const QList<standin::LoggedRequest> reads = requestsTo(fieldWorkPath);
    // Stops the test before last() is called on an empty list.
    ASSERT_FALSE(reads.isEmpty());
    // The template reference travels as a percent-encoded query value: the colon of
    // "library:ver-swms-template-2" becomes %3A.
    EXPECT_EQ(reads.last().target, "/api/field-work?file=library%3Aver-swms-template-2");
    EXPECT_EQ(reads.last().header("X-Company-ID"), "c-greenline");
    EXPECT_FALSE(reads.last().hasHeader("Idempotency-Key"));

    // The space checks the encoding further: it must arrive as %20, not as a plus sign or a raw
    // space.
    e.setText(QStringLiteral("template_ref"), QStringLiteral("library:missing version"));
    runTask(e.readSourceTask());
    EXPECT_EQ(e.error(), QStringLiteral("This document is not available."));
    EXPECT_EQ(requestsTo(fieldWorkPath).last().target, "/api/field-work?file=library%3Amissing%20version");
}

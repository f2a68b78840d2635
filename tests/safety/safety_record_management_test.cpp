// The safety records screen against the stand-in service: version order,
// uploads (limits, retries, boundaries, file names, replies), the action
// bodies by category, each action sent once per form, and opening a PDF.

#include "safety/safety_record_management_controller.h"
#include "safety/safety_request.h"
#include "support/one_shot.h"
#include "ui/row_model.h"
#include "workspace/workspace_fixture.h"
#include "ui/row_columns.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

const QString manager = QStringLiteral("manager@greenline.example");
const QString viewer = QStringLiteral("viewer@greenline.example");
const QByteArray filesPath = "/api/safety-files";

// Takes everything after "boundary=", which is nine characters long, up to the end of the header.
// It therefore relies on the boundary being the last parameter and standing without quotes.
QByteArray boundaryOf(const standin::LoggedRequest &request)
{
    const QByteArray type = request.header("Content-Type");
    return type.mid(type.indexOf("boundary=") + 9);
}

} // namespace

TEST(SafetyRecordOrder, VersionsNewestFirstKeepingTies)
{
    // Versions compare as numbers whether stored as number or text: 10 comes before "9", which a
    // text comparison would turn round. True ranks below 2.5 but above an unreadable version. "x"
    // and the row without a version tie, so they stay in the order given.
    const QList<Record> rows{
        fixture::object(R"({"id":"x","version":"x"})"),  fixture::object(R"({"id":"nine","version":"9"})"),
        fixture::object(R"({"id":"none"})"),             fixture::object(R"({"id":"ten","version":10})"),
        fixture::object(R"({"id":"half","version":"2.5"})"), fixture::object(R"({"id":"yes","version":true})"),
    };
    QStringList order;
    for (const Record &row : SafetyRecordManagementController::sortByVersion(rows))
        order.append(recordID(row));
    EXPECT_EQ(order, (QStringList{"ten", "nine", "half", "yes", "x", "none"}));
}

TEST(SafetyUploadForm, FieldsInOrderThenTheFileWithASafeName)
{
    // "z_last" is passed first but written second: the fields go out in the order of their names,
    // and the file follows them. Quotes, CR and LF are dropped from the file name, because they
    // would end the quoted value or the header line early.
    const QByteArray form = safetyrequest::multipartForm(
        "Tarvel-B", {{"z_last", "2"}, {"record_id", "sr-1"}}, "Crew \"JSA\"\r\nfinal.pdf", "application/pdf", "%PDF-1");
    EXPECT_EQ(form, "--Tarvel-B\r\nContent-Disposition: form-data; name=\"record_id\"\r\n\r\nsr-1\r\n"
                    "--Tarvel-B\r\nContent-Disposition: form-data; name=\"z_last\"\r\n\r\n2\r\n"
                    "--Tarvel-B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"Crew JSAfinal.pdf\"\r\n"
                    "Content-Type: application/pdf\r\n\r\n%PDF-1\r\n--Tarvel-B--\r\n");
    // Replies: an upload needs JSON; an action also takes nothing at all.
    EXPECT_NO_THROW(safetyrequest::acceptReply("{}", safetyrequest::Reply::JsonOnly));
    EXPECT_NO_THROW(safetyrequest::acceptReply("", safetyrequest::Reply::EmptyOrJson));
    EXPECT_THROW(safetyrequest::acceptReply("", safetyrequest::Reply::JsonOnly), TarvelError);
    EXPECT_THROW(safetyrequest::acceptReply("saved", safetyrequest::Reply::EmptyOrJson), TarvelError);
}

class SafetyRecordManagementTest : public WorkspaceTest {
protected:
    // Signs in, then gives a new controller its workspace before its record. The ID must belong to
    // a safety record of the sample company, since the result of the lookup is dereferenced
    // directly.
    SafetyRecordManagementController &open(const QString &email, const QString &recordID)
    {
        Workspace &w = signIn(email);
        screen = std::make_unique<SafetyRecordManagementController>();
        screen->setWorkspace(&w);
        screen->setRecord(*w.record("safety_records", recordID));
        return *screen;
    }
    // The file is closed when the local QFile goes out of scope, so a caller finds all its bytes
    // on disk. Writing the same name again replaces the content, which the refused files and the
    // edited attachments below rely on.
    QUrl file(const QString &name, const QByteArray &bytes)
    {
        QFile out(folder.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return QUrl::fromLocalFile(out.fileName());
    }
    // Files are also fetched from the path they are uploaded to, so only POSTs are counted. They
    // stay in the order they were logged, which lets tests compare earlier and later tries by
    // index.
    QList<standin::LoggedRequest> posts(const QByteArray &path) const
    {
        QList<standin::LoggedRequest> found;
        for (const standin::LoggedRequest &request : requestsTo(path))
            if (request.method == "POST")
                found.append(request);
        return found;
    }
    void TearDown() override
    {
        // The controller was given a pointer to the workspace, so it is destroyed before the base
        // fixture cleans up.
        screen.reset();
        WorkspaceTest::TearDown();
    }

    QTemporaryDir folder;
    std::unique_ptr<SafetyRecordManagementController> screen;
};

TEST_F(SafetyRecordManagementTest, UploadsRetryWithTheSameKeyAndANewBoundary)
{
    SafetyRecordManagementController &record = open(manager, "sr-sds-glyphosate");
    EXPECT_EQ(record.kind(), "document");
    EXPECT_EQ(column(record.files(), "openLabel"), QStringList{"Open Glyphosate 360 SDS 2025.pdf"});

    // Too large, empty or no PDF: refused before anything is sent, in the
    // message beside "Attach PDF".
    for (const QByteArray &bytes : {QByteArray(), "%PDF-" + QByteArray(5242876, 'x'), QByteArray("PK\x03\x04 zip.pdf"),
                                    QByteArray("%PDF"), QByteArray(" %PDF-1.7"), QByteArray("%pdf-1.7")}) {
        SCOPED_TRACE(bytes.left(12).toStdString());
        // The result is read without waiting, so the refusal must happen inside importPDF itself.
        // The large case has 5 + 5242876 = 5242881 bytes, one over the limit. The others are
        // empty, begin with something else, or miss the signature by its dash, a leading space or
        // its lower case.
        record.importPDF(file("refused.pdf", bytes));
        EXPECT_EQ(record.fileError(), "Choose a PDF under 5 MB.");
        EXPECT_EQ(record.error(), "");
    }
    // A pipe is no file to read: refused without waiting for a writer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath("pipe.pdf")).constData(), 0600), 0);
    record.importPDF(QUrl::fromLocalFile(folder.filePath("pipe.pdf")));
    EXPECT_EQ(record.fileError(), "Choose a PDF under 5 MB.");
    // Six refused contents and the pipe have gone through importPDF by now, and none of them
    // reached the service.
    EXPECT_TRUE(posts(filesPath).isEmpty());
    // Picking an attached PDF for the version sets the file right.
    record.setSelectedFile(QStringLiteral("sfile-glyphosate"));
    EXPECT_EQ(record.fileError(), "");
    // Brings the file error back, so that the good PDF below has something to clear.
    record.importPDF(QUrl::fromLocalFile(folder.filePath("pipe.pdf")));

    // A failure, then an empty reply (not JSON: a failure too), then success.
    const QByteArray pdf = "%PDF-" + QByteArray(5242875, 'p');
    // 5 + 5242875 bytes is exactly 5 * 1024 * 1024: the limit itself is still accepted.
    ASSERT_EQ(pdf.size(), 5242880);
    service->scriptReply(QString::fromLatin1(filesPath), {.status = 500, .body = R"({"error":"Upload store is down."})",
                                                          .contentType = "application/json"});
    record.importPDF(file("SDS \"2026\"\n.pdf", pdf));
    // The two messages are separate. fileError speaks of the chosen file and is already cleared
    // while the upload runs; error holds what went wrong with the request, here the service's own
    // sentence.
    EXPECT_EQ(record.fileError(), "") << "a PDF taken after a refused file";
    ASSERT_TRUE(waitUntil([&] { return !record.busy(); }, 20000));
    EXPECT_EQ(record.error(), "Upload store is down.");
    // No body is set, so the reply has status 200 and announces JSON but contains nothing. An
    // upload must count that as a failure, although the status alone says success.
    service->scriptReply(QString::fromLatin1(filesPath), {.status = 200, .contentType = "application/json"});
    // Hands over the bytes and name directly, where importPDF read them from disk. Both ways count
    // as the same form, so this try reuses the key of the failed one.
    runTask(record.startUpload(pdf, "SDS \"2026\"\n.pdf"));
    EXPECT_FALSE(record.error().isEmpty());
    EXPECT_EQ(record.message(), "");
    runTask(record.startUpload(pdf, "SDS \"2026\"\n.pdf"));
    EXPECT_EQ(record.error(), "") << "a success clears the earlier failure";
    EXPECT_EQ(record.message(), "PDF attached.");

    const QList<standin::LoggedRequest> sent = posts(filesPath);
    ASSERT_EQ(sent.size(), 3);
    for (const standin::LoggedRequest &request : sent) {
        // The key belongs to the form and stays the same over all three tries, so a service can
        // recognise a repeat. The boundary belongs to one request and is made anew each time.
        EXPECT_EQ(request.header("Idempotency-Key"), sent[0].header("Idempotency-Key"));
        EXPECT_TRUE(boundaryOf(request).startsWith("Tarvel-"));
        // Seven characters for "Tarvel-" and 36 after it. Comparing those 36 with their own
        // upper-case form shows that they hold no lower-case letter.
        EXPECT_EQ(boundaryOf(request).size(), 7 + 36);
        EXPECT_EQ(boundaryOf(request).mid(7), boundaryOf(request).mid(7).toUpper());
        EXPECT_EQ(request.header("X-Company-ID"), "c-greenline");
    }
    EXPECT_NE(boundaryOf(sent[0]), boundaryOf(sent[1]));
    EXPECT_NE(boundaryOf(sent[1]), boundaryOf(sent[2]));
    // The file name arrives without its quotes and line break.
    EXPECT_TRUE(column(record.files(), "filename").contains("SDS 2026.pdf")) << "listed after the refresh";

    // The same file again after its success is not attached again; another
    // one is a new upload with a new key.
    runTask(record.startUpload(pdf, "SDS \"2026\"\n.pdf"));
    // Still three: sending the attached file once more adds no request, yet the success message
    // remains.
    EXPECT_EQ(posts(filesPath).size(), 3);
    EXPECT_EQ(record.message(), "PDF attached.");
    // The bytes are the same and only the name differs, so the name is part of what makes a form
    // new.
    runTask(record.startUpload(pdf, "SDS 2027.pdf"));
    ASSERT_EQ(posts(filesPath).size(), 4);
    EXPECT_NE(posts(filesPath).last().header("Idempotency-Key"), sent[0].header("Idempotency-Key"));
}

TEST_F(SafetyRecordManagementTest, PublicationsCarryTheChosenFileOrNull)
{
    SafetyRecordManagementController &record = open(manager, "sr-induction-kp");
    EXPECT_EQ(record.kind(), "publication");
    // The newest version comes first, so row 0 is the one a new publication will push down.
    EXPECT_EQ(column(record.publications(), "rowId"), (QStringList{"spub-induction-2", "spub-induction-1"}));
    EXPECT_EQ(record.publications()->value(0, "confirmationCount").toString(), "3 confirmations");
    EXPECT_EQ(record.publications()->value(1, "confirmationCount").toString(), "1 confirmations") << "the same words for one";
    EXPECT_EQ(record.publications()->value(0, "heading").toString(), "Version 2 · Kings Park site induction");
    EXPECT_EQ(record.fileChoices().first().toMap().value("title").toString(), "No PDF selected");
    // The entry for no PDF is one of the three, which leaves two real files to choose from.
    EXPECT_EQ(record.fileChoices().size(), 3);

    // A failure keeps the key for the unchanged retry; no PDF goes as null.
    const QString updated = fieldText(record.current(), "updated_at");
    service->scriptReply("/api/safety-publications", {.status = 503, .body = R"({"error":"Try again."})",
                                                      .contentType = "application/json"});
    record.publishBriefing();
    ASSERT_TRUE(waitUntil([&] { return !record.busy(); }));
    EXPECT_EQ(record.error(), "Try again.");
    record.publishBriefing();
    ASSERT_TRUE(waitUntil([&] { return !record.busy(); }));
    EXPECT_EQ(record.error(), "");
    EXPECT_EQ(record.message(), "Saved to the company workspace.");
    QList<standin::LoggedRequest> sent = posts("/api/safety-publications");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].header("Idempotency-Key"), sent[1].header("Idempotency-Key"));
    // The body is compared as text, not as parsed JSON. That checks the order of the keys as well,
    // and that file_id is written as null instead of being left out.
    EXPECT_EQ(sent[1].body, QStringLiteral(R"({"expected_updated_at":"%1","file_id":null,"record_id":"sr-induction-kp"})")
                                .arg(updated).toUtf8());
    // The two publications of the sample and the new one. The failed try added none, and the new
    // one stands at the top.
    ASSERT_EQ(record.publications()->count(), 3);
    EXPECT_EQ(record.publications()->value(0, "review").toString().endsWith(" · No PDF"), true);

    record.setSelectedFile("sfile-induction-2");
    record.publishBriefing();
    ASSERT_TRUE(waitUntil([&] { return !record.busy(); }));
    sent = posts("/api/safety-publications");
    EXPECT_EQ(json::parseObject(sent.last().body).value("file_id").toString(), "sfile-induction-2");
    // After the list is read again, sent[1] is still the retry without a PDF. Choosing a file
    // changed the form, so this publication gets another key.
    EXPECT_NE(sent.last().header("Idempotency-Key"), sent[1].header("Idempotency-Key"));
    EXPECT_EQ(record.selectedFile(), "sfile-induction-2") << "the choice stays";
    // The sample ends at version 2, the publication without a PDF became 3, and the one with the
    // chosen file is 4.
    EXPECT_EQ(record.publications()->value(0, "heading").toString(), "Version 4 · Kings Park site induction");
}

// Each action of a record's page is pressed twice in a row and again after its
// success, also once the record page hands over the record the refresh moved
// on: one request. One action's success leaves the others as they were (the
// natural order, a PDF attached and then published, goes through without an
// edit), and the action itself goes again once its own values change.
TEST_F(SafetyRecordManagementTest, EachActionIsSentOncePerFormAndHoldsOnlyItself)
{
    Workspace &w = signIn(manager);
    // The actions below keep plain pointers to these controllers. Holding each by unique_ptr keeps
    // its address fixed while the vector grows, and all of them live until the test body ends.
    std::vector<std::unique_ptr<SafetyRecordManagementController>> screens;
    const auto screenOf = [&](const QString &recordID) {
        auto screen = std::make_unique<SafetyRecordManagementController>();
        screen->setWorkspace(&w);
        screen->setRecord(*w.record("safety_records", recordID));
        screens.push_back(std::move(screen));
        return screens.back().get();
    };
    // Builds the description that the one-shot check works from. An empty verb counts every POST
    // to the path. A verb narrows the count to bodies with that "action", which is needed because
    // closing and issuing a permit share one address. The closures copy path and verb, since they
    // are called after this lambda has returned.
    const auto action = [&](std::string name, SafetyRecordManagementController *screen, const QByteArray &path,
                            const QString &verb, std::function<void()> press) {
        return OneShotAction{
            .name = std::move(name),
            .press = std::move(press),
            .busy = [screen] { return screen->busy(); },
            .error = [screen] { return screen->error(); },
            .sent = [this, path, verb] {
                QList<standin::LoggedRequest> found;
                for (const standin::LoggedRequest &request : posts(path))
                    if (verb.isEmpty() || json::parseObject(request.body).value("action").toString() == verb)
                        found.append(request);
                return found;
            },
            // The page hands over the record the refresh brought: its version moved.
            .afterSuccess = [screen, &w] { screen->setRecord(*w.record("safety_records", recordID(screen->record()))); },
        };
    };
    // Attaching: each file chosen goes to the stand-in's upload.
    const auto attach = [&](SafetyRecordManagementController *screen, const QString &name) {
        // The press and the edit share this URL through the pointer, so the press takes whatever
        // file the edit wrote last. The name is also put into the content, so the files of the
        // three pages differ in both.
        auto chosen = std::make_shared<QUrl>(file(name, "%PDF-1.7 " + name.toUtf8()));
        OneShotAction attaching
            = action("attach PDF to " + recordID(screen->record()).toStdString(), screen, filesPath, {},
                     [screen, chosen] { screen->importPDF(*chosen); });
        // Replaces the count that action() set up. All three pages upload to the same address, so
        // each upload is recognised by the file name in its multipart body.
        attaching.sent = [this, name] {
            QList<standin::LoggedRequest> found;
            for (const standin::LoggedRequest &request : posts(filesPath))
                for (const standin::LoggedRequest::Part &part : request.parts)
                    if (part.filename == name.toUtf8())
                        found.append(request);
            return found;
        };
        // Another file of the same name: its sends are counted with the first's.
        attaching.edit = [this, chosen, name] { *chosen = file(name, "%PDF-1.7 another " + name.toUtf8()); };
        return attaching;
    };

    SafetyRecordManagementController *briefing = screenOf("sr-induction-kp");
    SafetyRecordManagementController *document = screenOf("sr-sds-glyphosate");
    SafetyRecordManagementController *permit = screenOf("sr-permit-hot-work");

    OneShotAction publishBriefing = action("publish induction or briefing", briefing, "/api/safety-publications", {},
                                           [briefing] { briefing->publishBriefing(); });
    // A briefing can go out without a PDF, so this action has no fill step. Choosing a file is the
    // edit that makes it a new form.
    publishBriefing.enabled = [briefing] { return briefing->canPublishBriefing(); };
    publishBriefing.edit = [briefing] { briefing->setSelectedFile("sfile-induction-2"); };

    OneShotAction publishDocument = action("publish document version", document, "/api/safety-documents", {},
                                           [document] { document->publishDocument(); });
    // A document version cannot be published until a PDF is chosen, so the fill step chooses one
    // first.
    publishDocument.fill = [document] { document->setSelectedFile("sfile-glyphosate"); };
    publishDocument.enabled = [document] { return document->canPublishDocument(); };
    // Another file and back again is the same form: it goes only with the other file.
    publishDocument.edit = [document] {
        document->setSelectedFile({});
        document->setSelectedFile("sfile-glyphosate");
        EXPECT_FALSE(document->canPublishDocument());
        // Each file other than the published one is selected in turn, and the last of them stays
        // chosen for the next press.
        for (const Record &file : document->rows("safety_files"))
            if (recordID(file) != "sfile-glyphosate")
                document->setSelectedFile(recordID(file));
    };

    // Both permit actions need a note and each success empties it, so they share this fill step.
    const auto note = [permit] { permit->setNote("Area checked"); };
    OneShotAction closePermit = action("close permit", permit, "/api/site-permits", "close",
                                       [permit] { permit->closePermit(); });
    closePermit.fill = note;
    closePermit.enabled = [permit] { return permit->canChangePermit(); };
    // The note empties with each success; the permit closes, then another opens.
    OneShotAction issuePermit = action("issue permit", permit, "/api/site-permits", "issue",
                                       [permit] { permit->issuePermit(); });
    issuePermit.fill = note;

    // Each inner list is one page, whose actions share a controller and could disturb each other.
    // The order matters for the permit: the open one has to be closed before another is issued.
    const std::vector<std::vector<OneShotAction>> pages{
        {attach(briefing, "briefing.pdf"), publishBriefing},
        {attach(document, "sds.pdf"), publishDocument},
        {attach(permit, "permit.pdf"), closePermit, issuePermit},
    };
    for (const std::vector<OneShotAction> &actions : pages)
        expectEachActionOnItsOwn(actions);
}

TEST_F(SafetyRecordManagementTest, DocumentVersionsNeedAChosenPDF)
{
    SafetyRecordManagementController &record = open(manager, "sr-sds-glyphosate");
    // Unlike a briefing, which goes out with file_id null, a document version cannot be published
    // without a file.
    EXPECT_FALSE(record.canPublishDocument());
    record.setSelectedFile("sfile-glyphosate");
    ASSERT_TRUE(record.canPublishDocument());
    record.publishDocument();
    ASSERT_TRUE(waitUntil([&] { return !record.busy(); }));
    ASSERT_EQ(record.error(), "");
    EXPECT_EQ(json::parseObject(posts("/api/safety-documents").last().body).value("file_id").toString(),
              "sfile-glyphosate");
    // The first 38 characters end inside ".pdf". The comparison covers the version and the file
    // name and leaves out whatever the line says after them.
    EXPECT_EQ(record.documentVersions()->value(0, "line").toString().left(38),
              "Version 2 · Glyphosate 360 SDS 2025.pd");
}

TEST_F(SafetyRecordManagementTest, PermitsAreClosedAndIssuedWithTheirNote)
{
    SafetyRecordManagementController &record = open(manager, "sr-permit-hot-work");
    EXPECT_EQ(record.kind(), "permit");
    ASSERT_TRUE(record.permitOpen());
    EXPECT_EQ(record.permitHeading(), "Permit issued · Hot work permit · jetty rail");
    EXPECT_TRUE(record.permitReview().startsWith("Review "));
    ASSERT_EQ(record.closedPermits()->count(), 1);
    EXPECT_TRUE(record.closedPermits()->value(0, "line").toString().startsWith("Closed · Hot work permit · jetty rail · "));

    // Spaces and a line break do not make a note, so the permit cannot be changed yet.
    record.setNote(" \n ");
    EXPECT_FALSE(record.canChangePermit());
    // The spaces around this note are there to be found again in the request: a note is tested for
    // being blank but sent exactly as written.
    record.setNote(" Area cool ");
    // This is the permit's own updated_at, read before closing changes it. A publication sends the
    // record's instead.
    const QString updated = fieldText(*workspace->record("safety_permits", "spermit-hot-work-2"), "updated_at");
    record.closePermit();
    ASSERT_TRUE(waitUntil([&] { return !record.busy(); }));
    ASSERT_EQ(record.error(), "");
    EXPECT_EQ(posts("/api/site-permits").last().body,
              QStringLiteral(R"({"action":"close","expected_updated_at":"%1","note":" Area cool ",)"
                             R"("permit_id":"spermit-hot-work-2","project_id":"p-swan-foreshore"})")
                  .arg(updated).toUtf8());
    // With the note emptied, the next action has to be given one of its own, as the issue below
    // is.
    EXPECT_EQ(record.note(), "");
    EXPECT_FALSE(record.permitOpen());
    // The closed permit moved to the list: one from the sample and this one.
    EXPECT_EQ(record.closedPermits()->count(), 2);

    record.setNote("Second cut");
    record.issuePermit();
    ASSERT_TRUE(waitUntil([&] { return !record.busy(); }));
    ASSERT_EQ(record.error(), "");
    const Record issue = json::parseObject(posts("/api/site-permits").last().body);
    EXPECT_EQ(issue.value("action").toString(), "issue");
    EXPECT_TRUE(issue.value("file_id").isNull());
    // Closing names the permit; issuing names the safety record, because the new permit has no ID
    // yet. No PDF was chosen, so file_id is null.
    EXPECT_EQ(issue.value("record_id").toString(), "sr-permit-hot-work");
    EXPECT_EQ(issue.value("note").toString(), "Second cut");
    EXPECT_TRUE(record.permitOpen());
}

TEST_F(SafetyRecordManagementTest, FilesOpenThroughTheStrictEncoderAndViewersOnlyRead)
{
    SafetyRecordManagementController &record = open(viewer, "sr-induction-kp");
    EXPECT_FALSE(record.canWrite());
    // The two rights are separate: a viewer cannot write, but canAct() still holds and the PDF
    // below opens.
    EXPECT_TRUE(record.canAct());
    runTask(record.openFileTask("sfile-induction-2"));
    ASSERT_TRUE(record.previewing()) << record.error().toStdString();
    EXPECT_EQ(record.pdf().name, "Kings Park induction v2.pdf");
    EXPECT_TRUE(record.pdf().data.startsWith("%PDF"));
    record.closePreview();
    EXPECT_FALSE(record.previewing());

    runTask(record.openFileTask("a&b=c+d"));
    // Without escaping, "&b=c" would reach the service as a second parameter. No file has this ID,
    // so the request also shows the message for a missing PDF.
    EXPECT_EQ(requestsTo(filesPath).last().target, "/api/safety-files?id=a%26b%3Dc%2Bd");
    EXPECT_EQ(record.error(), "This PDF is not available.");
    EXPECT_FALSE(record.previewing());

    // A viewer's action goes nowhere.
    record.setNote("Note");
    // These calls go past the buttons, straight to the controller. They show that the controller
    // itself holds a viewer back, and does not rely on the screen hiding its actions.
    runTask(record.run("issue permit", "/api/site-permits", {{"action", "issue"}}));
    runTask(record.startUpload("%PDF-1", "a.pdf"));
    EXPECT_TRUE(posts("/api/site-permits").isEmpty());
    EXPECT_TRUE(posts(filesPath).isEmpty());
}

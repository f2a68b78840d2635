// The safety document publisher against the stand-in service: the publish
// form and its retries, the withdraw body, the size limit, and the roles the
// service lets change the library.

#include "foundation/model/dates.h"
#include "foundation/transport/api_client.h"
#include "technician/field/field_document_publisher.h"
#include "workspace/workspace_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <functional>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

const QString manager = QStringLiteral("manager@greenline.example");
const QString supervisor = QStringLiteral("supervisor@greenline.example");
const QByteArray fieldWorkPath = "/api/field-work";

QByteArray boundaryOf(const standin::LoggedRequest &request)
{
    const QByteArray type = request.header("Content-Type");
    return type.mid(type.indexOf("boundary=") + 9);
}

} // namespace

class FieldDocumentPublisherTest : public WorkspaceTest {
protected:
    FieldDocumentPublisher &open(const QString &email)
    {
        Workspace &w = signIn(email);
        RequestHeaders headers;
        headers.companyID = w.user()->company_id;
        const APIReply reply = runTask(w.client()->send(QStringLiteral("/api/field-work"), QStringLiteral("GET"),
                                                        std::nullopt, headers));
        screen = std::make_unique<FieldDocumentPublisher>();
        screen->setWorkspace(&w);
        screen->setField(json::parseObject(reply.body));
        return *screen;
    }
    QUrl file(const QString &name, const QByteArray &bytes)
    {
        QFile out(folder.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return QUrl::fromLocalFile(out.fileName());
    }
    QList<standin::LoggedRequest> posts() const
    {
        QList<standin::LoggedRequest> found;
        for (const standin::LoggedRequest &request : requestsTo(fieldWorkPath))
            if (request.method == "POST")
                found.append(request);
        return found;
    }
    void TearDown() override
    {
        screen.reset();
        WorkspaceTest::TearDown();
    }

    QTemporaryDir folder;
    std::unique_ptr<FieldDocumentPublisher> screen;
};

// One outcome line: each publish's success or failure replaces the one
// before, so an old success never shows beside a new failure (nor the
// reverse). A refused file is the PDF button's own message: it stays while
// the earlier PDF stays, and goes once a PDF is taken or a publish starts.
TEST_F(FieldDocumentPublisherTest, TheOutcomeLineHoldsOnlyTheLatestOutcome)
{
    FieldDocumentPublisher &form = open(manager);
    const QString published = "PDF version published. Refresh Safety to see the latest library.";
    const QString tooLarge = "Choose a PDF under 5 MB.";
    const QString unreadable = "The file could not be opened.";
    form.setTitle("Mower checks");
    form.choosePDF(file("mower.pdf", QByteArray("%PDF-1.4")));
    const struct {
        const char *step;
        std::function<void()> act;
        QString outcome;
        QString fileError;
    } steps[] = {
        {"published", [&] { runTask(form.publishTask()); }, published, {}},
        {"a chooser failure", [&] { form.chooserFailed(unreadable); }, published, unreadable},
        // A publish that went is not sent again until the form changes: another
        // PDF chosen is a new publish.
        {"pressed again", [&] { runTask(form.publishTask()); }, published, unreadable},
        {"a PDF chosen after the failure", [&] { form.choosePDF(file("mower.pdf", QByteArray("%PDF-1.5"))); },
         published, {}},
        {"published again", [&] { runTask(form.publishTask()); }, published, {}},
        {"too large", [&] { form.choosePDF(file("big.pdf", QByteArray(5242881, 'x'))); }, published, tooLarge},
        {"the same failure again", [&] { form.choosePDF(file("big.pdf", QByteArray(5242881, 'x'))); }, published,
         tooLarge},
        {"the service refuses",
         [&] {
             service->scriptReply(QString::fromLatin1(fieldWorkPath), {.status = 503,
                                                                        .body = R"({"error":"Library store is down."})",
                                                                        .contentType = "application/json"});
             form.setNotes("Check the blades first");
             runTask(form.publishTask());
         },
         "Library store is down.", {}},
        {"published after the failure", [&] { runTask(form.publishTask()); }, published, {}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        step.act();
        EXPECT_EQ(form.outcome(), step.outcome);
        EXPECT_EQ(form.fileError(), step.fileError);
    }
    EXPECT_EQ(form.filename(), "mower.pdf") << "a refused file keeps the PDF chosen before";
}

TEST_F(FieldDocumentPublisherTest, PublishesANewDocumentRetryingWithTheSameKey)
{
    FieldDocumentPublisher &form = open(manager);
    EXPECT_EQ(form.category(), "Policy");
    EXPECT_EQ(form.review(), formatDateKey(currentInstant()));
    EXPECT_FALSE(form.canPublish());

    // One byte over the limit is refused and keeps the earlier (empty) choice.
    form.choosePDF(file("big.pdf", QByteArray(5242881, 'x')));
    EXPECT_EQ(form.fileError(), "Choose a PDF under 5 MB.");
    EXPECT_FALSE(form.hasPDF());
    // Exactly 5 MB is taken; so is an empty file, the later choice.
    form.choosePDF(file("limit.pdf", QByteArray(5242880, 'x')));
    EXPECT_EQ(form.filename(), "limit.pdf");
    form.choosePDF(file("Mower \"2026\"\n.pdf", QByteArray()));
    EXPECT_TRUE(form.hasPDF());
    EXPECT_FALSE(form.canPublish()) << "no title yet";
    form.setTitle("Mower checks");
    form.setNotes("Before each shift");
    EXPECT_TRUE(form.canPublish());

    service->scriptReply(QString::fromLatin1(fieldWorkPath),
                         {.status = 503, .body = R"({"error":"Library store is down."})", .contentType = "application/json"});
    runTask(form.publishTask());
    EXPECT_EQ(form.error(), "Library store is down.");
    EXPECT_EQ(form.message(), "");
    runTask(form.publishTask());
    EXPECT_EQ(form.error(), "") << "a success clears the earlier failure";
    EXPECT_EQ(form.message(), "PDF version published. Refresh Safety to see the latest library.");
    EXPECT_EQ(form.title(), "Mower checks") << "the form keeps its fields";
    // Published: nothing more goes until the form changes.
    EXPECT_FALSE(form.canPublish());
    runTask(form.publishTask());
    EXPECT_EQ(posts().size(), 2) << "a second press publishes nothing";
    // A notify without a change of value is no edit, nor is the same file
    // chosen again.
    emit form.formChanged();
    EXPECT_FALSE(form.canPublish());
    form.choosePDF(file("Mower \"2026\"\n.pdf", QByteArray()));
    EXPECT_FALSE(form.canPublish());
    // Another file is a new publish, under a new key.
    form.choosePDF(file("Mower \"2026\"\n.pdf", QByteArray("%PDF-1.7")));
    EXPECT_TRUE(form.canPublish());
    runTask(form.publishTask());

    const QList<standin::LoggedRequest> sent = posts();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].header("Idempotency-Key"), sent[1].header("Idempotency-Key"));
    EXPECT_NE(sent[1].header("Idempotency-Key"), sent[2].header("Idempotency-Key")) << "a new publish, a new key";
    EXPECT_NE(boundaryOf(sent[0]), boundaryOf(sent[1]));
    EXPECT_EQ(sent[1].header("X-Company-ID"), "c-greenline");
    const QByteArray boundary = boundaryOf(sent[1]);
    EXPECT_TRUE(boundary.startsWith("Tarvel-"));
    EXPECT_EQ(boundary.mid(7), boundary.mid(7).toUpper());
    const QByteArray record = json::sorted(Record{
        {"category", "Policy"},
        {"details", "Before each shift"},
        {"project_id", QJsonValue::Null},
        {"review_date", formatDateKey(currentInstant())},
        {"title", "Mower checks"},
    });
    // The form as sent, and as the service read it: the file name without
    // its quotes and line break.
    EXPECT_EQ(form.publishForm("Tarvel-B"),
              "--Tarvel-B\r\nContent-Disposition: form-data; name=\"record\"\r\n\r\n" + record
                  + "\r\n--Tarvel-B\r\nContent-Disposition: form-data; name=\"pdf\"; filename=\"Mower 2026.pdf\"\r\n"
                    "Content-Type: application/pdf\r\n\r\n%PDF-1.7\r\n--Tarvel-B--\r\n");
    const QStringList names = [&] {
        QStringList found;
        for (const Record &document : open(manager).libraryDocuments())
            if (fieldText(document, "title") == "Mower checks")
                found.append(fieldText(document, "filename"));
        return found;
    }();
    EXPECT_EQ(names, (QStringList{"Mower 2026.pdf", "Mower 2026.pdf"}));
}

TEST_F(FieldDocumentPublisherTest, NewVersionAndWithdrawOfALibraryDocument)
{
    FieldDocumentPublisher &form = open(manager);
    const QVariantList documents = form.documentChoices();
    ASSERT_GE(documents.size(), 3);
    EXPECT_EQ(documents[0].toMap().value("title"), "New document");
    const std::optional<Record> chainsaw = form.libraryDocument("doc-chainsaw");
    ASSERT_TRUE(chainsaw);

    form.setDocument("doc-foreshore-tides");
    EXPECT_EQ(form.title(), "Foreshore tide and access plan");
    EXPECT_EQ(form.site(), "p-swan-foreshore");
    form.setDocument({});
    EXPECT_EQ(form.title(), "Foreshore tide and access plan") << "New document leaves the fields filled";
    form.setDocument("doc-chainsaw");
    EXPECT_EQ(form.category(), "Procedure");
    EXPECT_EQ(form.site(), "");
    form.choosePDF(file("chainsaw-v4.pdf", "%PDF-1.4 v4"));
    runTask(form.publishTask());
    EXPECT_EQ(form.error(), "");
    const Record published = form.documentRecord();
    EXPECT_EQ(published.value("id"), "doc-chainsaw");
    EXPECT_EQ(published.value("expected_updated_at"), chainsaw->value("updated_at"));

    // The publish moved the document on: withdrawing with the form's old
    // stamp is refused and keeps the selection; with the fresh data it goes.
    runTask(form.withdrawTask());
    EXPECT_FALSE(form.error().isEmpty());
    EXPECT_EQ(form.document(), "doc-chainsaw");
    FieldDocumentPublisher &fresh = open(manager);
    fresh.setDocument("doc-chainsaw");
    const Record current = *fresh.libraryDocument("doc-chainsaw");
    EXPECT_EQ(json::sorted(*fresh.withdrawBody()),
              json::sorted(Record{{"action", "withdraw_document"},
                                  {"record", Record{{"id", "doc-chainsaw"},
                                                    {"expected_updated_at", current.value("updated_at")}}}}));
    runTask(fresh.withdrawTask());
    EXPECT_EQ(fresh.error(), "");
    EXPECT_EQ(fresh.message(), "Document withdrawn. Its history remains.");
    EXPECT_EQ(fresh.document(), "");
    EXPECT_EQ(fresh.title(), "Chainsaw safe work procedure");
    EXPECT_EQ(posts().constLast().header("Content-Type"), "application/json");

    // A document without "updated_at" is withdrawn naming null.
    Record field = fresh.field();
    field.insert("documents", QJsonArray{Record{{"kind", "library"}, {"document_id", "d-1"}, {"title", "Old"}}});
    fresh.setField(field);
    fresh.setDocument("d-1");
    EXPECT_EQ(json::sorted(fresh.withdrawBody()->value("record").toObject()),
              R"({"expected_updated_at":null,"id":"d-1"})");
    EXPECT_FALSE(fresh.documentRecord().contains("expected_updated_at"));
}

// Supervisors, and owners too (the app offers them no publishing), are
// refused whether they publish or withdraw.
TEST_F(FieldDocumentPublisherTest, SupervisorsAndOwnersCannotChangeTheLibrary)
{
    for (const QString &email : {supervisor, QStringLiteral("owner@greenline.example")}) {
        SCOPED_TRACE(email.toStdString());
        FieldDocumentPublisher &form = open(email);
        form.setTitle("Site rules");
        form.choosePDF(file("rules.pdf", "%PDF-1.4"));
        runTask(form.publishTask());
        EXPECT_EQ(form.error(), "Only administrators and managers can change the document library.");
        EXPECT_EQ(form.message(), "");
        form.setDocument(form.documentChoices().value(1).toMap().value("id").toString());
        ASSERT_FALSE(form.document().isEmpty());
        runTask(form.withdrawTask());
        EXPECT_EQ(form.error(), "Only administrators and managers can change the document library.");
    }
}

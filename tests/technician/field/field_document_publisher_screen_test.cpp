// The safety document publisher drawn over the sample company's field-work
// data, light, dark and at a large text size, failing on any QML warning or
// layout fault.

#include "foundation/transport/api_client.h"
#include "technician/field/field_document_publisher.h"
#include "ui/screen_harness.h"
#include "ui/theme.h"
#include "workspace/workspace_fixture.h"

#include <QFile>
#include <QQmlProperty>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QByteArray imports = "import Pellard.TechnicianField\nimport Pellard.Workspace";

using Look = ScreenLook;
constexpr const auto &looks = screenLooks;

} // namespace

// Draws the QML view over fetched field-work data and works on the model behind it. Each test
// hands eachLook two steps, one that fills the form and one that examines the drawn result, and
// both run again for every look.
class FieldDocumentPublisherScreen : public WorkspaceTest {
protected:
    void SetUp() override
    {
        WorkspaceTest::SetUp();
        // The runtime directory is a temporary one owned by the fixture, so files placed there do
        // not mix with those of the user's session.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void TearDown() override
    {
        // The scene holds a pointer to the signed-in workspace, so it must be gone before the base
        // fixture takes down what it set up.
        ui.reset();
        WorkspaceTest::TearDown();
    }

    void eachLook(const QString &name, const std::function<void(FieldDocumentPublisher &)> &prepare,
                  const std::function<void(FieldDocumentPublisher &)> &check)
    {
        for (const Look &look : looks) {
            SCOPED_TRACE(name.toStdString() + look.suffix);
            // The old harness is dropped first because assigning a new one would build it while
            // the old one still exists.
            ui.reset();
            ui = std::make_unique<ScreenHarness>(look.windowOr({820, 1180}));
            ui->theme()->setColorScheme(look.scheme);
            ui->theme()->setTextSize(look.size);
            Workspace &w = signIn(QStringLiteral("manager@greenline.example"));
            RequestHeaders headers;
            headers.companyID = w.user()->company_id;
            const APIReply reply = runTask(w.client()->send(QStringLiteral("/api/field-work"), QStringLiteral("GET"),
                                                            std::nullopt, headers));
            QQuickItem *root = ui->loadSnippet("FieldDocumentPublisherView {}",
                                               {{QStringLiteral("workspace"), QVariant::fromValue(&w)},
                                                {QStringLiteral("field"), QVariant::fromValue(json::parseObject(reply.body))}},
                                               imports);
            // A fatal failure here returns from eachLook and skips the remaining looks. One inside
            // prepare leaves just that step, and check still runs.
            ASSERT_TRUE(root) << ui->errors().toStdString();
            auto *publisher = qvariant_cast<FieldDocumentPublisher *>(QQmlProperty::read(root, QStringLiteral("model")));
            ASSERT_TRUE(publisher);
            prepare(*publisher);
            // Lets the view catch up with the model changes, so that check and the screenshot see
            // the finished layout.
            ui->settle();
            check(*publisher);
            EXPECT_FALSE(ui->saveScreenshot(name + QString::fromLatin1(look.suffix)).isEmpty());
            EXPECT_EQ(ui->layoutFaults(), "");
            EXPECT_EQ(ui->warningText(), "");
        }
    }

    // Writes a small file under the given name, replacing the one from the look before. The bytes
    // are flushed when out is destroyed on return, before the form is given the URL.
    QUrl pdf(const QString &name)
    {
        QFile out(folder.filePath(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("%PDF-1.4 sample");
        return QUrl::fromLocalFile(out.fileName());
    }

    QTemporaryDir runtime;
    QTemporaryDir folder;
    std::unique_ptr<ScreenHarness> ui;
};

TEST_F(FieldDocumentPublisherScreen, NewDocumentPublished)
{
    eachLook(
        "field-document-publisher-new",
        [&](FieldDocumentPublisher &form) {
            EXPECT_FALSE(ui->findShown("withdrawPDF")) << "no withdrawal for a new document";
            form.setTitle("Mower pre-start checks");
            form.setNotes("Complete before the first cut of each shift.");
            form.choosePDF(pdf("mower-pre-start.pdf"));
            // Runs the publish to its end, so the outcome is known before the scene settles and
            // check reads it.
            runTask(form.publishTask());
        },
        [&](FieldDocumentPublisher &form) {
            EXPECT_EQ(form.error(), "");
            QQuickItem *message = ui->findShown("publisherMessage");
            ASSERT_TRUE(message);
            EXPECT_EQ(QQmlProperty::read(message, "text").toString(),
                      "PDF version published. Refresh Safety to see the latest library.");
            EXPECT_TRUE(ui->findShown("choosePDF"));
        });
}

// A refused file: its sentence under the PDF button, in sight with it, not
// in the outcome line.
TEST_F(FieldDocumentPublisherScreen, RefusedFileBesideItsButton)
{
    // Items with different parents have different local coordinates, so their rectangles are
    // compared in scene coordinates.
    const auto inScene = [](QQuickItem *item) { return item->mapRectToScene(QRectF(QPointF(), item->size())); };
    eachLook(
        "field-document-publisher-refused-file",
        [&](FieldDocumentPublisher &form) {
            form.setTitle("Mower pre-start checks");
            form.choosePDF(pdf("mower-pre-start.pdf"));
            QFile big(folder.filePath("big.pdf"));
            ASSERT_TRUE(big.open(QIODevice::WriteOnly));
            // The limit is 5 × 1024 × 1024 = 5242880 bytes, so this file is one byte over it.
            big.write(QByteArray(5242881, 'x'));
            // Closing flushes the buffered bytes; without it the form could find a shorter file
            // and accept it.
            big.close();
            form.choosePDF(QUrl::fromLocalFile(big.fileName()));
        },
        [&](FieldDocumentPublisher &) {
            QQuickItem *error = ui->findShown("publisherFileError");
            QQuickItem *button = ui->findShown("choosePDF");
            QQuickItem *formView = ui->findShown("publisherForm");
            ASSERT_TRUE(error && button && formView);
            EXPECT_EQ(error->property("text").toString(), "Choose a PDF under 5 MB.");
            EXPECT_FALSE(ui->findShown("publisherMessage")) << "no outcome yet";
            EXPECT_TRUE(inScene(formView).contains(inScene(error))) << "scrolled into sight";
            // One pixel of overlap is allowed for, and the next check keeps the gap below two
            // small spacings.
            EXPECT_GE(inScene(error).top(), inScene(button).bottom() - 1);
            EXPECT_LT(inScene(error).top() - inScene(button).bottom(), 2 * Theme::spacingSmall()) << "under its button";
            EXPECT_EQ(button->property("text").toString(), "mower-pre-start.pdf") << "the earlier PDF stays";
        });
}

TEST_F(FieldDocumentPublisherScreen, NewVersionOfALibraryDocument)
{
    eachLook(
        "field-document-publisher-version",
        [&](FieldDocumentPublisher &form) { form.setDocument("doc-foreshore-tides"); },
        [&](FieldDocumentPublisher &) {
            QQuickItem *access = ui->findShown("publisherAccess");
            ASSERT_TRUE(access);
            EXPECT_FALSE(access->isEnabled()) << "an existing document keeps its access";
            EXPECT_TRUE(ui->findShown("withdrawPDF"));
            QQuickItem *publish = ui->findShown("publishPDF");
            ASSERT_TRUE(publish);
            // Choosing the document has already filled in its title, so the missing PDF is what
            // keeps publishing off.
            EXPECT_FALSE(publish->isEnabled()) << "no PDF chosen yet";
        });
}

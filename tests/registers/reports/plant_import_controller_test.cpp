#include "foundation/model/tarvel_error.h"
#include "registers/reports/plant_import_controller.h"
#include "workspace/workspace_fixture.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

const QString manager = QStringLiteral("manager@greenline.example");
const QString kingsPark = QStringLiteral("p-kings-park");

// A header and `rows` data rows of botanical,quantity.
QByteArray batchFile(int rows)
{
    // Quantities start at 1, so batchFile(2) holds "Plant 0,1" and "Plant 1,2"; batchFile(0) is
    // the header alone.
    QByteArray file = "botanical,quantity\n";
    for (int i = 0; i < rows; ++i)
        file += "Plant " + QByteArray::number(i) + "," + QByteArray::number(i + 1) + "\n";
    return file;
}

// Returns the message a user would see, or an empty string when the bytes parse, so one table can
// hold accepted and refused files.
std::string readError(const QByteArray &bytes)
{
    try {
        readPlantBatches(bytes);
    } catch (const std::exception &error) {
        return errorText(error).toStdString();
    }
    return "";
}

class PlantImportTest : public WorkspaceTest {
protected:
    // Signs in and selects the site before the controller gets its workspace. A second call
    // destroys the earlier controller, so a reference from the first call must not be used after
    // it.
    PlantImportViewController &screen(const QString &email = manager)
    {
        Workspace &w = signIn(email);
        w.selectSite(kingsPark);
        importer = std::make_unique<PlantImportViewController>();
        importer->setWorkspace(&w);
        return *importer;
    }
    // Waits until the import is over. The ASSERT leaves only this helper, so a timeout marks the
    // test failed but does not stop its remaining lines.
    void submit(PlantImportViewController &p)
    {
        p.submit();
        ASSERT_TRUE(waitUntil([&] { return !p.busy(); }));
    }
    void TearDown() override
    {
        // The controller was given the workspace's address, so it is destroyed before the base
        // fixture takes its own parts down.
        importer.reset();
        WorkspaceTest::TearDown();
    }
    std::unique_ptr<PlantImportViewController> importer;
};

} // namespace

TEST(PlantBatches, LimitsAtTheirEdges)
{
    const QString tooLarge = QStringLiteral("Choose a UTF-8 CSV under 500 KB.");
    const QString count = QStringLiteral("Choose a CSV with 1–100 batches and a header row.");
    // Padded with a long last field to an exact byte size.
    const auto sized = [](qsizetype size) {
        // The header and the start of the row take 26 bytes, so a size of 500000 adds 499974
        // letters to the notes field.
        QByteArray file = "botanical,notes\nGrevillea,";
        return file + QByteArray(size - file.size(), 'x');
    };
    // Both limits are inclusive: 500,000 bytes and 100 batches pass, one more of either fails. The
    // header is not counted as a batch. In the file that is not UTF-8, 0xC3 opens a two-byte
    // character and 0x28 cannot continue it; it gets the same message as a file that is too large.
    // Column names are compared with case, and a line break inside quotes does not end a row.
    const struct {
        const char *name;
        QByteArray bytes;
        QString error;
    } cases[] = {
        {"exactly 500,000 bytes", sized(500000), ""},
        {"500,001 bytes", sized(500001), tooLarge},
        {"not UTF-8", "botanical\n\xc3\x28\n", tooLarge},
        {"100 batches", batchFile(100), ""},
        {"101 batches", batchFile(101), count},
        {"header only", batchFile(0), count},
        {"empty file", "", count},
        {"stray quote", "botanical\nab\"c\n", "The CSV contains an unexpected quote."},
        {"open quote", "botanical\n\"abc\n", "The CSV has an unfinished quoted field."},
        {"repeated column", "botanical,quantity,botanical\na,1,b\n", "CSV column names must be unique."},
        {"names differing in case", "botanical,Botanical\na,b\n", ""},
        {"third row short", "botanical,quantity\na,1\nb,2\nc\nd,4\n", "A CSV row has the wrong number of columns."},
        {"quoted line break", "botanical,quantity\n\"Two\nlines\",3\n", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(readError(c.bytes), c.error.toStdString()) << c.name;

    // Text as read, keyed by the header's names; no column is required.
    const QList<Record> batches = readPlantBatches("common,quantity,extra\n Tar bush ,12,\n");
    ASSERT_EQ(batches.size(), 1);
    // Surrounding spaces are kept, the quantity stays text, and the empty last field is present as
    // "" rather than left out.
    EXPECT_EQ(batches[0], Record({{"common", " Tar bush "}, {"quantity", "12"}, {"extra", ""}}));
}

TEST_F(PlantImportTest, ReviewLinesAndAFailedReadKeepsTheList)
{
    PlantImportViewController &p = screen();
    p.readBytes("botanical,quantity\nEremophila glabra,120\nDianella,\n");
    EXPECT_EQ(p.readyText(), "2 batches ready");
    // A missing quantity leaves a gap in the line but does not block the import, as canImport
    // shows below.
    EXPECT_EQ(p.lines()->lines(), QStringList({"Eremophila glabra · 120 plants", "Dianella ·  plants"}));
    EXPECT_EQ(p.confirmationTitle(), "Import 2 batches into the selected site?");
    EXPECT_TRUE(p.canImport());

    p.readBytes("botanical\n\"x\n");
    EXPECT_EQ(p.error(), "The CSV has an unfinished quoted field.");
    EXPECT_EQ(p.batchCount(), 2);
    // The next good read clears the error and replaces the list. Without a botanical or quantity
    // column the line is only its separator and unit, and the batch still counts.
    p.readBytes("common\nTar bush\n");
    EXPECT_EQ(p.error(), "");
    EXPECT_EQ(p.lines()->lines(), QStringList({" ·  plants"}));
    EXPECT_EQ(p.readyText(), "1 batches ready");

    workspace->selectSite("");
    EXPECT_FALSE(p.canImport());
    // With no site selected, submit returns without becoming busy and sends nothing.
    p.submit();
    EXPECT_FALSE(p.busy());
    EXPECT_TRUE(requestsTo("/api/data").isEmpty());
}

// A file with a faulty row is never importable: none of its rows are listed,
// so the count and the import button show only a list read before it.
TEST_F(PlantImportTest, AFileWithAFaultyRowListsNothing)
{
    PlantImportViewController &p = screen();
    QSignalSpy listed(&p, &PlantImportViewController::batchesChanged);
    // The short row stands between two sound ones, so a reader that kept the rows before or after
    // the fault would be noticed.
    const QByteArray faulty = "botanical,quantity\nEremophila glabra,120\nDianella revoluta\nAcacia saligna,24\n";
    p.readBytes(faulty);
    EXPECT_EQ(p.error(), "A CSV row has the wrong number of columns.");
    EXPECT_EQ(p.batchCount(), 0);
    EXPECT_TRUE(p.lines()->lines().isEmpty());
    EXPECT_FALSE(p.canImport());
    // A failed read must not announce a change either, or views would refresh for a list that is
    // the same as before.
    EXPECT_EQ(listed.count(), 0);

    // Read after a sound file, the sound file's batches stay listed and
    // importable beside the faulty file's message.
    p.readBytes("botanical,quantity\nGrevillea,5\n");
    p.readBytes(faulty);
    EXPECT_EQ(p.error(), "A CSV row has the wrong number of columns.");
    EXPECT_EQ(p.lines()->lines(), QStringList({"Grevillea · 5 plants"}));
    EXPECT_EQ(p.readyText(), "1 batches ready");
    EXPECT_TRUE(p.canImport());
    submit(p);
    const QList<standin::LoggedRequest> sent = requestsTo("/api/data");
    ASSERT_EQ(sent.size(), 1);
    // The request carries the sound file's single row, with its quantity still as text.
    EXPECT_EQ(QJsonDocument::fromJson(sent[0].body).object().value("record").toObject().value("rows"),
              QJsonArray{Record({{"botanical", "Grevillea"}, {"quantity", "5"}})});
}

TEST_F(PlantImportTest, FilesAreMeasuredBeforeTheyAreRead)
{
    PlantImportViewController &p = screen();
    QTemporaryDir folder;
    // The QFile closes when the lambda returns, so the bytes are on disk before the controller
    // opens the file.
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(file.fileName());
    };
    p.readFile(write("plants.csv", batchFile(3)));
    EXPECT_EQ(p.batchCount(), 3);
    // A large file is refused from its size alone.
    QFile large(folder.filePath("large.csv"));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly));
    // This is 4 GiB. The cast is needed because shifting a plain int by 32 is undefined, and
    // resize sets the length without the test writing that much data.
    ASSERT_TRUE(large.resize(qint64(1) << 32));
    large.close();
    p.readFile(QUrl::fromLocalFile(large.fileName()));
    EXPECT_EQ(p.error(), "Choose a UTF-8 CSV under 500 KB.");
    p.readFile(QUrl::fromLocalFile(folder.filePath("missing.csv")));
    EXPECT_FALSE(p.error().isEmpty());
    // Neither the refused file nor the missing one touches the three batches read first.
    EXPECT_EQ(p.batchCount(), 3);
}

TEST_F(PlantImportTest, SubmitsTheBatchesAsTextWithOneKeyPerPayload)
{
    PlantImportViewController &p = screen();
    p.readBytes("botanical,quantity\nEremophila glabra,12\n");
    p.readBytes("botanical\n\"x\n"); // an earlier error

    service->scriptReply("/api/data", {.status = 503, .body = R"({"error":"Try again shortly."})",
                                       .contentType = "application/json"});
    submit(p);
    EXPECT_EQ(p.error(), "Try again shortly.");
    // A failed submit keeps the batches, so the user can send them again without choosing the file
    // a second time.
    EXPECT_EQ(p.batchCount(), 1);
    submit(p);
    EXPECT_EQ(p.error(), ""); // a success clears the earlier error
    EXPECT_EQ(p.batchCount(), 0);

    const QList<standin::LoggedRequest> sent = requestsTo("/api/data");
    ASSERT_EQ(sent.size(), 2);
    // The same key on both requests lets the service recognise the retry and not add the plants
    // twice.
    EXPECT_EQ(sent[0].header("Idempotency-Key"), sent[1].header("Idempotency-Key"));
    EXPECT_EQ(sent[1].header("X-Company-ID"), "c-greenline");
    const QJsonObject body = QJsonDocument::fromJson(sent[1].body).object();
    EXPECT_EQ(body.value("entity"), "plant_import");
    EXPECT_EQ(body.value("action"), "save");
    EXPECT_EQ(body.value("record").toObject(),
              Record({{"project_id", kingsPark},
                      {"rows", QJsonArray{Record({{"botanical", "Eremophila glabra"}, {"quantity", "12"}})}}}));
    EXPECT_TRUE(waitUntil([&] {
        for (const Record &plant : workspace->records("plants", false))
            if (fieldText(plant, "botanical") == "Eremophila glabra" && fieldText(plant, "quantity") == "12")
                return true;
        return false;
    }));

    // The same batches for another site take a new key.
    p.readBytes("botanical,quantity\nEremophila glabra,12\n");
    // The rows are identical to the ones already sent, so only the changed project_id can account
    // for the new key.
    workspace->selectSite("p-swan-foreshore");
    submit(p);
    EXPECT_NE(requestsTo("/api/data").last().header("Idempotency-Key"), sent[1].header("Idempotency-Key"));
}

TEST_F(PlantImportTest, AListChosenDuringTheImportStays)
{
    PlantImportViewController &p = screen();
    p.readBytes(batchFile(2));
    // The gate holds the reply back, which keeps the import running while a second file is read.
    auto gate = std::make_shared<standin::ReleaseGate>();
    service->scriptReply("/api/data", {.gate = gate});
    p.submit();
    ASSERT_TRUE(p.busy());
    EXPECT_FALSE(p.canImport());
    p.readBytes(batchFile(5));
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return !p.busy(); }));
    EXPECT_EQ(p.error(), "");
    // A finished import clears only the list it sent. The five batches arrived meanwhile and were
    // never submitted, so clearing them would lose the user's choice.
    EXPECT_EQ(p.batchCount(), 5);
}

TEST_F(PlantImportTest, TheServiceChecksRolesAndReplaysKeys)
{
    PlantImportViewController &p = screen(QStringLiteral("supervisor@greenline.example"));
    p.readBytes(batchFile(1));
    submit(p);
    EXPECT_EQ(p.error(), "Only administrators and managers can import planting batches.");
    // A refusal for the role keeps the batch listed, as other failures do.
    EXPECT_EQ(p.batchCount(), 1);

    // A replayed key gets the first answer and adds nothing twice.
    importer.reset();
    // screen() signs in again before it replaces the importer, so the supervisor's controller was
    // dropped first. From here p refers to a destroyed object.
    PlantImportViewController &m = screen();
    m.readBytes(batchFile(1));
    // With afterService the service handles the request first and only its answer is replaced by
    // the 502. The batch is already stored although the screen sees a failure.
    service->scriptReply("/api/data", {.status = 502, .afterService = true});
    submit(m);
    EXPECT_EQ(m.batchCount(), 1);
    submit(m);
    EXPECT_EQ(m.batchCount(), 0);
    const QList<standin::LoggedRequest> sent = requestsTo("/api/data");
    // The two latest requests are taken from the end of the log, since the supervisor's attempt
    // may come before them.
    EXPECT_EQ(sent.last().header("Idempotency-Key"), sent[sent.size() - 2].header("Idempotency-Key"));
    int added = 0;
    for (const Record &plant : workspace->records("plants", false))
        added += fieldText(plant, "botanical") == "Plant 0";
    EXPECT_EQ(added, 1);
}

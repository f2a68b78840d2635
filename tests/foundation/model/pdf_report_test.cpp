/*
 * Checks PDF reports from the outside: rows are rendered into a temporary file, and the poppler
 * command-line tools then report its page count, page size, fonts, text and word positions. The
 * fixture pins the business clock before each test, so the printed date is known, and clears it
 * afterwards. A test renders first and passes the returned path to the reading helpers, which
 * start their programs through run, so pdfinfo, pdftotext and pdffonts must be installed where the
 * tests run.
 */
#include "foundation/model/dates.h"
#include "foundation/model/pdf_report.h"

#include "model_test_support.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace {

struct Word {
    int page;
    double yMin, yMax;
    QString text;
};

// Writes the report to a file and reads it back with the poppler tools.
class PDFReport : public ::testing::Test {
protected:
    // 03:00 UTC is 11:00 in Perth, so the date is 15 June in both zones, as dateLine expects.
    static QDateTime fixedNow() { return QDateTime(QDate(2024, 6, 15), QTime(3, 0), Qt::UTC); }
    void SetUp() override { setBusinessClock(&fixedNow); }
    void TearDown() override { setBusinessClock(nullptr); }

    QString render(const QList<QStringList> &rows)
    {
        // The count gives each call its own file, report1.pdf and then report2.pdf, so one test
        // can render several reports side by side.
        const QString path = m_folder.filePath(QStringLiteral("report%1.pdf").arg(++m_count));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(renderPDFReport(QStringLiteral("Planting batches"), QStringLiteral("Site 4 – North"), rows));
        // Closed before the path is handed out, because the tools open the file from another
        // process and would miss bytes still buffered here.
        file.close();
        return path;
    }

    static QString run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        // EXPECT and not ASSERT, since ASSERT can only be used in a function returning void. A
        // program that does not start, or runs past 30 seconds, is reported by its name.
        EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    static int pages(const QString &pdf)
    {
        // Without a match the capture is empty and toInt gives 0, a count that no test here
        // accepts.
        return QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run("pdfinfo", {pdf})).captured(1).toInt();
    }

    static QString pageText(const QString &pdf, int page)
    {
        const QString n = QString::number(page);
        return run("pdftotext", {"-f", n, "-l", n, "-layout", pdf, "-"});
    }

    // Every word with its page and vertical extent, top-down coordinates in points.
    static QList<Word> words(const QString &pdf)
    {
        QList<Word> result;
        QXmlStreamReader xml(run("pdftotext", {"-bbox", pdf, "-"}));
        int page = 0;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"page") {
                ++page;
            } else if (xml.name() == u"word") {
                // The attributes must be taken before readElementText, which moves the reader on
                // to the word's end tag.
                const auto a = xml.attributes();
                result.append({page, a.value("yMin").toDouble(), a.value("yMax").toDouble(), xml.readElementText()});
            }
        }
        return result;
    }

    QTemporaryDir m_folder;
    int m_count = 0;
};

const QString dateLine = QStringLiteral("Site 4 – North · 15 Jun 2024 · Perth");

} // namespace

TEST_F(PDFReport, HeaderOnlyTableIsOneA4Page)
{
    // No rows at all and a header row alone must look the same: a single page with title and date
    // line, and no record block.
    for (const QList<QStringList> &rows : {QList<QStringList>{}, QList<QStringList>{{"batch", "species"}}}) {
        const QString pdf = render(rows);
        const QString info = run("pdfinfo", {pdf});
        EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595 x 842 pts \\(A4\\)")))) << info.toStdString();
        EXPECT_EQ(pages(pdf), 1);
        const QString text = pageText(pdf, 1);
        EXPECT_TRUE(text.contains(QStringLiteral("Planting batches"))) << text.toStdString();
        EXPECT_TRUE(text.contains(dateLine)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("Record")));
    }
    const QString fonts = run("pdffonts", {render({})});
    EXPECT_TRUE(fonts.contains(QStringLiteral("Akatab-Regular"))) << fonts.toStdString();
    EXPECT_TRUE(fonts.contains(QStringLiteral("Akatab-SemiBold"))) << fonts.toStdString();
}

TEST_F(PDFReport, RecordBlocksBreakOntoNewPagesWithTheHeader)
{
    QList<QStringList> rows{{"batch", "species", "notes"}};
    for (int n = 1; n <= 40; ++n)
        rows.append({QStringLiteral("B%1").arg(n), QStringLiteral("Acacia"), QStringLiteral("first line\nsecond line")});
    rows.append({"short"}); // missing fields show as empty
    rows.append({"B42", "Banksia", "x", "beyond the columns"});
    const QString pdf = render(rows);

    const int count = pages(pdf);
    ASSERT_GE(count, 3);
    QString all;
    for (int page = 1; page <= count; ++page) {
        const QString text = pageText(pdf, page);
        EXPECT_TRUE(text.trimmed().startsWith(QStringLiteral("Planting batches"))) << page;
        EXPECT_TRUE(text.contains(dateLine)) << page;
        all += text;
    }
    // Every block in order, whole, with one line per column and a line per line break.
    qsizetype at = 0;
    // Each search starts where the previous block was found, so a block out of order is not found
    // and at becomes -1. The line end in the pattern keeps "Record 1" from matching "Record 10".
    for (int n = 1; n <= 42; ++n) {
        at = all.indexOf(QRegularExpression(QStringLiteral("Record %1\\s*\\n").arg(n)), at);
        ASSERT_GE(at, 0) << n;
    }
    EXPECT_EQ(all.count(QStringLiteral("notes: first line\n")), 40);
    // The multiline anchors demand that the text after the break stands on a line of its own,
    // without the column's label.
    EXPECT_EQ(all.count(QRegularExpression(QStringLiteral("^[ \\t]*second line$"), QRegularExpression::MultilineOption)), 40);
    EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("batch: short\\s*\\n\\s*species:\\s*\\n\\s*notes:\\s*\\n"))));
    EXPECT_FALSE(all.contains(QStringLiteral("beyond the columns")));

    // Content lines stay between the header and y = 800, and a page is only left
    // when the next line would not fit.
    QMap<int, double> lowest;
    for (const Word &word : words(pdf)) {
        if (word.yMin < 95)
            continue; // the page header
        EXPECT_GE(word.yMin, 101.9) << word.text.toStdString();
        EXPECT_LE(word.yMax, 800) << word.text.toStdString() << " on page " << word.page;
        // A page's entry starts at 0 on first use and ends as the bottom edge of its lowest
        // content word.
        lowest[word.page] = std::max(lowest[word.page], word.yMax);
    }
    // The bound works out to 754, so content on each of these pages must reach below that. The
    // last page is left out because the records may end anywhere on it.
    for (int page = 1; page < count; ++page)
        EXPECT_GT(lowest[page], 800 - 16 - 14 - 16) << page;
}

TEST_F(PDFReport, VeryLongFieldIsDrawnInPieces)
{
    QStringList words;
    // Zero padding gives w0000 to w1999, all different and equally long. Joined with spaces they
    // make one field of 11,999 characters, too long for a single page.
    for (int n = 0; n < 2000; ++n)
        words.append(QStringLiteral("w%1").arg(n, 4, 10, QLatin1Char('0')));
    const QString pdf = render({{"notes"}, {words.join(u' ')}});
    EXPECT_GE(pages(pdf), 2);

    QStringList drawn;
    // The local list hides the fixture's method of the same name, hence this->.
    for (const Word &word : this->words(pdf)) {
        if (word.yMin >= 95 && word.text.startsWith(u'w')) {
            EXPECT_LE(word.yMax, 800);
            drawn.append(word.text);
        }
    }
    // Nothing lost or cut off at a piece's edge (a piece may split one word).
    EXPECT_EQ(drawn.join(QString()).remove(u' '), words.join(QString()));
}

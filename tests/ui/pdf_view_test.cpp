#include "ui/on_demand_library.h"
#include "ui/pdf_reader.h"
#include "ui/pdf_view.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// A PDF of `pages` A4 pages, each with one dark bar across its top half.
QByteArray samplePdf(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.fillRect(QRect(0, 0, painter.device()->width(), painter.device()->height() / 2), Qt::black);
    }
    painter.end();
    return bytes;
}

TEST(PDFView, LoadsPagesFromMemory)
{
    PDFPages pages;
    QAbstractItemModelTester tester(&pages, QAbstractItemModelTester::FailureReportingMode::Fatal);
    pages.setPdfData(samplePdf(2));
    ASSERT_EQ(pages.rowCount(), 2);
    const QModelIndex first = pages.index(0, 0);
    EXPECT_NEAR(pages.data(first, PDFPages::PageWidthRole).toDouble(), 595, 1);
    EXPECT_NEAR(pages.data(first, PDFPages::PageHeightRole).toDouble(), 842, 1);

    const QImage page = pages.render(1, QSize(60, 85));
    ASSERT_EQ(page.size(), QSize(60, 85));
    EXPECT_LT(qGray(page.pixel(30, 10)), 64);   // the bar
    EXPECT_GT(qGray(page.pixel(30, 75)), 192);  // the white half
    EXPECT_TRUE(pages.render(2, QSize(60, 85)).isNull());
}

// Bytes that are no PDF give no pages and are unreadable (the viewer says
// so); no bytes at all are nothing to show yet.
TEST(PDFView, UnreadableBytesGiveNoPages)
{
    for (const QByteArray &bytes : {QByteArray(), QByteArray("not a pdf"), samplePdf(1).left(200)}) {
        PDFPages pages;
        pages.setPdfData(bytes);
        EXPECT_EQ(pages.rowCount(), 0);
        EXPECT_EQ(pages.unreadable(), !bytes.isEmpty());
        EXPECT_TRUE(pages.render(0, QSize(10, 10)).isNull());
    }
    PDFPages pages;
    pages.setPdfData(samplePdf(1));
    EXPECT_FALSE(pages.unreadable());
}

TEST(PDFView, EveryAssignmentOpensANewDocument)
{
    PDFPages pages;
    const QByteArray pdf = samplePdf(1);
    pages.setPdfData(pdf);
    QSignalSpy resets(&pages, &QAbstractItemModel::modelReset);
    const int generation = pages.generation();
    pages.setPdfData(pdf);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_GT(pages.generation(), generation);
    EXPECT_EQ(pages.rowCount(), 1);
}

TEST(PDFView, PreviewsHaveTheirOwnIdentity)
{
    const QByteArray pdf = samplePdf(1);
    const PDFPreview a = PDFPreview::make(QStringLiteral("SWMS v2"), pdf);
    const PDFPreview b = PDFPreview::make(QStringLiteral("SWMS v2"), pdf);
    EXPECT_TRUE(a.isValid());
    EXPECT_FALSE(a == b);
    EXPECT_NE(a.idText(), b.idText());
    EXPECT_FALSE(PDFPreview{}.isValid());
}

// The PDF reader is a library of its own, loaded when the first document is
// read; a library or function that is not there gives nothing.
TEST(PDFView, TheReaderLibraryLoadsOnDemand)
{
    struct Case {
        const char *library;
        const char *function;
        bool found;
    };
    const Case cases[] = {
        {"tarvel-pdf", makePdfReaderFunction, true},
        {"tarvel-pdf", "noSuchFunction", false},
        {"tarvel-no-such-library", makePdfReaderFunction, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.library) + " " + c.function);
        EXPECT_EQ(onDemandFunction(c.library, c.function) != nullptr, c.found);
    }
    // Asked again, the loaded library answers again.
    EXPECT_TRUE(onDemandFunction("tarvel-pdf", makePdfReaderFunction));
}

} // namespace

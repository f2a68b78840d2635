/*
 * Renders rows of text as an A4-sized PDF held in memory. renderPDFReport turns each data row into
 * a block of "column: value" lines, and ReportWriter places them from top to bottom, starting a
 * page with a repeated header when the next one does not fit. Paragraph wraps and measures a text
 * before it is drawn, which is what lets the page break be decided first. Positions are in points,
 * with m_y as the top of the next paragraph.
 */
#include "pdf_report.h"

#include "dates.h"
#include "display_text.h"
#include "fonts.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <cmath>
#include <memory>

namespace {

// Page geometry in points (the writer runs at 72 dots per inch), origin top left.
constexpr double pageWidth = 595, pageHeight = 842;
// 40 + 515 = 555, which leaves the same 40 points free at the right of the 595 point page.
constexpr double left = 40, columnWidth = 515;
const QRectF titleBox(left, 40, columnWidth, 30);
const QRectF dateLineBox(left, 70, columnWidth, 25);
constexpr double firstLine = 102, bottomLimit = 800;
constexpr double blockGap = 14, minimumLineHeight = 16, tallParagraph = 690;
constexpr int pieceLength = 450;

QFont bodyFont()
{
    const QString family = tarvelFonts().regular;
    QFont font = family.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont) : QFont(family);
    font.setPointSizeF(10);
    return font;
}

QFont titleFont()
{
    const QString family = tarvelFonts().semiBold;
    QFont font = family.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont) : QFont(family);
    // The fallback system font is set to bold so that the title still stands out from the body
    // text.
    font.setWeight(family.isEmpty() ? QFont::Bold : QFont::DemiBold);
    font.setPointSizeF(17);
    return font;
}

// A text wrapped at word boundaries (or anywhere for a word wider than the
// column) to the column width.
class Paragraph {
public:
    Paragraph(const QString &text, const QFont &font, QPaintDevice *device, bool withLeading)
        : m_layout(text, font, device)
    {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_layout.setTextOption(option);
        m_layout.beginLayout();
        for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
            // Leading and width have to be set before height() is read, since both affect the
            // measured line; m_height is then the top of the next line.
            line.setLeadingIncluded(withLeading);
            line.setLineWidth(columnWidth);
            line.setPosition(QPointF(0, m_height));
            m_height += line.height();
        }
        m_layout.endLayout();
    }

    double height() const { return m_height; }

    // Draws into the box; what does not fit is cut off at its edges.
    void draw(QPainter &painter, const QRectF &box) const
    {
        painter.save();
        painter.setClipRect(box);
        m_layout.draw(&painter, box.topLeft());
        painter.restore();
    }

private:
    QTextLayout m_layout;
    double m_height = 0;
};

// Splits a text into pieces of at most `length` user-perceived characters.
QStringList pieces(const QString &text, int length)
{
    QStringList result;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    int count = 0;
    // Counts graphemes, so an accented letter or emoji made of several code units is never cut
    // apart. With a length of 450, a text of 1000 characters gives pieces of 450, 450 and 100; an
    // empty text gives none.
    for (qsizetype end = characters.toNextBoundary(); end != -1; end = characters.toNextBoundary()) {
        if (++count == length || end == text.size()) {
            result.append(text.mid(start, end - start));
            start = end;
            count = 0;
        }
    }
    return result;
}

class ReportWriter {
public:
    ReportWriter(QPdfWriter &writer, const QString &title, const QString &dateLine)
        : m_writer(writer), m_title(title), m_dateLine(dateLine)
    {
        // The fonts are member initialisers and so are ready before drawHeader uses them. The
        // writer is held by reference and must outlive this object, whose destructor ends the
        // painting.
        m_painter.begin(&m_writer);
        m_painter.setPen(Qt::black);
        drawHeader();
    }

    ~ReportWriter() { m_painter.end(); }

    void drawBlock(const QStringList &lines)
    {
        for (const QString &line : lines) {
            const Paragraph paragraph(line, m_body, &m_writer, true);
            // A measured height of 23.4 is rounded up to 24 and gets 5 points of spacing, 29 in
            // all.
            const double height = std::max(std::ceil(paragraph.height()) + 5, minimumLineHeight);
            if (m_y + height > bottomLimit)
                newPage();
            // A paragraph of 690 points still fits below the header of a new page, as 102 + 690 =
            // 792 is within 800. Taller ones are split so that they can run over several pages.
            if (height > tallParagraph) {
                drawInPieces(line);
            } else {
                paragraph.draw(m_painter, QRectF(left, m_y, columnWidth, height));
                m_y += height;
            }
        }
        // The gap may carry m_y past the bottom limit; the next line's check then starts a page,
        // so no empty page follows the last block.
        m_y += blockGap;
    }

private:
    void drawHeader()
    {
        Paragraph(m_title, m_titleFont, &m_writer, true).draw(m_painter, titleBox);
        Paragraph(m_dateLine, m_body, &m_writer, true).draw(m_painter, dateLineBox);
        m_y = firstLine;
    }

    void newPage()
    {
        m_writer.newPage();
        drawHeader();
    }

    // Each piece is wrapped on its own, so a new piece starts a new line even in the middle of a
    // word. Leading is left out here, unlike in drawBlock.
    void drawInPieces(const QString &line)
    {
        for (const QString &piece : pieces(line, pieceLength)) {
            const Paragraph paragraph(piece, m_body, &m_writer, false);
            const double height = std::ceil(paragraph.height()) + 5;
            if (m_y + height > bottomLimit)
                newPage();
            paragraph.draw(m_painter, QRectF(left, m_y, columnWidth, height));
            m_y += height;
        }
    }

    QPdfWriter &m_writer;
    QPainter m_painter;
    const QString m_title, m_dateLine;
    const QFont m_body = bodyFont(), m_titleFont = titleFont();
    double m_y = firstLine;
};

} // namespace

QByteArray renderPDFReport(const QString &title, const QString &subtitle, const QList<QStringList> &rows)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the painter first and the writer second, so the document is
        // complete before the buffer is read.
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(pageWidth, pageHeight), QPageSize::Point));
        // Without margins the origin is the corner of the page, which the fixed coordinates above
        // count on.
        writer.setPageMargins(QMarginsF());
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Pellard Tarvel"));
        ReportWriter report(writer, title,
                            joinShown({subtitle, displayDate(formatDateKey(currentInstant())), QStringLiteral("Perth")}));
        // The first row holds the column names, so with fewer than two rows the report is a single
        // page with only the header.
        if (rows.size() >= 2) {
            const QStringList &columns = rows.first();
            for (qsizetype n = 1; n < rows.size(); ++n) {
                QStringList lines{QStringLiteral("Record %1").arg(n)};
                // value(i) gives an empty text where a row is shorter than the header; cells
                // beyond the last column are left out.
                for (qsizetype i = 0; i < columns.size(); ++i)
                    lines.append(columns.at(i) + QStringLiteral(": ") + rows.at(n).value(i));
                // Joining and splitting again turns line breaks inside a cell into separate
                // paragraphs: "Notes: a\nb" becomes "Notes: a" and "b".
                report.drawBlock(lines.join(u'\n').split(u'\n'));
            }
        }
    }
    return buffer.data();
}

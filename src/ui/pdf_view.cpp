/*
 * Offers the pages of a PDF as a list model and paints single pages of it. The model gets its
 * reader from the on-demand library and raises a generation number with each assignment of bytes.
 * The page item repaints on documentChanged, asks the model for an image in device pixels and
 * keeps it between paints.
 */
#include "ui/pdf_view.h"

#include "ui/on_demand_library.h"
#include "ui/pdf_reader.h"

#include <QPainter>
#include <QQuickWindow>

PDFPages::PDFPages(QObject *parent)
    : QAbstractListModel(parent)
{
}

// Defined here, where PdfReader is a complete type, because the unique_ptr member has to delete
// it; the header only declares the class.
PDFPages::~PDFPages() = default;

void PDFPages::setPdfData(const QByteArray &data)
{
    // Every assignment opens a new document, also of the same bytes: the
    // view starts afresh (first page, no stale state) like a new viewer.
    beginResetModel();
    m_reader.reset();
    m_bytes = data;
    m_pageCount = 0;
    // Without the library the reader stays null and the page count 0, and that count is what keeps
    // data() and render() from reaching the reader.
    if (const auto make = reinterpret_cast<MakePdfReader>(onDemandFunction("tarvel-pdf", makePdfReaderFunction))) {
        m_reader.reset(make());
        if (m_reader->load(m_bytes))
            m_pageCount = m_reader->pageCount();
    }
    // Raised before the signals go out, so that whoever handles them already sees the new number.
    ++m_generation;
    endResetModel();
    emit pdfDataChanged();
    emit documentChanged();
}

int PDFPages::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_pageCount;
}

QVariant PDFPages::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const QSizeF size = m_reader->pageSize(index.row());
    switch (role) {
    case PageWidthRole:
        return size.width();
    case PageHeightRole:
        return size.height();
    default:
        return {};
    }
}

QHash<int, QByteArray> PDFPages::roleNames() const
{
    return {{PageWidthRole, "pageWidth"}, {PageHeightRole, "pageHeight"}};
}

QImage PDFPages::render(int page, QSize size) const
{
    if (page < 0 || page >= m_pageCount || size.isEmpty())
        return {};
    // Pages render on a transparent ground; put them on white paper.
    QImage paper(size, QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, m_reader->render(page, size));
    return paper;
}

PDFPageImage::PDFPageImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
}

void PDFPageImage::setPages(PDFPages *pages)
{
    if (m_pages == pages)
        return;
    if (m_pages)
        disconnect(m_pages, nullptr, this, nullptr);
    m_pages = pages;
    if (m_pages)
        connect(m_pages, &PDFPages::documentChanged, this, [this] { update(); });
    update();
    emit pagesChanged();
}

void PDFPageImage::setPage(int page)
{
    if (m_page == page)
        return;
    m_page = page;
    update();
    emit pageChanged();
}

void PDFPageImage::paint(QPainter *painter)
{
    painter->fillRect(boundingRect(), Qt::white);
    if (!m_pages)
        return;
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The item's size in device pixels: 300 by 400 at a ratio of 2 renders 600 by 800, which keeps
    // text sharp.
    const QSize pixels = (boundingRect().size() * ratio).toSize();
    if (m_cache.size() != pixels || m_cacheGeneration != m_pages->generation() || m_cachePage != m_page) {
        m_cache = m_pages->render(m_page, pixels);
        m_cacheGeneration = m_pages->generation();
        m_cachePage = m_page;
    }
    QImage image = m_cache;
    // With the ratio set, the 600 by 800 image covers 300 by 400 units again. A null image, from a
    // page out of range, draws nothing and leaves the white ground.
    image.setDevicePixelRatio(ratio);
    painter->drawImage(QPointF(0, 0), image);
}

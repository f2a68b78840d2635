// The library "tarvel-pdf": the PDF reader over Qt PDF, loaded by the
// application the first time it shows a PDF.

#include "ui/pdf_reader.h"

#include <QBuffer>
#include <QPdfDocument>
#include <memory>

namespace {

class QtPdfReader : public PdfReader {
public:
    bool load(const QByteArray &data) override
    {
        m_buffer = std::make_unique<QBuffer>();
        m_buffer->setData(data);
        m_buffer->open(QIODevice::ReadOnly);
        m_document.load(m_buffer.get());
        return m_document.status() == QPdfDocument::Status::Ready;
    }
    int pageCount() const override
    {
        return m_document.status() == QPdfDocument::Status::Ready ? m_document.pageCount() : 0;
    }
    QSizeF pageSize(int page) const override { return m_document.pagePointSize(page); }
    QImage render(int page, QSize size) override { return m_document.render(page, size); }

private:
    // The document reads from the buffer for as long as it is open: it goes
    // first (members go in reverse order).
    std::unique_ptr<QBuffer> m_buffer;
    QPdfDocument m_document;
};

} // namespace

extern "C" Q_DECL_EXPORT PdfReader *tarvelMakePdfReader()
{
    return new QtPdfReader;
}

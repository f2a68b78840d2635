#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <memory>

class PdfReader;

// A named PDF document to present in a sheet (title `name`, content a
// PDFScreen of `data`). Every value made by make() has an identity of its own,
// so two previews of the same document are still two previews.
struct PDFPreview {
    Q_GADGET
    QML_VALUE_TYPE(pdfPreview)
    Q_PROPERTY(QString id READ idText)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QByteArray data MEMBER data)
    Q_PROPERTY(bool valid READ isValid)

public:
    QUuid id;
    QString name;
    QByteArray data;

    static PDFPreview make(const QString &name, const QByteArray &data)
    {
        return {QUuid::createUuid(), name, data};
    }
    bool isValid() const { return !id.isNull(); }
    QString idText() const { return id.toString(QUuid::WithoutBraces); }
    bool operator==(const PDFPreview &other) const { return id == other.id; }
};

// The pages of one PDF held in memory, one row per page with its size in
// points. Bytes that are no readable PDF give no pages and are `unreadable`.
class PDFPages : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QByteArray pdfData READ pdfData WRITE setPdfData NOTIFY pdfDataChanged)
    Q_PROPERTY(int pageCount READ rowCount NOTIFY documentChanged)
    // Bytes were given and none of them make a readable PDF.
    Q_PROPERTY(bool unreadable READ unreadable NOTIFY documentChanged)

public:
    enum Role { PageWidthRole = Qt::UserRole + 1, PageHeightRole };

    explicit PDFPages(QObject *parent = nullptr);
    ~PDFPages() override;

    QByteArray pdfData() const { return m_bytes; }
    void setPdfData(const QByteArray &data);

    bool unreadable() const { return !m_bytes.isEmpty() && m_pageCount == 0; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The page rendered to fill `size` pixels; a null image for a page that
    // does not exist.
    QImage render(int page, QSize size) const;
    // Counts the documents loaded, so views know when to draw again.
    int generation() const { return m_generation; }

signals:
    void pdfDataChanged();
    void documentChanged();

private:
    QByteArray m_bytes;
    // The reader of the library "tarvel-pdf", loaded with the first document.
    std::unique_ptr<PdfReader> m_reader;
    int m_pageCount = 0;
    int m_generation = 0;
};

// One page of a PDFPages document, rendered at the item's own size.
class PDFPageImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PDFPages *pages READ pages WRITE setPages NOTIFY pagesChanged)
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY pageChanged)

public:
    explicit PDFPageImage(QQuickItem *parent = nullptr);

    PDFPages *pages() const { return m_pages; }
    void setPages(PDFPages *pages);
    int page() const { return m_page; }
    void setPage(int page);

    void paint(QPainter *painter) override;

signals:
    void pagesChanged();
    void pageChanged();

private:
    QPointer<PDFPages> m_pages;
    int m_page = 0;
    QImage m_cache;
    int m_cacheGeneration = -1;
    int m_cachePage = -1;
};

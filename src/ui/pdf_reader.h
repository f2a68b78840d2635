#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>

// One PDF document read from memory, as the library "tarvel-pdf" reads it (it
// is loaded on demand: see on_demand_library.h). Only Qt's value types cross
// between the application and the library.
class PdfReader {
public:
    virtual ~PdfReader() = default;
    // Reads the document; false, with no pages, when the bytes are no
    // readable PDF.
    virtual bool load(const QByteArray &data) = 0;
    virtual int pageCount() const = 0;
    // In points.
    virtual QSizeF pageSize(int page) const = 0;
    // The page drawn to fill `size` pixels, on a transparent ground.
    virtual QImage render(int page, QSize size) = 0;
};

// The library's function that makes a reader; the caller owns it.
using MakePdfReader = PdfReader *(*)();
inline constexpr char makePdfReaderFunction[] = "tarvelMakePdfReader";

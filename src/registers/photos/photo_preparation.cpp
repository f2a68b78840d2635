/*
 * Turns picture files, picture bytes and in-memory images into JPEGs held to a pixel and byte
 * limit. A file is read by preparePhotoFile, decoded at a reduced size by preparePhotoData, then
 * redrawn, encoded and measured by renderPhoto; an image already in memory enters at renderPhoto.
 * Failures travel as a PhotoFault beside empty bytes, except in preparePhoto, which throws.
 * PhotoPreparer queues these same functions on its executor, so they work on their arguments alone
 * and keep no state between calls.
 */
#include "registers/photos/photo_preparation.h"

#include "foundation/model/tarvel_error.h"
#include "foundation/storage/private_files.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <cmath>

namespace photos {

namespace {

// The size scaled so that its longest side is at most `longest`, never
// enlarged, aspect ratio kept; an empty size stays as it is.
QSize fittedSize(QSize size, int longest)
{
    if (size.isEmpty())
        return size;
    const int side = std::max(size.width(), size.height());
    if (side <= longest)
        return size;
    const double factor = double(longest) / double(side);
    // 4000 × 3000 at 2048 gives a factor of 0.512 and so 2048 × 1536. The floor of 1 keeps a very
    // thin picture from becoming empty: the height of 10000 × 1 would otherwise round to 0.
    return QSize(std::max(1, int(std::lround(size.width() * factor))),
                 std::max(1, int(std::lround(size.height() * factor))));
}

// The picture in the bytes, upright (its orientation tag applied), decoded at
// no more than `longest` pixels on its longest side. The stored size comes
// before the orientation is applied; a rotation swaps the sides but keeps the
// longest one, so the factor is the same. Null when the bytes do not decode.
QImage decodeFitted(const QByteArray &bytes, int longest)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // When the reader cannot tell the size in advance, the picture decodes at full size; on the
    // way through preparePhotoData the scaling is then left to renderPhoto.
    if (stored.isValid() && fittedSize(stored, longest) != stored)
        reader.setScaledSize(fittedSize(stored, longest));
    return reader.read();
}

} // namespace

QSize preparedSize(QSize size)
{
    return fittedSize(size, longestSide);
}

PhotoFault checkPreparedBytes(const QByteArray &jpeg)
{
    if (jpeg.isEmpty())
        return PhotoFault::NotPrepared;
    return jpeg.size() > byteLimit ? PhotoFault::TooLarge : PhotoFault::None;
}

PreparedPhoto renderPhoto(const QImage &picture)
{
    const QSize target = preparedSize(picture.size());
    // A null picture has size 0 × 0 and stops here.
    if (target.isEmpty())
        return {{}, PhotoFault::NotPrepared};
    // RGB32 carries no alpha, so transparent areas blend into the white fill and the JPEG encoder
    // gets opaque pixels.
    QImage canvas(target, QImage::Format_RGB32);
    // A QImage is null when its memory could not be allocated.
    if (canvas.isNull())
        return {{}, PhotoFault::NotPrepared};
    canvas.fill(Qt::white);
    {
        // The block ends the painter before the canvas is handed to the writer.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(QPoint(0, 0), target), picture);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(jpegQuality);
    if (!writer.write(canvas))
        return {{}, PhotoFault::NotPrepared};
    if (const PhotoFault fault = checkPreparedBytes(jpeg); fault != PhotoFault::None)
        return {{}, fault};
    return {jpeg, PhotoFault::None};
}

PreparedPhoto preparePhotoData(const QByteArray &fileBytes)
{
    if (fileBytes.size() > sourceByteLimit)
        return {{}, PhotoFault::TooLarge};
    const QImage picture = decodeFitted(fileBytes, longestSide);
    if (picture.isNull())
        return {{}, PhotoFault::Unreadable};
    return renderPhoto(picture);
}

ChosenPhoto preparePhotoFile(const QString &path)
{
    // QFileInfo gives 0 for a file that does not exist, so a missing path passes this test and is
    // left to readChosenFile.
    if (QFileInfo(path).size() > sourceByteLimit)
        return {PreparedPhoto{{}, PhotoFault::TooLarge}, {}};
    QByteArray bytes;
    try {
        bytes = readChosenFile(path, sourceByteLimit);
    } catch (const TarvelError &failure) {
        return {std::nullopt, failure.errorDescription()};
    }
    if (bytes.isEmpty())
        return {};
    return {preparePhotoData(bytes), {}};
}

QByteArray thumbnailData(const QByteArray &imageBytes)
{
    const QImage picture = decodeFitted(imageBytes, thumbnailSide);
    if (picture.isNull())
        return {};
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    // Unlike renderPhoto, this keeps the writer's default quality and does not check the length of
    // the result.
    if (!writer.write(picture.convertToFormat(QImage::Format_RGB32)))
        return {};
    return jpeg;
}

QString tooLargeText()
{
    return QStringLiteral("This image is too large. Choose a smaller photograph.");
}

QString unreadableText()
{
    return QStringLiteral("This photograph could not be opened.");
}

QByteArray preparePhoto(const QImage &picture)
{
    PreparedPhoto prepared = renderPhoto(picture);
    if (!prepared.ok())
        throw TarvelError::message(tooLargeText());
    // A member of a local variable is copied on return unless it is moved explicitly.
    return std::move(prepared.jpeg);
}

std::shared_ptr<PhotoPreparer> PhotoPreparer::shared()
{
    // Built on the first call, once even when threads race to it; all callers then share one
    // preparer and so one queue.
    static const auto preparer = std::make_shared<PhotoPreparer>();
    return preparer;
}

QCoro::Task<ChosenPhoto> PhotoPreparer::prepareFile(QUrl file)
{
    // The address becomes a path before the work is queued, so the job holds its own string and
    // needs nothing from the caller.
    return m_executor.run([path = file.isLocalFile() ? file.toLocalFile() : file.toString()] {
        return preparePhotoFile(path);
    });
}

QCoro::Task<QByteArray> PhotoPreparer::thumbnail(QByteArray imageBytes)
{
    // The job owns the bytes, because it may run long after this call has returned.
    return m_executor.run([bytes = std::move(imageBytes)] { return thumbnailData(bytes); });
}

QCoro::Task<PreparedPhoto> PhotoPreparer::prepareImage(QImage picture)
{
    return m_executor.run([image = std::move(picture)] { return renderPhoto(image); });
}

} // namespace photos

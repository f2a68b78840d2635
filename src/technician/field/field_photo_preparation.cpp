/*
 * Decodes a field photograph upright, shrinks it when its longer side passes 2048 pixels and hands
 * the picture on to be encoded. The awaitable methods queue the work on the object's own executor
 * and copy their input into the queued job, while the free function runs on its caller's thread.
 */
#include "field_photo_preparation.h"

#include "foundation/model/tarvel_error.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

namespace {

const QString unreadableText = QStringLiteral("This photograph could not be opened.");
const QString tooLargeText = QStringLiteral("Choose a photograph under 5 MB.");
constexpr int longestSide = 2048;

SharedInstance<FieldPhotoPreparation> instance;

} // namespace

std::shared_ptr<FieldPhotoPreparation> FieldPhotoPreparation::shared()
{
    return instance.get();
}

QCoro::Task<QByteArray> FieldPhotoPreparation::preparePhoto(QByteArray bytes)
{
    return m_executor.run([bytes] { return prepareFieldPhoto(bytes); });
}

QCoro::Task<QByteArray> FieldPhotoPreparation::prepareCapture(QImage picture)
{
    return m_executor.run([picture] { return prepareCapturedPhoto(picture); });
}

QByteArray prepareFieldPhoto(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid())
        throw TarvelError::message(unreadableText);
    // Decoded straight at the prepared size; the orientation turns it after.
    if (std::max(size.width(), size.height()) > longestSide) {
        // A 4096 by 3072 picture is read at 2048 by 1536. The limiting box is square, so the limit
        // holds whichever way the picture is turned afterwards.
        reader.setScaledSize(size.scaled(longestSide, longestSide, Qt::KeepAspectRatio));
    }
    const QImage picture = reader.read();
    if (picture.isNull())
        throw TarvelError::message(unreadableText);
    return prepareCapturedPhoto(picture);
}

/*
 * Decodes a Base64 photograph, has the shared preparer shrink it and publishes the result as a
 * data address.
 */
#include "pending_thumbnail.h"

#include "registers/photos/photo_preparation.h"

#include <QPointer>

PendingThumbnail::PendingThumbnail(QObject *parent) : QObject(parent) {}

void PendingThumbnail::setImage(const QString &image)
{
    if (m_image == image)
        return;
    m_image = image;
    emit imageChanged();
    setSource({});
    // The number rises even when the image is cleared, so a thumbnail still being made for the old
    // one is dropped.
    make(image, ++m_request);
}

QCoro::Task<void> PendingThumbnail::make(QString image, quint64 request)
{
    if (image.isEmpty())
        co_return;
    // Strict decoding gives up at the first bad character.
    const auto decoded = QByteArray::fromBase64Encoding(image.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        co_return;
    // The object may be destroyed during the wait, so members are read only after this pointer is
    // checked.
    QPointer<PendingThumbnail> self(this);
    const QByteArray thumbnail = co_await photos::PhotoPreparer::shared()->thumbnail(*decoded);
    // Gone meanwhile, or a newer photograph took the row.
    if (!self || request != m_request || thumbnail.isEmpty())
        co_return;
    setSource(QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(thumbnail.toBase64()));
}

void PendingThumbnail::setSource(const QString &source)
{
    if (m_source == source)
        return;
    m_source = source;
    emit sourceChanged();
}

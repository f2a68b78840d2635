/*
 * Paints a held image centred in its item at the largest size that keeps its proportions; setting
 * the image also resets the implicit size and asks for a repaint.
 */
#include "registers/photos/photo_frame.h"

#include <QPainter>

PhotoFrame::PhotoFrame(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void PhotoFrame::setImage(const QImage &image)
{
    m_image = image;
    setImplicitSize(image.width(), image.height());
    emit imageChanged();
    update();
}

void PhotoFrame::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
    // A 400 × 300 picture in a 200 × 200 item fits to 200 × 150, leaving 25 above and below.
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_image);
}

#include "ui/painted_rectangle.h"

#include <QPainter>

PaintedRectangle::PaintedRectangle(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setFillColor(m_color);
    setTextureSize(QSize(1, 1));
}

void PaintedRectangle::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    if (rounded())
        update();
    else
        setFillColor(color);
    emit colorChanged();
}

void PaintedRectangle::setRadius(qreal radius)
{
    radius = qMax<qreal>(0, radius);
    if (m_radius == radius)
        return;
    m_radius = radius;
    // Square, the texture's one pixel is all fill; rounded, the item's own
    // size on a transparent ground.
    setFillColor(rounded() ? QColor(Qt::transparent) : m_color);
    setTextureSize(rounded() ? QSize() : QSize(1, 1));
    update();
    emit radiusChanged();
}

void PaintedRectangle::paint(QPainter *painter)
{
    if (!rounded())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_color);
    const QRectF bounds = boundingRect();
    const qreal radius = qMin(m_radius, qMin(bounds.width(), bounds.height()) / 2);
    painter->drawRoundedRect(bounds, radius, radius);
}

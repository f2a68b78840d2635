/*
 * Draws a rectangle in one of two modes, picked by shaped(). Unshaped, the fill colour of a
 * one-pixel texture is the whole picture and paint() draws nothing; shaped, the fill is
 * transparent and paint() draws body and edge. The setters drop equal values and bring the drawing
 * state in line before they emit their signal.
 */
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
    // When shaped, only paint() uses the colour, and the fill must stay transparent or it would
    // show outside rounded corners.
    if (shaped())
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
    reshape();
    emit radiusChanged();
}

void PaintedRectangle::setBorderColor(const QColor &color)
{
    if (m_borderColor == color)
        return;
    m_borderColor = color;
    reshape();
    emit borderColorChanged();
}

void PaintedRectangle::reshape()
{
    // Square and unframed, the texture's one pixel is all fill; rounded or
    // framed, the item's own size on a transparent ground.
    setFillColor(shaped() ? QColor(Qt::transparent) : m_color);
    setTextureSize(shaped() ? QSize() : QSize(1, 1));
    update();
}

void PaintedRectangle::paint(QPainter *painter)
{
    if (!shaped())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(m_color);
    QRectF bounds = boundingRect();
    if (framed()) {
        // The one-pixel edge drawn inside the bounds.
        painter->setPen(QPen(m_borderColor, 1));
        bounds.adjust(0.5, 0.5, -0.5, -0.5);
    } else {
        painter->setPen(Qt::NoPen);
    }
    // Keeps the corners within half the shorter side: a framed 100 by 24 item has bounds of 99 by
    // 23, so a radius of 20 becomes 11.5.
    const qreal radius = qMin(m_radius, qMin(bounds.width(), bounds.height()) / 2);
    painter->drawRoundedRect(bounds, radius, radius);
}

/*
 * Renders an SVG at the item's size in device pixels and paints the resulting image. The setters
 * only store a value and request a repaint; paint() compares the current values with those of its
 * last rendering and renders again when one differs. A source that is set takes precedence over
 * the name.
 */
#include "ui/symbol_image.h"

#include "ui/symbols.h"

#include <QPainter>
#include <QQmlFile>
#include <QQuickWindow>
#include <QSvgRenderer>

SymbolImage::SymbolImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void SymbolImage::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    update();
    emit nameChanged();
}

void SymbolImage::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
    emit colorChanged();
}

void SymbolImage::setSource(const QUrl &source)
{
    if (m_source == source)
        return;
    m_source = source;
    update();
    emit sourceChanged();
}

QImage SymbolImage::renderFile(const QString &path, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (size.isEmpty())
        return image;
    QSvgRenderer svg(path);
    QSizeF drawn = svg.defaultSize();
    // A 24 by 12 drawing in a 48 by 48 image scales to 48 by 24 and starts at y = 12.
    drawn.scale(QSizeF(size), Qt::KeepAspectRatio);
    const QRectF target((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2, drawn.width(),
                        drawn.height());
    QPainter painter(&image);
    svg.render(&painter, target);
    return image;
}

QImage SymbolImage::render(const QString &name, const QColor &color, QSize size)
{
    QImage image = renderFile(Symbols::resourcePath(name), size);
    if (size.isEmpty())
        return image;
    // Keep the icon's shape and coverage, take the colour.
    QPainter painter(&image);
    // SourceIn weights the fill by the alpha already there: a half-covered edge pixel takes the
    // colour at half strength, and an empty one stays empty.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

void SymbolImage::paint(QPainter *painter)
{
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels = (boundingRect().size() * ratio).toSize();
    // The size is in device pixels, so a move to a screen with another ratio also renders anew: a
    // 24 unit item needs 36 pixels at 1.5.
    if (m_cache.size() != pixels || m_cacheName != m_name || m_cacheColor != m_color || m_cacheSource != m_source) {
        m_cache = m_source.isEmpty() ? render(m_name, m_color, pixels)
                                     : renderFile(QQmlFile::urlToLocalFileOrQrc(m_source), pixels);
        m_cacheName = m_name;
        m_cacheColor = m_color;
        m_cacheSource = m_source;
    }
    QImage image = m_cache;
    // Makes those 36 pixels cover 24 units again. It is set on a copy, leaving the cached image as
    // rendered.
    image.setDevicePixelRatio(ratio);
    painter->drawImage(QPointF(0, 0), image);
}

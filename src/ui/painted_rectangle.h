#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A filled rectangle, square or with rounded corners, drawn through a texture
// as the symbols are. Software OpenGL compiles every shader program a frame
// uses before that frame can appear, and a Rectangle takes a program of its
// own: the first screen, drawn only with text, symbols and these, needs two
// programs instead of three. A square one is a single pixel of its colour,
// stretched; a rounded one, or one with an edge (`borderColor`, one pixel
// wide), is painted at its size.
class PaintedRectangle : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY borderColorChanged)

public:
    explicit PaintedRectangle(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);

    void paint(QPainter *painter) override;

signals:
    void colorChanged();
    void radiusChanged();
    void borderColorChanged();

private:
    bool rounded() const { return m_radius > 0; }
    bool framed() const { return m_borderColor.alpha() > 0; }
    bool shaped() const { return rounded() || framed(); }
    void reshape();

    QColor m_color = Qt::white;
    qreal m_radius = 0;
    QColor m_borderColor = Qt::transparent;
};

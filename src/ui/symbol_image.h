#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// Draws one symbol (see Symbols) in a single colour, scaled to fit the item
// and centred. TarvelIcon gives it the theme's defaults.
class SymbolImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit SymbolImage(QQuickItem *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    void paint(QPainter *painter) override;

    // The symbol drawn at `size` device pixels in `color` (transparent elsewhere).
    static QImage render(const QString &name, const QColor &color, QSize size);

signals:
    void nameChanged();
    void colorChanged();

private:
    QString m_name;
    QColor m_color = Qt::black;
    // The last rendering, kept while name, colour and size stay the same.
    QImage m_cache;
    QString m_cacheName;
    QColor m_cacheColor;
};

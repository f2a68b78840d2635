#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// Draws one symbol (see Symbols) in a single colour, scaled to fit the item
// and centred. TarvelIcon gives it the theme's defaults. With a `source`, it
// draws that SVG file in its own colours instead: a picture shown this way
// needs none of the image-format plugins an Image loads to find its reader.
class SymbolImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)

public:
    explicit SymbolImage(QQuickItem *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);

    void paint(QPainter *painter) override;

    // The symbol drawn at `size` device pixels in `color` (transparent elsewhere).
    static QImage render(const QString &name, const QColor &color, QSize size);
    // The SVG file at `path` drawn at `size` device pixels in its own colours.
    static QImage renderFile(const QString &path, QSize size);

signals:
    void nameChanged();
    void colorChanged();
    void sourceChanged();

private:
    QString m_name;
    QColor m_color = Qt::black;
    QUrl m_source;
    // The last rendering, kept while name, colour and size stay the same.
    QImage m_cache;
    QString m_cacheName;
    QColor m_cacheColor;
    QUrl m_cacheSource;
};

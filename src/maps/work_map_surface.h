#pragma once

#include "qml_json.h"
#include "plan_geometry.h"

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// What both drawings of a plan are given: the map record, its drawable items
// and the marked points (JSON, taken as QML gives them) and the accent
// colour. Every change of an input is announced by inputsChanged.
class WorkMapItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS

    Q_PROPERTY(QVariant map READ mapValue WRITE setMapValue NOTIFY inputsChanged)
    Q_PROPERTY(QVariant areas READ areasValue WRITE setAreasValue NOTIFY inputsChanged)
    Q_PROPERTY(QVariant vertices READ verticesValue WRITE setVerticesValue NOTIFY inputsChanged)
    Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY inputsChanged)

public:
    explicit WorkMapItem(QQuickItem *parent = nullptr);

    QJsonObject map() const { return m_map; }
    void setMap(const QJsonObject &map);
    QJsonArray areas() const { return m_areas; }
    void setAreas(const QJsonArray &areas);
    QJsonArray vertices() const { return m_vertices; }
    void setVertices(const QJsonArray &vertices);
    // The JSON inputs as QML gives them (objects and arrays).
    QVariant mapValue() const { return m_map.toVariantMap(); }
    void setMapValue(const QVariant &value) { setMap(jsonFromQml(value).toObject()); }
    QVariant areasValue() const { return m_areas.toVariantList(); }
    void setAreasValue(const QVariant &value) { setAreas(jsonFromQml(value).toArray()); }
    QVariant verticesValue() const { return m_vertices.toVariantList(); }
    void setVerticesValue(const QVariant &value) { setVertices(jsonFromQml(value).toArray()); }
    QColor accent() const { return m_accent; }
    void setAccent(const QColor &color);

signals:
    void inputsChanged();

protected:
    // Runs after another map was set (and announced).
    virtual void mapReplaced() {}

    // What the plan and areas draw, read when first needed after either
    // changed (a screen sets both as it opens: they are read once).
    const QList<plan::Drawable> &drawables() const;

    QJsonObject m_map;
    QJsonArray m_areas;
    QJsonArray m_vertices;
    QColor m_accent{0x2f, 0x6b, 0x4f};

private:
    mutable std::optional<QList<plan::Drawable>> m_drawables;
};

// The drawing canvas of an image plan: the picture stretched over the plan's
// W·s by H·s points (a plain background while it loads), the drawable items in
// order and the marked points in red above them. Its size follows the offered
// space and the zoom; planPoint turns a tap into a plan coordinate.
class PlanCanvas : public WorkMapItem {
    Q_OBJECT
    QML_ELEMENT

    // A QImage, or anything else (null, undefined) while there is no picture.
    Q_PROPERTY(QVariant image READ imageValue WRITE setImageValue NOTIFY inputsChanged)
    Q_PROPERTY(bool imagePlan READ imagePlan NOTIFY inputsChanged)
    Q_PROPERTY(QColor placeholder READ placeholder WRITE setPlaceholder NOTIFY inputsChanged)
    Q_PROPERTY(QSizeF offered READ offered WRITE setOffered NOTIFY layoutChanged)
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY layoutChanged)
    Q_PROPERTY(double scale READ planScale NOTIFY layoutChanged)
    Q_PROPERTY(bool imageShown READ imageShown NOTIFY inputsChanged)

public:
    explicit PlanCanvas(QQuickItem *parent = nullptr);

    QImage image() const { return m_image; }
    QVariant imageValue() const { return m_image.isNull() ? QVariant() : QVariant(m_image); }
    void setImageValue(const QVariant &image);
    bool imagePlan() const;
    QColor placeholder() const { return m_placeholder; }
    void setPlaceholder(const QColor &color);
    QSizeF offered() const { return m_offered; }
    void setOffered(const QSizeF &offered);
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    double planScale() const;
    bool imageShown() const { return !m_image.isNull(); }

    // The plan coordinate [x, y] of a point of the canvas.
    Q_INVOKABLE QVariantList planPoint(qreal x, qreal y) const;

    void paint(QPainter *painter) override;

signals:
    void layoutChanged();

protected:
    void mapReplaced() override { relayout(); }

private:
    void relayout();

    QImage m_image;
    QColor m_placeholder{0xe8, 0xe8, 0xe8};
    QSizeF m_offered;
    double m_zoom = 1;
};

// A geographic plan on a map of our own: raster tiles from the configured
// tile address over a neutral background with a graticule, the drawable items
// as polygons (inner rings as holes), polylines and titled markers, and the
// marked points as numbered red markers. The camera starts on the items'
// region; pan, zoom and rotate move it; coordinateAt turns a point of the view
// into [longitude, latitude].
class GeoMapView : public WorkMapItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QColor background READ background WRITE setBackground NOTIFY inputsChanged)
    Q_PROPERTY(QColor lineColor READ lineColor WRITE setLineColor NOTIFY inputsChanged)
    Q_PROPERTY(QColor labelColor READ labelColor WRITE setLabelColor NOTIFY inputsChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY inputsChanged)
    Q_PROPERTY(QString tileAddress READ tileAddress WRITE setTileAddress NOTIFY inputsChanged)
    Q_PROPERTY(double longitude READ longitude NOTIFY cameraChanged)
    Q_PROPERTY(double latitude READ latitude NOTIFY cameraChanged)
    Q_PROPERTY(double zoomLevel READ zoomLevel NOTIFY cameraChanged)
    Q_PROPERTY(double bearing READ bearing NOTIFY cameraChanged)

public:
    explicit GeoMapView(QQuickItem *parent = nullptr);

    QColor background() const { return m_background; }
    void setBackground(const QColor &color);
    QColor lineColor() const { return m_line; }
    void setLineColor(const QColor &color);
    QColor labelColor() const { return m_label; }
    void setLabelColor(const QColor &color);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    QString tileAddress() const { return m_tileAddress; }
    void setTileAddress(const QString &address);
    double longitude() const { return m_longitude; }
    double latitude() const { return m_latitude; }
    double zoomLevel() const { return m_zoom; }
    double bearing() const { return m_bearing; }

    // [longitude, latitude] under a point of the view; empty when the point
    // lies off the map (beyond the projection's latitudes).
    Q_INVOKABLE QVariantList coordinateAt(qreal x, qreal y) const;
    // Moves the camera by a drag of (dx, dy) points.
    Q_INVOKABLE void pan(qreal dx, qreal dy);
    // Zooms by a factor (2 = one level in) keeping the point under (x, y) still.
    Q_INVOKABLE void zoomBy(qreal factor, qreal x, qreal y);
    // Turns the map by degrees (clockwise) about the view's centre.
    Q_INVOKABLE void rotateBy(qreal degrees);
    // Back to the initial region of the current items, north up.
    Q_INVOKABLE void resetCamera();
    // A mouse wheel's turn (eighths of a degree) zooms about (x, y).
    Q_INVOKABLE void wheel(qreal angleDelta, qreal x, qreal y);

    void paint(QPainter *painter) override;

signals:
    void cameraChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    // World point (0…1) to a point of the view, and back.
    QPointF toView(QPointF world) const;
    QPointF toWorld(QPointF view) const;
    double worldSize() const;
    void placeCameraOnce();
    void drawTiles(QPainter *painter);
    void drawGraticule(QPainter *painter);

    QColor m_background{0xee, 0xec, 0xe6};
    QColor m_line{0xc9, 0xc5, 0xbb};
    QColor m_label{0x20, 0x20, 0x20};
    QFont m_font;
    QString m_tileAddress;
    double m_longitude = 115.86;
    double m_latitude = -31.95;
    double m_zoom = 12;
    double m_bearing = 0;
    // The camera is placed on the items' region until the user moves it.
    bool m_moved = false;
};

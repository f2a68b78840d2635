#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;

// The raster tiles under geographic plans: fetched from an XYZ tile address
// ("https://host/{z}/{x}/{y}.png") over the application's own kind of network
// session (no cookies kept, no disk cache), held in memory, each fetched once
// at a time. A tile that failed is asked for again 30 s later at the soonest.
class TileCache : public QObject {
    Q_OBJECT
public:
    // The tile address of the application's settings: the environment value
    // PELLARD_MAP_TILES when set, else the settings key "MapTileAddress";
    // empty when neither is (the maps then draw their plain background).
    static QString configuredAddress();
    // Only http and https addresses holding {z}, {x} and {y} are used.
    static bool usableAddress(const QString &address);
    // The address of one tile; empty when the template is not usable.
    static QUrl tileUrl(const QString &address, int z, int x, int y);

    static TileCache *shared();

    // The tile when it is held; otherwise starts fetching it (tileArrived
    // follows) and returns a null image.
    QImage tile(const QString &address, int z, int x, int y);
    void clear();
    // Tiles being fetched now.
    int pendingCount() const { return int(m_pending.size()); }

signals:
    void tileArrived();

private:
    explicit TileCache(QObject *parent = nullptr);
    QNetworkAccessManager *m_network = nullptr;
    QCache<QString, QImage> m_tiles{512};
    QSet<QString> m_pending;
    QHash<QString, qint64> m_failed; // when each last failed
};
